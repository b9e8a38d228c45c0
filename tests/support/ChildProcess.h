// Support for tests that run the real server program: a child process with
// its output in files, a temporary folder, a free loopback port and a check
// whether a port answers HTTP. Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vorlin::test {

using namespace std::chrono_literals;

std::string ReadFileText(const std::string& path);

// A child process started from argv with extra environment variables, its
// standard output and error going to files. Killed (SIGKILL) on destruction
// when still running.
class TChildProcess {
 public:
  TChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                const std::string& outputFolder);
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  void Signal(int signal) const;
  // The exit code, or -1 when the process did not end in time; a process
  // ended by a signal gives 128 + the signal.
  int WaitExit(std::chrono::milliseconds timeout = 10s);
  bool Running();
  std::string Stdout() const { return ReadFileText(stdoutPath_); }
  std::string Stderr() const { return ReadFileText(stderrPath_); }

 private:
  pid_t pid_ = -1;
  int exitCode_ = -1;
  std::string stdoutPath_;
  std::string stderrPath_;
};

// Runs the server program to its end; the exit code (-1 on time-out).
int RunServer(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
              const std::string& outputFolder, std::string* out = nullptr, std::string* err = nullptr);

// Polls until the condition holds; false when the time ran out first.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s);

// A loopback port that was free a moment ago.
int FreePort();
// Sends "GET path HTTP/1.1" to 127.0.0.1:port; true when the reply begins
// with an HTTP status line.
bool AnswersHttp(int port, const std::string& path = "/a.txt");

}  // namespace vorlin::test

/*
 * Starts and watches child processes for tests with posix_spawn. Each child gets the parent's
 * environment with the chosen variables replaced, stdin from /dev/null, and stdout and stderr in
 * numbered files. Running reaps the child without blocking and records its exit code. Signal,
 * WaitExit and the destructor all check that code, so a reaped pid is never signalled or waited on
 * again. The file also has a polling wait, a free-port finder and an HTTP probe.
 */
#include "tests/support/ChildProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vorlin::test {

namespace fs = std::filesystem;

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TChildProcess::TChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                             const std::string& outputFolder) {
  // Numbers the output files across the whole test program, for example stdout.1 and then
  // stdout.2, so children sharing a folder don't overwrite each other.
  static int counter = 0;
  std::string tag = std::to_string(++counter);
  stdoutPath_ = outputFolder + "/stdout." + tag;
  stderrPath_ = outputFolder + "/stderr." + tag;

  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    // Drops any inherited entry whose name is overridden, so each variable appears once in the
    // child's environment.
    if (!env.count(entry.substr(0, entry.find('=')))) envText.push_back(entry);
  }
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  std::vector<char*> envp, args;
  // envp and args point into envText and argvCopy, so those must outlive the posix_spawn call.
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argvCopy = argv;
  for (std::string& a : argvCopy) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, stdoutPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with no blocked signals and with the listed signals at their default action,
  // whatever the test runner blocked or ignored. That way SIGTERM and SIGINT from Signal act on
  // it.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // posix_spawn does not search PATH, so argv[0] must be a usable path.
  int err = ::posix_spawn(&pid_, args[0], &files, &attr, args.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  if (err != 0) throw std::runtime_error(std::string("posix_spawn failed: ") + std::strerror(err));
}

TChildProcess::~TChildProcess() {
  if (Running()) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

void TChildProcess::Signal(int signal) const {
  if (exitCode_ < 0) ::kill(pid_, signal);
}

bool TChildProcess::Running() {
  if (exitCode_ >= 0) return false;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, WNOHANG);
  // 0 means the child still runs. A waitpid error (-1) reports not running and leaves exitCode_ at
  // -1.
  if (r == 0) return true;
  // A child killed by SIGKILL (9) records 137.
  if (r == pid_) exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

int TChildProcess::WaitExit(std::chrono::milliseconds timeout) {
  WaitUntil([this] { return !Running(); }, timeout);
  // Still -1 when the timeout passed first.
  return exitCode_;
}

int RunServer(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
              const std::string& outputFolder, std::string* out, std::string* err) {
  std::vector<std::string> argv{VORLIN_SVC_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  TChildProcess child(argv, env, outputFolder);
  int code = child.WaitExit();
  if (out) *out = child.Stdout();
  if (err) *err = child.Stderr();
  return code;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // The condition is tested before the deadline, so it runs at least once even with a zero
    // timeout. Polling is every 20 ms.
    std::this_thread::sleep_for(20ms);
  }
}

namespace {
sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}
}  // namespace

int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("cannot find a free port");
  ::close(fd);
  // The socket is already closed here, so another process may take the port before the caller
  // binds it.
  return ntohs(a.sin_port);
}

bool AnswersHttp(int port, const std::string& path) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  timeval tv{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in a = Loopback(port);
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      char buffer[64];
      ssize_t n;
      // Only the first 9 bytes, the length of "HTTP/1.1 ", are needed. The 2-second socket
      // timeouts bound each recv and send.
      while (reply.size() < 9 && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        reply.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  // rfind at position 0 is a starts-with test. An empty reply, from a refused connection or a
  // failed send, gives false.
  return reply.rfind("HTTP/1.", 0) == 0;
}

}  // namespace vorlin::test

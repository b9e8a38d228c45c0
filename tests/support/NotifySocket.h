// The service manager's end of sd_notify for tests: a datagram socket that a
// child process names in NOTIFY_SOCKET, and the messages it sent there.
#pragma once

#include <string>

namespace vorlin::test {

class NotifySocket {
 public:
  // Binds a socket at path (a file name in a test's folder).
  explicit NotifySocket(std::string path);
  ~NotifySocket();
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  const std::string& Path() const { return path_; }

  // Waits (bounded) until a message holding text arrived after the one that
  // the previous successful wait found; messages are collected in order.
  bool WaitFor(const std::string& text);
  const std::string& Received() const { return received_; }

 private:
  std::string path_;
  int fd_;
  std::string received_;
  size_t seen_ = 0;
};

}  // namespace vorlin::test

/*
 * Binds a unix datagram socket for a child's sd_notify messages and collects them. WaitFor polls
 * the socket through WaitUntil, appends each datagram followed by a newline, and searches only
 * past the previous match, so each successful wait needs a new message.
 */
#include "tests/support/NotifySocket.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/ChildProcess.h"

namespace vorlin::test {

NotifySocket::NotifySocket(std::string path)
    : path_(std::move(path)), fd_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  path_.copy(a.sun_path, sizeof a.sun_path - 1);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("bind " + path_);
  // The 100 ms receive timeout makes recv return inside each poll, so the loop can end instead of
  // blocking.
  timeval tv{0, 100000};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

NotifySocket::~NotifySocket() { ::close(fd_); }

bool NotifySocket::WaitFor(const std::string& text) {
  return WaitUntil([&] {
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0) received_.append(buffer, static_cast<size_t>(n)) += '\n';
    size_t at = received_.find(text, seen_);
    if (at == std::string::npos) return false;
    seen_ = at + text.size();
    return true;
  });
}

}  // namespace vorlin::test

#include "tests/support/CannedHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vorlin::testing {

CannedHttpServer::CannedHttpServer(Answer answer) : answer_(std::move(answer)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Binding port 0 lets the kernel choose the port, and getsockname writes the chosen port back
  // into address.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener_ >= 0) ::close(listener_);
    throw std::runtime_error("The test HTTP server cannot listen");
  }
  port_ = ntohs(address.sin_port);
  // The thread starts last, after the listener is bound and port_ is set.
  thread_ = std::thread([this] { Serve(); });
}

CannedHttpServer::~CannedHttpServer() {
  // stopping_ is set before the shutdown, so the loop sees it after accept fails and ends instead
  // of retrying.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);  // wakes the blocked accept
  thread_.join();
  ::close(listener_);
}

std::string CannedHttpServer::BaseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> CannedHttpServer::Requests() const {
  std::lock_guard guard(lock_);
  return requests_;
}

std::string CannedHttpServer::Ok(const std::string& body, const std::string& contentType) {
  return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

void CannedHttpServer::Serve() {
  while (!stopping_) {
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // A failed accept, including the one after shutdown, just goes back to the loop test.
    if (connection < 0) continue;
    AnswerOne(connection);
    ::close(connection);
  }
}

void CannedHttpServer::AnswerOne(int connection) {
  std::string head;
  char buffer[4096];
  // Reads only up to the blank line that ends the head, so a request body is never read. A peer
  // that closes first is neither recorded nor answered.
  while (head.find("\r\n\r\n") == std::string::npos) {
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    head.append(buffer, static_cast<size_t>(got));
  }
  // Cuts off the blank line and any body bytes that came in the same read.
  head.resize(head.find("\r\n\r\n"));
  {
    std::lock_guard guard(lock_);
    requests_.push_back(head);
  }
  const std::string answer = answer_(head);
  // Loops because send may write only part of the answer. MSG_NOSIGNAL stops a client that has
  // already closed from raising SIGPIPE.
  for (size_t sent = 0; sent < answer.size();) {
    const ssize_t wrote = ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
    if (wrote <= 0) return;
    sent += static_cast<size_t>(wrote);
  }
}

}  // namespace vorlin::testing

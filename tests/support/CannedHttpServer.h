// A small HTTP server on a loopback port for tests of the server's own HTTP
// client: it reads each request's head, keeps it, and answers with what the
// test's function makes of it, then closes the connection.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorlin::testing {

class CannedHttpServer {
 public:
  // Makes the whole answer (status line, headers, body) from the request's
  // head (request line and headers, up to the blank line).
  using Answer = std::function<std::string(const std::string& requestHead)>;

  explicit CannedHttpServer(Answer answer);
  ~CannedHttpServer();
  CannedHttpServer(const CannedHttpServer&) = delete;
  CannedHttpServer& operator=(const CannedHttpServer&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>".
  std::string BaseURL() const;
  // The heads of the requests answered so far, in order.
  std::vector<std::string> Requests() const;

  // A "200 OK" answer with that body.
  static std::string Ok(const std::string& body, const std::string& contentType = "application/json");

 private:
  void Serve();
  void AnswerOne(int connection);

  Answer answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex lock_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace vorlin::testing

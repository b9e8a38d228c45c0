// A raw HTTP client for tests, over a real TCP socket, plain or TLS: sends
// bytes exactly as given (malformed requests included) and reads the answer
// to its end (its Content-Length, else until the server closes).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlin::testing {

struct HttpAnswer {
  bool received = false;  // a status line arrived
  int status = 0;
  std::string statusLine;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string raw;

  // The value of the first header of that name (any letter case); "" when none.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  int HeaderCount(std::string_view name) const;
};

// Parses an answer as read from the wire.
HttpAnswer ParseHttpAnswer(std::string raw);

// One connection, for tests that send a request in pieces or keep it open.
class HttpConnection {
 public:
  // Connects to host (an IPv4 or IPv6 address) and port, with a TLS
  // handshake when tls is set (the server's certificate is not verified).
  // Throws std::runtime_error on failure.
  HttpConnection(int port, bool tls = false, const std::string& host = "127.0.0.1");
  ~HttpConnection();

  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // False when the bytes could not be sent (the server closed first).
  bool Send(std::string_view bytes);
  // Everything until the server closes (or the timeout passes).
  std::string ReadAll(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Up to the end of one answer whose length its Content-Length gives (for
  // peers that keep the connection open), else as ReadAll.
  std::string ReadMessage(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // One answer, as ReadMessage; for a HEAD request pass bodyless, since its
  // Content-Length announces a body that does not come.
  HttpAnswer ReadAnswer(std::chrono::milliseconds timeout = std::chrono::seconds(10), bool bodyless = false) {
    return ParseHttpAnswer(Read(timeout, true, bodyless));
  }
  // The server closed the connection within the timeout, having sent nothing.
  bool ClosedWithoutAnswer(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The socket, for a caller that waits on several connections at once
  // (plain connections: on TLS, readable bytes need not be a whole record).
  int NativeHandle() const { return fd_; }

 private:
  std::string Read(std::chrono::milliseconds timeout, bool stopWhenComplete, bool bodyless = false);
  std::string pending_;  // bytes read beyond the last answer

  struct Tls;
  int fd_ = -1;
  std::unique_ptr<Tls> tls_;
};

// The indexes of the first `count` connections with bytes to read or an
// end (the server closed them), in the order noticed, waiting at most
// `timeout` in all; fewer when the time ran out. Plain connections only.
std::vector<size_t> FirstReadable(const std::vector<std::unique_ptr<HttpConnection>>& connections, size_t count,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

class HttpClient {
 public:
  explicit HttpClient(int port, bool tls = false) : port_(port), tls_(tls) {}

  // Sends the bytes as they are on a new connection; the first answer.
  HttpAnswer SendRaw(std::string_view request) const;
  // "METHOD path HTTP/1.1" with Host 127.0.0.1:port, the extra header lines
  // ("Name: value" each), "Connection: close" unless they name a Connection,
  // and the body with its Content-Length.
  HttpAnswer Request(std::string_view method, std::string_view path, const std::vector<std::string>& headers = {},
                     std::string_view body = {}) const;
  HttpAnswer Get(std::string_view path, const std::vector<std::string>& headers = {}) const {
    return Request("GET", path, headers);
  }

 private:
  int port_;
  bool tls_;
};

}  // namespace vorlin::testing

/*
 * Implements a test HTTP client over a raw socket, using OpenSSL when TLS is asked for.
 * HttpConnection sends bytes unchanged and reads into a string. Bytes read past one answer stay in
 * pending_ and start the next Read, so several answers on a kept-open connection are split
 * correctly. CompleteAnswerLength decides where an answer ends, and ParseHttpAnswer splits it into
 * status, headers and body. HttpClient builds a request, opens a new connection per call and reads
 * a single answer.
 */
#include "tests/support/HttpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "platform/core/TextUtil.h"

namespace vorlin::testing {

struct HttpConnection::Tls {
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  // The session is freed before the context it was made from.
  ~Tls() {
    if (ssl) SSL_free(ssl);
    if (ctx) SSL_CTX_free(ctx);
  }
};

std::string HttpAnswer::Header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (SameText(n, name)) return v;
  return std::string();
}

bool HttpAnswer::HasHeader(std::string_view name) const { return HeaderCount(name) > 0; }

int HttpAnswer::HeaderCount(std::string_view name) const {
  int count = 0;
  for (const auto& header : headers)
    if (SameText(header.first, name)) ++count;
  return count;
}

// raw is always kept. received stays false, and the other fields stay empty, unless a whole head
// arrived whose status line starts with "HTTP/1." and has at least 12 characters.
HttpAnswer ParseHttpAnswer(std::string raw) {
  HttpAnswer a;
  a.raw = std::move(raw);
  size_t headEnd = a.raw.find("\r\n\r\n");
  if (headEnd == std::string::npos) return a;
  std::string_view head(a.raw.data(), headEnd);
  size_t lineEnd = head.find("\r\n");
  a.statusLine = std::string(head.substr(0, lineEnd));
  if (a.statusLine.rfind("HTTP/1.", 0) != 0 || a.statusLine.size() < 12) return a;
  // The status digits start at index 9, after "HTTP/1.1 ". For example, "HTTP/1.1 404 Not Found"
  // gives 404.
  a.status = std::atoi(a.statusLine.c_str() + 9);
  a.received = true;
  while (lineEnd != std::string_view::npos) {
    size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    std::string_view line = head.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
    size_t colon = line.find(':');
    // Lines without a colon are skipped. Names are kept as sent and values are trimmed.
    if (colon == std::string_view::npos) continue;
    a.headers.emplace_back(std::string(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
  // The body is everything after the blank line, not checked against Content-Length.
  a.body = a.raw.substr(headEnd + 4);
  return a;
}

HttpConnection::HttpConnection(int port, bool tls, const std::string& host) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  // Both views share storage, which is large enough for either family. The host is tried as IPv4
  // first, then as IPv6, for example "::1".
  auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
  auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
  if (::inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<uint16_t>(port));
    length = sizeof v4;
  } else if (::inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<uint16_t>(port));
    length = sizeof v6;
  } else {
    throw std::runtime_error("not an IP address: " + host);
  }
  fd_ = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("cannot connect to port " + std::to_string(port));
  }
  // The 10-second socket timeouts bound every blocking recv, send and the TLS handshake.
  timeval timeout{10, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (!tls) return;
  tls_ = std::make_unique<Tls>();
  tls_->ctx = SSL_CTX_new(TLS_client_method());
  // The certificate is not verified. The SNI name is localhost, the name the test certificates are
  // made for.
  SSL_CTX_set_verify(tls_->ctx, SSL_VERIFY_NONE, nullptr);
  tls_->ssl = SSL_new(tls_->ctx);
  SSL_set_fd(tls_->ssl, fd_);
  SSL_set_tlsext_host_name(tls_->ssl, "localhost");
  if (SSL_connect(tls_->ssl) != 1) {
    ERR_clear_error();
    ::close(fd_);
    throw std::runtime_error("TLS handshake with port " + std::to_string(port) + " failed");
  }
}

HttpConnection::~HttpConnection() {
  // The TLS session goes first, while the socket it uses is still open.
  tls_.reset();
  if (fd_ >= 0) ::close(fd_);
}

bool HttpConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = tls_ ? SSL_write(tls_->ssl, bytes.data(), static_cast<int>(bytes.size()))
                     : ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      ERR_clear_error();
      return false;
    }
    // A partial write leaves the rest for the next pass.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

namespace {

// The length of the whole answer at the start of out when it is complete
// (its body given by Content-Length, or none at all), else 0. Interim 1xx
// answers are part of it.
size_t CompleteAnswerLength(const std::string& out, bool bodyless) {
  size_t start = 0;
  for (;;) {
    const size_t headerEnd = out.find("\r\n\r\n", start);
    if (headerEnd == std::string::npos) return 0;
    std::string head = out.substr(start, headerEnd - start);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // An interim 1xx answer, such as "100 Continue", has no body. Skipping past it makes the
    // returned length cover it together with the final answer.
    if (head.rfind("http/1.1 1", 0) == 0) {
      start = headerEnd + 4;
      continue;
    }
    int status = std::atoi(head.c_str() + 9);
    // With bodyless, or for 204 and 304, the answer ends at the blank line.
    if (bodyless || status == 204 || status == 304) return headerEnd + 4;
    const size_t at = head.find("\r\ncontent-length:");
    // Without Content-Length, for example a chunked or close-delimited body, the answer never
    // counts as complete, so Read goes on until the peer closes or the timeout passes.
    if (at == std::string::npos) return 0;
    // Offset 17 is the length of "\r\ncontent-length:". strtoul skips the spaces before the
    // number.
    const size_t length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
    // For example, with headerEnd 40 and length 5, the answer is complete once out holds 49 bytes,
    // and 49 is returned.
    return out.size() >= headerEnd + 4 + length ? headerEnd + 4 + length : 0;
  }
}

}  // namespace

std::string HttpConnection::ReadMessage(std::chrono::milliseconds timeout) { return Read(timeout, true); }

std::string HttpConnection::ReadAll(std::chrono::milliseconds timeout) { return Read(timeout, false); }

std::string HttpConnection::Read(std::chrono::milliseconds timeout, bool stopWhenComplete, bool bodyless) {
  std::string out;
  // Starts from bytes left over from the previous answer, which may already hold a whole answer,
  // hence the check before any read.
  out.swap(pending_);
  auto until = std::chrono::steady_clock::now() + timeout;
  char buffer[16384];
  auto takeAnswer = [&]() -> bool {
    size_t length = stopWhenComplete ? CompleteAnswerLength(out, bodyless) : 0;
    if (length == 0) return false;
    pending_ = out.substr(length);
    out.resize(length);
    return true;
  };
  if (takeAnswer()) return out;
  while (std::chrono::steady_clock::now() < until) {
    // OpenSSL may already hold decrypted bytes taken from the socket. Polling then could wait for
    // data that has already arrived.
    if (!tls_ || SSL_pending(tls_->ssl) == 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      // The extra millisecond keeps a remainder under one millisecond from becoming a zero poll. A
      // time-out or error returns what was gathered so far.
      if (::poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) break;
    }
    ssize_t n = tls_ ? SSL_read(tls_->ssl, buffer, sizeof buffer) : ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      ERR_clear_error();
      break;
    }
    out.append(buffer, static_cast<size_t>(n));
    if (takeAnswer()) break;
  }
  // In ReadAll mode takeAnswer never splits the data, so everything is returned and pending_ stays
  // empty.
  return out;
}

// True only when the peer closes or errors before sending anything. A byte arriving, or nothing
// happening within the timeout, gives false.
bool HttpConnection::ClosedWithoutAnswer(std::chrono::milliseconds timeout) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char c;
  ssize_t n = tls_ ? SSL_read(tls_->ssl, &c, 1) : ::recv(fd_, &c, 1, 0);
  ERR_clear_error();
  return n <= 0;
}

std::vector<size_t> FirstReadable(const std::vector<std::unique_ptr<HttpConnection>>& connections, size_t count,
                                  std::chrono::milliseconds timeout) {
  std::vector<size_t> readable;
  std::vector<bool> seen(connections.size(), false);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Each pass polls only the connections not yet reported, so an index appears at most once. Any
  // revents counts, so hangups and errors report a closed connection.
  while (readable.size() < count) {
    std::vector<pollfd> fds;
    std::vector<size_t> index;
    for (size_t i = 0; i < connections.size(); ++i) {
      if (seen[i]) continue;
      fds.push_back({connections[i]->NativeHandle(), POLLIN, 0});
      index.push_back(i);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Ends early when every connection is reported, the deadline has passed, or poll times out or
    // fails.
    if (fds.empty() || left.count() <= 0 || ::poll(fds.data(), fds.size(), static_cast<int>(left.count())) <= 0) break;
    for (size_t k = 0; k < fds.size(); ++k) {
      if (fds[k].revents == 0) continue;
      seen[index[k]] = true;
      readable.push_back(index[k]);
    }
  }
  return readable;
}

HttpAnswer HttpClient::SendRaw(std::string_view request) const {
  HttpConnection connection(port_, tls_);
  connection.Send(request);
  // Only the first complete answer is returned. Later bytes are dropped with the connection.
  return connection.ReadAnswer();
}

HttpAnswer HttpClient::Request(std::string_view method, std::string_view path, const std::vector<std::string>& headers,
                               std::string_view body) const {
  std::string request;
  request.append(method).append(" ").append(path).append(" HTTP/1.1\r\n");
  request += "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  bool namesConnection = false;
  for (const auto& header : headers) {
    request += header + "\r\n";
    // Any caller header starting with "Connection:" replaces the default close.
    namesConnection = namesConnection || StartsText("Connection:", header);
  }
  if (!namesConnection) request += "Connection: close\r\n";
  // A POST always gets a Content-Length, 0 for an empty body, so the server does not wait for one.
  // Other methods get it only when they have a body.
  if (!body.empty() || method == "POST") request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request += "\r\n";
  request.append(body);
  return SendRaw(request);
}

}  // namespace vorlin::testing

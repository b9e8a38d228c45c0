#include "platform/http/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/beast/http/error.hpp>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/core/TextUtil.h"
#include "platform/http/ConnectionIo.h"
#include "platform/http/RequestParser.h"
#include "platform/http/WorkerPool.h"

namespace vorlin {

namespace asio = boost::asio;
namespace http = boost::beast::http;

THttpLimits& DefaultHttpLimits() {
  static THttpLimits limits;
  return limits;
}

namespace {
// Small files go out together with the header in one write.
constexpr int64_t kInlineFileLimit = 16 * 1024;
constexpr size_t kReadChunk = 16 * 1024;
constexpr int kDeferAcceptSeconds = 2;

// A peer that closes early must end a write with an error, not the process.
void IgnoreBrokenPipes() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      sigaction(SIGPIPE, &ignore, nullptr);
    }
  });
}

// IPv4 peers of a dual-stack socket appear as ::ffff:a.b.c.d; the filters
// and logs want the dotted form.
std::string PeerAddress(const sockaddr_storage& peer) {
  char text[INET6_ADDRSTRLEN] = "";
  if (peer.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(peer).sin_addr, text, sizeof text);
  } else if (peer.ss_family == AF_INET6) {
    const auto& a6 = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&a6))
      inet_ntop(AF_INET, &a6.s6_addr[12], text, sizeof text);
    else
      inet_ntop(AF_INET6, &a6, text, sizeof text);
  }
  return text;
}

bool IsCommandMethod(const std::string& method) {
  return method == "GET" || method == "POST" || method == "HEAD";
}

std::vector<char>& FileScratch() {
  thread_local std::vector<char> buffer;
  return buffer;
}

// The request and response records of a connection thread, reused.
struct TExchangeRecords {
  THttpRequestInfo request;
  THttpResponseInfo response;
  std::vector<char> input;
};

TExchangeRecords& ThreadRecords() {
  thread_local TExchangeRecords records;
  return records;
}

// Clears the records around one exchange: the response's file is closed at
// once, and a large request body does not stay allocated in an idle thread.
class TRecordsInUse {
 public:
  explicit TRecordsInUse(TExchangeRecords& records) : records_(records) {
    records_.request.Clear();
    records_.response.Clear();
  }
  ~TRecordsInUse() {
    records_.response.Clear();
    if (records_.request.Body.capacity() > kKeptBodyCapacity) std::string().swap(records_.request.Body);
    if (records_.input.size() > kKeptBodyCapacity) std::vector<char>().swap(records_.input);
  }

 private:
  static constexpr size_t kKeptBodyCapacity = 256 * 1024;
  TExchangeRecords& records_;
};

void AnswerError(THttpResponseInfo& response, const char* message) {
  response.Clear();
  response.StatusCode = 500;
  response.ContentType = "text/html; charset=utf-8";
  response.ContentText = message;
}

// The buffered input of one connection, fed to the parser.
class TInput {
 public:
  TInput(std::vector<char>& buffer, TConnectionIo& io) : buffer_(buffer), io_(io) {
    if (buffer_.size() < kReadChunk) buffer_.resize(kReadChunk);
  }

  enum class Result { Ok, Closed, Invalid };

  // Parses until the header (headerOnly) or the whole message is in.
  // On Invalid, ec says why.
  template <class Deadline>
  Result Feed(TRequestParser& parser, bool headerOnly, Deadline deadline, boost::beast::error_code& ec) {
    for (;;) {
      if (headerOnly ? parser.is_header_done() : parser.is_done()) return Result::Ok;
      if (end_ > begin_) {
        size_t used = parser.put(asio::buffer(buffer_.data() + begin_, end_ - begin_), ec);
        begin_ += used;
        if (ec == http::error::need_more) {
          ec = {};
        } else if (ec) {
          return Result::Invalid;
        } else {
          continue;
        }
      }
      MakeRoom();
      ssize_t n = io_.ReadSome(buffer_.data() + end_, buffer_.size() - end_, deadline());
      if (n < 0) return Result::Closed;
      if (n == 0) {
        parser.put_eof(ec);
        if (ec) return Result::Closed;
        continue;
      }
      end_ += static_cast<size_t>(n);
    }
  }

  bool HasUnread() const { return end_ > begin_; }

 private:
  void MakeRoom() {
    if (begin_ == end_) {
      begin_ = end_ = 0;
    } else if (begin_ > 0 && buffer_.size() - end_ < kReadChunk / 4) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    // A header still incomplete may need the whole buffer; the parser's
    // header limit bounds the growth.
    if (buffer_.size() - end_ < kReadChunk / 4) buffer_.resize(buffer_.size() * 2);
  }

  std::vector<char>& buffer_;
  TConnectionIo& io_;
  size_t begin_ = 0;
  size_t end_ = 0;
};

int StatusOfParseError(const boost::beast::error_code& ec) {
  if (ec == http::error::header_limit) return 431;
  if (ec == http::error::body_limit) return 413;
  return 400;
}
}  // namespace

// ---- THttpContext ----

THttpContext::THttpContext(THttpRequestInfo& request, THttpResponseInfo& response, TConnectionIo& io)
    : request_(request), response_(response), io_(io) {}

bool THttpContext::WriteRaw(std::string_view bytes) {
  written_ = true;
  return io_.WriteAll(bytes);
}

bool THttpContext::WriteResponse() {
  if (written_) return false;  // a second head would only garble the answer
  written_ = true;
  const THttpResponseInfo& r = response_;
  bool statusWithoutBody = r.StatusCode < 200 || r.StatusCode == 204 || r.StatusCode == 304;
  int64_t length = statusWithoutBody ? -1 : r.ContentLength >= 0 ? r.ContentLength : r.BodyLength();
  thread_local std::string head;
  head.clear();
  AppendResponseHead(r, length, head);
  if (statusWithoutBody || request_.IsHead()) return io_.WriteAll(head);
  return WriteBody(head, length);
}

bool THttpContext::WriteBody(const std::string& head, int64_t length) {
  const THttpResponseInfo& r = response_;
  if (r.ContentFile().IsOpen()) {
    const TFileBody& file = r.ContentFile();
    if (file.Size() <= kInlineFileLimit) {
      std::vector<char>& body = FileScratch();
      body.resize(static_cast<size_t>(file.Size()));
      ssize_t n = ::pread(file.Fd(), body.data(), body.size(), 0);
      if (n != static_cast<ssize_t>(body.size())) return false;
      return io_.WriteAll(head, std::string_view(body.data(), body.size()));
    }
    io_.CorkNext();
    return io_.WriteAll(head) && io_.WriteFile(file.Fd(), 0, file.Size());
  }
  if (std::istream* stream = r.ContentStream()) {
    if (!io_.WriteAll(head)) return false;
    std::vector<char>& chunk = FileScratch();
    chunk.resize(64 * 1024);
    int64_t left = length;  // -1: until the stream ends
    while (left != 0 && *stream) {
      size_t want = left < 0 || left > static_cast<int64_t>(chunk.size()) ? chunk.size() : static_cast<size_t>(left);
      stream->read(chunk.data(), static_cast<std::streamsize>(want));
      std::streamsize got = stream->gcount();
      if (got <= 0) break;
      if (!io_.WriteAll(std::string_view(chunk.data(), static_cast<size_t>(got)))) return false;
      if (left > 0) left -= got;
    }
    return true;
  }
  return io_.WriteAll(head, r.ContentText);
}

// ---- the listener ----

class THttpServer::Listener {
 public:
  explicit Listener(THttpServer& server) : server_(server), acceptor_(ioc_) {
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) throw std::runtime_error(std::string("Could not create an event: ") + std::strerror(errno));
  }

  ~Listener() {
    Stop();
    if (stopFd_ >= 0) ::close(stopFd_);
  }

  // Readable once the listener stops: connection waits watch it.
  int StopFd() const { return stopFd_; }

  void Bind(int port, int backlog) {
    boost::system::error_code ec;
    // All local addresses, IPv4 through the IPv6 socket where the system has IPv6.
    asio::ip::tcp::endpoint endpoint(asio::ip::address_v6::any(), static_cast<unsigned short>(port));
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::ip::v6_only(false), ec);
    if (ec) {
      if (acceptor_.is_open()) acceptor_.close();
      endpoint = asio::ip::tcp::endpoint(asio::ip::address_v4::any(), static_cast<unsigned short>(port));
      acceptor_.open(endpoint.protocol(), ec);
    }
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(backlog, ec);
    if (ec)
      throw std::runtime_error("Could not bind socket on port " + std::to_string(port) + ": " + ec.message());
    int fd = acceptor_.native_handle();
    // Accepted sockets inherit TCP_NODELAY from the listening one.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Clients speak first (the request, or the TLS hello): a connection is
    // handed over only once its first bytes are there, so a connection
    // thread does not start by waiting.
    int seconds = kDeferAcceptSeconds;
    ::setsockopt(fd, IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds);
  }

  void Start(const THttpLimits& limits) {
    THttpServer& server = server_;
    pool_ = std::make_unique<TWorkerPool>(acceptor_.native_handle(), limits.MinThreads, limits.MaxThreads,
                                          limits.IdleThreadLifetime,
                                          [&server](const TAcceptedConnection& c) { server.Serve(c); });
    pool_->Start();
  }

  void Stop() {
    if (stopped_) return;
    stopped_ = true;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(stopFd_, &one, sizeof one);
    if (pool_) pool_->Stop();
    boost::system::error_code ec;
    acceptor_.close(ec);
  }

 private:
  THttpServer& server_;
  asio::io_context ioc_{1};
  asio::ip::tcp::acceptor acceptor_;
  int stopFd_ = -1;
  std::unique_ptr<TWorkerPool> pool_;
  bool stopped_ = false;
};

// ---- THttpServer ----

THttpServer::THttpServer(THttpServerEvents& events) : events_(events), limits_(DefaultHttpLimits()) {}

THttpServer::~THttpServer() { Deactivate(); }

void THttpServer::SetTls(const TTlsSettings& settings) { tlsSettings_ = std::make_unique<TTlsSettings>(settings); }

void THttpServer::Activate() {
  if (active_) return;
  IgnoreBrokenPipes();
  if (tlsSettings_) tls_ = std::make_unique<TTlsContext>(*tlsSettings_);
  auto listener = std::make_unique<Listener>(*this);
  listener->Bind(port_, limits_.ListenBacklog);
  listener_ = std::move(listener);
  listener_->Start(limits_);
  active_ = true;
}

void THttpServer::Deactivate() {
  if (listener_) {
    listener_->Stop();
    listener_.reset();
  }
  tls_.reset();
  active_ = false;
}

void THttpServer::Serve(const TAcceptedConnection& connection) {
  try {
    ServeConnection(connection);
  } catch (...) {
    // A failing connection must never take its thread or the process down.
  }
}

namespace {
constexpr int kPeerGone = -1;
constexpr int kRequestComplete = 0;

// Reads the request: the header, then (unless the headers hook refuses) the
// body. kPeerGone when the peer left or went silent, kRequestComplete, or the
// status of the answer that the request gets instead.
int ReadRequest(THttpServerEvents& events, const THttpLimits& limits, TDeadline started, TRequestParser& parser,
                TInput& input, TConnectionIo& io, THttpRequestInfo& request) {
  boost::beast::error_code ec;
  const TDeadline headerDeadline = started + limits.IoTimeout;
  TInput::Result got = input.Feed(parser, true, [&] { return headerDeadline; }, ec);
  if (got == TInput::Result::Closed) return kPeerGone;
  if (got == TInput::Result::Invalid) return StatusOfParseError(ec);
  if (!SplitRequestTarget(request)) return 400;
  if (!events.OnHeadersAvailable(request)) return 403;

  if (!parser.is_done() && SameText(Trim(request.Headers.Values("Expect")), "100-continue"))
    io.WriteAll("HTTP/1.1 100 Continue\r\n\r\n");
  parser.eager(true);
  // Each piece of the body must come within the idle time, all of it within
  // the request time.
  const TDeadline requestDeadline = started + limits.RequestTimeout;
  auto bodyDeadline = [&] { return std::min(TClock::now() + limits.IoTimeout, requestDeadline); };
  got = input.Feed(parser, false, bodyDeadline, ec);
  if (got == TInput::Result::Closed) return kPeerGone;
  if (got == TInput::Result::Invalid) return StatusOfParseError(ec);
  return IsCommandMethod(request.Method) ? kRequestComplete : 501;
}

// The command hook; its errors become a 500 answer while nothing was sent.
void RunCommand(THttpServerEvents& events, THttpContext& context) {
  try {
    events.OnCommand(context);
  } catch (const std::exception& e) {
    if (!context.Written()) AnswerError(context.Response(), e.what());
  } catch (...) {
    if (!context.Written()) AnswerError(context.Response(), "Unknown error");
  }
  if (!context.Written()) context.WriteResponse();
}
}  // namespace

void THttpServer::ServeConnection(const TAcceptedConnection& connection) {
  TConnectionIo io(connection.fd, listener_->StopFd(), limits_.IoTimeout);
  TExchangeRecords& records = ThreadRecords();
  TRecordsInUse inUse(records);
  THttpRequestInfo& request = records.request;
  THttpResponseInfo& response = records.response;
  request.RemoteIP = PeerAddress(connection.peer);
  request.LocalPort = port_;
  request.Secure = tls_ != nullptr;

  if (!events_.OnConnect(request.RemoteIP)) return;
  const TDeadline started = TClock::now();
  if (tls_ && !io.StartTls(tls_->Handle(), started + limits_.IoTimeout)) return;

  THttpContext context(request, response, io);
  TRequestParser parser(request, limits_.MaxHeaderBytes, limits_.MaxHeaderLines, limits_.MaxBodyBytes);
  TInput input(records.input, io);
  int outcome = ReadRequest(events_, limits_, started, parser, input, io, request);
  if (outcome == kPeerGone) return;
  if (outcome != kRequestComplete) {
    response.Clear();
    response.StatusCode = outcome;
    context.WriteResponse();
    // Answered before the request was read to its end: what still comes is
    // dropped rather than answered with a reset that could destroy the answer.
    io.Close(!parser.is_done() || input.HasUnread());
    return;
  }
  RunCommand(events_, context);
  io.Close(input.HasUnread());
}

}  // namespace vorlin

#include "platform/http/HttpServer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/error.hpp>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/HtmlText.h"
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
constexpr int kAcceptBurst = 16;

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

bool IsCommandMethod(const std::string& method) {
  return method == "GET" || method == "POST" || method == "HEAD";
}

std::vector<char>& FileScratch() {
  thread_local std::vector<char> buffer;
  return buffer;
}

void AnswerError(THttpResponseInfo& response, const char* message) {
  response.Clear();
  response.StatusCode = 500;
  response.ContentType = "text/html; charset=utf-8";
  response.ContentText = HtmlEscape(message);  // the message is text, never markup
}

int StatusOfParseError(const TRequestParser& parser, const boost::beast::error_code& ec) {
  if (parser.RejectStatus() != 0) return parser.RejectStatus();
  if (ec == http::error::header_limit) return 431;
  if (ec == http::error::body_limit) return 413;
  return 400;
}

// HTTP/1.1 keeps the connection unless the client says "close"; HTTP/1.0
// only when it asks for "keep-alive".
bool ClientKeepsAlive(const THttpRequestInfo& request) {
  bool close = false;
  bool keep = false;
  for (int i = 0; i < request.Headers.Count(); ++i) {
    if (!SameText(request.Headers.Name(i), "Connection")) continue;
    std::string_view value = request.Headers.Value(i);
    size_t start = 0;
    while (start <= value.size()) {
      size_t end = value.find(',', start);
      if (end == std::string_view::npos) end = value.size();
      std::string option = Trim(value.substr(start, end - start));
      close = close || SameText(option, "close");
      keep = keep || SameText(option, "keep-alive");
      start = end + 1;
    }
  }
  if (close) return false;
  return request.Version == "HTTP/1.1" || keep;
}
}  // namespace

// ---- THttpContext ----

THttpContext::THttpContext(THttpRequestInfo& request, THttpResponseInfo& response, TConnectionIo& io,
                           bool keepAlive)
    : request_(request), response_(response), io_(io), keepAlive_(keepAlive) {}

bool THttpContext::WriteRaw(std::string_view bytes) {
  written_ = true;
  keepAlive_ = false;
  return io_.WriteAll(bytes);
}

bool THttpContext::WriteResponse() {
  if (written_) return false;  // a second head would only garble the answer
  written_ = true;
  const THttpResponseInfo& r = response_;
  bool statusWithoutBody = r.StatusCode < 200 || r.StatusCode == 204 || r.StatusCode == 304;
  int64_t length = statusWithoutBody ? -1 : r.ContentLength >= 0 ? r.ContentLength : r.BodyLength();
  // Without a length only the end of the connection can end the body.
  if (length < 0 && !statusWithoutBody) keepAlive_ = false;
  thread_local std::string head;
  head.clear();
  AppendResponseHead(r, length, keepAlive_, head);
  bool sent = statusWithoutBody || request_.IsHead() ? io_.WriteAll(head) : WriteBody(head, length);
  if (!sent) keepAlive_ = false;
  return sent;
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
    return left <= 0;
  }
  return io_.WriteAll(head, r.ContentText);
}

// ---- the listener ----

// Everything of one active listener. It has one event loop per core (or as
// the limits say), each with its own thread, its own acceptor over the one
// listening socket, and the timers and waits of the connections it accepted;
// a connection stays with its loop. The workers only ever touch a connection
// between Dispatch and the AfterCommand they post back.
class THttpServer::Listener {
 public:
  struct Loop {
    Loop() : acceptor(ioc), acceptRetry(ioc), work(ioc.get_executor()) {}

    // Destroyed after the event loop (below), whose handlers may still hold
    // connections that unregister here. Locked, since a connection ends on
    // whichever thread drops the last reference to it, a worker's too.
    std::mutex connectionsMu;
    std::unordered_set<Connection*> connections;
    asio::io_context ioc{1};
    asio::ip::tcp::acceptor acceptor;
    asio::steady_timer acceptRetry;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::thread thread;
  };

  Listener(THttpServerEvents& events, const THttpLimits& limits, int port, SSL_CTX* tls)
      : events(events),
        limits(limits),
        port(port),
        tls(tls),
        pool(limits.MinThreads, limits.MaxThreads, limits.IdleThreadLifetime) {
    stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd < 0) throw std::runtime_error(std::string("Could not create an event: ") + std::strerror(errno));
    int count = limits.EventLoops > 0 ? limits.EventLoops : static_cast<int>(std::thread::hardware_concurrency());
    for (int i = 0; i < std::max(count, 1); ++i) loops_.push_back(std::make_unique<Loop>());
  }

  ~Listener() {
    Stop();
    if (stopFd >= 0) ::close(stopFd);
  }

  void Bind(int backlog) {
    boost::system::error_code ec;
    // IPv4 only: the client address masks are written for IPv4 addresses.
    asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::any(), static_cast<unsigned short>(port));
    asio::ip::tcp::acceptor& acceptor = loops_.front()->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(backlog, ec);
    // Loops share the socket: an accept that another loop beat must not wait.
    if (!ec) acceptor.non_blocking(true, ec);
    if (ec)
      throw std::runtime_error("Could not bind socket on port " + std::to_string(port) + ": " + ec.message());
    int fd = acceptor.native_handle();
    // Accepted sockets inherit TCP_NODELAY from the listening one.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Clients speak first (the request, or the TLS hello): a connection is
    // handed over once its first bytes are there.
    int seconds = kDeferAcceptSeconds;
    ::setsockopt(fd, IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds);
    // The other loops accept from the same socket: whichever is free takes
    // the next connection, and it never has to be passed between threads.
    for (size_t i = 1; i < loops_.size(); ++i) {
      int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
      if (copy < 0) throw std::runtime_error(std::string("Could not share the listening socket: ") + std::strerror(errno));
      loops_[i]->acceptor.assign(endpoint.protocol(), copy, ec);
      if (ec) throw std::runtime_error("Could not share the listening socket: " + ec.message());
    }
  }

  void Start() {
    pool.Start();
    for (auto& loop : loops_) {
      Accept(*loop);
      loop->thread = std::thread([&ioc = loop->ioc] { ioc.run(); });
    }
  }

  void Stop();
  int CloseConnections();

  // An unfinished connection as its address's list holds it: the raw
  // pointer stays valid while the connection is listed (its destructor
  // takes it off under the lock), the weak one says whether it still lives.
  struct Unfinished {
    Connection* connection;
    std::weak_ptr<Connection> alive;
  };

  // The open connections per client address, over all loops: a new one is
  // admitted while the address is below its limit, or when one of its
  // unfinished connections can make room (see THttpLimits).
  bool Admit(const std::string& peerIP) {
    std::lock_guard<std::mutex> lock(clientsMu_);
    Client& client = clients_[peerIP];
    if (limits.MaxConnectionsPerClient > 0 && client.open >= limits.MaxConnectionsPerClient) {
      if (client.unfinished.empty()) {
        if (client.open == 0) clients_.erase(peerIP);
        return false;
      }
      EvictOldestUnfinished(client);
    }
    ++client.open;
    return true;
  }
  // A connection of the address ends (closed, or destroyed); it no longer
  // counts. Once per connection.
  void Forget(const std::string& peerIP, Connection& connection);
  // The connection waits for its client with no whole request (handshake,
  // header, idle); the oldest such connection of the address is closed when
  // this one would go beyond the address's share.
  void BeginUnfinished(const std::string& peerIP, const std::shared_ptr<Connection>& connection);
  // Its request's header is complete.
  void EndUnfinished(const std::string& peerIP, Connection& connection);
  TClientConnections ConnectionsOf(const std::string& peerIP) {
    std::lock_guard<std::mutex> lock(clientsMu_);
    auto it = clients_.find(peerIP);
    if (it == clients_.end()) return {};
    return {it->second.open, static_cast<int>(it->second.unfinished.size())};
  }

  THttpServerEvents& events;
  const THttpLimits limits;
  const int port;
  SSL_CTX* const tls;
  int stopFd = -1;
  std::atomic<bool> stopping{false};
  TWorkerPool pool;

 private:
  void Accept(Loop& loop);
  void AcceptWaiting(Loop& loop);
  void OnAccepted(Loop& loop, int fd, const sockaddr_storage& peer, socklen_t length);

  struct Client {
    int open = 0;
    std::list<Unfinished> unfinished;  // oldest first
  };
  // Closes the address's longest-waiting unfinished connection on its own
  // loop; it leaves the list at once. Under clientsMu_.
  void EvictOldestUnfinished(Client& client);
  void RemoveUnfinished(Client& client, Connection& connection);  // under clientsMu_
  // Takes the connection off its address's count. Under clientsMu_.
  void Uncount(const std::string& peerIP, Client& client, Connection& connection);

  // Destroyed after the loops, whose connections unregister here.
  std::mutex clientsMu_;
  std::unordered_map<std::string, Client> clients_;
  std::vector<std::unique_ptr<Loop>> loops_;
  bool stopped_ = false;
};

// One accepted connection, from the connect phase to its close; lives in
// shared pointers held by the pending waits of the event loop or by the
// worker that serves its current request.
class THttpServer::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Listener& listener, Listener::Loop& loop, int fd, std::string peerIP)
      : listener_(listener),
        loop_(loop),
        io_(fd, listener.stopFd, listener.limits.IoTimeout),
        readiness_(loop.ioc, fd),
        timer_(loop.ioc),
        peerIP_(std::move(peerIP)),
        accepted_(TClock::now()) {
    input_.resize(kReadChunk);
  }

  ~Connection() {
    {
      std::lock_guard<std::mutex> lock(loop_.connectionsMu);
      loop_.connections.erase(this);
    }
    readiness_.release();  // the descriptor is the io's to close
    listener_.Forget(peerIP_, *this);
  }

  void Start() {
    ArmTimer(accepted_ + listener_.limits.HeaderTimeout);
    if (listener_.tls != nullptr) {
      if (!io_.BeginTls(listener_.tls)) return Close();
      phase_ = Phase::Handshake;
      return Handshake();
    }
    BeginRequest(true);
  }

  // Another connection of the same address needs the room this unfinished
  // one takes (on the connection's loop). One that has got a whole request
  // since keeps going.
  void Evict() {
    if (phase_ == Phase::Handshake || phase_ == Phase::Idle || phase_ == Phase::Header) Close();
  }

  // Ends the connection unless an answer is under way (then it ends once the
  // answer is done, since the listener is stopping).
  void Close() {
    if (phase_ == Phase::Answering || phase_ == Phase::Closed) return;
    phase_ = Phase::Closed;
    timer_.cancel();
    readiness_.cancel();
    // Its address may use the place at once, before the waits let go of it.
    listener_.Forget(peerIP_, *this);
  }

  // Ends the connection now, or, while an answer is under way, right after
  // that answer (a request in work is never cut). On the loop's thread.
  void Disconnect() {
    closeAfterAnswer_ = true;
    Close();
  }

 private:
  enum class Phase { Handshake, Idle, Header, Body, Answering, Closed };
  using Step = TConnectionIo::Step;

  void Handshake() {
    Step step = io_.TryHandshake();
    if (step == Step::Failed) return Close();
    if (step != Step::Done) return WaitUntilReady(step);
    BeginRequest(true);
  }

  // A fresh request; kept-alive connections wait idle for its first byte.
  void BeginRequest(bool first) {
    request_.Clear();
    response_.Clear();
    request_.RemoteIP = peerIP_;
    request_.LocalPort = listener_.port;
    request_.Secure = listener_.tls != nullptr;
    const THttpLimits& limits = listener_.limits;
    parser_.emplace(request_, limits.MaxHeaderBytes, limits.MaxHeaderLines, limits.MaxBodyBytes);
    if (first) {
      phase_ = Phase::Header;
    } else if (end_ > begin_) {
      StartHeader();  // pipelined: the next request is here already
    } else {
      phase_ = Phase::Idle;
      ArmTimer(TClock::now() + limits.KeepAliveTimeout);
    }
    Pump();
  }

  void StartHeader() {
    phase_ = Phase::Header;
    ArmTimer(TClock::now() + listener_.limits.HeaderTimeout);
  }

  // Feeds the parser from the input until the request is complete, refused,
  // or more bytes must be waited for.
  void Pump() {
    for (;;) {
      if (phase_ != Phase::Idle && phase_ != Phase::Header && phase_ != Phase::Body) return;
      if (end_ > begin_ && phase_ != Phase::Idle) {
        bool headerWasDone = parser_->is_header_done();
        boost::beast::error_code ec;
        size_t used = parser_->put(asio::buffer(input_.data() + begin_, end_ - begin_), ec);
        bool headerNowDone = !headerWasDone && parser_->is_header_done();
        // Beast unfolds continuation lines; only the raw header shows them.
        if (headerNowDone && HasFoldedHeaderLine(std::string_view(input_.data() + begin_, used))) return Refuse(400);
        begin_ += used;
        if (ec && ec != http::error::need_more) return Refuse(StatusOfParseError(*parser_, ec));
        if (headerNowDone && !HeaderArrived()) return;
        if (parser_->is_done()) return Dispatch();
        if (!ec) continue;
      }
      if (!ReadMore()) return;
    }
  }

  // False when the connection waits (or ended) instead.
  bool ReadMore() {
    MakeRoom();
    Step want;
    ssize_t n = io_.TryRead(input_.data() + end_, input_.size() - end_, want);
    if (n == TConnectionIo::kWouldBlock) {
      WaitUntilReady(want);
      return false;
    }
    if (n <= 0) {
      // The peer ended (or failed) before a whole request: nothing to answer.
      Close();
      return false;
    }
    end_ += static_cast<size_t>(n);
    if (phase_ == Phase::Idle) StartHeader();
    if (phase_ == Phase::Body) {
      bodyBytes_ += static_cast<uint64_t>(n);
      ArmTimer(BodyDeadline());
    }
    return true;
  }

  TDeadline BodyDeadline() const {
    const THttpLimits& limits = listener_.limits;
    auto allowance = std::chrono::milliseconds(bodyBytes_ * 1000 / std::max<uint32_t>(limits.MinBodyRate, 1));
    return bodyStarted_ + limits.HeaderTimeout + allowance;
  }

  // The headers phase; false when the request was refused.
  bool HeaderArrived() {
    if (unfinished_) listener_.EndUnfinished(peerIP_, *this);
    if (!SplitRequestTarget(request_)) {
      Refuse(400);
      return false;
    }
    if (!listener_.events.OnHeadersAvailable(request_)) {
      Refuse(403);
      return false;
    }
    if (!IsCommandMethod(request_.Method)) {
      Refuse(501);
      return false;
    }
    phase_ = Phase::Body;
    bodyStarted_ = TClock::now();
    bodyBytes_ = 0;
    parser_->eager(true);
    if (!parser_->is_done()) {
      ArmTimer(BodyDeadline());
      if (SameText(Trim(request_.Headers.Values("Expect")), "100-continue")) {
        // Only what fits at once: the event loop must not wait for a reader.
        io_.SetWriteDeadline(TClock::now());
        if (!io_.WriteAll("HTTP/1.1 100 Continue\r\n\r\n")) {
          Close();
          return false;
        }
      }
    }
    return true;
  }

  void MakeRoom() {
    if (begin_ == end_) {
      begin_ = end_ = 0;
    } else if (begin_ > 0 && input_.size() - end_ < kReadChunk / 4) {
      std::memmove(input_.data(), input_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    // A header still incomplete may need the whole buffer; the parser's
    // header limit bounds the growth.
    if (input_.size() - end_ < kReadChunk / 4) input_.resize(input_.size() * 2);
  }

  void WaitUntilReady(Step want) {
    if (!unfinished_ && (phase_ == Phase::Handshake || phase_ == Phase::Idle || phase_ == Phase::Header))
      listener_.BeginUnfinished(peerIP_, shared_from_this());
    auto wait = want == Step::WantWrite ? asio::posix::descriptor_base::wait_write
                                        : asio::posix::descriptor_base::wait_read;
    readiness_.async_wait(wait, [self = shared_from_this()](const boost::system::error_code& ec) {
      if (ec) return;
      if (self->phase_ == Phase::Handshake)
        self->Handshake();
      else
        self->Pump();
    });
  }

  // Whatever the connection waits for must have happened by then. The
  // deadline moves with every request, so the one timer wait of the
  // connection stays pending and is only re-armed when the deadline comes
  // sooner than it or when it fires early: no timer operations per request.
  void ArmTimer(TDeadline deadline) {
    deadline_ = deadline;
    if (!timerPending_ || deadline < timer_.expiry()) WaitForDeadline();
  }

  void WaitForDeadline() {
    timer_.expires_at(deadline_);  // cancels a pending wait, whose handler then sees the error
    timerPending_ = true;
    timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
      if (ec) return;  // cancelled: replaced by a sooner wait, or the connection closed
      self->timerPending_ = false;
      if (self->phase_ == Phase::Answering || self->phase_ == Phase::Closed) return;
      if (self->deadline_ <= TClock::now()) return self->Close();
      self->WaitForDeadline();
    });
  }

  void Dispatch() {
    if (AnswerOnLoop()) return;
    phase_ = Phase::Answering;
    listener_.pool.Post([self = shared_from_this()] { self->RunCommand(); });
  }

  // The quick command: what the hook answers without waiting (plain
  // connections only) is written here as far as the socket takes it at once,
  // so the request never leaves the loop. The rest of an answer, a large file
  // and a close that must drop the peer's further data go to a worker, which
  // may wait. False when the request is the command phase's.
  bool AnswerOnLoop() {
    if (io_.IsTls() || listener_.stopping) return false;
    const THttpLimits& limits = listener_.limits;
    bool keep = limits.KeepAlive && ClientKeepsAlive(request_);
    io_.SetWriteDeadline(TClock::now() + limits.SendTimeout);
    io_.SetHoldBack(true);
    THttpContext context(request_, response_, io_, keep);
    bool answered = Guarded(context, [&] { return listener_.events.OnQuickCommand(context); });
    if (answered && !context.Written() && FitsTheLoop(response_)) context.WriteResponse();
    io_.SetHoldBack(false);
    if (!answered) return false;

    phase_ = Phase::Answering;
    auto self = shared_from_this();
    if (!context.Written()) {
      listener_.pool.Post([self, keep] { self->WriteOnWorker(keep); });
      return true;
    }
    keep = context.KeepAlive();
    if (io_.HasPending() || (!keep && begin_ < end_)) {
      listener_.pool.Post([self, keep] { self->FinishOnWorker(keep); });
      return true;
    }
    if (!keep) io_.Close(false);
    // Posted rather than called: a long run of pipelined requests must not
    // nest ever deeper on the stack.
    asio::post(loop_.ioc, [self, keep] { self->AfterCommand(keep); });
    return true;
  }

  static bool FitsTheLoop(const THttpResponseInfo& response) {
    const TFileBody& file = response.ContentFile();
    return response.ContentStream() == nullptr && (!file.IsOpen() || file.Size() <= kInlineFileLimit);
  }

  // An answer instead of the request; the connection ends with it.
  void Refuse(int status) {
    phase_ = Phase::Answering;
    listener_.pool.Post([self = shared_from_this(), status] { self->AnswerRefusal(status); });
  }

  // ---- on a worker ----

  void RunCommand() {
    bool keep = false;
    if (!listener_.stopping) {
      const THttpLimits& limits = listener_.limits;
      io_.SetWriteDeadline(TClock::now() + limits.SendTimeout);
      THttpContext context(request_, response_, io_, limits.KeepAlive && ClientKeepsAlive(request_));
      RunCommandHook(context);
      keep = context.KeepAlive();
      if (!keep) io_.Close(begin_ < end_);
    }
    HandBack(keep);
  }

  void RunCommandHook(THttpContext& context) {
    Guarded(context, [&] {
      listener_.events.OnCommand(context);
      return true;
    });
    if (!context.Written()) context.WriteResponse();
  }

  // Runs a command hook; an exception from it answers the request with a
  // 500 carrying its message, unless something was written already.
  template <typename Hook>
  static bool Guarded(THttpContext& context, Hook hook) {
    try {
      return hook();
    } catch (const std::exception& e) {
      if (!context.Written()) AnswerError(context.Response(), e.what());
    } catch (...) {
      if (!context.Written()) AnswerError(context.Response(), "Unknown error");
    }
    return true;
  }

  // The answer of a quick command that is too large for the loop.
  void WriteOnWorker(bool keep) {
    THttpContext context(request_, response_, io_, keep);
    context.WriteResponse();
    EndAnswer(context.KeepAlive());
  }

  // What the loop could not send of a quick command's answer.
  void FinishOnWorker(bool keep) {
    if (io_.HasPending() && !io_.FlushPending()) keep = false;
    EndAnswer(keep);
  }

  void EndAnswer(bool keep) {
    if (!keep) io_.Close(begin_ < end_);
    HandBack(keep);
  }

  void AnswerRefusal(int status) {
    response_.Clear();
    response_.StatusCode = status;
    io_.SetWriteDeadline(TClock::now() + listener_.limits.SendTimeout);
    THttpContext context(request_, response_, io_, false);
    context.WriteResponse();
    // Answered before the request was read to its end: what still comes is
    // dropped rather than answered with a reset that could destroy the answer.
    io_.Close(!parser_->is_done() || begin_ < end_);
    HandBack(false);
  }

  void HandBack(bool keep) {
    asio::post(loop_.ioc, [self = shared_from_this(), keep] { self->AfterCommand(keep); });
  }

  // ---- on the event loop again ----

  void AfterCommand(bool keep) {
    phase_ = Phase::Idle;  // no longer the worker's
    if (!keep || listener_.stopping || closeAfterAnswer_) return Close();
    ReleaseLargeBuffers();
    BeginRequest(false);
  }

  // A large request body does not stay allocated in an idle connection.
  void ReleaseLargeBuffers() {
    if (request_.Body.capacity() > kKeptBodyCapacity) std::string().swap(request_.Body);
    if (input_.size() > kKeptBodyCapacity && end_ - begin_ <= kReadChunk) {
      std::vector<char> smaller(input_.begin() + static_cast<std::ptrdiff_t>(begin_),
                                input_.begin() + static_cast<std::ptrdiff_t>(end_));
      smaller.resize(kReadChunk);
      input_.swap(smaller);
      end_ -= begin_;
      begin_ = 0;
    }
  }

  static constexpr size_t kKeptBodyCapacity = 256 * 1024;

  Listener& listener_;
  Listener::Loop& loop_;  // whose thread serves the connection
  TConnectionIo io_;
  asio::posix::stream_descriptor readiness_;
  asio::steady_timer timer_;
  TDeadline deadline_ = TDeadline::max();
  bool timerPending_ = false;  // timer_ has a wait that was not cancelled
  const std::string peerIP_;
  const TDeadline accepted_;
  Phase phase_ = Phase::Header;
  bool closeAfterAnswer_ = false;  // Disconnect came during an answer
  // Listed among its address's unfinished connections. Changed under the
  // listener's lock of the addresses: set by the connection's own loop,
  // cleared by any (an eviction), so the loop may read it without the lock
  // to skip a call that would change nothing.
  std::atomic<bool> unfinished_{false};
  std::list<Listener::Unfinished>::iterator unfinishedAt_;
  bool counted_ = true;  // in its address's count (admitted; under the same lock)
  THttpRequestInfo request_;
  THttpResponseInfo response_;
  std::optional<TRequestParser> parser_;
  std::vector<char> input_;
  size_t begin_ = 0;
  size_t end_ = 0;
  TDeadline bodyStarted_{};
  uint64_t bodyBytes_ = 0;

  friend class Listener;
};

// The loop waits for the listening socket and then accepts by itself: a new
// connection goes straight to its own readiness wait, with its address from
// accept and non-blocking from the start (no socket object of the library to
// register and unregister, no getpeername, no fcntl).
void THttpServer::Listener::Accept(Loop& loop) {
  loop.acceptor.async_wait(asio::socket_base::wait_read, [this, &loop](const boost::system::error_code& ec) {
    if (ec == asio::error::operation_aborted || stopping) return;
    if (!ec) AcceptWaiting(loop);
  });
}

// The connections that wait, since the readiness is reported only once for
// them all (another loop may take some first). A burst at a time, so that
// the loop's other work, ending the connections it answered among it, is
// never starved by clients that keep connecting.
void THttpServer::Listener::AcceptWaiting(Loop& loop) {
  for (int burst = 0;; ++burst) {
    if (burst == kAcceptBurst) {
      asio::post(loop.ioc, [this, &loop] {
        if (!stopping) AcceptWaiting(loop);
      });
      return;
    }
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    int fd = ::accept4(loop.acceptor.native_handle(), reinterpret_cast<sockaddr*>(&address), &length,
                       SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      OnAccepted(loop, fd, address, length);
      continue;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Accept(loop);
    // E.g. out of descriptors: let running connections end first.
    loop.acceptRetry.expires_after(std::chrono::milliseconds(10));
    loop.acceptRetry.async_wait([this, &loop](const boost::system::error_code& waitEc) {
      if (!waitEc) Accept(loop);
    });
    return;
  }
}

void THttpServer::Listener::OnAccepted(Loop& loop, int fd, const sockaddr_storage& peer, socklen_t length) {
  asio::ip::tcp::endpoint endpoint;
  std::memcpy(endpoint.data(), &peer, std::min<size_t>(length, endpoint.capacity()));
  asio::ip::address address = endpoint.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  std::string peerIP = address.to_string();
  // The connect phase: nothing is read before the address is allowed.
  if (!events.OnConnect(peerIP) || !Admit(peerIP)) {
    ::close(fd);
    return;
  }
  auto connection = std::make_shared<Connection>(*this, loop, fd, std::move(peerIP));
  {
    std::lock_guard<std::mutex> lock(loop.connectionsMu);
    loop.connections.insert(connection.get());
  }
  connection->Start();
}

void THttpServer::Listener::Forget(const std::string& peerIP, Connection& connection) {
  std::lock_guard<std::mutex> lock(clientsMu_);
  auto it = clients_.find(peerIP);
  if (it != clients_.end()) Uncount(peerIP, it->second, connection);
}

void THttpServer::Listener::Uncount(const std::string& peerIP, Client& client, Connection& connection) {
  RemoveUnfinished(client, connection);
  if (!connection.counted_) return;
  connection.counted_ = false;
  if (--client.open <= 0 && client.unfinished.empty()) clients_.erase(peerIP);
}

void THttpServer::Listener::BeginUnfinished(const std::string& peerIP, const std::shared_ptr<Connection>& connection) {
  std::lock_guard<std::mutex> lock(clientsMu_);
  auto it = clients_.find(peerIP);
  if (it == clients_.end() || connection->unfinished_) return;
  Client& client = it->second;
  const int share = limits.MaxUnfinishedPerClient;
  if (share > 0 && static_cast<int>(client.unfinished.size()) >= share) EvictOldestUnfinished(client);
  connection->unfinishedAt_ = client.unfinished.insert(client.unfinished.end(), {connection.get(), connection});
  connection->unfinished_ = true;
}

void THttpServer::Listener::EndUnfinished(const std::string& peerIP, Connection& connection) {
  std::lock_guard<std::mutex> lock(clientsMu_);
  auto it = clients_.find(peerIP);
  if (it != clients_.end()) RemoveUnfinished(it->second, connection);
}

void THttpServer::Listener::RemoveUnfinished(Client& client, Connection& connection) {
  if (!connection.unfinished_) return;
  client.unfinished.erase(connection.unfinishedAt_);
  connection.unfinished_ = false;
}

void THttpServer::Listener::EvictOldestUnfinished(Client& client) {
  if (client.unfinished.empty()) return;
  Unfinished oldest = client.unfinished.front();
  client.unfinished.pop_front();
  oldest.connection->unfinished_ = false;
  // It no longer counts: the room is the newcomer's now, not once the
  // evicted connection's waits have let go of it.
  if (oldest.connection->counted_) {
    oldest.connection->counted_ = false;
    --client.open;
  }
  // One whose last reference is going ends by itself.
  if (std::shared_ptr<Connection> victim = oldest.alive.lock())
    asio::post(victim->loop_.ioc, [victim] { victim->Evict(); });
}

void THttpServer::Listener::Stop() {
  if (stopped_) return;
  stopped_ = true;
  stopping = true;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t ignored = ::write(stopFd, &one, sizeof one);
  for (auto& loop : loops_) {
    asio::post(loop->ioc, [&loop = *loop] {
      boost::system::error_code ec;
      loop.acceptor.close(ec);
      loop.acceptRetry.cancel();
      // Close only cancels waits, whose handlers run later: the set stays as it is.
      std::lock_guard<std::mutex> lock(loop.connectionsMu);
      for (Connection* connection : loop.connections) connection->Close();
    });
  }
  // Workers end their requests quickly (their waits see the stop event) and
  // hand the connections back, which the loops then close.
  pool.Stop();
  for (auto& loop : loops_) {
    loop->work.reset();
    if (loop->thread.joinable()) loop->thread.join();
  }
}

int THttpServer::Listener::CloseConnections() {
  size_t count = 0;
  for (auto& loop : loops_) {
    {
      std::lock_guard<std::mutex> lock(loop->connectionsMu);
      count += loop->connections.size();
    }
    asio::post(loop->ioc, [&loop = *loop] {
      // Disconnect only cancels waits, whose handlers run later: the set stays as it is.
      std::lock_guard<std::mutex> lock(loop.connectionsMu);
      for (Connection* connection : loop.connections) connection->Disconnect();
    });
  }
  return static_cast<int>(count);
}

// ---- THttpServer ----

THttpServer::THttpServer(THttpServerEvents& events) : events_(events), limits_(DefaultHttpLimits()) {}

THttpServer::~THttpServer() { Deactivate(); }

void THttpServer::SetTls(const TTlsSettings& settings) { tlsSettings_ = std::make_unique<TTlsSettings>(settings); }

void THttpServer::Activate() {
  if (active_) return;
  IgnoreBrokenPipes();
  if (tlsSettings_) tls_ = std::make_unique<TTlsContext>(*tlsSettings_);
  auto listener = std::make_unique<Listener>(events_, limits_, port_, tls_ ? tls_->Handle() : nullptr);
  listener->Bind(limits_.ListenBacklog);
  listener_ = std::move(listener);
  listener_->Start();
  active_ = true;
}

int THttpServer::CloseConnections() { return listener_ ? listener_->CloseConnections() : 0; }

THttpServer::TClientConnections THttpServer::ClientConnections(const std::string& peerIP) const {
  return listener_ ? listener_->ConnectionsOf(peerIP) : TClientConnections{};
}

void THttpServer::Deactivate() {
  if (listener_) {
    listener_->Stop();
    listener_.reset();
  }
  tls_.reset();
  active_ = false;
}

}  // namespace vorlin

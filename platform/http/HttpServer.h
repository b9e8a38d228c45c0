// A small HTTP/1.1 server of the system's own over Boost.Asio/Beast and
// OpenSSL: one listener on one port (all local addresses, IPv6 dual-stack
// where the system has it) and a pool of connection threads that accept from
// it, each serving the connection it accepted in that thread (see
// TWorkerPool). One request per connection: every answer says
// "Connection: close" and the connection ends.
//
// A connection goes through three phases, each a hook of THttpServerEvents:
//   connect  - before anything is read: refuse the peer (closed, no answer);
//   headers  - once the header has arrived: refuse the request (403, empty);
//   command  - GET, HEAD and POST with the whole request: fill the response.
// Other methods get an empty 501 answer. Malformed requests get 400, a header
// beyond the limits 431, a body beyond its limit 413, all without reaching a
// hook. An exception from the command hook becomes a 500 answer carrying its
// message, unless something was written already.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/http/HttpMessage.h"
#include "platform/http/TlsContext.h"

namespace vorlin {

struct THttpLimits {
  uint32_t MaxHeaderBytes = 64 * 1024;
  int MaxHeaderLines = 1024;
  uint64_t MaxBodyBytes = 32 * 1024 * 1024;
  // Longest silence of a peer while its request is read or an answer written;
  // the whole header must also arrive within this time.
  std::chrono::milliseconds IoTimeout{30000};
  // Longest time for reading a whole request, body included.
  std::chrono::milliseconds RequestTimeout{300000};
  int MinThreads = 16;
  int MaxThreads = 1024;
  std::chrono::milliseconds IdleThreadLifetime{60000};
  // Larger than the traditional 15 so that bursts of connections wait in the
  // kernel instead of being dropped and retried by the clients a second later.
  int ListenBacklog = 1024;
};

// The limits that servers created from now on start with (tests shorten the
// timeouts). Not meant to change while servers are being created.
THttpLimits& DefaultHttpLimits();

class TConnectionIo;
struct TAcceptedConnection;

// One request/response exchange, handed to the command hook.
class THttpContext {
 public:
  THttpContext(THttpRequestInfo& request, THttpResponseInfo& response, TConnectionIo& io);

  THttpRequestInfo& Request() { return request_; }
  THttpResponseInfo& Response() { return response_; }

  // Sends the response now: status line, header and body (no body for HEAD,
  // 1xx, 204 and 304). Later writes can only be raw. False when the peer is
  // gone, or when something was sent already (then nothing is sent).
  bool WriteResponse();
  // Sends bytes as they are. False when the peer is gone.
  bool WriteRaw(std::string_view bytes);
  // Something was sent on this exchange (so no automatic answer follows).
  bool Written() const { return written_; }

 private:
  bool WriteBody(const std::string& head, int64_t length);

  THttpRequestInfo& request_;
  THttpResponseInfo& response_;
  TConnectionIo& io_;
  bool written_ = false;
};

class THttpServerEvents {
 public:
  virtual ~THttpServerEvents() = default;
  // In the connection's thread before anything is read; false closes the
  // connection without an answer.
  virtual bool OnConnect(const std::string& peerIP) = 0;
  // After the header (the body is not read yet); false refuses the request.
  virtual bool OnHeadersAvailable(const THttpRequestInfo& request) = 0;
  // GET, HEAD and POST. What the response holds afterwards is sent unless the
  // hook sent something itself.
  virtual void OnCommand(THttpContext& context) = 0;
};

class THttpServer {
 public:
  explicit THttpServer(THttpServerEvents& events);
  // Deactivate().
  ~THttpServer();

  THttpServer(const THttpServer&) = delete;
  THttpServer& operator=(const THttpServer&) = delete;

  void SetPort(int port) { port_ = port; }
  int Port() const { return port_; }
  // Makes the listener an HTTPS listener; the files are loaded on activation.
  void SetTls(const TTlsSettings& settings);
  bool HasTls() const { return tlsSettings_ != nullptr; }
  THttpLimits& Limits() { return limits_; }

  // Loads the TLS files, binds the port, starts the threads. Throws
  // std::runtime_error when the port cannot be bound or TLS cannot be set up.
  // Ignores SIGPIPE for the process (when it was at its default), so that a
  // peer that goes away ends a write with an error instead of the process.
  void Activate();
  // Stops accepting, ends waits of connections in progress, waits for their
  // threads. Does nothing when not active.
  void Deactivate();
  bool Active() const { return active_; }

 private:
  class Listener;
  void Serve(const TAcceptedConnection& connection);
  void ServeConnection(const TAcceptedConnection& connection);

  THttpServerEvents& events_;
  int port_ = 0;
  THttpLimits limits_;
  std::unique_ptr<TTlsSettings> tlsSettings_;
  std::unique_ptr<TTlsContext> tls_;
  std::unique_ptr<Listener> listener_;
  std::atomic<bool> active_{false};
};

}  // namespace vorlin

// A small HTTP/1.1 server of the system's own over Boost.Asio/Beast and
// OpenSSL: one listener on one port (all local IPv4 addresses).
//
// Event-loop threads (one per core unless THttpLimits::EventLoops says
// otherwise) accept connections, run the TLS handshake and read every
// request, header and body, without waiting on any client; a worker thread
// (TWorkerPool, bounded) gets only a complete request and runs the command
// phase, which may block (database calls), and writes the answer. So clients
// that send slowly cost a connection, not a thread. Connections are kept
// alive between requests (HTTP/1.1 unless the client says "Connection:
// close", HTTP/1.0 only when it asks for it) unless the limits turn that
// off; an idle kept-alive connection costs no thread.
//
// A connection goes through three phases, each a hook of THttpServerEvents:
//   connect  - on the event loop, before anything is read: refuse the peer
//              (closed, no answer);
//   headers  - on the event loop, once the header has arrived: refuse the
//              request (403, empty);
//   command  - GET, HEAD and POST with the whole request: fill the response;
//              on the event loop when the quick hook can answer without
//              waiting (its answer is written as far as the socket takes it
//              at once, a worker sends the rest), else on a worker.
// Other methods get an empty 501 answer. Malformed requests get 400 (see
// TRequestParser for the framing rules), a header beyond the limits 431, a
// body beyond its limit 413, all without reaching a hook. An exception from
// the command hook becomes a 500 answer carrying its message (HTML-escaped),
// unless something was written already. Every refused request ends its
// connection.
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
  // The header of a request must be complete this long after the connection
  // was accepted (the TLS handshake included) or after the first byte of a
  // later request on a kept-alive connection.
  std::chrono::milliseconds HeaderTimeout{20000};
  // Once the header is in, the body must come at this rate at least: it may
  // take HeaderTimeout plus one second for every MinBodyRate bytes.
  uint32_t MinBodyRate = 500;
  // Longest silence of a peer while an answer is written to it.
  std::chrono::milliseconds IoTimeout{30000};
  // Longest time for writing one answer, however steadily the peer reads.
  std::chrono::milliseconds SendTimeout{300000};
  bool KeepAlive = true;
  // How long a kept-alive connection may wait for its next request.
  std::chrono::milliseconds KeepAliveTimeout{15000};
  // Open connections from one client address. 0: no limit. Of these, at
  // most MaxUnfinishedPerClient may be unfinished: in the TLS handshake,
  // waiting for the rest of a request's header, or idle between requests.
  // Unfinished connections cost the address its share only: when one more
  // would go beyond it, or a new connection finds the address at its limit,
  // the address's oldest unfinished connection is closed instead (an idle
  // one simply ends; its client opens another when it needs one). So many
  // slow or idle clients behind one address (an office behind one NAT
  // address) never lock out the requests that arrive whole. Only a new
  // connection that finds every connection of its address with a whole
  // request in work is closed at once without an answer.
  int MaxConnectionsPerClient = 256;
  int MaxUnfinishedPerClient = 128;  // 0: no share of its own
  // Event-loop threads of a listener; 0: one per core.
  int EventLoops = 0;
  // The worker threads of the command phase.
  int MinThreads = 8;
  int MaxThreads = 128;
  std::chrono::milliseconds IdleThreadLifetime{60000};
  // Larger than the traditional 15 so that bursts of connections wait in the
  // kernel instead of being dropped and retried by the clients a second later.
  int ListenBacklog = 1024;
};

// The limits that servers created from now on start with (tests shorten the
// timeouts). Not meant to change while servers are being created.
THttpLimits& DefaultHttpLimits();

class TConnectionIo;

// One request/response exchange, handed to the command hook.
class THttpContext {
 public:
  // keepAlive: the connection may carry another request after this one.
  THttpContext(THttpRequestInfo& request, THttpResponseInfo& response, TConnectionIo& io, bool keepAlive);

  THttpRequestInfo& Request() { return request_; }
  THttpResponseInfo& Response() { return response_; }

  // Sends the response now: status line, header and body (no body for HEAD,
  // 1xx, 204 and 304). Later writes can only be raw. False when the peer is
  // gone, or when something was sent already (then nothing is sent).
  bool WriteResponse();
  // Sends bytes as they are. False when the peer is gone. The connection
  // ends after this exchange, since its framing is the caller's.
  bool WriteRaw(std::string_view bytes);
  // Something was sent on this exchange (so no automatic answer follows).
  bool Written() const { return written_; }
  // The connection can carry the next request: it was allowed to, every
  // answer had a known length and every write succeeded.
  bool KeepAlive() const { return keepAlive_; }

 private:
  bool WriteBody(const std::string& head, int64_t length);

  THttpRequestInfo& request_;
  THttpResponseInfo& response_;
  TConnectionIo& io_;
  bool keepAlive_;
  bool written_ = false;
};

class THttpServerEvents {
 public:
  virtual ~THttpServerEvents() = default;
  // On the event loop before anything is read; false closes the connection
  // without an answer. Must not block.
  virtual bool OnConnect(const std::string& peerIP) = 0;
  // On the event loop after the header (the body is not read yet); false
  // refuses the request. Must not block.
  virtual bool OnHeadersAvailable(const THttpRequestInfo& request) = 0;
  // On a worker thread: GET, HEAD and POST. What the response holds
  // afterwards is sent unless the hook sent something itself.
  virtual void OnCommand(THttpContext& context) = 0;
  // On the event loop, for GET, HEAD and POST, before OnCommand: may answer
  // the request when that needs no waiting (a small file from the page
  // cache) and then returns true; OnCommand does not follow. False leaves the
  // request to OnCommand on a worker, untouched. Not called for TLS
  // connections. Must not block.
  virtual bool OnQuickCommand(THttpContext& /*context*/) { return false; }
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
  // Stops accepting, closes every connection (those in the command phase
  // once their command ends; their waits end at once), and waits for the
  // threads. Does nothing when not active.
  void Deactivate();
  bool Active() const { return active_; }
  // Closes every client connection while the listener goes on accepting new
  // ones: at once those that wait for or send a request, after its answer
  // one whose request is in work (no answer is cut). Returns how many
  // connections were open.
  int CloseConnections();

  // The connections of a client address now: the open ones that count
  // against its limit, and of these the unfinished ones (see THttpLimits).
  // Zeros when not active.
  struct TClientConnections {
    int Open = 0;
    int Unfinished = 0;
  };
  TClientConnections ClientConnections(const std::string& peerIP) const;

 private:
  class Listener;
  class Connection;

  THttpServerEvents& events_;
  int port_ = 0;
  THttpLimits limits_;
  std::unique_ptr<TTlsSettings> tlsSettings_;
  std::unique_ptr<TTlsContext> tls_;
  std::unique_ptr<Listener> listener_;
  std::atomic<bool> active_{false};
};

}  // namespace vorlin

// One accepted connection: a non-blocking socket, optionally with TLS on top.
// The event loop reads it without ever waiting (TryRead, TryHandshake: the
// loop itself waits for readiness); a worker thread writes the answer with
// deadlines so that a slow reader cannot hold the thread for long. Every
// wait also watches the server's stop event, so that deactivating a listener
// ends waits at once.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace vorlin {

using TClock = std::chrono::steady_clock;
using TDeadline = TClock::time_point;

class TConnectionIo {
 public:
  // Takes ownership of the socket descriptor (closed by the destructor).
  TConnectionIo(int fd, int stopFd, std::chrono::milliseconds idleTimeout);
  ~TConnectionIo();

  TConnectionIo(const TConnectionIo&) = delete;
  TConnectionIo& operator=(const TConnectionIo&) = delete;

  int Fd() const { return fd_; }

  // What a call that does not wait needs before it can go on.
  enum class Step { Done, WantRead, WantWrite, Failed };

  // Makes this a TLS connection; TryHandshake then runs the handshake.
  bool BeginTls(SSL_CTX* ctx);
  Step TryHandshake();
  bool IsTls() const { return ssl_ != nullptr; }

  // Reads what is there without waiting: the count of bytes (> 0), 0 at the
  // end of the peer's data, kWouldBlock (then want says for what), or -1 on
  // an error.
  static constexpr ssize_t kWouldBlock = -2;
  ssize_t TryRead(char* buffer, size_t size, Step& want);

  // Writes from now on must be done by this time, however steadily the peer
  // reads (TimePoint::max(): only the idle limit applies).
  void SetWriteDeadline(TDeadline deadline) { writeDeadline_ = deadline; }

  // Writes everything or fails. A write may wait for the peer at most the
  // idle timeout between two pieces of progress.
  bool WriteAll(std::string_view data);
  // head then body, in one system call where the transport allows it.
  bool WriteAll(std::string_view head, std::string_view body);
  // count bytes of an open file from offset: sendfile(2) on plain sockets.
  bool WriteFile(int fileFd, int64_t offset, int64_t count);
  // Lets the next plain write wait for more data before sending (the header
  // before a file body), so both leave in as few packets as possible.
  void CorkNext() { more_ = true; }

  // While on, writes on a plain connection never wait: what the socket does
  // not take at once is kept, in order, for FlushPending (the event loop
  // answers this way and leaves any waiting to a worker). Meant for small
  // answers: a file body that does not fit is kept in memory whole. TLS
  // writes wait as always.
  void SetHoldBack(bool on) { holdBack_ = on && ssl_ == nullptr; }
  bool HasPending() const { return !pending_.empty(); }
  // Sends what was kept back, waiting as any write may. False when the peer is gone.
  bool FlushPending();

  // Ends the connection politely: close_notify for TLS; when the peer may
  // still be sending (an answer given before its request was read), reads and
  // drops its data for a short while so that the answer is not lost to a reset.
  void Close(bool drainInput);

 private:
  enum class Wait { Ready, TimedOut, Stopped };
  Wait WaitFor(short events, TDeadline deadline);
  // The idle limit from now, but never past the write deadline.
  TDeadline NextWriteWait() const;
  ssize_t WritePlain(const char* data, size_t size);
  // Held back: keeps the rest (or all of it when something waits already).
  bool Keep(std::string_view rest);
  bool KeepFile(int fileFd, int64_t offset, int64_t count);
  bool WriteTls(const char* data, size_t size);

  int fd_;
  int stopFd_;
  std::chrono::milliseconds idle_;
  SSL* ssl_ = nullptr;
  bool tlsFailed_ = false;  // no close_notify after a failed TLS call
  bool more_ = false;
  bool holdBack_ = false;
  std::string pending_;  // what a held-back write could not send yet
  TDeadline writeDeadline_ = TDeadline::max();
};

}  // namespace vorlin

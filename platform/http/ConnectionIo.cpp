/*
 * Wraps one non-blocking socket, optionally under server-side TLS, with reads, writes, file sends
 * and a closing drain, all of which wait through WaitFor. WaitFor polls the socket together with
 * an optional stop descriptor until a deadline. BeginTls must come before TryHandshake, and the
 * handshake must finish before TLS reads and writes. While holdBack_ is set, plain writes that
 * would block, or that follow data already pending, are copied into pending_, and FlushPending
 * later sends them in order. The object owns the descriptor and the SSL object and frees both.
 */
#include "platform/http/ConnectionIo.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vorlin {

namespace {
// Small answers are sent as one TLS record (one SSL_write), large ones in pieces.
constexpr size_t kJoinLimit = 16 * 1024;
// Size of each pread when a file goes over TLS, where sendfile cannot carry it.
constexpr size_t kFileChunk = 64 * 1024;
// How long a closing connection may take to drop what the peer still sends.
constexpr auto kDrainTime = std::chrono::milliseconds(1000);
// Caps the bytes dropped while draining, so a peer that keeps sending cannot hold Close past this
// amount.
constexpr size_t kDrainLimit = 1024 * 1024;

std::vector<char>& ScratchBuffer() {
  // One buffer per thread, reused for joined TLS writes and file chunks so they need no allocation
  // per call.
  thread_local std::vector<char> buffer;
  return buffer;
}
}  // namespace

TConnectionIo::TConnectionIo(int fd, int stopFd, std::chrono::milliseconds idleTimeout)
    : fd_(fd), stopFd_(stopFd), idle_(idleTimeout) {}

TConnectionIo::~TConnectionIo() {
  if (ssl_ != nullptr) SSL_free(ssl_);
  if (fd_ >= 0) ::close(fd_);
}

TConnectionIo::Wait TConnectionIo::WaitFor(short events, TDeadline deadline) {
  for (;;) {
    // The remaining time is recomputed on each pass, so retries after EINTR or an empty poll never
    // extend the deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
    if (left.count() <= 0) return Wait::TimedOut;
    pollfd fds[2] = {{fd_, events, 0}, {stopFd_, POLLIN, 0}};
    // duration_cast truncates, so 5.7 ms left becomes 5; adding 1 lets poll sleep past the
    // deadline instead of waking early and looping.
    int n = ::poll(fds, stopFd_ >= 0 ? 2 : 1, static_cast<int>(left.count()) + 1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Wait::TimedOut;
    }
    if (n == 0) continue;
    // A stop signal wins over socket readiness when both are reported by the same poll.
    if (stopFd_ >= 0 && fds[1].revents != 0) return Wait::Stopped;
    return Wait::Ready;  // readiness, or an error the next call reports
  }
}

bool TConnectionIo::BeginTls(SSL_CTX* ctx) {
  ssl_ = SSL_new(ctx);
  return ssl_ != nullptr && SSL_set_fd(ssl_, fd_) == 1;
}

TConnectionIo::Step TConnectionIo::TryHandshake() {
  // The OpenSSL error queue is per thread; clearing it before each call keeps SSL_get_error from
  // seeing errors left by earlier calls.
  ERR_clear_error();
  int r = SSL_accept(ssl_);
  if (r == 1) return Step::Done;
  int err = SSL_get_error(ssl_, r);
  if (err == SSL_ERROR_WANT_READ) return Step::WantRead;
  if (err == SSL_ERROR_WANT_WRITE) return Step::WantWrite;
  // tlsFailed_ makes Close skip SSL_shutdown on a broken session.
  tlsFailed_ = true;
  ERR_clear_error();
  return Step::Failed;
}

ssize_t TConnectionIo::TryRead(char* buffer, size_t size, Step& want) {
  // want tells the caller which readiness to wait for when the result is kWouldBlock, since a TLS
  // read can need the socket writable to make progress.
  want = Step::WantRead;
  if (ssl_ == nullptr) {
    for (;;) {
      ssize_t n = ::recv(fd_, buffer, size, 0);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : -1;
    }
  }
  ERR_clear_error();
  int n = SSL_read(ssl_, buffer, static_cast<int>(size));
  if (n > 0) return n;
  int err = SSL_get_error(ssl_, n);
  // A close_notify from the peer reads as 0, like end of stream on a plain socket.
  if (err == SSL_ERROR_ZERO_RETURN) return 0;
  if (err == SSL_ERROR_WANT_READ) return kWouldBlock;
  if (err == SSL_ERROR_WANT_WRITE) {
    want = Step::WantWrite;
    return kWouldBlock;
  }
  tlsFailed_ = true;
  ERR_clear_error();
  return -1;
}

TDeadline TConnectionIo::NextWriteWait() const {
  TDeadline idle = TClock::now() + idle_;
  // A wait lasts at most one idle period from now, but never past writeDeadline_.
  return idle < writeDeadline_ ? idle : writeDeadline_;
}

ssize_t TConnectionIo::WritePlain(const char* data, size_t size) {
  // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of SIGPIPE; MSG_MORE,
  // while more_ is set, lets the kernel hold the bytes to join the next send.
  int flags = MSG_NOSIGNAL | (more_ ? MSG_MORE : 0);
  return ::send(fd_, data, size, flags);
}

bool TConnectionIo::WriteTls(const char* data, size_t size) {
  while (size > 0) {
    ERR_clear_error();
    // SSL_write takes an int length, so each call writes at most 1 GiB.
    int n = SSL_write(ssl_, data, static_cast<int>(size > (1u << 30) ? (1u << 30) : size));
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    int err = SSL_get_error(ssl_, n);
    // Any error other than wanting the socket readable or writable ends the write as failed.
    short events = err == SSL_ERROR_WANT_WRITE ? POLLOUT : err == SSL_ERROR_WANT_READ ? POLLIN : 0;
    if (events == 0 || WaitFor(events, NextWriteWait()) != Wait::Ready) {
      tlsFailed_ = true;
      ERR_clear_error();
      return false;
    }
  }
  return true;
}

bool TConnectionIo::Keep(std::string_view rest) {
  pending_.append(rest);
  more_ = false;
  return true;
}

bool TConnectionIo::KeepFile(int fileFd, int64_t offset, int64_t count) {
  size_t kept = pending_.size();
  pending_.resize(kept + static_cast<size_t>(count));
  while (count > 0) {
    ssize_t n = ::pread(fileFd, pending_.data() + kept, static_cast<size_t>(count), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // an error, or the file became shorter
    kept += static_cast<size_t>(n);
    offset += n;
    count -= n;
  }
  more_ = false;
  return true;
}

bool TConnectionIo::FlushPending() {
  holdBack_ = false;
  std::string rest;
  // pending_ is moved out first, so WriteAll sees it empty and, with holdBack_ now false, writes
  // through instead of keeping the data again.
  rest.swap(pending_);
  return WriteAll(rest);
}

bool TConnectionIo::WriteAll(std::string_view data) {
  if (ssl_ != nullptr) return WriteTls(data.data(), data.size());
  // Once anything is pending, later data joins the queue so bytes leave in their original order.
  if (holdBack_ && !pending_.empty()) return Keep(data);
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = WritePlain(p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The unsent tail is kept for FlushPending instead of waiting for the socket.
      if (holdBack_) return Keep(std::string_view(p, left));
      if (WaitFor(POLLOUT, NextWriteWait()) != Wait::Ready) return false;
      continue;
    }
    return false;
  }
  more_ = false;
  return true;
}

bool TConnectionIo::WriteAll(std::string_view head, std::string_view body) {
  if (body.empty()) return WriteAll(head);
  if (ssl_ != nullptr) {
    // Example: a 200-byte head and a 10 000-byte body are joined into one record, while a 20
    // 000-byte total goes out as two separate writes.
    if (head.size() + body.size() > kJoinLimit) return WriteTls(head.data(), head.size()) && WriteTls(body.data(), body.size());
    std::vector<char>& joined = ScratchBuffer();
    joined.assign(head.begin(), head.end());
    joined.insert(joined.end(), body.begin(), body.end());
    return WriteTls(joined.data(), joined.size());
  }
  if (holdBack_ && !pending_.empty()) return Keep(head) && Keep(body);
  // One sendmsg for both; whatever it leaves goes by the plain loop.
  iovec parts[2] = {{const_cast<char*>(head.data()), head.size()}, {const_cast<char*>(body.data()), body.size()}};
  msghdr msg{};
  msg.msg_iov = parts;
  msg.msg_iovlen = 2;
  ssize_t n;
  do {
    n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    n = 0;
  }
  size_t sent = static_cast<size_t>(n);
  // Example: head 300, body 5000; if sendmsg sends 1000, the body resumes at offset 700, and if it
  // sends 100, head resumes at 100 and the body follows whole.
  if (sent < head.size()) return WriteAll(head.substr(sent)) && WriteAll(body);
  return WriteAll(body.substr(sent - head.size()));
}

bool TConnectionIo::WriteFile(int fileFd, int64_t offset, int64_t count) {
  if (ssl_ != nullptr) {
    std::vector<char>& chunk = ScratchBuffer();
    chunk.resize(kFileChunk);
    while (count > 0) {
      size_t want = static_cast<size_t>(count < static_cast<int64_t>(kFileChunk) ? count : kFileChunk);
      ssize_t n = ::pread(fileFd, chunk.data(), want, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      if (!WriteTls(chunk.data(), static_cast<size_t>(n))) return false;
      offset += n;
      count -= n;
    }
    return true;
  }
  if (holdBack_ && !pending_.empty()) return KeepFile(fileFd, offset, count);
  off_t position = static_cast<off_t>(offset);
  while (count > 0) {
    size_t want = static_cast<size_t>(count < (int64_t{1} << 30) ? count : (int64_t{1} << 30));
    // With a non-null offset, sendfile advances position and leaves the file's own offset alone,
    // so position stays right for KeepFile when the socket fills.
    ssize_t n = ::sendfile(fd_, fileFd, &position, want);
    if (n > 0) {
      count -= n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (holdBack_) return KeepFile(fileFd, static_cast<int64_t>(position), count);
      if (WaitFor(POLLOUT, NextWriteWait()) != Wait::Ready) return false;
      continue;
    }
    return false;  // an error, or the file became shorter
  }
  more_ = false;
  return true;
}

void TConnectionIo::Close(bool drainInput) {
  // A session that already failed gets no close_notify; a failed shutdown only clears the error
  // queue.
  if (ssl_ != nullptr && !tlsFailed_) {
    ERR_clear_error();
    if (SSL_shutdown(ssl_) < 0) ERR_clear_error();
  }
  if (!drainInput || fd_ < 0) return;
  ::shutdown(fd_, SHUT_WR);
  TDeadline until = TClock::now() + kDrainTime;
  char sink[4096];
  size_t dropped = 0;
  while (dropped < kDrainLimit) {
    ssize_t n = ::recv(fd_, sink, sizeof sink, 0);
    if (n > 0) {
      dropped += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    // Draining stops at end of stream, after 1 MiB, on a read error, or when a second passes or a
    // stop is signalled.
    if ((errno != EAGAIN && errno != EWOULDBLOCK) || WaitFor(POLLIN, until) != Wait::Ready) break;
  }
}

}  // namespace vorlin

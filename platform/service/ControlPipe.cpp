#include "platform/service/ControlPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform/core/AppPaths.h"

namespace vorlin {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRetryInterval = std::chrono::milliseconds(20);

struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId&) const = default;
};

std::optional<FileId> FifoAt(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

std::optional<FileId> IdOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// lstat, unlink, mkfifo: a symbolic link at path is removed as a link, and
// a name that reappears between unlink and mkfifo makes mkfifo fail rather
// than be followed.
std::optional<FileId> MakeFreshFifo(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode) || ::unlink(path.c_str()) != 0) return std::nullopt;
  }
  if (::mkfifo(path.c_str(), 0600) != 0) return std::nullopt;
  return FifoAt(path);
}

// Removes the FIFO only while it is still the one this side made.
void RemoveFifo(const std::string& path, const FileId& made) {
  if (FifoAt(path) == made) ::unlink(path.c_str());
}

// A non-blocking open for writing fails with ENXIO until a reader has the
// FIFO open; so the wait for the reader is a bounded series of attempts.
int OpenWhenReaderCame(const std::string& path, const FileId& made, Clock::time_point deadline) {
  for (;;) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      if (IdOf(fd) == made) return fd;
      ::close(fd);  // someone put another file there
      return -1;
    }
    if (errno != ENXIO && errno != EINTR) return -1;
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(kRetryInterval);
  }
}

// Keeps a write to a FIFO whose reader left from raising SIGPIPE: the signal
// is blocked in this thread and a pending one is taken before unblocking.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeGuard() {
    if (!wasPending_) {
      timespec zero{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &zero) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool wasPending_ = false;
};

TPipeOutcome WriteAll(int fd, std::string_view data, Clock::time_point deadline) {
  SigpipeGuard guard;
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EPIPE) return TPipeOutcome::ReaderLeft;
    if (n < 0 && errno != EAGAIN && errno != EINTR) return TPipeOutcome::ReaderLeft;
    pollfd p{fd, POLLOUT, 0};
    int ready = ::poll(&p, 1, RemainingMs(deadline));
    if (ready == 0) return TPipeOutcome::NoReader;  // a reader that opened but does not read
    if (ready > 0 && (p.revents & (POLLERR | POLLHUP))) return TPipeOutcome::ReaderLeft;
  }
  return TPipeOutcome::Delivered;
}

// Reads what is there; false once the writer closed after it had connected.
bool ReadAvailable(int fd, std::string& into) {
  char buffer[1024];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return false;
    return errno == EAGAIN || errno == EINTR;
  }
}

}  // namespace

std::string RuntimeFolder() {
  const char* env = std::getenv("RUNTIME_DIRECTORY");
  std::string first = env ? std::string(env).substr(0, std::string(env).find(':')) : std::string();
  return first.empty() ? ProgramFolder() : first;
}

std::string ControlPipePath(const std::string& serviceName) { return RuntimeFolder() + "/lxr_pipe_" + serviceName; }

TPipeOutcome ServeReplyOnFifo(const std::string& path, std::string_view data, std::chrono::milliseconds readerWait) {
  std::optional<FileId> made = MakeFreshFifo(path);
  if (!made) return TPipeOutcome::CannotCreate;
  Clock::time_point deadline = Clock::now() + readerWait;
  int fd = OpenWhenReaderCame(path, *made, deadline);
  TPipeOutcome outcome = fd < 0 ? TPipeOutcome::NoReader : WriteAll(fd, data, deadline);
  if (fd >= 0) ::close(fd);
  RemoveFifo(path, *made);
  return outcome;
}

std::optional<std::string> ReadReplyFromFifo(const std::string& path, std::chrono::milliseconds wait) {
  Clock::time_point deadline = Clock::now() + wait;
  int fd = -1;
  std::optional<FileId> opened;
  std::string reply;
  while (Clock::now() < deadline) {
    if (fd < 0) {
      // A non-blocking open for reading succeeds before any writer is there.
      fd = FifoAt(path) ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC) : -1;
      opened = fd >= 0 ? IdOf(fd) : std::nullopt;
      if (fd >= 0 && !opened) {
        ::close(fd);
        fd = -1;
      }
      if (fd < 0) {
        std::this_thread::sleep_for(kRetryInterval);
        continue;
      }
    }
    // Before a writer has connected, poll reports nothing; after it closed, POLLHUP.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(kRetryInterval.count())) > 0) {
      if (!ReadAvailable(fd, reply)) {
        ::close(fd);
        return reply;
      }
      continue;
    }
    // A stale FIFO that the writer has replaced by its own gets no writer.
    std::optional<FileId> current = FifoAt(path);
    if (reply.empty() && current && current != opened) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd >= 0) ::close(fd);
  return std::nullopt;
}

}  // namespace vorlin

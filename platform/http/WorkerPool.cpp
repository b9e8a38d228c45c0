#include "platform/http/WorkerPool.h"

#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

namespace vorlin {

TWorkerPool::TWorkerPool(int listenFd, int minThreads, int maxThreads, std::chrono::milliseconds idleLifetime,
                         Work work)
    : listenFd_(listenFd),
      minThreads_(static_cast<size_t>(minThreads < 1 ? 1 : minThreads)),
      maxThreads_(static_cast<size_t>(maxThreads < minThreads ? minThreads : maxThreads)),
      work_(std::move(work)) {
  // A thread waiting in accept wakes up this often to see whether it is
  // still needed.
  timeval timeout{};
  timeout.tv_sec = static_cast<time_t>(idleLifetime.count() / 1000);
  timeout.tv_usec = static_cast<suseconds_t>(idleLifetime.count() % 1000 * 1000);
  ::setsockopt(listenFd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

TWorkerPool::~TWorkerPool() { Stop(); }

void TWorkerPool::Start() {
  std::lock_guard<std::mutex> lock(mu_);
  while (threads_.size() < minThreads_) Spawn();
}

void TWorkerPool::Spawn() {
  idle_.fetch_add(1);
  threads_.emplace_back();
  auto self = std::prev(threads_.end());
  *self = std::thread(&TWorkerPool::Run, this, self);
}

void TWorkerPool::SpawnIfNoneIdle() {
  std::vector<std::thread> ended;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_ || idle_.load() > 0 || threads_.size() >= maxThreads_) return;
    Spawn();
    ended.swap(ended_);
  }
  for (auto& t : ended) t.join();
}

void TWorkerPool::Run(ThreadList::iterator self) {
  for (;;) {
    TAcceptedConnection c;
    socklen_t length = sizeof c.peer;
    c.fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&c.peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (stopping_) {
      if (c.fd >= 0) ::close(c.fd);
      return;
    }
    if (c.fd < 0) {
      int error = errno;
      if (error == EAGAIN || error == EWOULDBLOCK) {
        if (Retire(self)) return;
      } else if (error != EINTR && error != ECONNABORTED) {
        ::poll(nullptr, 0, 10);  // e.g. out of descriptors: let running connections end
      }
      continue;
    }
    if (idle_.fetch_sub(1) == 1) SpawnIfNoneIdle();
    work_(c);
    idle_.fetch_add(1);
  }
}

// After a while without work: ends the thread when more than the minimum run.
bool TWorkerPool::Retire(ThreadList::iterator self) {
  std::lock_guard<std::mutex> lock(mu_);
  if (stopping_ || threads_.size() <= minThreads_) return false;
  idle_.fetch_sub(1);
  ended_.push_back(std::move(*self));
  threads_.erase(self);
  return true;
}

void TWorkerPool::Stop() {
  ThreadList running;
  std::vector<std::thread> ended;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_.exchange(true)) return;
    // Wakes every thread waiting in accept; later calls fail at once.
    ::shutdown(listenFd_, SHUT_RDWR);
    running.swap(threads_);
    ended.swap(ended_);
  }
  for (auto& t : running) t.join();
  for (auto& t : ended) t.join();
}

int TWorkerPool::ThreadCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<int>(threads_.size());
}

}  // namespace vorlin

// The connection threads of a listener. Each thread takes the next connection
// from the listening socket itself and serves it to the end, so a connection
// passes from the kernel to the thread that serves it without a hand-over
// between threads. Threads are started ahead of time and reused; when the
// last idle thread takes a connection, another is started (up to a cap; the
// kernel's listen queue holds connections beyond it), and threads above the
// minimum end after a while without work.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace vorlin {

struct TAcceptedConnection {
  int fd = -1;  // non-blocking
  sockaddr_storage peer{};
};

class TWorkerPool {
 public:
  // Serves one connection; owns its descriptor. Must not throw.
  using Work = std::function<void(const TAcceptedConnection&)>;

  // listenFd: a bound, listening, blocking socket that the pool accepts from
  // (and shuts down when it stops); it stays open and owned by the caller.
  TWorkerPool(int listenFd, int minThreads, int maxThreads, std::chrono::milliseconds idleLifetime, Work work);
  // Stop().
  ~TWorkerPool();

  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  // Starts the minimum number of threads.
  void Start();
  // Stops accepting and waits for every thread to finish the connection it
  // serves (the Work must end its waits on its own signal).
  void Stop();

  int ThreadCount() const;

 private:
  using ThreadList = std::list<std::thread>;
  void Spawn();  // under mu_
  void SpawnIfNoneIdle();
  void Run(ThreadList::iterator self);
  bool Retire(ThreadList::iterator self);
  void JoinEnded();

  const int listenFd_;
  const size_t minThreads_;
  const size_t maxThreads_;
  const Work work_;

  std::atomic<int> idle_{0};  // threads waiting in accept
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  ThreadList threads_;
  std::vector<std::thread> ended_;  // threads that retired, joined later
};

}  // namespace vorlin

// The threads that run the command phase of requests. Requests arrive
// complete from the event loop, so a thread is only ever busy with work that
// is ready to be done, never with waiting for a client to send. The pool is
// bounded: it starts with the minimum number of threads, adds one whenever
// work waits and every thread is busy (up to the maximum; beyond it work
// queues), and threads above the minimum end after a while without work.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace vorlin {

class TWorkerPool {
 public:
  // A piece of work; must not throw.
  using Task = std::function<void()>;

  TWorkerPool(int minThreads, int maxThreads, std::chrono::milliseconds idleLifetime);
  // Stop().
  ~TWorkerPool();

  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  // Starts the minimum number of threads.
  void Start();
  // Queues a task; a free thread takes it in arrival order.
  void Post(Task task);
  // Runs what is queued to its end, then ends and joins every thread.
  void Stop();

  int ThreadCount() const;

 private:
  using ThreadList = std::list<std::thread>;
  void Spawn();  // under mu_
  void Run(ThreadList::iterator self);

  const size_t minThreads_;
  const size_t maxThreads_;
  const std::chrono::milliseconds idleLifetime_;

  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  size_t idle_ = 0;  // threads waiting for work
  bool stopping_ = false;
  ThreadList threads_;
  std::vector<std::thread> ended_;  // threads that retired, joined later
};

}  // namespace vorlin

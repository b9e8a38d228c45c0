/*
 * Serves a mutex-guarded task queue with a set of threads that grows and shrinks. Post queues a
 * task and may Spawn a thread. Each thread's Run takes tasks in order, waits when the queue is
 * empty, and retires after idleLifetime_ without work while above the minimum. Stop lets the queue
 * drain before joining. A retiring thread cannot join itself, so it moves its std::thread into
 * ended_ for Post or Stop to join.
 */
#include "platform/http/WorkerPool.h"

namespace vorlin {

TWorkerPool::TWorkerPool(int minThreads, int maxThreads, std::chrono::milliseconds idleLifetime)
    : minThreads_(static_cast<size_t>(minThreads < 1 ? 1 : minThreads)),
      maxThreads_(static_cast<size_t>(maxThreads < minThreads ? minThreads : maxThreads)),
      idleLifetime_(idleLifetime) {}

TWorkerPool::~TWorkerPool() { Stop(); }

void TWorkerPool::Start() {
  std::lock_guard<std::mutex> lock(mu_);
  while (threads_.size() < minThreads_) Spawn();
}

void TWorkerPool::Spawn() {
  // The list entry exists before the thread starts, so Run receives a valid iterator. Run then
  // blocks on mu_, which the caller holds, until the assignment below is done.
  threads_.emplace_back();
  auto self = std::prev(threads_.end());
  *self = std::thread(&TWorkerPool::Run, this, self);
}

void TWorkerPool::Post(Task task) {
  std::vector<std::thread> ended;
  bool someoneWaits;
  {
    std::lock_guard<std::mutex> lock(mu_);
    queue_.push_back(std::move(task));
    // A new thread is added only when queued tasks outnumber idle threads: two idle threads and
    // three queued tasks spawn one.
    if (idle_ < queue_.size() && threads_.size() < maxThreads_ && !stopping_) Spawn();
    // A busy thread looks at the queue before it waits again.
    someoneWaits = idle_ > 0;
    if (!ended_.empty()) ended.swap(ended_);
  }
  if (someoneWaits) wake_.notify_one();
  // Joined after mu_ is released, since a join may wait.
  for (auto& t : ended) t.join();
}

void TWorkerPool::Run(ThreadList::iterator self) {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    if (queue_.empty()) {
      if (stopping_) return;
      ++idle_;
      bool woken = wake_.wait_for(lock, idleLifetime_, [this] { return stopping_ || !queue_.empty(); });
      --idle_;
      // A timed-out thread above the minimum moves its own handle to ended_ and erases its entry.
      // At or below the minimum it simply waits again.
      if (!woken && threads_.size() > minThreads_) {
        ended_.push_back(std::move(*self));
        threads_.erase(self);
        return;
      }
      continue;
    }
    Task task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // what the task holds goes before the thread waits again
    lock.lock();
  }
}

void TWorkerPool::Stop() {
  ThreadList running;
  std::vector<std::thread> ended;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
    running.swap(threads_);
    ended.swap(ended_);
  }
  wake_.notify_all();
  for (auto& t : running) t.join();
  for (auto& t : ended) t.join();
}

int TWorkerPool::ThreadCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<int>(threads_.size());
}

}  // namespace vorlin

/*
 * Counts events per key in fixed windows and locks accounts after repeated failed logins, each
 * table behind its own mutex and capped in size. TryAcquire and Count reach an entry through
 * EntryOf, which restarts a finished window and makes room when the table is full; Reached only
 * reads. TLoginThrottle::Failed counts failures, locks with doubling lengths and, when full, calls
 * Forget to make room. TRequestLimits::Shared hands every caller the same set of tables.
 */
#include "server/pages/RateLimit.h"

#include <algorithm>

namespace vorlin {

// ---- TRateLimit ---------------------------------------------------------------------

TRateLimit::TEntry& TRateLimit::EntryOf(std::string_view key, std::chrono::seconds window,
                                        TRateClock::time_point now) {
  auto found = entries_.find(std::string(key));
  if (found == entries_.end()) {
    if (entries_.size() >= maxKeys_) {
      // Entries whose window is over would start again at zero anyway, so they go first; the
      // caller's window is applied to every key.
      std::erase_if(entries_, [&](const auto& entry) { return now - entry.second.start >= window; });
      if (entries_.size() >= maxKeys_ && !entries_.empty()) {
        // Still full: the entry whose window began earliest goes. Example: maxKeys 2, a started at
        // 10 s, b at 20 s, c arrives at 25 s with a 60 s window; nothing is over, so a is erased.
        auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
          return a.second.start < b.second.start;
        });
        entries_.erase(oldest);
      }
    }
    found = entries_.emplace(std::string(key), TEntry{now, 0}).first;
  } else if (now - found->second.start >= window) {
    // The event that lands here opens a new window starting now.
    found->second = TEntry{now, 0};
  }
  return found->second;
}

bool TRateLimit::TryAcquire(std::string_view key, int limit, std::chrono::seconds window,
                            TRateClock::time_point now) {
  // Returns before locking, so no entry is made or counted.
  if (limit <= 0) return true;
  std::lock_guard guard(mutex_);
  TEntry& entry = EntryOf(key, window, now);
  // A refusal counts nothing and leaves the window's start alone. Example: limit 3: the first
  // three calls return true, the fourth false until the window ends.
  if (entry.count >= limit) return false;
  ++entry.count;
  return true;
}

bool TRateLimit::Reached(std::string_view key, int limit, std::chrono::seconds window, TRateClock::time_point now) {
  if (limit <= 0) return false;
  std::lock_guard guard(mutex_);
  auto found = entries_.find(std::string(key));
  // Never makes or restarts an entry; a finished window reads as not reached.
  return found != entries_.end() && now - found->second.start < window && found->second.count >= limit;
}

void TRateLimit::Count(std::string_view key, std::chrono::seconds window, TRateClock::time_point now) {
  std::lock_guard guard(mutex_);
  // Counts whatever the count already is; Reached decides separately whether the limit is met.
  ++EntryOf(key, window, now).count;
}

// ---- TLoginThrottle -----------------------------------------------------------------

bool TLoginThrottle::Locked(std::string_view account, TRateClock::time_point now) {
  std::lock_guard guard(mutex_);
  auto found = entries_.find(std::string(account));
  // Locked strictly before lockedUntil; at that instant the account is free again.
  return found != entries_.end() && now < found->second.lockedUntil;
}

bool TLoginThrottle::Quiet(const TEntry& entry, TRateClock::time_point now) {
  // Measured from whichever is later. Example: last failure 9:55, locked until 10:00: quiet from
  // 10:00 the next day.
  return now - std::max(entry.lastFailure, entry.lockedUntil) >= kMemory;
}

void TLoginThrottle::Forget(TRateClock::time_point now) {
  // Called from Failed with the mutex already held.
  std::erase_if(entries_, [&](const auto& entry) { return Quiet(entry.second, now); });
  if (entries_.size() < maxAccounts_) return;
  // Still full: the unlocked account that failed longest ago gives way.
  auto oldest = entries_.end();
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    // A locked account is kept so that its lock-out stays in force.
    if (now < it->second.lockedUntil) continue;
    if (oldest == entries_.end() || it->second.lastFailure < oldest->second.lastFailure) oldest = it;
  }
  if (oldest != entries_.end()) entries_.erase(oldest);
}

void TLoginThrottle::Failed(std::string_view account, int limit, std::chrono::seconds lockout,
                            TRateClock::time_point now) {
  if (limit <= 0) return;
  std::lock_guard guard(mutex_);
  auto found = entries_.find(std::string(account));
  // A quiet entry starts counting again from zero.
  if (found != entries_.end() && Quiet(found->second, now)) found->second = TEntry{};
  if (found == entries_.end()) {
    if (entries_.size() >= maxAccounts_) Forget(now);
    // No entry could give way, so this failure is not recorded.
    if (entries_.size() >= maxAccounts_) return;  // every account in the table is locked
    found = entries_.emplace(std::string(account), TEntry{}).first;
  }
  TEntry& entry = found->second;
  ++entry.failures;
  entry.lastFailure = now;
  // Locks on every limit-th failure. Example: limit 5 locks at 5, 10, 15 failures.
  if (entry.failures % limit != 0) return;
  const int lockouts = std::min(entry.failures / limit, 32);
  std::chrono::seconds duration = lockout;
  // Example: lockout 300 s, limit 5, failures 15: lockouts 3, duration 300, 600, 1200 s; the loop
  // stops once kMaxLockout is reached.
  for (int i = 1; i < lockouts && duration < kMaxLockout; ++i) duration *= 2;
  entry.lockedUntil = now + std::min<std::chrono::seconds>(duration, kMaxLockout);
}

void TLoginThrottle::Succeeded(std::string_view account) {
  std::lock_guard guard(mutex_);
  // Erasing clears both the count and any lock.
  entries_.erase(std::string(account));
}

TRequestLimits& TRequestLimits::Shared() {
  // Built once on first call; C++ makes that first initialisation thread-safe.
  static TRequestLimits limits;
  return limits;
}

}  // namespace vorlin

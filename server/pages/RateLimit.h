// Limits on what one client may ask of the server within a while: forms
// that send mail per client address, and failed logins per client address
// and per account. Each table is shared by the whole process and bounded:
// when it is full, the entry that was touched longest ago gives way.
//
// Times come from a steady clock that the callers pass in, so that tests
// let time pass without waiting.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vorlin {

using TRateClock = std::chrono::steady_clock;

// Counts events per key in fixed windows: a key's window begins with its
// first event and lasts `window`; then the count starts again.
class TRateLimit {
 public:
  explicit TRateLimit(size_t maxKeys = 10000) : maxKeys_(maxKeys) {}

  // True, and the event counted, when the key had fewer than limit events in
  // its window; false, counting nothing, when it had limit or more. A limit
  // of 0 or less is no limit (nothing is counted).
  bool TryAcquire(std::string_view key, int limit, std::chrono::seconds window, TRateClock::time_point now);
  // Whether the key had limit (more than 0) or more events in its window.
  bool Reached(std::string_view key, int limit, std::chrono::seconds window, TRateClock::time_point now);
  // Counts one event of the key.
  void Count(std::string_view key, std::chrono::seconds window, TRateClock::time_point now);

 private:
  struct TEntry {
    TRateClock::time_point start;
    int count = 0;
  };
  // The key's entry, started again when its window is over; made (giving
  // way to the oldest when the table is full) when missing. Caller locks.
  TEntry& EntryOf(std::string_view key, std::chrono::seconds window, TRateClock::time_point now);

  size_t maxKeys_;
  std::mutex mutex_;
  std::unordered_map<std::string, TEntry> entries_;
};

// Failed logins of an account: after every `limit` failures in a row the
// account is locked, the first time for `lockout`, each further time for
// twice as long as the time before (at most a day). While it is locked no
// password is tried. A successful login starts the count again; so does a
// day without failures after the last lock-out ended.
class TLoginThrottle {
 public:
  explicit TLoginThrottle(size_t maxAccounts = 10000) : maxAccounts_(maxAccounts) {}

  bool Locked(std::string_view account, TRateClock::time_point now);
  // A limit of 0 or less never locks.
  void Failed(std::string_view account, int limit, std::chrono::seconds lockout, TRateClock::time_point now);
  void Succeeded(std::string_view account);

  static constexpr std::chrono::hours kMaxLockout{24};
  static constexpr std::chrono::hours kMemory{24};

 private:
  struct TEntry {
    int failures = 0;  // since the last success
    TRateClock::time_point lastFailure;
    TRateClock::time_point lockedUntil;
  };
  // A day without failures since the last failure or lock-out ended.
  static bool Quiet(const TEntry& entry, TRateClock::time_point now);
  void Forget(TRateClock::time_point now);

  size_t maxAccounts_;
  std::mutex mutex_;
  std::unordered_map<std::string, TEntry> entries_;
};

// The tables the server's pages share.
struct TRequestLimits {
  TRateLimit registrations;    // per client address
  TRateLimit formMails;        // per client address
  TRateLimit loginFailures;    // per client address
  TLoginThrottle accounts;     // per user name as typed

  static TRequestLimits& Shared();
};

}  // namespace vorlin

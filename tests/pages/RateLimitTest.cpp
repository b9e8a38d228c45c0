// The limits of forms per client address and of failed logins per account,
// on a clock the test moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "server/pages/RateLimit.h"

namespace vorlin::testing {
namespace {

using std::chrono::hours;
using std::chrono::seconds;

// A fixed start 100 hours past the clock's zero point; every check moves time only by adding
// offsets to it, so no result depends on the real clock.
const TRateClock::time_point kStart = TRateClock::time_point{} + hours(100);

// With a limit of 2 per 60 s, the forms at 0 s and 30 s are taken and the one at 59 s is refused
// as the third in the window. The window is anchored at the first form, so at 60 s it has ended,
// even though the second form came only 30 s earlier.
TEST(RateLimit, CountsEachKeyInItsOwnWindow) {
  TRateLimit limit;
  EXPECT_TRUE(limit.TryAcquire("10.0.0.1", 2, seconds(60), kStart));
  EXPECT_TRUE(limit.TryAcquire("10.0.0.1", 2, seconds(60), kStart + seconds(30)));
  EXPECT_FALSE(limit.TryAcquire("10.0.0.1", 2, seconds(60), kStart + seconds(59)));
  // Reached reports the same verdict as a refused TryAcquire but takes no slot itself, so asking
  // it never uses up the limit.
  EXPECT_TRUE(limit.Reached("10.0.0.1", 2, seconds(60), kStart + seconds(59)));
  // Each key keeps its own count, so a second address is untouched by the first one's full window.
  EXPECT_TRUE(limit.TryAcquire("10.0.0.2", 2, seconds(60), kStart + seconds(59))) << "another address";
  // The window began with the first form.
  EXPECT_FALSE(limit.Reached("10.0.0.1", 2, seconds(60), kStart + seconds(60)));
  // Reached said the window was over at 60 s, and the acquire that follows agrees with it.
  EXPECT_TRUE(limit.TryAcquire("10.0.0.1", 2, seconds(60), kStart + seconds(60)));
  // No limit: nothing is refused or counted.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(limit.TryAcquire("10.0.0.3", 0, seconds(60), kStart));
  // A limit of 0 means unlimited: five acquires at one instant all pass, and Reached stays false.
  EXPECT_FALSE(limit.Reached("10.0.0.3", 0, seconds(60), kStart));
}

// Count records a failure without checking the limit, so Reached is asked before each one. After
// failures at 0, 1 and 2 s the count is 3, which is the limit, so it is reached at 10 s.
TEST(RateLimit, CountedFailuresReachTheLimit) {
  TRateLimit limit;
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(limit.Reached("10.0.0.1", 3, seconds(600), kStart + seconds(i)));
    limit.Count("10.0.0.1", seconds(600), kStart + seconds(i));
  }
  EXPECT_TRUE(limit.Reached("10.0.0.1", 3, seconds(600), kStart + seconds(10)));
  // The 600 s window runs from the first failure at kStart, so at kStart + 600 s it has ended,
  // though the later failures at 1 and 2 s are only 598 s old.
  EXPECT_FALSE(limit.Reached("10.0.0.1", 3, seconds(600), kStart + seconds(600)));
}

TEST(RateLimit, AFullTableLetsTheOldestEntryGo) {
  // The table holds at most three keys.
  TRateLimit limit(3);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(limit.TryAcquire("a" + std::to_string(i), 1, seconds(60), kStart + seconds(i)));
  // With the table full, a fourth key is still accepted; the entry with the oldest time, a0 at 0
  // s, is dropped to make room.
  EXPECT_TRUE(limit.TryAcquire("new", 1, seconds(60), kStart + seconds(10)));
  // a0 is accepted again at 11 s, inside its 60 s window with a limit of 1, only because its entry
  // was forgotten. Adding it back drops the then oldest entry, a1.
  EXPECT_TRUE(limit.TryAcquire("a0", 1, seconds(60), kStart + seconds(11))) << "the oldest was forgotten";
  // a2, taken at 2 s, survived both evictions, so with a limit of 1 it is still refused.
  EXPECT_FALSE(limit.TryAcquire("a2", 1, seconds(60), kStart + seconds(12)));
}

// Failed takes the user, a limit of 3 failures in a row and a base lock of 10 s. The third failure
// at kStart locks until 10 s. The next three failures lock for 20 s, from 10 s to 30 s, and three
// more lock for 40 s, from 30 s to 70 s. A lock is active up to one second before it ends.
TEST(LoginThrottle, LocksAfterFailuresInARowForGrowingTimes) {
  TLoginThrottle throttle;
  // Records the given number of failures, all at the same instant.
  auto fail = [&](int times, TRateClock::time_point at) {
    for (int i = 0; i < times; ++i) throttle.Failed("novakova", 3, seconds(10), at);
  };
  fail(2, kStart);
  EXPECT_FALSE(throttle.Locked("novakova", kStart));
  fail(1, kStart);
  EXPECT_TRUE(throttle.Locked("novakova", kStart + seconds(9)));
  EXPECT_FALSE(throttle.Locked("Novakova", kStart + seconds(9))) << "user names are compared exactly";
  EXPECT_FALSE(throttle.Locked("novakova", kStart + seconds(10)));
  // The next three failures lock for twice as long, then four times.
  fail(3, kStart + seconds(10));
  EXPECT_TRUE(throttle.Locked("novakova", kStart + seconds(29)));
  EXPECT_FALSE(throttle.Locked("novakova", kStart + seconds(30)));
  fail(3, kStart + seconds(30));
  EXPECT_TRUE(throttle.Locked("novakova", kStart + seconds(69)));
  EXPECT_FALSE(throttle.Locked("novakova", kStart + seconds(70)));
  // A success starts again from the first lock-out.
  throttle.Succeeded("novakova");
  fail(3, kStart + seconds(70));
  // After Succeeded the lock is back at the base 10 s, so the user is free again at 80 s.
  EXPECT_FALSE(throttle.Locked("novakova", kStart + seconds(80)));
}

// With a limit of 2 and a base of 60 s, each round's lock doubles: 60, 120, 240 and so on. Round
// 10 locks for 61440 s; round 11 would lock for 122880 s but is capped at 86400 s (24 h). The
// remaining rounds show that the cap holds.
TEST(LoginThrottle, LockOutsStopGrowingAtADayAndAQuietDayForgetsThem) {
  TLoginThrottle throttle;
  TRateClock::time_point at = kStart;
  seconds expected(60);
  for (int round = 0; round < 20; ++round) {
    for (int i = 0; i < 2; ++i) throttle.Failed("dvorak", 2, seconds(60), at);
    // One second before the lock ends the user is still locked; at its end the user is free.
    ASSERT_TRUE(throttle.Locked("dvorak", at + expected - seconds(1))) << "round " << round;
    ASSERT_FALSE(throttle.Locked("dvorak", at + expected)) << "round " << round;
    // The next round fails right as the lock ends, so its failures count as following the previous
    // ones in a row and the lock keeps growing.
    at += expected;
    expected = std::min<seconds>(expected * 2, hours(24));
  }
  // After 20 rounds the expected lock has stayed at the one-day cap.
  EXPECT_EQ(expected, hours(24));
  // A day without failures after the last lock-out: the first lock-out again.
  at += hours(24);
  for (int i = 0; i < 2; ++i) throttle.Failed("dvorak", 2, seconds(60), at);
  EXPECT_TRUE(throttle.Locked("dvorak", at + seconds(59)));
  EXPECT_FALSE(throttle.Locked("dvorak", at + seconds(60)));
  // No limit never locks.
  for (int i = 0; i < 10; ++i) throttle.Failed("svoboda", 0, seconds(60), kStart);
  EXPECT_FALSE(throttle.Locked("svoboda", kStart));
}

}  // namespace
}  // namespace vorlin::testing

// Tests that make two clients meet at a database lock: the test holds a
// lock, starts the clients, and goes on once they wait for it, observed in
// PostgreSQL's activity view from a connection of its own.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "platform/db/Connection.h"

namespace vorlin::testing {

// The sessions of the observer's database other than its own that wait for
// a lock (of a table, a row or an advisory one), as a condition on
// pg_stat_activity.
inline std::string LockWaitersCondition(const std::string& statementLike = "%") {
  return "datname = current_database() and pid <> pg_backend_pid() and wait_event_type = 'Lock'"
         " and query like '" + statementLike + "'";
}

// Waits until at least count such sessions wait, whose statement is like
// statementLike; false when they do not within 20 s.
inline bool AwaitLockWaiters(TADOConnection& observer, int count, const std::string& statementLike = "%") {
  const std::string sql = "select count(*) from pg_stat_activity where " + LockWaitersCondition(statementLike);
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
    if (observer.Open(sql)->Fields(0).AsInteger() >= count) return true;
  }
  return false;
}

// Ends the sessions that wait for a lock with a statement like
// statementLike, as an administrator or a crash would; returns how many.
inline int TerminateLockWaiters(TADOConnection& observer, const std::string& statementLike) {
  return static_cast<int>(observer
                              .Open("select count(*) from (select pg_terminate_backend(pid) from pg_stat_activity"
                                    " where " + LockWaitersCondition(statementLike) + ") t")
                              ->Fields(0)
                              .AsInteger());
}

}  // namespace vorlin::testing

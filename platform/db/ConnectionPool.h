// The pool of open connections, one idle list per (connection string,
// catalog, mode). Opening a connection per request would be far too slow for
// a database server. A connection comes back clean: its transaction rolled
// back, its session state reset, its time-out restored; a connection whose
// link broke is closed instead (and with it the idle ones of its key, which
// most likely lost the server too). Thread-safe.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/db/Connection.h"

namespace vorlin {

class TConnectionPool;

// A connection lent by the pool; gives it back when destroyed.
class TPooledConnection {
 public:
  TPooledConnection() = default;
  TPooledConnection(TConnectionPool* pool, std::string key, std::unique_ptr<TADOConnection> connection)
      : pool_(pool), key_(std::move(key)), connection_(std::move(connection)) {}
  TPooledConnection(TPooledConnection&&) noexcept = default;
  TPooledConnection& operator=(TPooledConnection&& other) noexcept;
  ~TPooledConnection() { Release(); }

  TADOConnection& operator*() const { return *connection_; }
  TADOConnection* operator->() const { return connection_.get(); }
  TADOConnection* get() const { return connection_.get(); }
  explicit operator bool() const { return connection_ != nullptr; }
  void Release();

 private:
  TConnectionPool* pool_ = nullptr;
  std::string key_;
  std::unique_ptr<TADOConnection> connection_;
};

class TConnectionPool {
 public:
  explicit TConnectionPool(size_t maxIdlePerKey = 64) : maxIdle_(maxIdlePerKey) {}
  TConnectionPool(const TConnectionPool&) = delete;
  TConnectionPool& operator=(const TConnectionPool&) = delete;

  // The process's pool.
  static TConnectionPool& Global();

  // An idle connection of the key, or a new one; the time-out applies to
  // this loan only. Throws EDatabaseError when a new one cannot be opened.
  TPooledConnection Acquire(const std::string& connectionString, const std::string& catalog = {},
                            int commandTimeout = 0, bool readOnly = false);

  size_t IdleCount();
  // Closes every idle connection.
  void Clear();

 private:
  friend class TPooledConnection;
  void GiveBack(const std::string& key, std::unique_ptr<TADOConnection> connection);

  std::mutex mutex_;
  std::map<std::string, std::vector<std::unique_ptr<TADOConnection>>, std::less<>> idle_;
  size_t maxIdle_;
};

// A pooled connection from the process's pool with the given string, default
// database (none when empty), command time-out (none when 0), READ COMMITTED
// isolation and read-write mode unless readOnly.
TPooledConnection CreateADOConnection(const std::string& connectionString, const std::string& defaultDatabase = {},
                                      int commandTimeout = 0, bool readOnly = false);

}  // namespace vorlin

/*
 * Lends open connections from one idle list per key and takes them back through TPooledConnection,
 * whose Release, destructor or move-assignment calls GiveBack. Acquire reuses the most recently
 * shelved connection of the key, dropping broken ones, and opens a new one only when none is left.
 * GiveBack resets a healthy connection and shelves it, or on breakage empties the key's whole
 * list. The mutex guards only idle_; connections are closed after it is unlocked.
 */
#include "platform/db/ConnectionPool.h"

namespace vorlin {

// Releasing first hands the connection held so far back to its own pool before this object takes
// the other's.
TPooledConnection& TPooledConnection::operator=(TPooledConnection&& other) noexcept {
  if (this != &other) {
    Release();
    pool_ = other.pool_;
    key_ = std::move(other.key_);
    connection_ = std::move(other.connection_);
  }
  return *this;
}

void TPooledConnection::Release() {
  if (connection_ && pool_) pool_->GiveBack(key_, std::move(connection_));
  // Without a pool (a default-constructed or moved-from object), the reset closes the connection
  // instead of shelving it.
  connection_.reset();
}

TConnectionPool& TConnectionPool::Global() {
  static TConnectionPool pool;
  return pool;
}

TPooledConnection TConnectionPool::Acquire(const std::string& connectionString, const std::string& catalog,
                                           int commandTimeout, bool readOnly) {
  // Example: string S, catalog "sales" and readOnly give "S\nsales\nro". The mode belongs in the
  // key because a reused connection keeps the mode it was opened with.
  std::string key = connectionString;
  key += '\n';
  key += catalog;
  key += readOnly ? "\nro" : "\nrw";
  std::unique_ptr<TADOConnection> connection;
  while (!connection) {
    {
      std::lock_guard lock(mutex_);
      auto it = idle_.find(key);
      if (it == idle_.end() || it->second.empty()) break;
      connection = std::move(it->second.back());
      it->second.pop_back();
    }
    // One that lost its server while idle (a restart) is closed, not lent.
    if (connection->IsBroken()) connection.reset();
  }
  if (connection) {
    // Only the time-out is set per loan; catalog and mode already match through the key.
    if (commandTimeout != connection->CommandTimeout()) connection->SetCommandTimeout(commandTimeout);
  } else {
    connection = std::make_unique<TADOConnection>(connectionString, catalog, commandTimeout, readOnly);
  }
  return TPooledConnection(this, std::move(key), std::move(connection));
}

void TConnectionPool::GiveBack(const std::string& key, std::unique_ptr<TADOConnection> connection) {
  bool broken = connection->IsBroken();
  if (!broken) {
    try {
      connection->Reset();
    } catch (...) {
      broken = true;  // a connection that cannot be cleaned is not lent again
    }
    broken = broken || connection->IsBroken();
  }
  std::vector<std::unique_ptr<TADOConnection>> closing;
  {
    std::lock_guard lock(mutex_);
    auto& list = idle_[key];
    // A broken connection empties its key's idle list into closing. A healthy one beyond maxIdle_
    // is not shelved, so it is destroyed with the parameter.
    if (broken) closing.swap(list);
    else if (list.size() < maxIdle_) list.push_back(std::move(connection));
  }
  // Closing happens outside the lock: it may wait for the network.
}

size_t TConnectionPool::IdleCount() {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (auto& [key, list] : idle_) n += list.size();
  return n;
}

void TConnectionPool::Clear() {
  decltype(idle_) closing;
  {
    std::lock_guard lock(mutex_);
    closing.swap(idle_);
  }
}

TPooledConnection CreateADOConnection(const std::string& connectionString, const std::string& defaultDatabase,
                                      int commandTimeout, bool readOnly) {
  return TConnectionPool::Global().Acquire(connectionString, defaultDatabase, commandTimeout, readOnly);
}

}  // namespace vorlin

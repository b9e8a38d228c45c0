// A database connection in the ADO shape: connection string, default
// database (catalog), command time-out, read-only or read-write mode, READ
// COMMITTED isolation, transactions and the list of catalogs. Used by one
// thread at a time; TConnectionPool shares them between request threads.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Backend.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/DataSet.h"

namespace vorlin {

// The longest time that a statement of a connection opened from now on
// waits for a lock another connection holds, in milliseconds (0, the
// default: only the command time-out limits it). A server sets it so that a
// table locked for long fails its statements before the requests waiting
// behind them give up. Thread-safe.
void SetLockWaitLimit(int milliseconds);
int LockWaitLimit();

class TADOConnection {
 public:
  // Opens the connection; throws EDatabaseError with the database's message.
  // defaultDatabase: the catalog, or "" for the connection string's own. A
  // SQLite folder opened without a catalog lists its catalogs but refuses
  // statements.
  TADOConnection(std::string_view connectionString, std::string defaultDatabase = {}, int commandTimeout = 0,
                 bool readOnly = false);
  ~TADOConnection();
  TADOConnection(const TADOConnection&) = delete;
  TADOConnection& operator=(const TADOConnection&) = delete;

  const TConnectionString& Settings() const { return settings_; }
  TDbProvider Provider() const { return settings_.Provider; }
  const std::string& DefaultDatabase() const { return options_.Catalog; }
  bool ReadOnly() const { return options_.ReadOnly; }

  // Seconds a statement may run before it is cancelled; 0 = no limit. A
  // negative time-out means none; one longer than the database can wait
  // (about 24.8 days) waits as long as it can.
  int CommandTimeout() const { return timeout_; }
  void SetCommandTimeout(int seconds);

  void BeginTrans();
  void CommitTrans();
  void RollbackTrans();
  bool InTransaction();

  // The databases of the server (PostgreSQL) or the database files of the
  // folder (SQLite), sorted.
  std::vector<std::string> GetCatalogNames();

  // Runs a text without parameters; returns the rows it touched (-1: none).
  int64_t Execute(std::string_view sql);
  // Opens the rows of a text without parameters.
  std::unique_ptr<TDataSet> Open(std::string_view sql, TCursorType type = TCursorType::ctStatic);

  TBackendConnection& Backend() { return *backend_; }
  // Back to the freshly opened state (the pool's hand-back).
  void Reset();
  bool IsBroken() { return backend_->IsBroken(); }

 private:
  TConnectionString settings_;
  TOpenOptions options_;
  int timeout_;
  std::unique_ptr<TBackendConnection> backend_;
};

}  // namespace vorlin

/*
 * Wraps one backend connection chosen by provider, forwards transactions, plain SQL and data-set
 * opening to it, and remembers the command time-out last set. A process-wide lock wait limit is
 * read only when a connection is built, so SetLockWaitLimit affects only connections opened
 * afterwards.
 */
#include "platform/db/Connection.h"

#include <algorithm>
#include <atomic>

#include "platform/db/DbError.h"

namespace vorlin {

namespace {
std::atomic<int> g_lockWaitLimit{0};
}  // namespace

// Negative values are stored as 0, which leaves only the command time-out.
void SetLockWaitLimit(int milliseconds) { g_lockWaitLimit = std::max(milliseconds, 0); }

int LockWaitLimit() { return g_lockWaitLimit; }

TADOConnection::TADOConnection(std::string_view connectionString, std::string defaultDatabase, int commandTimeout,
                               bool readOnly)
    : settings_(TConnectionString::Parse(connectionString)), timeout_(std::max(commandTimeout, 0)) {
  options_.Catalog = std::move(defaultDatabase);
  options_.ReadOnly = readOnly;
  options_.CommandTimeout = timeout_;
  options_.LockTimeoutMs = LockWaitLimit();
  // Any provider other than SQLite opens a PostgreSQL connection.
  backend_ = settings_.Provider == TDbProvider::SQLite ? OpenSqliteConnection(settings_, options_)
                                                       : OpenPostgresConnection(settings_, options_);
}

TADOConnection::~TADOConnection() = default;

void TADOConnection::SetCommandTimeout(int seconds) {
  seconds = std::max(seconds, 0);
  // The backend goes first, so timeout_ keeps its old value if that call throws.
  backend_->SetCommandTimeout(seconds);
  timeout_ = seconds;
}

void TADOConnection::BeginTrans() {
  // A nested transaction is refused here rather than passed on.
  if (backend_->InTransaction()) throw EDatabaseError("A transaction is already active");
  backend_->Begin();
}

void TADOConnection::CommitTrans() { backend_->Commit(); }
void TADOConnection::RollbackTrans() { backend_->Rollback(); }
bool TADOConnection::InTransaction() { return backend_->InTransaction(); }

std::vector<std::string> TADOConnection::GetCatalogNames() { return backend_->CatalogNames(); }

int64_t TADOConnection::Execute(std::string_view sql) {
  return backend_->Execute(std::string(sql), {}, false)->RowsAffected();
}

std::unique_ptr<TDataSet> TADOConnection::Open(std::string_view sql, TCursorType type) {
  std::string text(sql);
  auto cursor = backend_->Execute(text, {}, type == TCursorType::ctOpenForwardOnly);
  return std::make_unique<TDataSet>(std::move(cursor), type, backend_.get(), std::move(text));
}

void TADOConnection::Reset() {
  backend_->Reset();
  // The backend is back in its opening state, so the time-out given at opening applies again.
  timeout_ = options_.CommandTimeout;
}

}  // namespace vorlin

// The seam between the ADO-shaped classes and one database library. A backend
// connection is used by one thread at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/db/ConnectionString.h"
#include "platform/db/DbValue.h"
#include "platform/db/FieldTypes.h"
#include "platform/db/ParamParser.h"

namespace vorlin {

struct TColumnDef {
  std::string Name;
  TFieldType DataType = TFieldType::ftUnknown;
  int Size = 0;       // declared length of text columns; 0 when none
  int Precision = 0;  // digits of exact numerics
  int Scale = 0;      // digits after the point
};

struct TBindValue {
  TFieldType DataType = TFieldType::ftUnknown;  // ftUnknown: the database infers it
  const TDbValue* Value = nullptr;
};

// One statement of a command with the values of its own placeholders.
struct TBoundStatement {
  const std::string& Sql;
  std::vector<TBindValue> Params;
};

// A command time-out in milliseconds as the databases take it: negative
// seconds mean none (0), and the largest is what a 32-bit count of
// milliseconds holds (PostgreSQL refuses more and would refuse every
// connection opened with it).
inline int TimeoutMilliseconds(int seconds) {
  constexpr int64_t kLargest = std::numeric_limits<int32_t>::max();
  return static_cast<int>(std::clamp<int64_t>(int64_t{seconds} * 1000, 0, kLargest));
}

// The rows of one executed statement. Columns() is known once the statement
// ran (the constructor runs it); Fetch() hands out rows in order.
class TBackendCursor {
 public:
  virtual ~TBackendCursor() = default;
  virtual const std::vector<TColumnDef>& Columns() const = 0;
  // Fills row (resized to the column count) and returns true; false after the last row.
  virtual bool Fetch(std::vector<TDbValue>& row) = 0;
  // Moves past the next row without handing out its values; false after the
  // last row. Backends that can step without converting the values do so.
  virtual bool Skip() {
    std::vector<TDbValue> row;
    return Fetch(row);
  }
  // Rows inserted, updated or deleted by the statement; -1 when it has none.
  virtual int64_t RowsAffected() const = 0;
};

struct TOpenOptions {
  std::string Catalog;     // empty: the connection string's own
  bool ReadOnly = false;
  int CommandTimeout = 0;  // seconds; 0 = none
  // Longest wait for a lock that another connection holds, in milliseconds;
  // 0: only the command time-out limits it.
  int LockTimeoutMs = 0;
};

class TBackendConnection {
 public:
  virtual ~TBackendConnection() = default;
  virtual TPlaceholderStyle PlaceholderStyle() const = 0;
  // Runs sql (placeholders of PlaceholderStyle(), 1-based into params).
  // streaming: rows are read from the database as Fetch() asks for them,
  // otherwise all at once. Throws EDatabaseError with the database's message.
  virtual std::unique_ptr<TBackendCursor> Execute(const std::string& sql, std::span<const TBindValue> params,
                                                  bool streaming) = 0;
  // Runs the statements in turn as one unit: when one fails, none of them
  // leaves a change (unless they begin or end transactions themselves).
  // The rows of the last statement are the result.
  virtual std::unique_ptr<TBackendCursor> ExecuteAll(std::span<const TBoundStatement> statements,
                                                     bool streaming) = 0;
  virtual void SetCommandTimeout(int seconds) = 0;
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool InTransaction() = 0;
  virtual std::vector<std::string> CatalogNames() = 0;
  // Back to the state right after opening: no transaction, no session leftovers.
  virtual void Reset() = 0;
  // True once the link to the database is lost; such a connection is not reused.
  virtual bool IsBroken() = 0;
  // The single integer of countSql (a SELECT COUNT(*) ...) with params.
  // A backend that can prove the data unchanged since it last counted the
  // same text with the same values may answer that count again instead.
  virtual int64_t CountRows(const std::string& countSql, std::span<const TBindValue> params) {
    std::vector<TDbValue> row;
    auto counted = Execute(countSql, params, false);
    return counted->Fetch(row) ? std::max<int64_t>(row.at(0).AsInteger(), 0) : 0;
  }
};

std::unique_ptr<TBackendConnection> OpenSqliteConnection(const TConnectionString& cs, const TOpenOptions& options);
std::unique_ptr<TBackendConnection> OpenPostgresConnection(const TConnectionString& cs, const TOpenOptions& options);

}  // namespace vorlin

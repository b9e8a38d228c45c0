// The seam between the ADO-shaped classes and one database library. A backend
// connection is used by one thread at a time.
#pragma once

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

// The rows of one executed statement. Columns() is known once the statement
// ran (the constructor runs it); Fetch() hands out rows in order.
class TBackendCursor {
 public:
  virtual ~TBackendCursor() = default;
  virtual const std::vector<TColumnDef>& Columns() const = 0;
  // Fills row (resized to the column count) and returns true; false after the last row.
  virtual bool Fetch(std::vector<TDbValue>& row) = 0;
  // Rows inserted, updated or deleted by the statement; -1 when it has none.
  virtual int64_t RowsAffected() const = 0;
};

struct TOpenOptions {
  std::string Catalog;     // empty: the connection string's own
  bool ReadOnly = false;
  int CommandTimeout = 0;  // seconds; 0 = none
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
};

std::unique_ptr<TBackendConnection> OpenSqliteConnection(const TConnectionString& cs, const TOpenOptions& options);
std::unique_ptr<TBackendConnection> OpenPostgresConnection(const TConnectionString& cs, const TOpenOptions& options);

}  // namespace vorlin

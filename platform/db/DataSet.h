// Data sets: the rows of a statement with fields typed by TFieldType.
//
// A client static data set fetches every row when it opens: record count,
// free positioning and sorting by field names. It may instead keep only a
// window of its rows (the page of a long list that is shown): the others are
// counted but their values are never read, which saves converting and
// holding rows nobody looks at. RecordCount and the positions stay those of
// all rows; reading the values of a record outside the window is an
// EDatabaseError, and such a data set can neither be sorted nor appended to.
// A forward-only data set reads
// one row at a time from the database (single records, large BLOBs); it
// supports only First() right after opening and Next().
//
// A data set opened over a select of one table can append a row: Append(),
// set the fields, Post() inserts it (with bound parameters) and adds it as
// the database stored it. An ftAutoInc field is left to the database (a value
// set on it is ignored) and its number is read back.
//
// A data set must not outlive its connection. While a forward-only data set
// is open, a PostgreSQL connection runs no other statement (the attempt is
// an EDatabaseError); a client static data set holds nothing open.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Backend.h"
#include "platform/db/Field.h"

namespace vorlin {

enum class TCursorType { ctStatic, ctOpenForwardOnly };

class TDataSet;

// The rows a static data set keeps: Count rows from the 0-based position
// First in the order of the statement.
struct TRowWindow {
  size_t First = 0;
  size_t Count = 0;
};

// Asked once the fields of a static data set are known and before any row is
// read (the data set is empty then): the window to keep, or nullopt for
// every row.
using TRowWindowChoice = std::function<std::optional<TRowWindow>(TDataSet& dataSet)>;

// A cursor over only the rows of Window (a statement asked for one page of
// its result), out of RecordCount rows in all.
struct TCursorWindow {
  TRowWindow Window;
  size_t RecordCount = 0;
};

class TDataSet {
 public:
  // Takes the rows of cursor; backend and commandText are kept for Append/Post.
  // maxRecords above 0: no more than that many rows are read (and counted).
  // chooseWindow (static data sets only) may limit the rows kept.
  TDataSet(std::unique_ptr<TBackendCursor> cursor, TCursorType type, TBackendConnection* backend,
           std::string commandText, int maxRecords = 0, const TRowWindowChoice& chooseWindow = {});
  // A static data set that keeps the rows of a cursor over a window only.
  // Should the cursor end early (rows deleted since they were counted), the
  // records end after its last row.
  TDataSet(std::unique_ptr<TBackendCursor> cursor, TBackendConnection* backend, std::string commandText,
           const TCursorWindow& window);
  ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  TCursorType CursorType() const { return type_; }
  // Rows inserted, updated or deleted by the statement; -1 when it has none.
  int64_t RowsAffected() const { return rowsAffected_; }
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField& Fields(int index) { return *fields_.at(static_cast<size_t>(index)); }
  // Compared without regard to case; FieldByName throws EDatabaseError when absent.
  TField* FindField(std::string_view name);
  TField& FieldByName(std::string_view name);

  // Client static: the number of rows (kept or not); forward-only: -1.
  int RecordCount() const;
  // A window limits the rows kept (see TRowWindowChoice).
  bool KeepsAWindow() const { return windowed_; }
  // 0-based position of the first row kept (0 when every row is kept).
  size_t FirstKept() const { return keptFrom_; }
  // 1-based number of the current record; 0 when none.
  int RecNo() const;
  bool IsEmpty() const { return Eof() && Bof(); }
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  void First();
  void Next();
  void Prior();
  void Last();
  // Moves by distance records (negative: back); returns how far it moved.
  int MoveBy(int distance);

  // "Name1, Name2 DESC": orders the rows by these fields (Null first when
  // ascending), stable for equal keys; "" restores the fetched order. Moves
  // to the first record. Unknown field names throw EDatabaseError.
  void SetSort(std::string_view sort);
  const std::string& Sort() const { return sort_; }

  // Appending (client static data sets over one table): Append() starts an
  // empty record whose fields take SetValue; Post() inserts it and makes it
  // the current record; Cancel() drops it.
  void Append();
  void Post();
  void Cancel();
  bool IsAppending() const { return appending_; }

  // The value of field index in the current record (Null when none). Throws
  // EDatabaseError for a record outside the window of rows kept.
  const TDbValue& CurrentValue(int index) const;
  void SetAppendValue(int index, TDbValue value);

 private:
  void MakeFields();
  void FetchAll(const TRowWindowChoice& chooseWindow);
  void FetchWindow(const TCursorWindow& window);
  void FinishFetch();
  bool FetchNext();
  bool LimitReached() const;
  void RequireStatic(const char* operation) const;
  void RequireEveryRow(const char* operation) const;
  // The kept row at position pos (0-based among all rows) in sorted order.
  const std::vector<TDbValue>& RowAt(size_t pos) const;
  std::string AppendTable() const;

  std::unique_ptr<TBackendCursor> cursor_;
  TCursorType type_;
  TBackendConnection* backend_;
  std::string commandText_;
  std::vector<std::unique_ptr<TField>> fields_;
  std::vector<std::vector<TDbValue>> rows_;  // static: the rows kept; forward-only: the current one
  std::vector<size_t> order_;                // static: indexes into rows_ in sorted order
  int64_t rowsAffected_ = -1;
  size_t maxRecords_ = 0;  // 0: no limit
  size_t fetched_ = 0;     // rows read or counted
  size_t recordCount_ = 0;  // static: every row, kept or not
  size_t keptFrom_ = 0;     // static: the position of rows_[0]
  bool windowed_ = false;
  size_t pos_ = 0;
  bool eof_ = true;
  bool bof_ = true;
  std::string sort_;
  bool appending_ = false;
  std::vector<TDbValue> appendRow_;
  std::vector<bool> appendSet_;
};

}  // namespace vorlin

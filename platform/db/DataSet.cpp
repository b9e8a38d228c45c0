/*
 * Holds the rows of a statement behind a record cursor with ADO-style Eof/Bof semantics. A static
 * data set reads everything in its constructor (keeping all rows or only a window, counting the
 * rest), closes the cursor in FinishFetch and then navigates and sorts through order_, a
 * permutation of indexes into rows_. A forward-only data set keeps the cursor and reuses one row
 * slot, refilled by each Next. Append, SetAppendValue and Post build an INSERT ... RETURNING for
 * the single table that AppendTable extracts from commandText_, and add the stored row as the
 * current record.
 */
#include "platform/db/DataSet.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "platform/core/TextUtil.h"
#include "platform/db/DbError.h"

namespace vorlin {

namespace {

// Returned by reference when there is no current row, so it must outlive every caller.
const TDbValue kNull;

struct SortKey {
  int field;
  bool descending;
  bool numeric;
};

// Doubles each '"' inside the name, so a"b becomes "a""b".
std::string QuoteIdentifier(std::string_view name) {
  std::string q = "\"";
  for (char c : name) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

}  // namespace

TDataSet::TDataSet(std::unique_ptr<TBackendCursor> cursor, TCursorType type, TBackendConnection* backend,
                   std::string commandText, int maxRecords, const TRowWindowChoice& chooseWindow)
    : cursor_(std::move(cursor)),
      type_(type),
      backend_(backend),
      commandText_(std::move(commandText)),
      maxRecords_(maxRecords > 0 ? static_cast<size_t>(maxRecords) : 0) {
  // Fields are made before any row is read so that chooseWindow can inspect them.
  MakeFields();
  if (type_ == TCursorType::ctStatic) {
    FetchAll(chooseWindow);
  } else {
    // Forward-only uses one slot, overwritten by each fetch. pos_ stays 0 and Bof is true,
    // matching a cursor on its first record or an empty result.
    rows_.resize(1);
    eof_ = !FetchNext();
    bof_ = true;
    rowsAffected_ = cursor_->RowsAffected();
  }
}

TDataSet::TDataSet(std::unique_ptr<TBackendCursor> cursor, TBackendConnection* backend, std::string commandText,
                   const TCursorWindow& window)
    : cursor_(std::move(cursor)), type_(TCursorType::ctStatic), backend_(backend), commandText_(std::move(commandText)) {
  MakeFields();
  FetchWindow(window);
}

TDataSet::~TDataSet() = default;

void TDataSet::MakeFields() {
  const auto& columns = cursor_->Columns();
  fields_.reserve(columns.size());
  for (size_t i = 0; i < columns.size(); ++i)
    fields_.push_back(std::make_unique<TField>(*this, columns[i], static_cast<int>(i)));
}

void TDataSet::FetchWindow(const TCursorWindow& window) {
  windowed_ = true;
  keptFrom_ = window.Window.First;
  std::vector<TDbValue> row;
  while (rows_.size() < window.Window.Count && cursor_->Fetch(row)) rows_.push_back(std::move(row));
  fetched_ = keptFrom_ + rows_.size();
  const bool endedEarly = rows_.size() < window.Window.Count;
  // Example: First 40, Count 20, RecordCount 100: 20 rows read gives fetched_ 60 and 100 records.
  // If only 5 rows arrive, there are 45 records.
  recordCount_ = endedEarly ? fetched_ : std::max(window.RecordCount, fetched_);
  FinishFetch();
}

void TDataSet::FetchAll(const TRowWindowChoice& chooseWindow) {
  std::optional<TRowWindow> window;
  if (chooseWindow) window = chooseWindow(*this);
  windowed_ = window.has_value();
  keptFrom_ = window ? window->First : 0;
  const size_t keptCount = window ? window->Count : std::numeric_limits<size_t>::max();
  std::vector<TDbValue> row;
  // Each row is counted whether kept or skipped, up to maxRecords_. Example: window First 10,
  // Count 5 over 30 rows: rows 0-9 are skipped, 10-14 fetched, 15-29 skipped, and RecordCount is
  // 30.
  while (!LimitReached()) {
    const bool kept = fetched_ >= keptFrom_ && fetched_ - keptFrom_ < keptCount;
    if (!(kept ? cursor_->Fetch(row) : cursor_->Skip())) break;
    if (kept) rows_.push_back(std::move(row));
    ++fetched_;
  }
  recordCount_ = fetched_;
  FinishFetch();
}

void TDataSet::FinishFetch() {
  rowsAffected_ = cursor_->RowsAffected();
  cursor_.reset();  // every row is here or counted; the statement is done
  order_.resize(rows_.size());
  // Starts as the fetched order; SetSort permutes it later.
  for (size_t i = 0; i < order_.size(); ++i) order_[i] = i;
  First();
}

bool TDataSet::FetchNext() {
  // fetched_ counts the rows already read, so maxRecords_ 3 stops the fourth fetch, including the
  // one made by the constructor.
  if (!cursor_ || LimitReached() || !cursor_->Fetch(rows_[0])) return false;
  ++fetched_;
  return true;
}

bool TDataSet::LimitReached() const { return maxRecords_ > 0 && fetched_ >= maxRecords_; }

void TDataSet::RequireStatic(const char* operation) const {
  if (type_ != TCursorType::ctStatic)
    throw EDatabaseError(std::string(operation) + " is not possible on a forward-only data set");
}

void TDataSet::RequireEveryRow(const char* operation) const {
  RequireStatic(operation);
  if (windowed_) throw EDatabaseError(std::string(operation) + " needs every row, but the data set kept only some");
}

const std::vector<TDbValue>& TDataSet::RowAt(size_t pos) const {
  // pos is counted among all rows. The pos < keptFrom_ test comes first so the unsigned
  // subtraction cannot wrap. Example: keptFrom_ 40 with 20 kept rows: pos 45 reads order_[5],
  // while pos 39 or 60 throws naming records 40 or 61.
  if (pos < keptFrom_ || pos - keptFrom_ >= order_.size())
    throw EDatabaseError("Record " + std::to_string(pos + 1) + " lies outside the rows that were read");
  return rows_[order_[pos - keptFrom_]];
}

TField* TDataSet::FindField(std::string_view name) {
  for (auto& f : fields_)
    if (SameText(f->FieldName(), name)) return f.get();
  return nullptr;
}

TField& TDataSet::FieldByName(std::string_view name) {
  if (TField* f = FindField(name)) return *f;
  throw EDatabaseError("Field '" + std::string(name) + "' not found");
}

int TDataSet::RecordCount() const { return type_ == TCursorType::ctStatic ? static_cast<int>(recordCount_) : -1; }

int TDataSet::RecNo() const {
  // An appending data set and an empty one have no current record.
  if (appending_ || (eof_ && bof_)) return 0;
  return static_cast<int>(pos_) + 1;
}

const TDbValue& TDataSet::CurrentValue(int index) const {
  auto i = static_cast<size_t>(index);
  if (appending_) return appendRow_[i];
  // Past the end, forward-only has no row left, so Null is returned instead of the stale slot.
  if (type_ == TCursorType::ctOpenForwardOnly) return eof_ ? kNull : rows_[0][i];
  if (recordCount_ == 0) return kNull;
  return RowAt(pos_)[i];
}

void TDataSet::First() {
  if (type_ == TCursorType::ctOpenForwardOnly) {
    // Allowed only while no Next has moved onto a second row.
    if (pos_ != 0) throw EDatabaseError("A forward-only data set cannot move back to its first record");
    return;
  }
  pos_ = 0;
  eof_ = recordCount_ == 0;
  bof_ = true;
}

void TDataSet::Next() {
  if (type_ == TCursorType::ctOpenForwardOnly) {
    if (eof_) return;
    bof_ = false;
    eof_ = !FetchNext();
    // pos_ advances only when a row was found, so RecNo keeps the last real record at Eof.
    if (!eof_) ++pos_;
    return;
  }
  MoveBy(1);
}

void TDataSet::Prior() {
  RequireStatic("Prior");
  MoveBy(-1);
}

void TDataSet::Last() {
  RequireStatic("Last");
  // Empty: position 0 with Eof and Bof both set, the same state as First.
  pos_ = recordCount_ == 0 ? 0 : recordCount_ - 1;
  eof_ = recordCount_ == 0;
  bof_ = recordCount_ == 0;
}

int TDataSet::MoveBy(int distance) {
  if (distance < 0) RequireStatic("Moving back");
  if (type_ == TCursorType::ctOpenForwardOnly) {
    int moved = 0;
    // Counts only steps that landed on a row, so the result never exceeds the rows left.
    while (moved < distance && !eof_) {
      Next();
      if (!eof_) ++moved;
    }
    return moved;
  }
  if (recordCount_ == 0) return 0;
  auto last = static_cast<int64_t>(recordCount_) - 1;
  // Signed 64-bit arithmetic keeps a negative target from wrapping; the flags record the overrun
  // before clamping. Example: 5 records at position 3, MoveBy(4) sets Eof, stops at 4 and returns
  // 1.
  int64_t target = static_cast<int64_t>(pos_) + distance;
  eof_ = target > last;
  bof_ = target < 0;
  target = std::clamp<int64_t>(target, 0, last);
  int moved = static_cast<int>(target - static_cast<int64_t>(pos_));
  pos_ = static_cast<size_t>(target);
  return moved;
}

void TDataSet::SetSort(std::string_view sort) {
  RequireEveryRow("Sorting");
  std::vector<SortKey> keys;
  size_t start = 0;
  while (start <= sort.size()) {
    // Clamping to sort.size() handles the last item; start then passes the end and ends the loop.
    // Empty items such as "a,,b" are skipped.
    size_t comma = std::min(sort.find(',', start), sort.size());
    std::string item = Trim(sort.substr(start, comma - start));
    start = comma + 1;
    if (item.empty()) continue;
    bool descending = false;
    // Only a trailing ASC or DESC is removed, so a name containing blanks like "Order Date" stays
    // whole.
    size_t blank = item.find_last_of(" \t");
    if (blank != std::string::npos) {
      std::string_view word = std::string_view(item).substr(blank + 1);
      descending = SameText(word, "DESC");
      if (descending || SameText(word, "ASC")) item = Trim(item.substr(0, blank));
    }
    // Every name is resolved before order_ changes, so an unknown name leaves the current order
    // intact.
    TField& f = FieldByName(item);
    keys.push_back({f.Index(), descending, f.IsNumeric()});
  }
  for (size_t i = 0; i < order_.size(); ++i) order_[i] = i;
  std::stable_sort(order_.begin(), order_.end(), [&](size_t a, size_t b) {
    for (const SortKey& k : keys) {
      const TDbValue& va = rows_[a][static_cast<size_t>(k.field)];
      const TDbValue& vb = rows_[b][static_cast<size_t>(k.field)];
      int c;
      // Numeric fields compare as doubles; Nulls and other fields fall back to TDbValue::Compare.
      // With no keys the comparator is always false, so the stable sort restores the fetched
      // order.
      if (k.numeric && !va.IsNull() && !vb.IsNull()) {
        double x = va.AsFloat(), y = vb.AsFloat();
        c = (x > y) - (x < y);
      } else {
        c = va.Compare(vb);
      }
      if (c != 0) return k.descending ? c > 0 : c < 0;
    }
    return false;
  });
  sort_ = std::string(sort);
  First();
}

std::string TDataSet::AppendTable() const {
  // "SELECT ... FROM table [alias] [WHERE|GROUP|ORDER|LIMIT ...]" over exactly one table.
  const std::string refused = "Only a data set over one table can append rows";
  // Whitespace becomes ' ' so the keywords are found across line breaks; the positions found then
  // cut the original text.
  std::string upper = UpperCase(commandText_);
  for (char& c : upper)
    if (std::isspace(static_cast<unsigned char>(c))) c = ' ';
  size_t from = upper.find(" FROM ");
  if (from == std::string::npos) throw EDatabaseError(refused);
  size_t start = from + 6;
  size_t end = upper.size();
  for (const char* keyword : {" WHERE ", " GROUP ", " ORDER ", " LIMIT ", " HAVING ", ";"})
    end = std::min(end, upper.find(keyword, start));
  std::string_view clause = TrimView(std::string_view(commandText_).substr(start, end - start));
  std::string upperClause = UpperCase(clause);
  // Commas, JOIN and '(' (a subquery or function) mean more than one source, which an INSERT
  // cannot target.
  if (clause.empty() || upperClause.find(',') != std::string::npos || upperClause.find("JOIN") != std::string::npos ||
      upperClause.find('(') != std::string::npos)
    throw EDatabaseError(refused);
  size_t nameEnd = 0;
  while (nameEnd < clause.size() && !std::isspace(static_cast<unsigned char>(clause[nameEnd]))) {
    // A quoted part is skipped whole, so FROM "Order Lines" o yields "Order Lines" with its
    // quotes.
    if (clause[nameEnd] == '"') {
      nameEnd = clause.find('"', nameEnd + 1);
      if (nameEnd == std::string_view::npos) throw EDatabaseError(refused);
    }
    ++nameEnd;
  }
  return std::string(clause.substr(0, nameEnd));
}

void TDataSet::Append() {
  RequireEveryRow("Append");
  if (!backend_) throw EDatabaseError("The data set has no connection to append rows through");
  AppendTable();  // refuse early
  // Every field starts unset, so Post leaves it to the column's default.
  appendRow_.assign(fields_.size(), TDbValue());
  appendSet_.assign(fields_.size(), false);
  appending_ = true;
}

void TDataSet::SetAppendValue(int index, TDbValue value) {
  if (!appending_) throw EDatabaseError("The data set is not appending a record");
  appendRow_[static_cast<size_t>(index)] = std::move(value);
  // The flag separates a value explicitly set to Null, which is inserted, from an untouched field,
  // which is omitted.
  appendSet_[static_cast<size_t>(index)] = true;
}

// The current record stays where it was before Append.
void TDataSet::Cancel() { appending_ = false; }

void TDataSet::Post() {
  if (!appending_) throw EDatabaseError("The data set is not appending a record");
  bool sqlite = backend_->PlaceholderStyle() == TPlaceholderStyle::SQLite;
  std::string columns, values;
  std::vector<TBindValue> params;
  for (size_t i = 0; i < fields_.size(); ++i) {
    // Left to the column's default; an auto-increment column is always numbered by the database.
    if (!appendSet_[i] || fields_[i]->DataType() == TFieldType::ftAutoInc) continue;
    if (!params.empty()) {
      columns += ", ";
      values += ", ";
    }
    columns += QuoteIdentifier(fields_[i]->FieldName());
    params.push_back({fields_[i]->DataType(), &appendRow_[i]});
    // Placeholders are numbered by parameter count: ?1, ?2 for SQLite, $1, $2 for PostgreSQL.
    // Example: an ftAutoInc id, a set name and an unset qty give INSERT INTO t ("name") VALUES
    // (?1) RETURNING *.
    values += sqlite ? '?' : '$';
    values += std::to_string(params.size());
  }
  std::string sql = "INSERT INTO " + AppendTable() +
                    (params.empty() ? " DEFAULT VALUES" : " (" + columns + ") VALUES (" + values + ")") +
                    " RETURNING *";
  // The bound values point into appendRow_, which must not change before Execute returns. If
  // Execute throws, appending_ stays set so the record can be corrected and posted again.
  auto cursor = backend_->Execute(sql, params, false);
  std::vector<TDbValue> returned, row(fields_.size());
  if (cursor->Fetch(returned)) {
    const auto& cols = cursor->Columns();
    for (size_t i = 0; i < fields_.size(); ++i) {
      row[i] = appendRow_[i];
      // Returned columns are matched by name without regard to case and replace the appended
      // values; with no returned row the record holds default-constructed values.
      for (size_t c = 0; c < cols.size(); ++c)
        if (SameText(cols[c].Name, fields_[i]->FieldName())) row[i] = returned[c];
    }
  }
  rows_.push_back(std::move(row));
  // The new row goes at the end of the order even in a sorted data set and becomes the current
  // record.
  order_.push_back(rows_.size() - 1);
  recordCount_ = rows_.size();
  appending_ = false;
  pos_ = order_.size() - 1;
  eof_ = bof_ = false;
}

}  // namespace vorlin

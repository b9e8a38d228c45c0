// The SQLite backend: one database file per connection; with a catalog, the
// file CATALOG.db in the folder that Data Source names.
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/core/TextUtil.h"
#include "platform/db/Backend.h"
#include "platform/db/DbError.h"
#include "platform/db/SqliteUnicode.h"

namespace vorlin {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Declared length/precision "(n)" or "(p,s)" of a column type.
void ParseTypeArgs(std::string_view decl, TColumnDef& col) {
  size_t open = decl.find('(');
  if (open == std::string_view::npos) return;
  std::string_view args = decl.substr(open + 1);
  size_t comma = args.find(',');
  size_t close = args.find(')');
  if (auto a = ParseInt(TrimView(args.substr(0, std::min(comma, close))))) col.Precision = *a;
  if (comma != std::string_view::npos && comma < close)
    if (auto b = ParseInt(TrimView(args.substr(comma + 1, close - comma - 1)))) col.Scale = *b;
}

TFieldType ExactNumericType(const TColumnDef& col) {
  return col.Precision > 0 && col.Precision <= 18 && col.Scale <= 4 ? TFieldType::ftBCD : TFieldType::ftFMTBcd;
}

// Maps a declared column type the way SQLite's affinity rules read it, with
// the finer types that the declarations name.
void MapDeclaredType(std::string_view decl, TColumnDef& col) {
  std::string d = UpperCase(decl);
  ParseTypeArgs(d, col);
  auto has = [&](const char* s) { return d.find(s) != std::string::npos; };
  using T = TFieldType;
  if (has("BOOL")) col.DataType = T::ftBoolean;
  else if (has("BIGINT") || has("INT8")) col.DataType = T::ftLargeint;
  else if (has("SMALLINT") || has("TINYINT") || has("INT2")) col.DataType = T::ftSmallint;
  else if (has("INT")) col.DataType = T::ftInteger;
  else if (has("GUID") || has("UUID")) col.DataType = T::ftGuid;
  else if (has("DATETIME") || has("TIMESTAMP")) col.DataType = T::ftDateTime;
  else if (has("DATE")) col.DataType = T::ftDate;
  else if (has("TIME")) col.DataType = T::ftTime;
  else if (has("CHAR") && !has("VAR") && col.Precision > 0) col.DataType = T::ftFixedChar;
  else if ((has("CHAR") || has("STRING")) && col.Precision > 0) col.DataType = T::ftString;
  else if (has("CHAR") || has("CLOB") || has("TEXT")) col.DataType = T::ftMemo;
  else if (has("BLOB") || has("BINARY") || has("BYTEA")) col.DataType = T::ftBlob;
  else if (has("REAL") || has("FLOA") || has("DOUB")) col.DataType = T::ftFloat;
  else if (has("MONEY") || has("CURRENCY")) col.DataType = T::ftCurrency;
  else if (has("NUMERIC") || has("DECIMAL")) col.DataType = ExactNumericType(col);
  else col.DataType = T::ftUnknown;  // decided by the first value
  if (col.DataType == T::ftGuid) col.Size = 38;  // "{8-4-4-4-12}"
  if (col.DataType == T::ftString || col.DataType == T::ftFixedChar) {
    col.Size = col.Precision;
    col.Precision = 0;
  }
}

TFieldType TypeOfStorage(int storage) {
  switch (storage) {
    case SQLITE_INTEGER: return TFieldType::ftLargeint;
    case SQLITE_FLOAT: return TFieldType::ftFloat;
    case SQLITE_BLOB: return TFieldType::ftBlob;
    default: return TFieldType::ftMemo;
  }
}

std::string_view ColumnView(sqlite3_stmt* st, int i) {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
  return {p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, i))};
}

std::string ColumnText(sqlite3_stmt* st, int i) { return std::string(ColumnView(st, i)); }

// The text SQLite gives a REAL (15 significant digits; a whole mantissa
// keeps ".0"), written without SQLite's printf, which was the largest
// single cost of reading the rows of a numeric column.
std::string RealText(sqlite3_stmt* st, int i) {
  double v = sqlite3_column_double(st, i);
  if (!std::isfinite(v)) return ColumnText(st, i);
  char buffer[40];
  auto end = std::to_chars(buffer, buffer + sizeof buffer - 2, v, std::chars_format::general, 15).ptr;
  std::string text(buffer, end);
  if (text.find('.') == std::string::npos) text.insert(std::min(text.find('e'), text.size()), ".0");
  return text;
}

TDbValue ReadValue(sqlite3_stmt* st, int i, TFieldType type) {
  int storage = sqlite3_column_type(st, i);
  if (storage == SQLITE_NULL) return {};
  if (storage == SQLITE_BLOB) {
    auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
    return TBytes{std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, i)))};
  }
  using T = TFieldType;
  switch (type) {
    case T::ftBoolean:
      return storage == SQLITE_TEXT ? TDbValue(TDbValue(ColumnText(st, i)).AsBoolean())
                                    : TDbValue(sqlite3_column_int64(st, i) != 0);
    case T::ftSmallint: case T::ftInteger: case T::ftWord: case T::ftLargeint: case T::ftAutoInc:
      if (storage == SQLITE_INTEGER) return static_cast<int64_t>(sqlite3_column_int64(st, i));
      break;
    case T::ftFloat: case T::ftCurrency:
      if (storage != SQLITE_TEXT) return sqlite3_column_double(st, i);
      break;
    case T::ftDate: case T::ftTime: case T::ftDateTime: case T::ftTimeStamp: {
      if (storage == SQLITE_FLOAT || storage == SQLITE_INTEGER) return TDateValue{sqlite3_column_double(st, i)};
      std::string_view text = ColumnView(st, i);
      TDateTime d;
      if (ParseIsoDateTime(text, d)) return TDateValue{d};
      return std::string(text);
    }
    case T::ftBlob: case T::ftGraphic: case T::ftBytes: case T::ftVarBytes:
      return TBytes{ColumnText(st, i)};  // a text stored in a BLOB column is still its bytes
    case T::ftBCD: case T::ftFMTBcd:
      return storage == SQLITE_FLOAT ? RealText(st, i) : ColumnText(st, i);
    case T::ftString: case T::ftFixedChar: case T::ftMemo:
    case T::ftWideString: case T::ftGuid:
      return ColumnText(st, i);
    default:
      break;
  }
  switch (storage) {
    case SQLITE_INTEGER: return static_cast<int64_t>(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT: return sqlite3_column_double(st, i);
    default: return ColumnText(st, i);
  }
}

class SqliteConnection;

// What shows that the rows a connection reads may have changed since: a
// commit by another connection (data_version), a change of the schema
// (schema_version), a row written by this connection (its total changes).
struct TDataStamp {
  int64_t DataVersion = -1;
  int64_t SchemaVersion = -1;
  int64_t OwnChanges = -1;
  bool operator==(const TDataStamp&) const = default;
};

// The numbers of rows of list pages, counted while the data bore one stamp
// and given out only while it bears that stamp still. Counting is what a
// page of a long list spends most on, and the same list is paged through
// again and again while nobody writes.
class TRowCountCache {
 public:
  // The count of key when the data still bears the stamp of the counts kept;
  // at another stamp every count is dropped and now becomes the stamp.
  std::optional<int64_t> Find(const std::string& key, const TDataStamp& now) {
    if (now != stamp_) {
      Clear();
      stamp_ = now;
      return std::nullopt;
    }
    auto it = counts_.find(key);
    if (it == counts_.end()) return std::nullopt;
    return it->second;
  }
  // Keeps a count made after Find under the stamp that Find was given.
  void Store(std::string key, int64_t count) {
    if (counts_.size() >= kMaxCounts) counts_.clear();
    counts_.emplace(std::move(key), count);
  }
  void Clear() {
    counts_.clear();
    stamp_ = {};
  }

 private:
  static constexpr size_t kMaxCounts = 64;
  TDataStamp stamp_;
  std::unordered_map<std::string, int64_t> counts_;
};

// A statement's text and the exact values bound to it as one key: numbers in
// their shortest exact form, every text with its length so that no two
// different lists of values give the same key.
std::string CountKey(const std::string& sql, std::span<const TBindValue> params) {
  std::string key = std::to_string(sql.size()) + ':' + sql;
  char number[32];
  for (const TBindValue& p : params) {
    const TDbValue& v = *p.Value;
    key += static_cast<char>(p.DataType);
    if (v.IsNull()) {
      key += 'N';
    } else if (v.IsBool()) {
      key += v.AsBoolean() ? 'T' : 'F';
    } else if (v.IsInteger() || v.IsFloat() || v.IsDate()) {
      key += v.IsInteger() ? 'I' : v.IsFloat() ? 'R' : 'D';
      auto end = v.IsInteger() ? std::to_chars(number, number + sizeof number, v.AsInteger()).ptr
                               : std::to_chars(number, number + sizeof number, v.IsDate() ? v.AsDateTime() : v.AsFloat()).ptr;
      key.append(number, end);
      key += ';';
    } else {
      const std::string bytes = v.AsBytes();
      key += v.IsBytes() ? 'B' : 'S';
      key += std::to_string(bytes.size()) + ':' + bytes;
    }
  }
  return key;
}

// A prepared statement on loan: when done it goes back to its connection's
// cache (reset, bindings cleared) for the next run of the same text, or is
// finalized when it has no text to be found by (part of a text of several
// statements).
class SqliteStatement {
 public:
  SqliteStatement() = default;
  SqliteStatement(SqliteConnection* owner, std::string text, sqlite3_stmt* st)
      : owner_(owner), text_(std::move(text)), st_(st) {}
  SqliteStatement(SqliteStatement&& other) noexcept
      : owner_(other.owner_), text_(std::move(other.text_)), st_(std::exchange(other.st_, nullptr)) {}
  SqliteStatement& operator=(SqliteStatement&& other) noexcept {
    std::swap(owner_, other.owner_);
    std::swap(text_, other.text_);
    std::swap(st_, other.st_);
    return *this;
  }
  ~SqliteStatement();

  sqlite3_stmt* get() const { return st_; }
  explicit operator bool() const { return st_ != nullptr; }

 private:
  SqliteConnection* owner_ = nullptr;
  std::string text_;
  sqlite3_stmt* st_ = nullptr;
};

class SqliteCursor : public TBackendCursor {
 public:
  // Takes the statement, binds and runs it.
  SqliteCursor(SqliteConnection& conn, SqliteStatement statement, std::span<const TBindValue> params);
  const std::vector<TColumnDef>& Columns() const override { return columns_; }
  bool Fetch(std::vector<TDbValue>& row) override;
  bool Skip() override;
  int64_t RowsAffected() const override { return rowsAffected_; }

 private:
  void Start();
  bool Step();

  SqliteConnection& conn_;
  SqliteStatement statement_;
  sqlite3_stmt* st_;
  std::vector<TColumnDef> columns_;
  bool hasRow_ = false;
  int64_t rowsAffected_ = -1;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// decode(text, 'hex') as PostgreSQL has it, so that one SQL text carries
// binary values for both databases (PostgreSQL reads X'..' as a bit string).
void DecodeFunction(sqlite3_context* context, int, sqlite3_value** args) {
  if (sqlite3_value_type(args[0]) == SQLITE_NULL) return sqlite3_result_null(context);
  const auto* format = reinterpret_cast<const char*>(sqlite3_value_text(args[1]));
  if (!format || !SameText(format, "hex")) return sqlite3_result_error(context, "decode: only 'hex' is known", -1);
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
  const int length = sqlite3_value_bytes(args[0]);
  if (length % 2 != 0) return sqlite3_result_error(context, "decode: odd number of hexadecimal digits", -1);
  std::string bytes(static_cast<size_t>(length / 2), '\0');
  for (int i = 0; i < length; i += 2) {
    const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return sqlite3_result_error(context, "decode: invalid hexadecimal digit", -1);
    bytes[static_cast<size_t>(i / 2)] = static_cast<char>(high * 16 + low);
  }
  sqlite3_result_blob64(context, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
}

class SqliteConnection : public TBackendConnection {
 public:
  SqliteConnection(const TConnectionString& cs, const TOpenOptions& options) : options_(options) {
    path_ = cs.DataSource;
    if (!options.Catalog.empty()) path_ = CatalogPath(cs.DataSource, options.Catalog);
    std::error_code ec;
    // A folder without a catalog still lists its catalogs; the in-memory
    // database only keeps the connection's housekeeping working, statements
    // are refused rather than run where their changes would vanish.
    folderOnly_ = options.Catalog.empty() && fs::is_directory(path_, ec);
    const bool create = cs.Create && !options.ReadOnly;
    // A missing file is a wrong path or a file being restored, never the
    // place for a new, empty database that would then be served as if it
    // were the real one.
    if (!folderOnly_ && IsFileDatabase() && !create && !fs::exists(path_, ec))
      throw EDatabaseError("Cannot open the database " + FullPath(path_) + ": the file does not exist");
    int flags = SQLITE_OPEN_NOMUTEX |
                (options.ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0));
    int rc = sqlite3_open_v2(folderOnly_ ? ":memory:" : path_.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close_v2(db_);
      throw EDatabaseError("Cannot open the database " + FullPath(path_) + ": " + msg);
    }
    if (!folderOnly_ && IsFileDatabase()) opened_ = FileIdentity(path_);
    sqlite3_extended_result_codes(db_, 0);
    RegisterUnicodeCaseFunctions(db_);  // "Č" and "č" meet in lower(); the built-ins know ASCII only
    sqlite3_create_function_v2(db_, "decode", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &DecodeFunction,
                               nullptr, nullptr, nullptr);
    sqlite3_progress_handler(db_, 1000, &SqliteConnection::Progress, this);
    SetCommandTimeout(options.CommandTimeout);
    for (const char* pragma : kRestoredPragmas) openingPragmas_.push_back(PragmaValue(pragma));
  }
  ~SqliteConnection() override {
    for (auto& [text, st] : idleStatements_) sqlite3_finalize(st);
    sqlite3_close_v2(db_);
  }

  static std::string CatalogPath(const std::string& folder, const std::string& catalog) {
    // The catalog comes from settings and requests; it must not lead out of the folder.
    if (catalog.find_first_of("/\\") != std::string::npos || catalog[0] == '.')
      throw EDatabaseError("Invalid catalog name: " + catalog);
    return folder + "/" + catalog + ".db";
  }

  TPlaceholderStyle PlaceholderStyle() const override { return TPlaceholderStyle::SQLite; }

  std::unique_ptr<TBackendCursor> Execute(const std::string& sql, std::span<const TBindValue> params, bool) override {
    RequireDatabase();
    used_ = true;
    StartClock();
    if (SqliteStatement cached = TakeIdleStatement(sql)) return Run(std::move(cached), params);
    const char* rest = sql.c_str();
    const char* end = rest + sql.size();
    std::unique_ptr<TBackendCursor> last;
    // A text of several statements runs them in turn; the last one's rows are the result.
    while (rest < end) {
      const char* start = rest;
      sqlite3_stmt* st = PrepareFirst(rest, end, &rest);
      if (!st) continue;  // only white space or a comment was left
      const bool whole = start == sql.c_str() && IsBlank(rest, end);
      last.reset();
      last = Run(SqliteStatement(this, whole ? sql : std::string(), st), params);
    }
    if (!last) throw EDatabaseError("The command text holds no statement");
    return last;
  }

  // Keeps the statement of a whole text for the next run of that text; the
  // cache holds the most recently used ones.
  void GiveBackStatement(std::string text, sqlite3_stmt* st) {
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    for (const auto& idle : idleStatements_)
      if (idle.first == text) {
        sqlite3_finalize(st);  // two loans of one text at once: one copy is enough
        return;
      }
    idleStatements_.emplace_front(std::move(text), st);
    if (idleStatements_.size() > kMaxIdleStatements) {
      sqlite3_finalize(idleStatements_.back().second);
      idleStatements_.pop_back();
    }
  }

  std::unique_ptr<TBackendCursor> ExecuteAll(std::span<const TBoundStatement> statements, bool streaming) override {
    if (statements.size() == 1) return Execute(statements[0].Sql, statements[0].Params, streaming);
    RequireDatabase();
    // A savepoint makes the statements one unit inside or outside a
    // transaction; statements that control transactions themselves would
    // clash with it and keep their own say.
    bool asUnit = std::none_of(statements.begin(), statements.end(),
                               [](const TBoundStatement& s) { return ControlsTransaction(s.Sql); });
    if (asUnit) Exec("SAVEPOINT vorlin_command");
    std::unique_ptr<TBackendCursor> last;
    try {
      for (const auto& statement : statements) {
        last.reset();
        last = Execute(statement.Sql, statement.Params, streaming);
      }
      if (asUnit) Exec("RELEASE vorlin_command");
    } catch (...) {
      last.reset();
      if (asUnit) {
        sqlite3_exec(db_, "ROLLBACK TO vorlin_command; RELEASE vorlin_command", nullptr, nullptr, nullptr);
      }
      throw;
    }
    return last;
  }

  int64_t CountRows(const std::string& countSql, std::span<const TBindValue> params) override {
    // data_version tells of commits to the main database only, and a count
    // made inside a transaction may yet be rolled back.
    if (InTransaction() || sqlite3_db_name(db_, 2) != nullptr) {
      rowCounts_.Clear();
      return TBackendConnection::CountRows(countSql, params);
    }
    std::string key = CountKey(countSql, params);
    // Stamped before counting: a commit while counting only makes the count
    // look stale one page too early, never current too long.
    if (std::optional<int64_t> known = rowCounts_.Find(key, CurrentStamp())) return *known;
    const int64_t count = TBackendConnection::CountRows(countSql, params);
    rowCounts_.Store(std::move(key), count);
    return count;
  }

  void SetCommandTimeout(int seconds) override {
    timeout_ = std::max(seconds, 0);
    // Waiting for another writer's lock counts against the same time-out,
    // and against the lock wait limit when one is set.
    int busy = timeout_ > 0 ? TimeoutMilliseconds(timeout_) : 30000;
    if (options_.LockTimeoutMs > 0) busy = std::min(busy, options_.LockTimeoutMs);
    sqlite3_busy_timeout(db_, busy);
  }

  void Begin() override {
    RequireDatabase();
    Exec("BEGIN");
  }
  void Commit() override { Exec("COMMIT"); }
  void Rollback() override { Exec("ROLLBACK"); }
  bool InTransaction() override { return !sqlite3_get_autocommit(db_); }

  std::vector<std::string> CatalogNames() override {
    std::vector<std::string> names;
    std::error_code ec;
    fs::path folder = options_.Catalog.empty() ? fs::path(path_) : fs::path(path_).parent_path();
    if (!fs::is_directory(folder, ec)) return {fs::path(path_).stem().string()};
    for (const auto& entry : fs::directory_iterator(folder, ec))
      if (entry.path().extension() == ".db" && entry.is_regular_file(ec)) names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  void Reset() override {
    if (InTransaction()) Exec("ROLLBACK");
    SetCommandTimeout(options_.CommandTimeout);
    if (!used_) return;  // lent and given back untouched: nothing else to clean
    // Pragmas first: query_only would refuse the drops below.
    for (size_t i = 0; i < std::size(kRestoredPragmas); ++i)
      if (PragmaValue(kRestoredPragmas[i]) != openingPragmas_[i])
        Exec(("PRAGMA " + std::string(kRestoredPragmas[i]) + " = " + openingPragmas_[i]).c_str());
    // A dropped temporary table may have hidden a table of the same name.
    if (DropTempObjects()) rowCounts_.Clear();
    DetachDatabases();
    autoIncCache_.clear();
    used_ = false;
  }
  // The file was replaced (a copy moved over it, a restore after a delete)
  // or is gone, or SQLite reported that it lost the file: this connection
  // would go on reading the old one, or refuse to write, for good.
  bool IsBroken() override {
    if (lostFile_) return true;
    if (!opened_) return false;
    lostFile_ = FileIdentity(path_) != opened_;
    return lostFile_;
  }

  // True when column of table in database dbName is the table's rowid: an
  // INTEGER PRIMARY KEY (the only key column) of a table with a rowid, which
  // the database numbers itself when a row leaves it empty.
  bool IsAutoIncrement(const char* dbName, const char* table, const char* column) {
    std::string key = std::string(dbName) + '\n' + table + '\n' + column;
    auto it = autoIncCache_.find(key);
    if (it != autoIncCache_.end()) return it->second;
    bool result = LooksUpAutoIncrement(dbName, table, column);
    autoIncCache_.emplace(std::move(key), result);
    return result;
  }

  [[noreturn]] void Fail() {
    int code = sqlite3_errcode(db_);
    const int extended = sqlite3_extended_errcode(db_);
    if (extended == SQLITE_READONLY_DBMOVED || code == SQLITE_IOERR || code == SQLITE_CANTOPEN ||
        code == SQLITE_NOTADB)
      lostFile_ = true;
    if (code == SQLITE_INTERRUPT && timedOut_) {
      timedOut_ = false;
      throw EDatabaseError("The command time-out of " + std::to_string(timeout_) + " s expired");
    }
    throw EDatabaseError(sqlite3_errmsg(db_));
  }

 private:
  static int Progress(void* self) {
    auto* c = static_cast<SqliteConnection*>(self);
    if (Clock::now() < c->deadline_) return 0;
    c->timedOut_ = true;
    return 1;
  }

  // A file of the file system, as opposed to SQLite's in-memory names.
  bool IsFileDatabase() const { return !path_.empty() && path_ != ":memory:"; }

  static std::string FullPath(const std::string& path) {
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
  }

  struct TFileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool Exists = false;
    bool operator==(const TFileIdentity&) const = default;
    explicit operator bool() const { return Exists; }
  };
  static TFileIdentity FileIdentity(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {st.st_dev, st.st_ino, true};
  }

  void RequireDatabase() const {
    if (folderOnly_)
      throw EDatabaseError("The data source " + path_ + " is a folder of databases: a catalog must name one");
  }

  // The time-out counts from the start of each statement, ours included.
  void StartClock() {
    deadline_ = timeout_ > 0 ? Clock::now() + std::chrono::seconds(timeout_) : Clock::time_point::max();
  }

  // Prepares the first statement of [text, end); *rest is where the next
  // begins. Null when only white space or a comment was left.
  sqlite3_stmt* PrepareFirst(const char* text, const char* end, const char** rest) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db_, text, static_cast<int>(end - text), SQLITE_PREPARE_PERSISTENT, &st, rest) != SQLITE_OK)
      Fail();
    return st;
  }

  static bool IsBlank(const char* text, const char* end) {
    return std::all_of(text, end, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
  }

  // The idle statement of exactly this text; an empty loan when there is none.
  SqliteStatement TakeIdleStatement(const std::string& text) {
    for (auto it = idleStatements_.begin(); it != idleStatements_.end(); ++it)
      if (it->first == text) {
        SqliteStatement statement(this, std::move(it->first), it->second);
        idleStatements_.erase(it);
        return statement;
      }
    return {};
  }

  // The statement of a text of one statement, idle or freshly prepared.
  SqliteStatement PrepareStatement(const std::string& text) {
    if (SqliteStatement cached = TakeIdleStatement(text)) return cached;
    const char* end = text.c_str() + text.size();
    const char* rest = nullptr;
    sqlite3_stmt* st = PrepareFirst(text.c_str(), end, &rest);
    if (!st) throw EDatabaseError("The command text holds no statement");
    return SqliteStatement(this, IsBlank(rest, end) ? text : std::string(), st);
  }

  std::unique_ptr<TBackendCursor> Run(SqliteStatement statement, std::span<const TBindValue> params) {
    if (!sqlite3_stmt_readonly(statement.get())) {
      autoIncCache_.clear();  // the schema may change
      rowCounts_.Clear();     // and temporary tables, which no stamp follows
    }
    return std::make_unique<SqliteCursor>(*this, std::move(statement), params);
  }

  void Exec(const char* sql) {
    StartClock();
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
  }

  // The rows of a statement without parameters, every value as text.
  std::vector<std::vector<std::string>> Query(const std::string& sql) {
    StartClock();
    SqliteStatement statement = PrepareStatement(sql);
    sqlite3_stmt* st = statement.get();
    std::vector<std::vector<std::string>> rows;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      auto& row = rows.emplace_back();
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        row.emplace_back(p ? p : "");
      }
    }
    if (rc != SQLITE_DONE) Fail();
    return rows;
  }

  TDataStamp CurrentStamp() {
    static const std::string kVersions = "SELECT * FROM pragma_data_version(), pragma_schema_version()";
    StartClock();
    SqliteStatement statement = PrepareStatement(kVersions);
    sqlite3_stmt* st = statement.get();
    if (sqlite3_step(st) != SQLITE_ROW) Fail();
    return {sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1), sqlite3_total_changes64(db_)};
  }

  std::string PragmaValue(const char* pragma) {
    auto rows = Query(std::string("PRAGMA ") + pragma);
    return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
  }

  static std::string QuoteName(std::string_view name) {
    std::string q = "\"";
    for (char c : name) {
      if (c == '"') q += '"';
      q += c;
    }
    return q + "\"";
  }

  // Temporary tables (with their indexes and triggers), views and triggers;
  // false when there were none.
  bool DropTempObjects() {
    auto objects = Query(
        "SELECT type, name FROM temp.sqlite_master WHERE type IN ('trigger', 'view', 'table') "
        "ORDER BY CASE type WHEN 'trigger' THEN 0 WHEN 'view' THEN 1 ELSE 2 END");
    for (const auto& o : objects)
      Exec(("DROP " + UpperCase(o[0]) + " IF EXISTS temp." + QuoteName(o[1])).c_str());
    return !objects.empty();
  }

  void DetachDatabases() {
    for (const auto& db : Query("PRAGMA database_list"))
      if (db.size() > 1 && db[1] != "main" && db[1] != "temp") Exec(("DETACH DATABASE " + QuoteName(db[1])).c_str());
  }

  bool LooksUpAutoIncrement(const char* dbName, const char* table, const char* column) {
    const char* decl = nullptr;
    int notNull = 0, primaryKey = 0, autoInc = 0;
    if (sqlite3_table_column_metadata(db_, dbName, table, column, &decl, nullptr, &notNull, &primaryKey, &autoInc) !=
        SQLITE_OK)
      return false;
    if (autoInc) return true;
    if (!primaryKey || !decl || !SameText(decl, "INTEGER")) return false;
    // A WITHOUT ROWID table has no rowid to ask about.
    if (sqlite3_table_column_metadata(db_, dbName, table, "_rowid_", nullptr, nullptr, nullptr, nullptr, nullptr) !=
        SQLITE_OK)
      return false;
    auto keys = Query("SELECT count(*) FROM pragma_table_info(" + QuoteText(table) + ", " + QuoteText(dbName) +
                      ") WHERE pk > 0");
    return !keys.empty() && keys[0][0] == "1";
  }

  static std::string QuoteText(std::string_view text) {
    std::string q = "'";
    for (char c : text) {
      if (c == '\'') q += '\'';
      q += c;
    }
    return q + "'";
  }

  void Bind(sqlite3_stmt* st, std::span<const TBindValue> params) {
    int count = sqlite3_bind_parameter_count(st);
    for (int j = 1; j <= count; ++j) {
      const char* name = sqlite3_bind_parameter_name(st, j);
      auto index = name && name[0] == '?' ? ParseInt(name + 1) : std::nullopt;
      if (!index || *index < 1 || static_cast<size_t>(*index) > params.size())
        throw EDatabaseError(std::string("No value for the parameter ") + (name ? name : "?"));
      if (BindOne(st, j, params[*index - 1]) != SQLITE_OK) Fail();
    }
  }

  static int BindOne(sqlite3_stmt* st, int j, const TBindValue& p) {
    const TDbValue& v = *p.Value;
    if (v.IsNull()) return sqlite3_bind_null(st, j);
    if (const TBytes* b = v.BytesOrNull())
      return sqlite3_bind_blob64(st, j, b->data.data(), b->data.size(), SQLITE_TRANSIENT);
    using T = TFieldType;
    switch (p.DataType) {
      case T::ftBoolean: return sqlite3_bind_int(st, j, v.AsBoolean() ? 1 : 0);
      case T::ftSmallint: case T::ftInteger: case T::ftWord: case T::ftLargeint: case T::ftAutoInc:
        return sqlite3_bind_int64(st, j, v.AsInteger());
      case T::ftFloat: case T::ftCurrency: return sqlite3_bind_double(st, j, v.AsFloat());
      case T::ftDate: return BindText(st, j, IsoDate(v.AsDateTime()));
      case T::ftTime: return BindText(st, j, IsoTime(v.AsDateTime()));
      case T::ftDateTime: case T::ftTimeStamp: return BindText(st, j, IsoDateTime(v.AsDateTime()));
      case T::ftBlob: case T::ftBytes: case T::ftVarBytes: case T::ftGraphic: {
        std::string bytes = v.AsBytes();
        return sqlite3_bind_blob64(st, j, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
      }
      case T::ftUnknown: break;
      default: return BindText(st, j, v.AsString());
    }
    if (v.IsBool()) return sqlite3_bind_int(st, j, v.AsBoolean() ? 1 : 0);
    if (v.IsInteger()) return sqlite3_bind_int64(st, j, v.AsInteger());
    if (v.IsFloat()) return sqlite3_bind_double(st, j, v.AsFloat());
    return BindText(st, j, v.AsString());
  }

  static int BindText(sqlite3_stmt* st, int j, const std::string& s) {
    return sqlite3_bind_text64(st, j, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }

  sqlite3* db_ = nullptr;
  std::string path_;
  TOpenOptions options_;
  int timeout_ = 0;
  Clock::time_point deadline_ = Clock::time_point::max();
  bool timedOut_ = false;
  bool used_ = false;  // a statement ran since the last reset
  bool folderOnly_ = false;  // Data Source is a folder and no catalog names a database in it
  TFileIdentity opened_;      // the file as it was opened (none for folders and in-memory databases)
  bool lostFile_ = false;     // the file under path_ is no longer the one opened
  // Session pragmas a borrower may change, and their values right after opening.
  static constexpr const char* kRestoredPragmas[] = {"foreign_keys", "query_only", "recursive_triggers",
                                                      "reverse_unordered_selects", "defer_foreign_keys"};
  std::vector<std::string> openingPragmas_;
  std::unordered_map<std::string, bool> autoIncCache_;  // "db\ntable\ncolumn"
  TRowCountCache rowCounts_;
  // Preparing was the largest cost of a short statement, and pages run the
  // same texts again and again.
  static constexpr size_t kMaxIdleStatements = 64;
  std::list<std::pair<std::string, sqlite3_stmt*>> idleStatements_;  // most recently given back first

  friend class SqliteCursor;
};

SqliteStatement::~SqliteStatement() {
  if (!st_) return;
  if (owner_ && !text_.empty())
    owner_->GiveBackStatement(std::move(text_), st_);
  else
    sqlite3_finalize(st_);
}

SqliteCursor::SqliteCursor(SqliteConnection& conn, SqliteStatement statement, std::span<const TBindValue> params)
    : conn_(conn), statement_(std::move(statement)), st_(statement_.get()) {
  conn_.Bind(st_, params);
  Start();
}

void SqliteCursor::Start() {
  sqlite3_stmt* st = st_;
  sqlite3* db = sqlite3_db_handle(st);
  int64_t changesBefore = sqlite3_total_changes64(db);
  // The columns are described after the first step: a statement kept from an
  // earlier run is prepared again there when the schema changed since.
  hasRow_ = Step();
  int n = sqlite3_column_count(st);
  columns_.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    columns_[i].Name = sqlite3_column_name(st, i);
    const char* decl = sqlite3_column_decltype(st, i);
    if (!decl) continue;
    MapDeclaredType(decl, columns_[i]);
    // Only a column declared exactly INTEGER can be the table's rowid.
    const char* table = SameText(decl, "INTEGER") ? sqlite3_column_table_name(st, i) : nullptr;
    if (table && conn_.IsAutoIncrement(sqlite3_column_database_name(st, i), table, sqlite3_column_origin_name(st, i)))
      columns_[i].DataType = TFieldType::ftAutoInc;
  }
  for (int i = 0; i < n; ++i) {
    if (columns_[i].DataType != TFieldType::ftUnknown) continue;
    int storage = hasRow_ ? sqlite3_column_type(st, i) : SQLITE_NULL;
    columns_[i].DataType = TypeOfStorage(storage);
  }
  if (n == 0) {
    while (hasRow_) hasRow_ = Step();
    rowsAffected_ = sqlite3_total_changes64(db) - changesBefore;
  }
}

bool SqliteCursor::Step() {
  int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  conn_.Fail();
}

bool SqliteCursor::Skip() {
  if (!hasRow_) return false;
  hasRow_ = Step();
  return true;
}

bool SqliteCursor::Fetch(std::vector<TDbValue>& row) {
  if (!hasRow_) return false;
  // Built in place: the caller usually moved the previous row away.
  row.clear();
  row.reserve(columns_.size());
  for (size_t i = 0; i < columns_.size(); ++i) row.push_back(ReadValue(st_, static_cast<int>(i), columns_[i].DataType));
  hasRow_ = Step();
  return true;
}

}  // namespace

std::unique_ptr<TBackendConnection> OpenSqliteConnection(const TConnectionString& cs, const TOpenOptions& options) {
  return std::make_unique<SqliteConnection>(cs, options);
}

}  // namespace vorlin

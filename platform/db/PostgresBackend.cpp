// The PostgreSQL backend over libpq: text results, parameters bound through
// the extended protocol (BLOBs in binary), READ COMMITTED and read-only mode
// set as session defaults so a reset brings them back.
#include <libpq-fe.h>

#include <poll.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <deque>
#include <string_view>
#include <utility>
#include <unordered_map>

#include "platform/core/TextUtil.h"
#include "platform/db/Backend.h"
#include "platform/db/DbError.h"

namespace vorlin {

namespace {

// Type OIDs of the built-in types (pg_type.oid; fixed across versions).
enum Oid_ : Oid {
  kBool = 16, kBytea = 17, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26,
  kFloat4 = 700, kFloat8 = 701, kMoney = 790, kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTime = 1083,
  kTimestamp = 1114, kTimestamptz = 1184, kNumeric = 1700, kUuid = 2950
};

TColumnDef DescribeColumn(const PGresult* r, int i) {
  TColumnDef col;
  col.Name = PQfname(r, i);
  int mod = PQfmod(r, i);
  using T = TFieldType;
  switch (PQftype(r, i)) {
    case kBool: col.DataType = T::ftBoolean; break;
    case kInt2: col.DataType = T::ftSmallint; break;
    case kInt4: col.DataType = T::ftInteger; break;
    case kInt8: case kOid: col.DataType = T::ftLargeint; break;
    case kFloat4: case kFloat8: col.DataType = T::ftFloat; break;
    case kMoney: col.DataType = T::ftCurrency; break;
    case kNumeric:
      if (mod >= 4) {
        col.Precision = ((mod - 4) >> 16) & 0xFFFF;
        col.Scale = (mod - 4) & 0xFFFF;
      }
      col.DataType = col.Precision > 0 && col.Precision <= 18 && col.Scale <= 4 ? T::ftBCD : T::ftFMTBcd;
      break;
    case kVarchar: case kBpchar:
      col.DataType = mod > 4 ? (PQftype(r, i) == kBpchar ? T::ftFixedChar : T::ftString) : T::ftMemo;
      col.Size = mod > 4 ? mod - 4 : 0;
      break;
    case kName: col.DataType = T::ftString; col.Size = 63; break;
    case kDate: col.DataType = T::ftDate; break;
    case kTime: col.DataType = T::ftTime; break;
    case kTimestamp: case kTimestamptz: col.DataType = T::ftDateTime; break;
    case kBytea: col.DataType = T::ftBlob; break;
    case kUuid: col.DataType = T::ftGuid; col.Size = 38; break;
    default: col.DataType = T::ftMemo; break;  // text and every type without a finer mapping
  }
  return col;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

TBytes DecodeBytea(const char* p, size_t n) {
  TBytes out;
  if (n < 2 || p[0] != '\\' || p[1] != 'x') {  // escape format: only from servers set to it
    size_t len = 0;
    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(p), &len);
    if (!raw) throw EDatabaseError("Out of memory while reading a BLOB");
    out.data.assign(reinterpret_cast<char*>(raw), len);
    PQfreemem(raw);
    return out;
  }
  out.data.resize((n - 2) / 2);
  for (size_t i = 0; i < out.data.size(); ++i)
    out.data[i] = static_cast<char>(HexDigit(p[2 + 2 * i]) << 4 | HexDigit(p[3 + 2 * i]));
  return out;
}

TDbValue ReadValue(const PGresult* r, int row, int i, TFieldType type) {
  if (PQgetisnull(r, row, i)) return {};
  const char* p = PQgetvalue(r, row, i);
  size_t n = static_cast<size_t>(PQgetlength(r, row, i));
  using T = TFieldType;
  switch (PQftype(r, i)) {
    case kBool: return p[0] == 't';
    case kInt2: case kInt4: case kInt8: case kOid: {
      int64_t v = 0;
      std::from_chars(p, p + n, v);
      return v;
    }
    case kFloat4: case kFloat8: {
      double v = 0;
      auto [end, ec] = std::from_chars(p, p + n, v);
      if (ec != std::errc()) return std::string(p, n);  // NaN, Infinity
      return v;
    }
    case kBytea: return DecodeBytea(p, n);
    case kUuid: {
      std::string guid = "{";
      guid += UpperCase(std::string_view(p, n));
      guid += '}';
      return guid;
    }
    default: break;
  }
  if (type == T::ftDate || type == T::ftTime || type == T::ftDateTime) {
    TDateTime d;
    if (ParseIsoDateTime(std::string_view(p, n), d)) return TDateValue{d};
  }
  return std::string(p, n);
}

// Whether a statement's outcome rests on the answer the client is waiting
// for: work outside a transaction commits as it runs, and COMMIT commits the
// transaction's. Within a transaction nothing else is lasting before COMMIT,
// and BEGIN, ROLLBACK and the session's settings do no work.
bool CommitsOnAnswer(std::string_view sql, bool inTransaction) {
  size_t i = 0;
  while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '(')) ++i;
  size_t end = i;
  while (end < sql.size() && std::isalpha(static_cast<unsigned char>(sql[end]))) ++end;
  const std::string_view word = sql.substr(i, end - i);
  if (SameText(word, "COMMIT") || SameText(word, "END")) return true;
  if (inTransaction) return false;
  for (const char* housekeeping : {"BEGIN", "START", "ROLLBACK", "ABORT", "SET", "RESET", "DISCARD", "SHOW"})
    if (SameText(word, housekeeping)) return false;
  return true;
}

// Whether the server has gone: no result at all, a broken connection, or a
// failure of the connection or of the server's operation (SQLSTATE classes
// 08 and 57P: terminated by an administrator, shut down, crashed).
bool ConnectionLost(PGconn* conn, const PGresult* r) {
  if (!r || PQstatus(conn) != CONNECTION_OK) return true;
  const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
  if (!state) return false;
  const std::string_view code(state);
  return code.starts_with("08") || code.starts_with("57P");
}

// A message of the server without its severity prefix.
std::string ServerMessage(const char* text) {
  std::string msg = Trim(text);
  if (StartsText("ERROR:", msg)) msg = Trim(msg.substr(6));
  return msg;
}

Oid OidOf(TFieldType type) {
  using T = TFieldType;
  switch (type) {
    case T::ftBoolean: return kBool;
    case T::ftSmallint: return kInt2;
    case T::ftInteger: case T::ftWord: case T::ftAutoInc: return kInt4;
    case T::ftLargeint: return kInt8;
    case T::ftFloat: return kFloat8;
    case T::ftCurrency: case T::ftBCD: case T::ftFMTBcd: return kNumeric;
    case T::ftDate: return kDate;
    case T::ftTime: return kTime;
    case T::ftDateTime: case T::ftTimeStamp: return kTimestamp;
    case T::ftBlob: case T::ftBytes: case T::ftVarBytes: case T::ftGraphic: case T::ftTypedBinary: return kBytea;
    case T::ftGuid: return kUuid;
    case T::ftString: case T::ftFixedChar: case T::ftWideString: return kVarchar;
    case T::ftMemo: case T::ftFmtMemo: return kText;
    default: return 0;
  }
}

// The text (or bytes) handed to libpq for one parameter.
struct PgParams {
  std::vector<std::string> texts;
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  std::vector<Oid> types;

  explicit PgParams(std::span<const TBindValue> params) {
    size_t n = params.size();
    texts.resize(n);
    values.resize(n);
    lengths.resize(n);
    formats.resize(n);
    types.resize(n);
    for (size_t i = 0; i < n; ++i) Set(i, params[i]);
  }

  void Set(size_t i, const TBindValue& p) {
    const TDbValue& v = *p.Value;
    types[i] = OidOf(p.DataType);
    if (v.IsNull()) return;
    const TBytes* bytes = v.BytesOrNull();
    if (bytes || types[i] == kBytea) {
      types[i] = kBytea;
      formats[i] = 1;
      if (bytes) {
        values[i] = bytes->data.data();
        lengths[i] = static_cast<int>(bytes->data.size());
        return;
      }
      texts[i] = v.AsBytes();
    } else if (types[i] == kBool || (types[i] == 0 && v.IsBool())) {
      texts[i] = v.AsBoolean() ? "true" : "false";
    } else if (types[i] == kInt2 || types[i] == kInt4 || types[i] == kInt8) {
      texts[i] = std::to_string(v.AsInteger());
    } else if (types[i] == kDate) {
      texts[i] = IsoDate(v.AsDateTime());
    } else if (types[i] == kTime) {
      texts[i] = IsoTime(v.AsDateTime());
    } else if (types[i] == kTimestamp) {
      texts[i] = IsoDateTime(v.AsDateTime());
    } else {
      texts[i] = v.AsString();
    }
    values[i] = texts[i].data();
    lengths[i] = static_cast<int>(texts[i].size());
  }
};

class PgConnection;

class PgCursor : public TBackendCursor {
 public:
  PgCursor(PgConnection& conn, PGresult* first, bool streaming);
  ~PgCursor() override;
  const std::vector<TColumnDef>& Columns() const override { return columns_; }
  bool Fetch(std::vector<TDbValue>& row) override;
  bool Skip() override;
  int64_t RowsAffected() const override { return rowsAffected_; }
  // Reads the rows the server still sends into memory: the connection is
  // then free for the next statement while this cursor is read on.
  void ReadAhead();

 private:
  PGresult* NextResult();
  // True when row_ of result_ is a row, reading the next result when needed.
  bool HasRow();
  void Take(PGresult* r);
  void TakeLast();
  void Drain(bool throwErrors);

  PgConnection& conn_;
  PGresult* result_ = nullptr;
  bool streaming_;
  bool done_ = false;
  int row_ = 0;
  std::deque<PGresult*> ahead_;  // results read off the connection by ReadAhead
  std::vector<TColumnDef> columns_;
  int64_t rowsAffected_ = -1;
};

class PgConnection : public TBackendConnection {
 public:
  PgConnection(const TConnectionString& cs, const TOpenOptions& options) : options_(options) {
    std::string port = cs.Port ? std::to_string(cs.Port) : std::string();
    std::string dbname = options.Catalog.empty() ? cs.InitialCatalog : options.Catalog;
    // Session defaults: RESET/DISCARD ALL return to these, so the pool hands connections back clean.
    std::string startup = "-c default_transaction_isolation=read\\ committed -c datestyle=ISO,YMD -c statement_timeout=" +
                          std::to_string(TimeoutMilliseconds(options.CommandTimeout));
    if (options.ReadOnly) startup += " -c default_transaction_read_only=on";
    if (options.LockTimeoutMs > 0) startup += " -c lock_timeout=" + std::to_string(options.LockTimeoutMs);
    const char* keys[] = {"host", "port", "dbname", "user", "password", "options", "client_encoding",
                          "application_name", "connect_timeout", nullptr};
    const char* vals[] = {cs.DataSource.empty() ? nullptr : cs.DataSource.c_str(),
                          port.empty() ? nullptr : port.c_str(),
                          dbname.empty() ? nullptr : dbname.c_str(),
                          cs.UserID.empty() ? nullptr : cs.UserID.c_str(),
                          cs.Password.empty() ? nullptr : cs.Password.c_str(),
                          startup.c_str(), "UTF8", "vorlin", "10", nullptr};
    conn_ = PQconnectdbParams(keys, vals, 0);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      std::string msg = conn_ ? Trim(PQerrorMessage(conn_)) : "out of memory";
      PQfinish(conn_);
      throw EDatabaseError(msg);
    }
    timeout_ = std::max(options.CommandTimeout, 0);
    // Notices ("table does not exist, skipping") are no errors; libpq would print them.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  }
  ~PgConnection() override { PQfinish(conn_); }

  TPlaceholderStyle PlaceholderStyle() const override { return TPlaceholderStyle::PostgreSQL; }

  std::unique_ptr<TBackendCursor> Execute(const std::string& sql, std::span<const TBindValue> params,
                                          bool streaming) override {
    FreeForNextStatement();
    used_ = true;
    PgParams p(params);
    // Without parameters the simple protocol runs a text of several statements too.
    const bool inTransaction = InTransaction();
    // A statement that did not go out whole was not run: the server drops a
    // message cut short.
    committing_ = false;
    int ok = params.empty() ? PQsendQuery(conn_, sql.c_str()) : PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(params.size()), p.types.data(), p.values.data(),
                               p.lengths.data(), p.formats.data(), 0);
    if (!ok) Fail(nullptr);
    committing_ = CommitsOnAnswer(sql, inTransaction);
    if (streaming) PQsetSingleRowMode(conn_);
    return std::make_unique<PgCursor>(*this, PQgetResult(conn_), streaming);
  }

  // The statements go out as one pipeline: up to its sync they are one
  // implicit transaction, and after a failure the server skips the rest.
  // The last statement's rows are read whole.
  std::unique_ptr<TBackendCursor> ExecuteAll(std::span<const TBoundStatement> statements, bool streaming) override {
    if (statements.size() == 1) return Execute(statements[0].Sql, statements[0].Params, streaming);
    FreeForNextStatement();
    used_ = true;
    const bool inTransaction = InTransaction();
    committing_ = false;
    if (!PQenterPipelineMode(conn_)) Fail(nullptr);
    for (const auto& statement : statements) {
      PgParams p(statement.Params);
      bool sent = PQsendQueryParams(conn_, statement.Sql.c_str(), static_cast<int>(p.values.size()), p.types.data(),
                                    p.values.data(), p.lengths.data(), p.formats.data(), 0);
      // Without its sync the server commits none of it; the half-sent
      // pipeline leaves the connection fit only to be dropped.
      if (!sent) FailPipeline();
    }
    // Outside a transaction the sync commits the statements; a sync that
    // failed to go out may yet have reached the server.
    committing_ = !inTransaction;
    if (!PQpipelineSync(conn_)) FailPipeline();
    std::string error;
    bool lost = false;
    PGresult* last = ReadPipeline(statements.size(), error, lost);
    PQexitPipelineMode(conn_);
    if (!error.empty()) {
      PQclear(last);
      if (lost && committing_) throw EDatabaseOutcomeUnknown(error);
      throw EDatabaseError(error);
    }
    return std::make_unique<PgCursor>(*this, last, false);
  }

  void SetCommandTimeout(int seconds) override {
    seconds = std::max(seconds, 0);
    if (seconds == timeout_) return;
    Run("SET statement_timeout = " + std::to_string(TimeoutMilliseconds(seconds)));
    timeout_ = seconds;
  }

  void Begin() override { Run("BEGIN"); }
  void Commit() override { Run("COMMIT"); }
  void Rollback() override { Run("ROLLBACK"); }
  bool InTransaction() override { return PQtransactionStatus(conn_) != PQTRANS_IDLE; }

  std::vector<std::string> CatalogNames() override {
    auto cursor = Execute("SELECT datname FROM pg_database WHERE datallowconn AND NOT datistemplate ORDER BY datname",
                          {}, false);
    std::vector<std::string> names;
    std::vector<TDbValue> row;
    while (cursor->Fetch(row)) names.push_back(row[0].AsString());
    return names;
  }

  void Reset() override {
    if (!used_) return;  // lent and given back untouched: nothing to clean
    if (InTransaction()) Run("ROLLBACK");
    Run("DISCARD ALL");
    timeout_ = std::max(options_.CommandTimeout, 0);
    used_ = false;
  }

  bool IsBroken() override {
    if (broken_ || PQstatus(conn_) != CONNECTION_OK) return true;
    // An idle connection has nothing to read unless the server went away
    // (its farewell message or the end of the stream); look without waiting.
    // The farewell and the end of the stream may take separate reads.
    pollfd pfd{PQsocket(conn_), POLLIN, 0};
    for (int reads = 0; !used_ && pfd.fd >= 0 && reads < 4 && ::poll(&pfd, 1, 0) > 0; ++reads) {
      if (!PQconsumeInput(conn_) || PQstatus(conn_) != CONNECTION_OK) return true;
      while (PGnotify* n = PQnotifies(conn_)) PQfreemem(n);
    }
    return PQstatus(conn_) != CONNECTION_OK;
  }

  // Throws the database's message of r (or of the connection); frees r.
  // A connection lost while a committing statement waited for its answer
  // raises EDatabaseOutcomeUnknown.
  [[noreturn]] void Fail(PGresult* r) {
    std::string msg = ServerMessage(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
    const bool unknown = committing_ && ConnectionLost(conn_, r);
    if (r) PQclear(r);
    if (msg.empty()) msg = ServerMessage(PQerrorMessage(conn_));
    if (msg.empty()) msg = "The database connection was lost";
    if (unknown) throw EDatabaseOutcomeUnknown(msg);
    throw EDatabaseError(msg);
  }

  PGconn* Handle() { return conn_; }

  // A page reads one forward-only data set while it opens the next on the
  // same connection; libpq takes no statement before the rows still coming.
  void StreamingStarted(PgCursor* cursor) { streaming_ = cursor; }
  void StreamingEnded(PgCursor* cursor) {
    if (streaming_ == cursor) streaming_ = nullptr;
  }
  void FreeForNextStatement() {
    if (streaming_) std::exchange(streaming_, nullptr)->ReadAhead();
  }

  [[noreturn]] void FailPipeline() {
    broken_ = true;
    Fail(nullptr);
  }

  // Turns the integer columns of r that come from serial or identity columns
  // into ftAutoInc. The catalog is asked once per table and connection; a
  // connection busy with a forward-only cursor uses only what it knows.
  void MarkAutoIncrement(const PGresult* r, std::vector<TColumnDef>& columns, bool mayQuery) {
    std::string unknown;
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
      Oid table = PQftable(r, i);
      // Catalog tables (below the first user object id) have no such columns.
      if (!IsIntegerColumn(columns[i]) || table < kFirstUserOid || autoInc_.contains(table)) continue;
      if (!unknown.empty()) unknown += ',';
      unknown += std::to_string(table);
    }
    if (!unknown.empty() && mayQuery) LoadAutoIncrement(unknown);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
      auto it = IsIntegerColumn(columns[i]) ? autoInc_.find(PQftable(r, i)) : autoInc_.end();
      if (it == autoInc_.end()) continue;
      for (int column : it->second)
        if (column == PQftablecol(r, i)) columns[i].DataType = TFieldType::ftAutoInc;
    }
  }

 private:
  void Run(const std::string& sql) { Execute(sql, {}, false); }

  // Reads the results of a pipeline of count statements up to its sync.
  // Returns the last statement's result; error gets the first failure's message.
  // lost: the connection went before the sync's answer came.
  PGresult* ReadPipeline(size_t count, std::string& error, bool& lost) {
    PGresult* last = nullptr;
    size_t statement = 0;  // each statement's results end with a null result
    while (statement <= count) {
      PGresult* r = PQgetResult(conn_);
      if (!r) {
        if (PQstatus(conn_) != CONNECTION_OK) break;
        ++statement;
        continue;
      }
      ExecStatusType status = PQresultStatus(r);
      if (status == PGRES_PIPELINE_SYNC) {
        PQclear(r);
        break;
      }
      if (status == PGRES_FATAL_ERROR && error.empty()) error = ServerMessage(PQresultErrorMessage(r));
      if (status == PGRES_FATAL_ERROR && ConnectionLost(conn_, r)) lost = true;
      if (statement + 1 == count && (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)) {
        PQclear(last);
        last = r;
      } else {
        PQclear(r);
      }
    }
    if (PQstatus(conn_) != CONNECTION_OK) {
      lost = true;
      if (error.empty()) error = "The database connection was lost";
    }
    return last;
  }

  static constexpr Oid kFirstUserOid = 16384;

  static bool IsIntegerColumn(const TColumnDef& col) {
    return col.DataType == TFieldType::ftSmallint || col.DataType == TFieldType::ftInteger ||
           col.DataType == TFieldType::ftLargeint;
  }

  // tables: "oid,oid,...". Every table asked about gets an entry, empty when
  // it has no serial or identity column.
  void LoadAutoIncrement(const std::string& tables) {
    std::string list = "{" + tables + "}";
    TDbValue listValue(list);
    TBindValue param{TFieldType::ftUnknown, &listValue};
    auto cursor = Execute(
        "SELECT a.attrelid::int8, a.attnum::int8 FROM pg_attribute a LEFT JOIN pg_attrdef d "
        "ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
        "WHERE a.attrelid = ANY($1::oid[]) AND a.attnum > 0 AND NOT a.attisdropped "
        "AND (a.attidentity <> '' OR pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%')",
        std::span<const TBindValue>(&param, 1), false);
    size_t start = 0;
    while (start < tables.size()) {
      size_t comma = std::min(tables.find(',', start), tables.size());
      autoInc_[static_cast<Oid>(std::stoul(tables.substr(start, comma - start)))];
      start = comma + 1;
    }
    std::vector<TDbValue> row;
    while (cursor->Fetch(row)) autoInc_[static_cast<Oid>(row[0].AsInteger())].push_back(static_cast<int>(row[1].AsInteger()));
  }

  PGconn* conn_ = nullptr;
  TOpenOptions options_;
  int timeout_ = 0;
  bool used_ = false;  // a statement ran since the last reset
  bool broken_ = false;  // left in a state no reset repairs
  bool committing_ = false;  // the statement out commits on its answer (CommitsOnAnswer)
  PgCursor* streaming_ = nullptr;  // the cursor whose rows the server still sends
  // Table oid -> numbers of its serial and identity columns. Kept across
  // resets: a table's columns outlive the session (a recreated table has a new oid).
  std::unordered_map<Oid, std::vector<int>> autoInc_;
};

PgCursor::PgCursor(PgConnection& conn, PGresult* first, bool streaming) : conn_(conn), streaming_(streaming) {
  try {
    Take(first);
    bool busy = streaming_ && PQresultStatus(result_) == PGRES_SINGLE_TUPLE;
    if (!streaming_) TakeLast();
    else if (!busy) Drain(true);
    int n = PQnfields(result_);
    columns_.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) columns_.push_back(DescribeColumn(result_, i));
    if (n > 0) conn_.MarkAutoIncrement(result_, columns_, !busy);
    if (busy) conn_.StreamingStarted(this);
  } catch (...) {
    if (!done_) Drain(false);
    PQclear(result_);
    throw;
  }
}

PgCursor::~PgCursor() {
  conn_.StreamingEnded(this);
  PQclear(result_);
  if (!done_) {
    // An abandoned forward-only cursor: stop the rest from being sent.
    if (PGcancel* c = PQgetCancel(conn_.Handle())) {
      char err[256];
      PQcancel(c, err, sizeof err);
      PQfreeCancel(c);
    }
  }
  Drain(false);
}

void PgCursor::ReadAhead() {
  while (!done_) {
    PGresult* r = PQgetResult(conn_.Handle());
    if (!r) done_ = true;
    else ahead_.push_back(r);
  }
}

// The next result of the statement: read ahead, else from the connection.
PGresult* PgCursor::NextResult() {
  if (!ahead_.empty()) {
    PGresult* r = ahead_.front();
    ahead_.pop_front();
    return r;
  }
  if (done_) return nullptr;
  PGresult* r = PQgetResult(conn_.Handle());
  if (!r) done_ = true;
  return r;
}

// Makes r the current result, or throws its error.
void PgCursor::Take(PGresult* r) {
  if (!r) {
    conn_.Fail(nullptr);
  }
  switch (PQresultStatus(r)) {
    case PGRES_TUPLES_OK: case PGRES_SINGLE_TUPLE: case PGRES_COMMAND_OK: case PGRES_EMPTY_QUERY: break;
    default: conn_.Fail(r);
  }
  PQclear(result_);
  result_ = r;
  row_ = 0;
  rowsAffected_ = -1;
  if (PQresultStatus(r) == PGRES_COMMAND_OK) {
    auto n = ParseInt64(PQcmdTuples(r));
    rowsAffected_ = n ? *n : -1;
  }
}

// Reads the results left after the current one and keeps the last: of a
// text of several statements, the last one's rows are the result.
void PgCursor::TakeLast() {
  while (PGresult* r = PQgetResult(conn_.Handle())) {
    if (PQresultStatus(r) == PGRES_EMPTY_QUERY) PQclear(r);
    else Take(r);
  }
  done_ = true;
}

// Reads the results left after the current one; keeps an error for the caller.
void PgCursor::Drain(bool throwErrors) {
  std::string error;
  while (PGresult* r = NextResult()) {
    if (error.empty() && PQresultStatus(r) == PGRES_FATAL_ERROR) error = ServerMessage(PQresultErrorMessage(r));
    PQclear(r);
  }
  done_ = true;
  if (!error.empty() && throwErrors) throw EDatabaseError(error);
}

bool PgCursor::HasRow() {
  if (row_ < PQntuples(result_)) return true;
  if (!streaming_) return false;
  PGresult* r = NextResult();
  if (!r) return false;
  if (PQresultStatus(r) == PGRES_TUPLES_OK) {  // the zero-row end marker of single-row mode
    PQclear(r);
    Drain(true);
    return false;
  }
  Take(r);
  return row_ < PQntuples(result_);
}

bool PgCursor::Fetch(std::vector<TDbValue>& row) {
  if (!HasRow()) return false;
  row.resize(columns_.size());
  for (size_t i = 0; i < columns_.size(); ++i)
    row[i] = ReadValue(result_, row_, static_cast<int>(i), columns_[i].DataType);
  ++row_;
  return true;
}

bool PgCursor::Skip() {
  if (!HasRow()) return false;
  ++row_;
  return true;
}

}  // namespace

std::unique_ptr<TBackendConnection> OpenPostgresConnection(const TConnectionString& cs, const TOpenOptions& options) {
  return std::make_unique<PgConnection>(cs, options);
}

}  // namespace vorlin

// The data-access layer beside the libraries it wraps, in the same run:
// lending a pooled connection, and reading 1 000 rows of 10 mixed columns
// into a client data set, against the same work done directly through
// sqlite3 and libpq. The PostgreSQL server is the tests' throw-away server.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/db/ConnectionPool.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/TempDir.h"

namespace vorlin {
namespace {

using testing::PostgresServer;
using testing::TempDir;

// Ten columns, each of a different type. The same DDL is run on both engines, so both read the
// same shapes.
constexpr const char* kCreate =
    "CREATE TABLE rows10 (id integer, qty smallint, big bigint, price double precision, amount numeric(12,2), "
    "name varchar(40), note text, day date, stamp timestamp, flag boolean)";
// The recursive CTE yields x = 1 to 1000, giving the 1000 rows that every SetItemsProcessed call
// assumes. For example, x = 3 stores qty 3, big 300000, price 1.0, amount 3.75 and flag false.
constexpr const char* kFill =
    "INSERT INTO rows10 SELECT x, x % 100, x * 100000, x / 3.0, x * 1.25, 'name ' || x, 'a longer note for row ' || x, "
    "'2024-01-01', '2024-01-01 12:30:00', x % 2 = 0 FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
    "FROM c WHERE x < 1000) SELECT x FROM c) AS s";
constexpr const char* kSelect = "SELECT id, qty, big, price, amount, name, note, day, stamp, flag FROM rows10";

// Members initialise in declaration order. dir therefore exists before the two default
// initialisers call dir.File.
struct Databases {
  TempDir dir;
  std::string sqliteString = "Provider=SQLite;Data Source=" + dir.File("bench.db");
  std::string sqlitePath = dir.File("bench.db");
  std::string pgString;
  std::string pgConninfo;

  Databases() {
    {
      // Create=1 is appended only for setup. The enclosing block closes this connection before any
      // benchmark opens the file.
      TADOConnection lite(sqliteString + ";Create=1");
      lite.Execute(kCreate);
      lite.Execute(kFill);
    }
    PostgresServer& server = PostgresServer::Shared();
    std::string db = server.CreateDatabase();
    pgString = server.ConnectionString(db);
    // The libpq conninfo for the direct benchmarks is built from the same server port and database
    // that pgString names.
    pgConninfo = "host=127.0.0.1 port=" + std::to_string(server.Port()) + " dbname=" + db + " user=postgres";
    TADOConnection pg(pgString);
    pg.Execute(kCreate);
    pg.Execute(kFill);
  }
};

// Built on first use, so both databases are filled once, before the first benchmark that needs
// them.
Databases& Dbs() {
  static Databases dbs;
  return dbs;
}

// What a direct caller would keep of a value: the same shapes as the layer.
using DirectValue = std::variant<std::monostate, int64_t, double, std::string>;

// One Acquire before the loop opens the connection. Each iteration then measures lending it out; c
// is destroyed at the end of every iteration.
void BM_PooledConnection_Layer(benchmark::State& state, bool pg) {
  const std::string& cs = pg ? Dbs().pgString : Dbs().sqliteString;
  TConnectionPool pool;
  { auto warm = pool.Acquire(cs); }
  for (auto _ : state) {
    auto c = pool.Acquire(cs);
    benchmark::DoNotOptimize(c.get());
  }
}

// Counterpart to the pooled benchmark: every iteration opens and closes a full connection through
// the library itself.
void BM_OpenConnection_Direct(benchmark::State& state, bool pg) {
  for (auto _ : state) {
    if (pg) {
      PGconn* c = PQconnectdb(Dbs().pgConninfo.c_str());
      benchmark::DoNotOptimize(c);
      PQfinish(c);
    } else {
      sqlite3* db = nullptr;
      // NOMUTEX opens the connection in multi-thread mode, without SQLite's per-connection mutex.
      sqlite3_open_v2(Dbs().sqlitePath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
      benchmark::DoNotOptimize(db);
      sqlite3_close_v2(db);
    }
  }
}

// One connection serves all iterations. Each iteration opens the complete 1000-row data set.
void BM_Read1000Rows_Layer(benchmark::State& state, bool pg) {
  TADOConnection conn(pg ? Dbs().pgString : Dbs().sqliteString);
  for (auto _ : state) {
    auto ds = conn.Open(kSelect);
    benchmark::DoNotOptimize(ds->RecordCount());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

// The statement is prepared inside the loop to match the layer, which opens its query anew on
// every iteration.
void BM_Read1000Rows_DirectSqlite(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(Dbs().sqlitePath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kSelect, -1, &st, nullptr);
    std::vector<std::vector<DirectValue>> rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::vector<DirectValue> row(10);
      for (int i = 0; i < 10; ++i) {
        // The type is read for each cell rather than for each column, so each value lands in the
        // variant alternative of SQLite's storage class for that cell.
        switch (sqlite3_column_type(st, i)) {
          case SQLITE_INTEGER: row[i] = static_cast<int64_t>(sqlite3_column_int64(st, i)); break;
          case SQLITE_FLOAT: row[i] = sqlite3_column_double(st, i); break;
          case SQLITE_NULL: break;
          default:
            // Covers text and blob values. The length comes from sqlite3_column_bytes, not from a
            // terminator.
            row[i] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                 static_cast<size_t>(sqlite3_column_bytes(st, i)));
        }
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(rows.size());
  }
  sqlite3_close_v2(db);
  state.SetItemsProcessed(state.iterations() * 1000);
}

// PQexec returns all rows at once as text, so every value is parsed from a string below.
void BM_Read1000Rows_DirectLibpq(benchmark::State& state) {
  PGconn* c = PQconnectdb(Dbs().pgConninfo.c_str());
  for (auto _ : state) {
    PGresult* r = PQexec(c, kSelect);
    int n = PQntuples(r);
    std::vector<std::vector<DirectValue>> rows;
    rows.reserve(static_cast<size_t>(n));
    for (int row = 0; row < n; ++row) {
      std::vector<DirectValue> values(10);
      for (int i = 0; i < 10; ++i) {
        if (PQgetisnull(r, row, i)) continue;
        const char* v = PQgetvalue(r, row, i);
        // Follows the kSelect column order: columns 0 to 2 become int64 and column 3 a double. The
        // rest, including numeric, date and boolean, are kept as text.
        if (i < 3) values[i] = static_cast<int64_t>(std::strtoll(v, nullptr, 10));
        else if (i == 3) values[i] = std::strtod(v, nullptr);
        else values[i] = std::string(v, static_cast<size_t>(PQgetlength(r, row, i)));
      }
      rows.push_back(std::move(values));
    }
    PQclear(r);
    benchmark::DoNotOptimize(rows.size());
  }
  PQfinish(c);
  state.SetItemsProcessed(state.iterations() * 1000);
}

// Each layer benchmark is registered next to its direct counterpart, so the pairs appear side by
// side in the output.
BENCHMARK_CAPTURE(BM_PooledConnection_Layer, SQLite, false);
BENCHMARK_CAPTURE(BM_OpenConnection_Direct, SQLite, false);
BENCHMARK_CAPTURE(BM_PooledConnection_Layer, PostgreSQL, true);
BENCHMARK_CAPTURE(BM_OpenConnection_Direct, PostgreSQL, true);
BENCHMARK_CAPTURE(BM_Read1000Rows_Layer, SQLite, false);
BENCHMARK(BM_Read1000Rows_DirectSqlite);
BENCHMARK_CAPTURE(BM_Read1000Rows_Layer, PostgreSQL, true);
BENCHMARK(BM_Read1000Rows_DirectLibpq);

}  // namespace
}  // namespace vorlin

// The connection pool: clean hand-back, many threads, a lost server.
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/db/ConnectionPool.h"
#include "tests/db/DbTestBase.h"

namespace vorlin::testing {
namespace {

// An empty subclass, so the fixture's cases run on both backends under this suite's name.
class PoolTest : public DbTest {};
VORLIN_DB_BACKENDS(PoolTest);

TEST_P(PoolTest, ReusesConnectionsAndHandsThemBackClean) {
  TConnectionPool pool;
  TADOConnection* first;
  {
    // The handle owns the loan, and leaving the block returns the connection to the pool instead
    // of closing it, as IdleCount of 1 shows.
    auto c = pool.Acquire(connectionString_, catalog_, 5);
    first = c.get();
    EXPECT_EQ(c->CommandTimeout(), 5);
    c->BeginTrans();
    // The table exists only inside the open transaction, so the failing SELECT below shows that
    // the hand-back rolled it back.
    c->Execute("CREATE TABLE leftover (v integer)");  // never committed
  }
  EXPECT_EQ(pool.IdleCount(), 1u);
  auto again = pool.Acquire(connectionString_, catalog_);
  // The same pointer means the idle connection was lent again rather than a new one opened.
  EXPECT_EQ(again.get(), first);
  EXPECT_FALSE(again->InTransaction());
  // The timeout of 5 from the first loan does not carry over, and this Acquire, given none, gets
  // 0.
  EXPECT_EQ(again->CommandTimeout(), 0);
  EXPECT_THROW(again->Open("SELECT * FROM leftover"), EDatabaseError);
  // Another mode is another key.
  auto readOnly = pool.Acquire(connectionString_, catalog_, 0, true);
  EXPECT_NE(readOnly.get(), first);
  EXPECT_TRUE(readOnly->ReadOnly());
}

// Settings and temporary tables from one loan must not reach the next. search_path returns to
// PostgreSQL's default "$user", public, and isolation to read committed.
TEST_P(PoolTest, PostgreSqlSessionStateIsResetOnHandBack) {
  if (!IsPg()) GTEST_SKIP() << "SQLite has no session settings";
  TConnectionPool pool;
  {
    auto c = pool.Acquire(connectionString_, catalog_);
    c->Execute("SET search_path = nowhere; CREATE TEMP TABLE scratch (v integer)");
  }
  auto c = pool.Acquire(connectionString_, catalog_);
  EXPECT_THROW(c->Open("SELECT * FROM scratch"), EDatabaseError);
  EXPECT_EQ(c->Open("SHOW search_path")->Fields(0).AsString(), "\"$user\", public");
  EXPECT_EQ(c->Open("SHOW transaction_isolation")->Fields(0).AsString(), "read committed");
}

// The reset must drop every temporary object (table, index, view, and a trigger on a main table)
// and detach attached databases. It must also restore foreign_keys and query_only to off and
// busy_timeout to 30000 ms.
TEST_P(PoolTest, SqliteSessionStateIsResetOnHandBack) {
  if (IsPg()) GTEST_SKIP() << "PostgreSQL's session reset is the case above";
  TConnectionPool pool;
  std::string other = dir_.Path() + "/other.db";
  // The temporary is destroyed at the end of the statement, leaving only the created file.
  TADOConnection("Provider=SQLite;Create=1;Data Source=" + other);  // ATTACH opens files as the connection does
  {
    auto c = pool.Acquire(connectionString_, catalog_);
    c->Execute("CREATE TABLE kept (v integer)");
    c->Execute(
        "CREATE TEMP TABLE scratch (v integer); CREATE INDEX temp.scratch_v ON scratch (v);"
        "CREATE TEMP VIEW scratch_view AS SELECT v FROM scratch;"
        "CREATE TEMP TRIGGER kept_log AFTER INSERT ON kept BEGIN INSERT INTO scratch VALUES (new.v); END;"
        "ATTACH DATABASE '" + other + "' AS other;"
        "PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 1; PRAGMA query_only = ON");
    EXPECT_THROW(c->Execute("INSERT INTO kept VALUES (1)"), EDatabaseError);  // query_only holds
  }
  auto c = pool.Acquire(connectionString_, catalog_);
  // temp.sqlite_master lists the temp schema, so 0 means the table, index, view and trigger are
  // all gone.
  EXPECT_EQ(c->Open("SELECT count(*) FROM temp.sqlite_master")->Fields(0).AsInteger(), 0);
  EXPECT_EQ(c->Open("SELECT count(*) FROM pragma_database_list WHERE name = 'other'")->Fields(0).AsInteger(), 0);
  EXPECT_EQ(c->Open("PRAGMA foreign_keys")->Fields(0).AsInteger(), 0);
  EXPECT_EQ(c->Open("PRAGMA query_only")->Fields(0).AsInteger(), 0);
  // Expects 30000 ms after the reset, not the 1 ms set during the loan.
  EXPECT_EQ(c->Open("PRAGMA busy_timeout")->Fields(0).AsInteger(), 30000);
  EXPECT_EQ(c->Execute("INSERT INTO kept VALUES (1)"), 1);  // writable again, and no trigger left behind
}

// 64 threads × 10 rounds make 640 loans from one pool. Each loan checks that it got no open
// transaction and that it reads back its own parameters.
TEST_P(PoolTest, SixtyFourThreadsShareThePoolWithoutCrossTalk) {
  TConnectionPool pool;
  constexpr int kThreads = 64;
  constexpr int kRounds = 10;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        try {
          auto c = pool.Acquire(connectionString_, catalog_);
          if (c->InTransaction()) ++failures;  // a previous borrower's transaction leaked
          TADOCommand cmd(*c);
          cmd.SetCommandText("SELECT :thread AS t, :round AS r");
          // Parameters are indexed by first appearance: 0 is :thread and 1 is :round.
          cmd.Parameters()[0].Value = t;
          cmd.Parameters()[1].Value = round;
          auto ds = cmd.Open();
          if (ds->Fields(0).AsInteger() != t || ds->Fields(1).AsInteger() != round) ++failures;
          // Odd rounds (1, 3, 5, 7, 9) leave a transaction open: five per thread, 320 in all, each
          // of which the hand-back must end.
          if (round % 2) c->BeginTrans();  // left open on purpose
        } catch (const std::exception& e) {
          ++failures;
          ADD_FAILURE() << e.what();
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_GE(pool.IdleCount(), 1u);
  // Each thread holds at most one connection at a time, so no more than 64 can ever be idle.
  EXPECT_LE(pool.IdleCount(), static_cast<size_t>(kThreads));
  if (IsPg()) {
    auto ds = Conn().Open("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()");
    // The server's sessions on the test database must equal the idle pooled connections plus the
    // fixture's conn_. A connection neither returned nor closed would raise the count.
    EXPECT_EQ(ds->Fields(0).AsInteger(), static_cast<int64_t>(pool.IdleCount()) + 1);
  }
  pool.Clear();
  EXPECT_EQ(pool.IdleCount(), 0u);
}

// The first loan after the server stops must fail with a message, whether Acquire or the query
// throws. The pool must then hold no idle connections and fail while the server is down, then work
// again after Start.
TEST_P(PoolTest, LostServerGivesAClearErrorAndTheNextRequestWorksOnceItIsBack) {
  if (!IsPg()) GTEST_SKIP() << "an embedded database cannot go away";
  TConnectionPool pool;
  { auto warm1 = pool.Acquire(connectionString_, catalog_), warm2 = pool.Acquire(connectionString_, catalog_); }
  ASSERT_EQ(pool.IdleCount(), 2u);
  conn_.reset();
  PostgresServer::Shared().Stop();
  std::string message;
  try {
    auto c = pool.Acquire(connectionString_, catalog_);
    c->Open("SELECT 1");
  } catch (const EDatabaseError& e) {
    message = e.what();
  }
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(pool.IdleCount(), 0u);  // the other idle connection lost the server too
  // With nothing idle, Acquire must open a new connection, which fails while the server is down.
  EXPECT_THROW(pool.Acquire(connectionString_, catalog_), EDatabaseError);
  PostgresServer::Shared().Start();
  auto c = pool.Acquire(connectionString_, catalog_);
  EXPECT_EQ(c->Open("SELECT 1")->Fields(0).AsInteger(), 1);
}

// After a restart, both idle connections are dead, yet the first loan must succeed. An idle count
// of 0 while c holds one shows both stale ones were dropped.
TEST_P(PoolTest, ServerRestartedWhileConnectionsIdleCostsNoFailedRequest) {
  if (!IsPg()) GTEST_SKIP() << "an embedded database cannot go away";
  TConnectionPool pool;
  { auto warm1 = pool.Acquire(connectionString_, catalog_), warm2 = pool.Acquire(connectionString_, catalog_); }
  conn_.reset();
  PostgresServer::Shared().Stop();
  PostgresServer::Shared().Start();
  auto c = pool.Acquire(connectionString_, catalog_);
  EXPECT_EQ(c->Open("SELECT 2")->Fields(0).AsInteger(), 2);
  EXPECT_EQ(pool.IdleCount(), 0u);
}

// The database file exchanged under idle pooled connections: a copy moved
// over it, or the file deleted (then the loan fails, naming the file, and no
// empty database takes its place) and restored. The next loan reads and
// writes the file that the path names now.
TEST_P(PoolTest, SqliteFileExchangedUnderThePoolIsOpenedAnew) {
  if (IsPg()) GTEST_SKIP() << "a PostgreSQL database is no file";
  namespace fs = std::filesystem;
  // The fixture's Data Source is the folder, and this is the file of its catalog.
  const std::string file = dir_.File(catalog_ + ".db");
  Conn().Execute("CREATE TABLE t (v varchar(10)); INSERT INTO t VALUES ('old')");
  // Closes the fixture's connection so that only pooled connections have the file open.
  conn_.reset();
  {
    TADOConnection other("Provider=SQLite;Create=1;Data Source=" + dir_.File("new.db"));
    other.Execute("CREATE TABLE t (v varchar(10)); INSERT INTO t VALUES ('new')");
  }
  const auto value = [&](TConnectionPool& pool) {
    auto c = pool.Acquire(connectionString_, catalog_);
    return c->Open("SELECT v FROM t")->Fields(0).AsString();
  };
  struct Case {
    const char* name;
    std::function<void()> exchange;
  } cases[] = {
      {"moved over", [&] {
         // Copy then rename: on POSIX the rename replaces the directory entry at once, while idle
         // connections still hold the old file open.
         fs::copy_file(dir_.File("new.db"), dir_.File("copy.db"));
         fs::rename(dir_.File("copy.db"), file);
       }},
      {"deleted and restored", [&] {
         fs::remove(file);
         // A new pool has nothing idle, so this loan must open the path itself. It must fail,
         // naming the file, without creating an empty one.
         TConnectionPool fresh;
         try {
           fresh.Acquire(connectionString_, catalog_);
           ADD_FAILURE() << "a loan of a missing file";
         } catch (const EDatabaseError& e) {
           EXPECT_NE(std::string(e.what()).find(file + ": the file does not exist"), std::string::npos) << e.what();
         }
         EXPECT_FALSE(fs::exists(file));
         fs::copy_file(dir_.File("new.db"), file);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new pool for each case, so no idle connection carries over from the previous exchange.
    TConnectionPool pool;
    {
      // Two idle connections of the key, one of each mode.
      auto rw = pool.Acquire(connectionString_, catalog_);
      // The first case ends with 'written' in the file, so this puts 'old' back before the
      // exchange.
      rw->Execute("UPDATE t SET v = 'old'");
      auto ro = pool.Acquire(connectionString_, catalog_, 0, true);
    }
    ASSERT_EQ(value(pool), "old");
    c.exchange();
    EXPECT_EQ(value(pool), "new");
    auto c2 = pool.Acquire(connectionString_, catalog_, 0, true);
    // The idle read-only connection must also move to the new file.
    EXPECT_EQ(c2->Open("SELECT v FROM t")->Fields(0).AsString(), "new");
    auto writer = pool.Acquire(connectionString_, catalog_);
    // 1 is the count of rows changed, showing the write reached the new file.
    EXPECT_EQ(writer->Execute("UPDATE t SET v = 'written'"), 1);
  }
}

}  // namespace
}  // namespace vorlin::testing

// Commands of several statements with parameters, command time-outs, and
// connections lost while a command waits for its answer, on both backends.
#include <climits>
#include <functional>
#include <future>

#include "tests/db/DbTestBase.h"
#include "tests/support/LockWaiters.h"

namespace vorlin::testing {
namespace {

class StatementsTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    ResetTables();
  }

  // Two accounts and an empty log whose second column has a ";" in its name.
  void ResetTables() {
    // The tables are dropped and recreated rather than emptied, so a trigger created on acc by an
    // earlier case goes away with the table.
    Conn().Execute("DROP TABLE IF EXISTS acc");
    Conn().Execute("DROP TABLE IF EXISTS log");
    Conn().Execute("CREATE TABLE acc (id integer, balance integer)");
    // The quoted column name puts a semicolon inside an identifier, so a command text cannot be
    // split at every ";" when a statement names this column.
    Conn().Execute("CREATE TABLE log (id integer, \"no;te\" text)");
    Conn().Execute("INSERT INTO acc VALUES (1, 100), (2, 50)");
  }

  // "id:balance,...|id:note,..."
  std::string State() {
    // For example, after the first case acc reads "1:77,2:50" and log reads "1:paid; thanks",
    // which gives "1:77,2:50|1:paid; thanks"; an empty log leaves nothing after the "|".
    return Rows("SELECT id, balance FROM acc ORDER BY id") + "|" + Rows("SELECT id, \"no;te\" FROM log ORDER BY id");
  }

  std::string Rows(const std::string& sql) {
    std::string rows;
    // Each row's first two columns become "a:b", with commas between rows; an empty result gives
    // "".
    for (auto ds = Conn().Open(sql); !ds->Eof(); ds->Next())
      rows += (rows.empty() ? "" : ",") + ds->Fields(0).AsString() + ":" + ds->Fields(1).AsString();
    return rows;
  }

  // A command over text with :id = 1, :v = 77 and :note = 'n;1' wherever they appear.
  std::unique_ptr<TADOCommand> Command(const std::string& text) {
    auto cmd = std::make_unique<TADOCommand>(Conn());
    cmd->SetCommandText(text);
    // Only names that occur in the text get a value: FindParam gives null for an unused name and
    // that entry is skipped, so a text using only :v has just one parameter set.
    const std::pair<const char*, TDbValue> values[] = {{"id", TDbValue(1)}, {"v", TDbValue(77)}, {"note", TDbValue("n;1")}};
    for (const auto& [name, value] : values)
      if (TParameter* p = cmd->Parameters().FindParam(name)) p->Value = value;
    return cmd;
  }
};
VORLIN_DB_BACKENDS(StatementsTest);

enum class Only { Both, SQLite, PostgreSQL };

struct StatementsCase {
  Only backend;
  const char* text;
  const char* state;  // after the command; nullptr: the command fails and changes nothing
};

// The cases put semicolons inside string literals, comments, quoted identifiers, dollar quotes,
// function bodies and trigger bodies, and they spread parameters over several statements.
TEST_P(StatementsTest, EveryStatementRunsWithTheParametersItUses) {
  const StatementsCase cases[] = {
      {Only::Both, "UPDATE acc SET balance = :v WHERE id = :id; INSERT INTO log VALUES (:id, 'paid; thanks')",
       "1:77,2:50|1:paid; thanks"},
      {Only::Both, "UPDATE acc SET balance = :v WHERE id = :id; -- first; then\nINSERT INTO log VALUES (:id, :note) /* ; */",
       "1:77,2:50|1:n;1"},
      {Only::Both, "INSERT INTO log (id, \"no;te\") VALUES (:id, :note);UPDATE acc SET balance = :v WHERE id = 2;",
       "1:100,2:77|1:n;1"},
      {Only::Both, "BEGIN; UPDATE acc SET balance = :v WHERE id = :id; COMMIT", "1:77,2:50|"},
      {Only::PostgreSQL, "UPDATE acc SET balance = :v WHERE id = :id; INSERT INTO log VALUES (2, $q$a;b$q$)",
       "1:77,2:50|2:a;b"},
      {Only::PostgreSQL,
       "CREATE FUNCTION bump(x integer) RETURNS integer LANGUAGE plpgsql AS $$ BEGIN RETURN x + 1; END $$;\n"
       "UPDATE acc SET balance = bump(:v) WHERE id = :id",
       "1:78,2:50|"},
      {Only::PostgreSQL,
       "CREATE FUNCTION half(x integer) RETURNS integer LANGUAGE sql BEGIN ATOMIC SELECT x / 2; END;\n"
       "UPDATE acc SET balance = half(:v) WHERE id = :id",
       "1:38,2:50|"},
      {Only::SQLite,
       "CREATE TRIGGER noted AFTER UPDATE ON acc BEGIN INSERT INTO log VALUES (new.id, 'x;y'); END;\n"
       "UPDATE acc SET balance = :v WHERE id = :id",
       "1:77,2:50|1:x;y"},
      // A failure anywhere leaves no statement's change behind.
      {Only::Both, "UPDATE acc SET balance = :v WHERE id = :id; INSERT INTO log VALUES (:id, :note, 'too many')",
       nullptr},
      {Only::Both, "INSERT INTO log VALUES (:id, :note); UPDATE acc SET balance = :v; SELECT no_such_column FROM acc",
       nullptr},
  };
  for (const auto& c : cases) {
    // A PostgreSQL-only case runs only when IsPg() is true, and a SQLite-only case only when it is
    // false.
    if (c.backend != Only::Both && (c.backend == Only::PostgreSQL) != IsPg()) continue;
    SCOPED_TRACE(c.text);
    // Each case needs fresh tables because the earlier cases update acc and insert into log.
    ResetTables();
    auto cmd = Command(c.text);
    if (c.state) {
      EXPECT_NO_THROW(cmd->Execute());
      EXPECT_EQ(State(), c.state);
    } else {
      EXPECT_THROW(cmd->Execute(), EDatabaseError);
      // A failing command must leave the starting rows and no open transaction, so the statements
      // that ran before the failing one are undone with it.
      EXPECT_EQ(State(), "1:100,2:50|");
      EXPECT_FALSE(Conn().InTransaction());
    }
  }
}

TEST_P(StatementsTest, TheLastStatementsRowsAreTheResult) {
  // Both cursor kinds must give the rows of the final SELECT, not the update's count.
  for (TCursorType type : {TCursorType::ctStatic, TCursorType::ctOpenForwardOnly}) {
    ResetTables();
    auto ds = Command("UPDATE acc SET balance = :v WHERE id = :id; SELECT id, balance FROM acc WHERE id = :id")
                  ->Open(type);
    ASSERT_EQ(ds->FieldCount(), 2);
    // 77 shows that the update ran first and that :id was bound to the same value in both
    // statements.
    EXPECT_EQ(ds->FieldByName("balance").AsInteger(), 77);
    ds->Next();
    EXPECT_TRUE(ds->Eof());
  }
  // The last statement is an UPDATE, so Execute returns its count: one row, id 1. The leading
  // SELECT does not change that.
  EXPECT_EQ(Command("SELECT :v; UPDATE acc SET balance = 0 WHERE id = :id")->Execute(), 1);
  // Texts without parameters as well.
  auto ds = Conn().Open("UPDATE acc SET balance = 5; SELECT 1 AS a; SELECT 2 AS b");
  EXPECT_EQ(ds->FieldByName("b").AsInteger(), 2);
  // The text ends in a SELECT, so RowsAffected is -1 even though the first UPDATE changed both
  // accounts.
  EXPECT_EQ(ds->RowsAffected(), -1);
  EXPECT_EQ(Conn().Execute("SELECT 1; UPDATE acc SET balance = 6 WHERE id = 2"), 1);
}

TEST_P(StatementsTest, AFailureInsideATransactionKeepsTheWorkBeforeTheCommand) {
  Conn().BeginTrans();
  Conn().Execute("UPDATE acc SET balance = 1 WHERE id = 2");
  EXPECT_THROW(Command("UPDATE acc SET balance = :v WHERE id = :id; SELECT no_such_column FROM acc")->Execute(),
               EDatabaseError);
  if (IsPg()) {
    Conn().RollbackTrans();  // a failed statement spoils the whole transaction there
    EXPECT_EQ(State(), "1:100,2:50|");
  } else {
    // On SQLite the update made before the command survives the command's failure and is
    // committed, so account 2 reads 1. The command's own update of account 1 is gone.
    Conn().CommitTrans();
    EXPECT_EQ(State(), "1:100,2:1|");
  }
}

// The statement is held (by a trigger waiting for the test) and its
// connection is lost: where the statement was committing work, the outcome
// is open; work of a transaction that had not sent COMMIT is undone by the
// database, a plain failure.
TEST_P(StatementsTest, AConnectionLostLeavesTheOutcomeOpenOnlyWhereTheWorkWasCommitting) {
  if (!IsPg()) GTEST_SKIP() << "a SQLite database has no connection to lose";
  // Both triggers wait on advisory lock 99, which the test holds. An insert into log blocks inside
  // the statement. An update of acc blocks only at commit, because that constraint trigger is
  // deferred.
  Conn().Execute(
      "CREATE FUNCTION held() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN PERFORM pg_advisory_xact_lock(99);"
      " RETURN NULL; END $$;"
      " CREATE TRIGGER held AFTER INSERT ON log FOR EACH ROW EXECUTE FUNCTION held();"
      " CREATE CONSTRAINT TRIGGER held_commit AFTER UPDATE ON acc DEFERRABLE INITIALLY DEFERRED"
      " FOR EACH ROW EXECUTE FUNCTION held()");
  struct Case {
    const char* name;
    std::function<void(TADOConnection&)> run;
    // Whether the lost connection must surface as EDatabaseOutcomeUnknown rather than as a plain
    // EDatabaseError.
    bool unknown;
  };
  const Case cases[] = {
      {"a statement outside a transaction", [](TADOConnection& c) { c.Execute("INSERT INTO log VALUES (1, 'a')"); },
       true},
      {"statements sent together outside a transaction",
       [](TADOConnection& c) {
         TADOCommand command(c);
         command.SetCommandText("UPDATE acc SET balance = :v WHERE id = 1; INSERT INTO log VALUES (:v, 'b')");
         command.Parameters().ParamByName("v").Value = TDbValue(5);
         command.Execute();
       },
       true},
      {"a statement of a transaction",
       [](TADOConnection& c) {
         c.BeginTrans();
         c.Execute("INSERT INTO log VALUES (1, 'c')");
       },
       false},
      {"COMMIT",
       [](TADOConnection& c) {
         c.BeginTrans();
         c.Execute("UPDATE acc SET balance = 1 WHERE id = 2");
         c.CommitTrans();
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TADOConnection> client = OpenAnother();
    Conn().Execute("SELECT pg_advisory_lock(99)");
    // The case runs on a connection of its own in another thread and blocks in the trigger while
    // the test's connection holds the lock.
    std::future<void> running = std::async(std::launch::async, [&] { c.run(*client); });
    EXPECT_TRUE(AwaitLockWaiters(Conn(), 1));
    // Exactly one session may be waiting on the lock: the client's. Its connection is ended while
    // its work is held.
    EXPECT_EQ(TerminateLockWaiters(Conn(), "%"), 1);
    // The session-level lock is released so that the next case can take it afresh.
    Conn().Execute("SELECT pg_advisory_unlock(99)");
    try {
      // get rethrows whatever run threw on the worker thread; reaching the next line means the
      // lost connection went unreported.
      running.get();
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseOutcomeUnknown&) {
      EXPECT_TRUE(c.unknown);
    } catch (const EDatabaseError&) {
      EXPECT_FALSE(c.unknown);
    }
  }
}

struct TimeoutCase {
  int seconds;
  int reported;             // CommandTimeout() afterwards
  const char* milliseconds;  // PostgreSQL's statement_timeout
};

// Traced through the cases: -5 becomes 0. 2147483 seconds is 2147483000 ms, which fits. 2147484
// seconds is still reported as given, but PostgreSQL's setting stops at 2147483647 ms, the largest
// int.
TEST_P(StatementsTest, TimeOutsAreClampedToWhatTheDatabaseAccepts) {
  const TimeoutCase cases[] = {
      {-5, 0, "0"},
      {0, 0, "0"},
      {3, 3, "3000"},
      {2147483, 2147483, "2147483000"},
      {2147484, 2147484, "2147483647"},
      {INT_MAX, INT_MAX, "2147483647"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    // One connection gets the value through OpenAnother. The other is opened with 7 and then given
    // the value by SetCommandTimeout. Both must report and apply the same result.
    auto opened = OpenAnother(false, c.seconds);
    auto changed = OpenAnother(false, 7);
    changed->SetCommandTimeout(c.seconds);
    for (TADOConnection* conn : {opened.get(), changed.get()}) {
      EXPECT_EQ(conn->CommandTimeout(), c.reported);
      // On SQLite only the query runs, showing that the connection still works with the timeout it
      // was given.
      auto ds = conn->Open(IsPg() ? "SELECT setting FROM pg_settings WHERE name = 'statement_timeout'" : "SELECT 1");
      if (IsPg()) {
        EXPECT_EQ(ds->Fields(0).AsString(), c.milliseconds);
      }
    }
  }
}

}  // namespace
}  // namespace vorlin::testing

// vorlin_sql through its command line on both backends.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "tests/db/DbTestBase.h"

namespace vorlin::testing {
namespace {

// status is the exit code, or -1 when the process did not exit normally.
struct ToolResult {
  int status;
  std::string out;
  std::string err;
};

// Wraps the value in single quotes for a POSIX shell, so it's becomes 'it'\''s': close the quote,
// add an escaped quote, reopen.
std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class SqlToolTest : public DbTest {
 protected:
  // Runs the tool through the shell with quoted arguments. Standard input comes from in.sql, and
  // output and errors go to files in the temporary folder, which are read back. Each call
  // overwrites all three files.
  ToolResult Tool(std::vector<std::string> args, const std::string& input = {}) {
    std::string command = VORLIN_SQL_PATH;
    for (const auto& a : args) command += " " + ShellQuote(a);
    command += " <" + ShellQuote(dir_.Write("in.sql", input)) + " >" + ShellQuote(dir_.File("out.txt")) + " 2>" +
               ShellQuote(dir_.File("err.txt"));
    int raw = std::system(command.c_str());
    // WEXITSTATUS is valid only when WIFEXITED holds.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, dir_.Read("out.txt"), dir_.Read("err.txt")};
  }
  std::vector<std::string> Connect(std::vector<std::string> more) {
    std::vector<std::string> args = {"--connection", connectionString_, "--catalog", catalog_};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
};
VORLIN_DB_BACKENDS(SqlToolTest);

// A write prints the count of rows changed with "\n". A select prints CSV: a header, "\r\n" row
// ends, NULL as an empty field, and fields with commas, quotes or newlines quoted with doubled
// quotes. A blob prints as its size ("12345" gives 5).
TEST_P(SqlToolTest, PrintsRowsAsCsvWithBlobSizesAndRowsTouched) {
  Conn().Execute("CREATE TABLE p (id integer, name varchar(40), note text, pic bytea)");
  auto r = Tool(Connect({"INSERT INTO p VALUES (1, 'plain', NULL, NULL), (2, 'a,b \"q\"', 'two\nlines', :pic)",
                         "--param", "pic=12345"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2\n");
  r = Tool(Connect({"SELECT id, name, note, pic FROM p WHERE id >= :min.Integer ORDER BY id", "--param", "min=1"}));
  EXPECT_EQ(r.status, 0) << r.err;
  // The newline inside a quoted field stays "\n", while each record ends with "\r\n".
  EXPECT_EQ(r.out, "id,name,note,pic\r\n1,plain,,\r\n2,\"a,b \"\"q\"\"\",\"two\nlines\",5\r\n");
}

TEST_P(SqlToolTest, ReadsTheStatementFromStandardInputAndListsCatalogs) {
  // With no statement argument, the text comes from standard input, and the quote in the value
  // reaches the query only as a parameter.
  auto r = Tool(Connect({"--param", "v=it's"}), "SELECT :v AS v");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "v\r\nit's\r\n");
  r = Tool(Connect({"--catalogs"}));
  EXPECT_EQ(r.status, 0) << r.err;
  // --catalogs prints one name per line, so the test database's name followed by "\n" must appear.
  EXPECT_NE(r.out.find(catalog_ + "\n"), std::string::npos) << r.out;
}

TEST_P(SqlToolTest, ListsCatalogsWithoutNamingOne) {
  auto r = Tool({"--connection", connectionString_, "--catalogs"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(catalog_ + "\n"), std::string::npos) << r.out;
  if (IsPg()) return;
  // A folder of SQLite databases holds no database of its own to run a statement in.
  r = Tool({"--connection", connectionString_, "SELECT 1"});
  // Without --catalog, a SQLite statement fails with status 1 and an error that mentions the
  // catalog.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("catalog"), std::string::npos) << r.err;
}

TEST_P(SqlToolTest, RunsSeveralStatementsSharingAParameter) {
  Conn().Execute("CREATE TABLE q (id integer, n integer)");
  auto r = Tool(Connect({"--param", "id=4"}),
                "INSERT INTO q VALUES (:id, 1);\nUPDATE q SET n = n + :id WHERE id = :id; SELECT n FROM q WHERE id = :id;");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "n\r\n5\r\n");
}

TEST_P(SqlToolTest, ErrorsGoToStandardErrorWithStatusOne) {
  auto r = Tool(Connect({"SELECT * FROM missing_table"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing_table"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  // :a has no value while b matches no parameter, and the tool must fail.
  r = Tool(Connect({"SELECT :a", "--param", "b=1"}));
  EXPECT_EQ(r.status, 1);

  // Port 1 on the local host or a path under a missing folder: neither can connect, and the
  // password must stay out of the error.
  std::string bad = IsPg() ? "Provider=PostgreSQL;Data Source=127.0.0.1:1;User ID=x;Password=hunter2"
                           : "Provider=SQLite;Data Source=/nonexistent/dir/x.db;Password=hunter2";
  r = Tool({"--connection", bad, "SELECT 1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.find("hunter2"), std::string::npos) << r.err;
}

// A database file that is not there is named in full and never made, unless
// the caller asks for a new one.
TEST_P(SqlToolTest, MissingSqliteFileIsAnErrorUnlessCreateIsGiven) {
  if (IsPg()) GTEST_SKIP() << "a PostgreSQL database is made by the server";
  const std::string connection = "Provider=SQLite;Data Source=" + dir_.File("fresh.db");
  auto r = Tool({"--connection", connection, "CREATE TABLE t (v integer)"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot open the database " + dir_.File("fresh.db") + ": the file does not exist"),
            std::string::npos)
      << r.err;
  // The failed run must not leave a new file behind.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("fresh.db")));

  r = Tool({"--create", "--connection", connection, "CREATE TABLE t (v integer)"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Once --create has made the file, a read-only run opens it and sees zero rows.
  r = Tool({"--connection", connection, "--read-only", "SELECT count(*) AS n FROM t"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "n\r\n0\r\n");
}

TEST_P(SqlToolTest, ProcedureCallPrintsOutputParameters) {
  if (!IsPg()) GTEST_SKIP() << "SQLite has no stored procedures";
  Conn().Execute("CREATE PROCEDURE twice(INOUT v integer) LANGUAGE plpgsql AS $$ BEGIN v := v * 2; END $$");
  auto r = Tool(Connect({"CALL twice(:v.Integer)", "--param", "v=21"}));
  EXPECT_EQ(r.status, 0) << r.err;
  // The INOUT parameter comes back as a one-row CSV: 21 × 2 = 42.
  EXPECT_EQ(r.out, "v\r\n42\r\n");
}

}  // namespace
}  // namespace vorlin::testing

// Connection strings and the parameters of command texts: pure text work.
#include <gtest/gtest.h>

#include <string>

#include "platform/db/ConnectionString.h"
#include "platform/db/DbError.h"
#include "platform/db/ParamParser.h"

namespace vorlin {
namespace {

// Expects the port after the colon in Data Source to go to Port, spaces after a semicolon to be
// dropped, and a double-quoted password to keep its semicolon. SafeText then rebuilds the items in
// a fixed order, joins host and port again and masks the password.
TEST(ConnectionStringTest, ReadsPostgreSqlItemsWithHostAndPort) {
  auto cs = TConnectionString::Parse(
      "Provider=PostgreSQL; Data Source=db.example:6543;Initial Catalog=shop;User ID=web;Password=\"se;cret\"");
  EXPECT_EQ(cs.Provider, TDbProvider::PostgreSQL);
  EXPECT_EQ(cs.DataSource, "db.example");
  EXPECT_EQ(cs.Port, 6543);
  EXPECT_EQ(cs.InitialCatalog, "shop");
  EXPECT_EQ(cs.UserID, "web");
  EXPECT_EQ(cs.Password, "se;cret");
  // The mask here is five stars while the password has seven characters.
  EXPECT_EQ(cs.SafeText(), "Provider=PostgreSQL;Data Source=db.example:6543;Initial Catalog=shop;User ID=web;Password=*****");
}

// Item names match in any case, and the provider value "sqlite" still maps to TDbProvider::SQLite.
TEST(ConnectionStringTest, ReadsSqliteWithNamesInAnyCase) {
  auto cs = TConnectionString::Parse("provider=sqlite;data source=/var/db/app.db");
  EXPECT_EQ(cs.Provider, TDbProvider::SQLite);
  EXPECT_EQ(cs.DataSource, "/var/db/app.db");
}

// Round trip: Text() of each settings object must parse back to equal fields. That includes a user
// name with leading and trailing spaces, which Parse must not trim, and a password and a path
// holding a semicolon, which must not end their items.
TEST(ConnectionStringTest, TextGivesTheSameSettingsBack) {
  TConnectionString server;
  server.Provider = TDbProvider::PostgreSQL;
  server.DataSource = "db.example";
  server.Port = 6543;
  server.InitialCatalog = "shop";
  server.UserID = " web ";
  server.Password = "se;cret";
  // This object keeps its default Provider and Port, so the round trip also covers default values.
  TConnectionString file;
  file.DataSource = "/data/my shop;1.sqlite";
  for (const TConnectionString& settings : {server, file}) {
    const TConnectionString back = TConnectionString::Parse(settings.Text());
    EXPECT_EQ(back.Provider, settings.Provider) << settings.Text();
    EXPECT_EQ(back.DataSource, settings.DataSource) << settings.Text();
    EXPECT_EQ(back.Port, settings.Port);
    EXPECT_EQ(back.InitialCatalog, settings.InitialCatalog);
    EXPECT_EQ(back.UserID, settings.UserID);
    EXPECT_EQ(back.Password, settings.Password);
  }
  // A value with both a double quote and a semicolon is expected to make Text throw EDatabaseError
  // rather than return a string.
  file.DataSource = "\"quoted\";name";
  EXPECT_THROW(file.Text(), EDatabaseError);
}

// Each text is bad in its own way: an unknown provider, no provider, port 99999 (beyond the
// largest TCP port, 65535), SQLite without a data source, and an item with no '='. Parse must
// throw each time, and the message must not contain the secret. In the last case the secret is a
// bare item with no '=', so even the text of a malformed item must stay out of the message.
TEST(ConnectionStringTest, RefusesBadStringsWithoutRepeatingThePassword) {
  for (const char* text : {"Provider=Oracle;Password=topsecret", "Data Source=x;Password=topsecret",
                           "Provider=PostgreSQL;Data Source=h:99999;Password=topsecret",
                           "Provider=SQLite;Password=topsecret", "Provider=SQLite;Data Source=x;topsecret"}) {
    try {
      TConnectionString::Parse(text);
      // Reached only when Parse accepted a text that should have been refused.
      ADD_FAILURE() << text;
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(std::string(e.what()).find("topsecret"), std::string::npos) << e.what();
    }
  }
}

// One parser input with its expected statements per placeholder style, and the parameter names in
// order of first appearance.
struct ParseCase {
  const char* text;
  const char* sqlite;
  const char* postgres;
  std::vector<std::string> names;
};

// The statements of a parsed text, separated by " | ".
std::string Joined(const TParsedCommand& parsed) {
  std::string text;
  // The separator goes only between statements, so one statement gets none and a text with no
  // statements gives "", as the last parse case expects.
  for (const auto& statement : parsed.Statements) text += (text.empty() ? "" : " | ") + statement.Sql;
  return text;
}

// ":name" must not count as a parameter inside these: quoted strings (including doubled quotes),
// double-quoted identifiers, line comments, nested block comments, E'' strings with backslash
// escapes, and dollar-quoted bodies. The same holds for "::" casts, "10:30" and a[1:2]. A name
// repeated in another case (:id, :ID) reuses its number, and the case of its first appearance is
// kept (:B gives "B"). A ".Type" suffix is cut from the text.
TEST(ParamParserTest, FindsParametersOnlyOutsideLiteralsCommentsAndCastsAndSplitsStatements) {
  // In the multi-statement cases, ';' splits statements only outside literals and BEGIN...END or
  // BEGIN ATOMIC bodies. Columns named "begin" or "function" open no body. Statements made only of
  // comments or semicolons vanish, and each statement numbers its placeholders from 1.
  const ParseCase cases[] = {
      {"SELECT * FROM t WHERE a = :a AND b = :B", "SELECT * FROM t WHERE a = ?1 AND b = ?2",
       "SELECT * FROM t WHERE a = $1 AND b = $2", {"a", "B"}},
      {"SELECT ':no', 'it''s :no', :yes", "SELECT ':no', 'it''s :no', ?1", "SELECT ':no', 'it''s :no', $1", {"yes"}},
      {"SELECT \"col:no\" FROM t WHERE x = :x", "SELECT \"col:no\" FROM t WHERE x = ?1",
       "SELECT \"col:no\" FROM t WHERE x = $1", {"x"}},
      {"SELECT 1 -- :no\n, :p /* :no /* :nested */ :no */", "SELECT 1 -- :no\n, ?1 /* :no /* :nested */ :no */",
       "SELECT 1 -- :no\n, $1 /* :no /* :nested */ :no */", {"p"}},
      {"SELECT :v::text, x::int", "SELECT ?1::text, x::int", "SELECT $1::text, x::int", {"v"}},
      {"SELECT E'\\':no', :p", "SELECT E'\\':no', ?1", "SELECT E'\\':no', $1", {"p"}},
      {"SELECT $$ :no $$, $f$ it's :no $f$, :p", "SELECT $$ :no $$, $f$ it's :no $f$, ?1",
       "SELECT $$ :no $$, $f$ it's :no $f$, $1", {"p"}},
      {"SELECT :id, :ID, :other", "SELECT ?1, ?1, ?2", "SELECT $1, $1, $2", {"id", "other"}},
      {"SELECT '10:30', a[1:2]", "SELECT '10:30', a[1:2]", "SELECT '10:30', a[1:2]", {}},
      {"SELECT :when.Date, :n.Integer, :s.x", "SELECT ?1, ?2, ?3", "SELECT $1, $2, $3", {"when", "n", "s"}},
      // Several statements: each numbers its own placeholders.
      {"UPDATE t SET a = :a WHERE id = :id; INSERT INTO l VALUES (:id, 'x;y', \"c;d\")",
       "UPDATE t SET a = ?1 WHERE id = ?2 | INSERT INTO l VALUES (?1, 'x;y', \"c;d\")",
       "UPDATE t SET a = $1 WHERE id = $2 | INSERT INTO l VALUES ($1, 'x;y', \"c;d\")", {"a", "id"}},
      {"SELECT 1; -- a;b\n; /* ; */ ;\nSELECT :p;", "SELECT 1 | SELECT ?1", "SELECT 1 | SELECT $1", {"p"}},
      {"CREATE TEMP TRIGGER tr AFTER INSERT ON t BEGIN UPDATE u SET n = CASE WHEN 1 THEN 2 END; DELETE FROM v; END; "
       "SELECT :p",
       "CREATE TEMP TRIGGER tr AFTER INSERT ON t BEGIN UPDATE u SET n = CASE WHEN 1 THEN 2 END; DELETE FROM v; END | "
       "SELECT ?1",
       "CREATE TEMP TRIGGER tr AFTER INSERT ON t BEGIN UPDATE u SET n = CASE WHEN 1 THEN 2 END; DELETE FROM v; END | "
       "SELECT $1",
       {"p"}},
      {"CREATE FUNCTION f() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; END; SELECT $x$;$x$, :p",
       "CREATE FUNCTION f() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; END | SELECT $x$;$x$, ?1",
       "CREATE FUNCTION f() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; END | SELECT $x$;$x$, $1", {"p"}},
      {"CREATE TABLE function (begin int); SELECT :p", "CREATE TABLE function (begin int) | SELECT ?1",
       "CREATE TABLE function (begin int) | SELECT $1", {"p"}},
      {" ; -- nothing\n", "", "", {}},
  };
  // Each text is parsed once per style; SQLite gets ?N and PostgreSQL gets $N at the same places.
  for (const auto& c : cases) {
    auto lite = ParseCommandText(c.text, TPlaceholderStyle::SQLite);
    auto pg = ParseCommandText(c.text, TPlaceholderStyle::PostgreSQL);
    EXPECT_EQ(Joined(lite), c.sqlite) << c.text;
    EXPECT_EQ(Joined(pg), c.postgres) << c.text;
    std::vector<std::string> names;
    // Names are compared from the PostgreSQL parse only. They come from the whole text, so in the
    // UPDATE/INSERT case :id is listed once even though each statement numbers it.
    for (auto& p : pg.Params) names.push_back(p.Name);
    EXPECT_EQ(names, c.names) << c.text;
  }
}

// The word after the dot picks the type: "Date", "ftInteger" with its prefix, and lowercase
// "boolean" all map. No suffix gives ftUnknown, and so does an unknown suffix, which still leaves
// the name before the dot ("u").
TEST(ParamParserTest, TypeSuffixSetsTheParameterType) {
  auto parsed =
      ParseCommandText("SELECT :d.Date, :i.ftInteger, :b.boolean, :s, :u.NoSuchType", TPlaceholderStyle::PostgreSQL);
  ASSERT_EQ(parsed.Params.size(), 5u);
  EXPECT_EQ(parsed.Params[0].DataType, TFieldType::ftDate);
  EXPECT_EQ(parsed.Params[1].DataType, TFieldType::ftInteger);
  EXPECT_EQ(parsed.Params[2].DataType, TFieldType::ftBoolean);
  EXPECT_EQ(parsed.Params[3].DataType, TFieldType::ftUnknown);
  EXPECT_EQ(parsed.Params[4].Name, "u");
  EXPECT_EQ(parsed.Params[4].DataType, TFieldType::ftUnknown);  // an unknown suffix means no type
}

// The cases show that leading whitespace and comments are skipped, case is ignored, and "end",
// "ABORT", SAVEPOINT and RELEASE all count. BEGIN later in a statement, empty text and a BEGIN
// inside a comment do not.
TEST(ParamParserTest, KnowsStatementsThatControlTransactions) {
  for (const char* text : {"BEGIN", " -- x\n begin transaction", "/* a */ COMMIT", "end", "ROLLBACK TO s",
                           "SAVEPOINT s", "release s", "START TRANSACTION", "ABORT"})
    EXPECT_TRUE(ControlsTransaction(text)) << text;
  for (const char* text : {"SELECT 1", "UPDATE t SET begin = 1", "CREATE TRIGGER t BEGIN END", "", "-- BEGIN"})
    EXPECT_FALSE(ControlsTransaction(text)) << text;
}

// True only for one SELECT with none of these at top level: LIMIT, OFFSET, FETCH, FOR, INTO, WITH
// or a second statement. Any comment, an unbalanced parenthesis or empty text also gives false.
// Keywords inside quoted identifiers (""/[]/``), strings, dollar quotes or parenthesised
// subqueries do not count.
TEST(ParamParserTest, PageableSelectsHaveNoClausesOfTheirOwnThatAPageWouldClashWith) {
  constexpr auto kLite = TPlaceholderStyle::SQLite;
  constexpr auto kPg = TPlaceholderStyle::PostgreSQL;
  struct Case {
    const char* sql;
    TPlaceholderStyle style;
    bool pageable;
  } cases[] = {
      {"SELECT a FROM t ORDER BY a", kLite, true},
      {"select a from t where b = ?1", kLite, true},
      {"SELECT \"limit\", [offset], `for` FROM t", kLite, true},
      {"SELECT a FROM t WHERE b = 'x; -- limit 5' OR b = E'it\\'s for'", kPg, true},
      {"SELECT $q$ ; limit $q$ FROM t WHERE c = $1", kPg, true},
      {"SELECT a, (SELECT b FROM u LIMIT 1) FROM t WHERE a IN (SELECT a FROM v OFFSET 2)", kPg, true},
      {"SELECT a FROM t LIMIT 10", kLite, false},
      {"SELECT a FROM t OFFSET 10", kPg, false},
      {"SELECT a FROM t FETCH FIRST 3 ROWS ONLY", kPg, false},
      {"SELECT a FROM t FOR SHARE", kPg, false},
      {"SELECT a INTO b FROM t", kPg, false},
      {"SELECT a FROM t -- newest\nORDER BY a", kLite, false},
      {"SELECT a FROM t /* x */", kLite, false},
      {"SELECT a FROM t; SELECT b FROM u", kLite, false},
      {"SELECT a FROM t WHERE (b = 1", kLite, false},
      {"SELECT a FROM t WHERE b = 1)", kLite, false},
      {"WITH x AS (SELECT 1) SELECT * FROM x", kPg, false},
      {"UPDATE t SET a = 1", kLite, false},
      {"", kLite, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPageableSelect(c.sql, c.style), c.pageable) << c.sql;
}

// The optional third argument receives where the counting prefix ends: before a top-level trailing
// ORDER BY, keeping the space in front of it. For "SELECT a FROM t ORDER BY a DESC" end is 16,
// giving "SELECT a FROM t ". The whole text is kept when the ORDER BY holds a placeholder, and an
// ORDER BY inside OVER(...) is not top level.
TEST(ParamParserTest, RowsAreCountedWithoutTheirOwnOrderUnlessItHoldsPlaceholders) {
  struct Case {
    std::string sql;
    std::string countable;
  } cases[] = {
      {"SELECT a FROM t ORDER BY a DESC", "SELECT a FROM t "},
      {"SELECT a FROM t UNION SELECT b FROM u ORDER BY 1", "SELECT a FROM t UNION SELECT b FROM u "},
      {"SELECT row_number() OVER (ORDER BY a) FROM t WHERE b = ?1", "SELECT row_number() OVER (ORDER BY a) FROM t WHERE b = ?1"},
      {"SELECT a FROM t WHERE b = ?1 ORDER BY CASE WHEN a = ?2 THEN 0 END",
       "SELECT a FROM t WHERE b = ?1 ORDER BY CASE WHEN a = ?2 THEN 0 END"},
      {"SELECT a FROM t WHERE b = $1 ORDER BY a", "SELECT a FROM t WHERE b = $1 "},
  };
  for (const Case& c : cases) {
    size_t end = 0;
    // Parsed in SQLite style, so "$1" in the last case is no placeholder and its ORDER BY is cut
    // like any other.
    ASSERT_TRUE(IsPageableSelect(c.sql, TPlaceholderStyle::SQLite, &end)) << c.sql;
    EXPECT_EQ(c.sql.substr(0, end), c.countable);
  }
}

}  // namespace
}  // namespace vorlin

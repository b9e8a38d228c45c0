// Connection strings and the parameters of command texts: pure text work.
#include <gtest/gtest.h>

#include "platform/db/ConnectionString.h"
#include "platform/db/DbError.h"
#include "platform/db/ParamParser.h"

namespace vorlin {
namespace {

TEST(ConnectionStringTest, ReadsPostgreSqlItemsWithHostAndPort) {
  auto cs = TConnectionString::Parse(
      "Provider=PostgreSQL; Data Source=db.example:6543;Initial Catalog=shop;User ID=web;Password=\"se;cret\"");
  EXPECT_EQ(cs.Provider, TDbProvider::PostgreSQL);
  EXPECT_EQ(cs.DataSource, "db.example");
  EXPECT_EQ(cs.Port, 6543);
  EXPECT_EQ(cs.InitialCatalog, "shop");
  EXPECT_EQ(cs.UserID, "web");
  EXPECT_EQ(cs.Password, "se;cret");
  EXPECT_EQ(cs.SafeText(), "Provider=PostgreSQL;Data Source=db.example:6543;Initial Catalog=shop;User ID=web;Password=*****");
}

TEST(ConnectionStringTest, ReadsSqliteWithNamesInAnyCase) {
  auto cs = TConnectionString::Parse("provider=sqlite;data source=/var/db/app.db");
  EXPECT_EQ(cs.Provider, TDbProvider::SQLite);
  EXPECT_EQ(cs.DataSource, "/var/db/app.db");
}

TEST(ConnectionStringTest, RefusesBadStringsWithoutRepeatingThePassword) {
  for (const char* text : {"Provider=Oracle;Password=topsecret", "Data Source=x;Password=topsecret",
                           "Provider=PostgreSQL;Data Source=h:99999;Password=topsecret",
                           "Provider=SQLite;Password=topsecret", "Provider=SQLite;Data Source=x;topsecret"}) {
    try {
      TConnectionString::Parse(text);
      ADD_FAILURE() << text;
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(std::string(e.what()).find("topsecret"), std::string::npos) << e.what();
    }
  }
}

struct ParseCase {
  const char* text;
  const char* sqlite;
  const char* postgres;
  std::vector<std::string> names;
};

TEST(ParamParserTest, FindsParametersOnlyOutsideLiteralsCommentsAndCasts) {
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
      {"SELECT :when.Date, :n.Integer, :s.x", "SELECT ?1, ?2, ?3.x", "SELECT $1, $2, $3.x", {"when", "n", "s"}},
  };
  for (const auto& c : cases) {
    auto lite = ParseCommandText(c.text, TPlaceholderStyle::SQLite);
    auto pg = ParseCommandText(c.text, TPlaceholderStyle::PostgreSQL);
    EXPECT_EQ(lite.Sql, c.sqlite) << c.text;
    EXPECT_EQ(pg.Sql, c.postgres) << c.text;
    std::vector<std::string> names;
    for (auto& p : pg.Params) names.push_back(p.Name);
    EXPECT_EQ(names, c.names) << c.text;
  }
}

TEST(ParamParserTest, TypeSuffixSetsTheParameterType) {
  auto parsed = ParseCommandText("SELECT :d.Date, :i.ftInteger, :b.boolean, :s", TPlaceholderStyle::PostgreSQL);
  ASSERT_EQ(parsed.Params.size(), 4u);
  EXPECT_EQ(parsed.Params[0].DataType, TFieldType::ftDate);
  EXPECT_EQ(parsed.Params[1].DataType, TFieldType::ftInteger);
  EXPECT_EQ(parsed.Params[2].DataType, TFieldType::ftBoolean);
  EXPECT_EQ(parsed.Params[3].DataType, TFieldType::ftUnknown);
}

}  // namespace
}  // namespace vorlin

// The application contexts and their database: the connection of the
// account's catalog, the model and connection files of the application
// folder, and data sets made from a page's SQL (over SQLite catalogs).
#include <gtest/gtest.h>

#include <filesystem>

#include "common/model/ObjModelFiles.h"
#include "platform/db/DbError.h"
#include "tests/pages/AppCntxTestSupport.h"

namespace vorlin::testing {
namespace {

TEST(VorlinRegisteredContext, ConnectionOpensTheAccountsCatalog) {
  TempDir databases;
  AppContextFixture f("GET", "/main");
  // The scope makes the user connection look for catalogs in databases.Path(), as the file name in
  // the expected error shows.
  TUserConnectionScope scope(f.options, databases.Path());
  // The account's catalog name becomes the file <databases>/shop_1001.db.
  f.Account(kCustomerUser).CatalogName = "shop_1001";
  f.LogIn(kCustomerUser);
  // A catalog that is not there is an error naming its file, not a new one.
  try {
    f.Create<TVorlinRegisteredContext>()->ConnectDatabase(false);
    ADD_FAILURE() << "connected";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find(databases.File("shop_1001.db") + ": the file does not exist"),
              std::string::npos)
        << e.what();
  }
  // The failed connect must not create the catalog file.
  EXPECT_FALSE(databases.Exists("shop_1001.db"));

  // Create=1 makes the catalog with a table, after which the context connects.
  TADOConnection("Provider=SQLite;Create=1;Data Source=" + databases.Path(), "shop_1001")
      .Execute("CREATE TABLE t (a INTEGER)");
  auto context = f.Create<TVorlinRegisteredContext>();
  TADOConnection& connection = context->ConnectDatabase(false);
  EXPECT_EQ(connection.DefaultDatabase(), "shop_1001");
  // Execute returns the number of affected rows, which is 1 here.
  EXPECT_EQ(connection.Execute("INSERT INTO t VALUES (1)"), 1);
}

TEST(VorlinOptions, ServerIniOverridesTheModelsConnection) {
  TempDir app;
  // Copies the fixture's model definition and default user files into a fresh folder.
  std::filesystem::copy_file(std::string(VORLIN_MODEL_FIXTURE_DIR) + "/" + kDefinitionFileName,
                             app.File(kDefinitionFileName));
  std::filesystem::copy_file(std::string(VORLIN_MODEL_FIXTURE_DIR) + "/" + kDefaultUserFileName,
                             app.File(kDefaultUserFileName));
  TVorlinOptions options;
  options.LoadApplicationModel(app.Path());
  // This reference is kept across the second load, which shows that a reload updates the same
  // manager in place.
  TConnectionManager& manager = options.Model().GlobalSettings()->UserConnection();
  const std::string modelString = manager.RW_ConnectionString;
  const int modelTimeout = manager.CommandTimeout;
  EXPECT_EQ(options.Model().UserAccounts().Count(), 3);

  // The [CONNECTION] keys of the server connection file replace the model's values on the next
  // load.
  app.Write(kServerConnectionFileName,
            "[CONNECTION]\nRW_ConnectionString=Provider=SQLite;Data Source=/srv/rw\nCommandTimeout=45\n");
  options.LoadApplicationModel(app.Path());
  EXPECT_EQ(manager.RW_ConnectionString, "Provider=SQLite;Data Source=/srv/rw");
  EXPECT_EQ(manager.CommandTimeout, 45);
  // Puts back the values the model set, so the manager ends as it was found.
  manager.RW_ConnectionString = modelString;
  manager.CommandTimeout = modelTimeout;
}


// ---- statements of data pages ----------------------------------------------------------

// A SQLite catalog with a few rows.
struct SqliteCatalog {
  // Create=1 makes the catalog "shop" in the temporary folder. The three rows give counts that the
  // tests check.
  SqliteCatalog() : connection("Provider=SQLite;Create=1;Data Source=" + folder.Path(), "shop") {
    connection.Execute("CREATE TABLE items (id INTEGER, name TEXT)");
    connection.Execute("INSERT INTO items VALUES (1, 'a'), (2, 'b'), (3, 'c')");
  }
  // folder is declared before connection, so it is built first; connection's initializer needs
  // folder.Path().
  TempDir folder;
  TADOConnection connection;
};

TEST(PreparedStatement, KindOfStatementAndItsRows) {
  SqliteCatalog db;
  using K = tVorlinPreparedAdodatasetObject::TStatementKind;
  struct Case {
    std::string sql;
    K kind;
    int rows;
  } cases[] = {
      {"select id from items", K::skSelect, 3},
      {"  /* page */ SELECT id from items where id > 1", K::skSelect, 2},
      {"/* a */select/* b */ id from items /* c */", K::skSelect, 3},
      {"execute select id from items where id = 2", K::skExecute, 1},
      {"EXECUTE insert into items values (4, 'd'); select id from items", K::skExecute, 4},
  };
  // The kind is chosen by the first word after block comments and leading spaces, with letter case
  // ignored. With "execute" the rest runs as a statement, so the insert then the select yields 4
  // rows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    tVorlinPreparedAdodatasetObject prepared(db.connection, c.sql, TCursorType::ctStatic);
    EXPECT_EQ(prepared.Kind(), c.kind);
    EXPECT_EQ(prepared.Open()->RecordCount(), c.rows);
  }
}

TEST(PreparedStatement, AnythingElseIsAnUnknownType) {
  SqliteCatalog db;
  // All of these are rejected: a prefix ("se"), a bare keyword, other statements, a keyword found
  // only inside a comment, a "--" line comment, and WITH.
  for (const std::string sql : {"", "se", "select", "execute", "update items set id = 0", "/* select */ delete from items",
                                "-- select\nselect 1", "with x as (select 1) select * from x"}) {
    SCOPED_TRACE(sql);
    try {
      tVorlinPreparedAdodatasetObject prepared(db.connection, sql, TCursorType::ctStatic);
      FAIL() << "accepted";
    } catch (const std::runtime_error& e) {
      // The message is fixed and ends in a space.
      EXPECT_STREQ(e.what(), "unknown SQL type ");
    }
  }
  // The delete was never run, so all 3 rows remain.
  EXPECT_EQ(db.connection.Open("select count(*) from items")->Fields(0).AsInteger(), 3);
}

TEST(PreparedStatement, BlockComments) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"a/* x */b", "ab"},
      {"/**/", ""},
      {"a /* x */ b /* y */ c", "a  b  c"},
      {"a /* never closed", "a "},
      {"a */ b", "a */ b"},
      {"/*", "/*"},  // shorter than three characters
  };
  for (const Case& c : cases) EXPECT_EQ(RemoveBlockComments(c.text), c.want) << c.text;
}

TEST(PreparedStatement, MaximumRecordCountForBothCursors) {
  SqliteCatalog db;
  for (TCursorType type : {TCursorType::ctStatic, TCursorType::ctOpenForwardOnly}) {
    tVorlinPreparedAdodatasetObject prepared(db.connection, "select id from items order by id", type);
    prepared.MaxRecords = 2;
    // MaxRecords caps the rows at 2 of 3 for both cursor types.
    auto dataSet = prepared.Open();
    std::vector<int64_t> ids;
    for (; !dataSet->Eof(); dataSet->Next()) ids.push_back(dataSet->Fields(0).AsInteger());
    EXPECT_EQ(ids, (std::vector<int64_t>{1, 2}));
  }
}

TEST(PreparedStatement, CursorOfLocationAndType) {
  using L = TCursorLocation;
  using T = TCursorType;
  EXPECT_EQ(EffectiveCursorType(L::clUseServer, T::ctOpenForwardOnly), T::ctOpenForwardOnly);
  EXPECT_EQ(EffectiveCursorType(L::clUseServer, T::ctStatic), T::ctStatic);
  // A client-side cursor turns forward-only into static; a server-side cursor keeps the requested
  // type.
  EXPECT_EQ(EffectiveCursorType(L::clUseClient, T::ctOpenForwardOnly), T::ctStatic);
}

// Binds what the evidence pages bind, and records what it was given.
class TBindingPage : public TVorlinEvidenceContext {
 public:
  using TVorlinEvidenceContext::TVorlinEvidenceContext;
  // Records the command text and each parameter as "name:type". SESSID is bound to the session id,
  // or to null when there is none, and EVIDENCEID to the item's instance id.
  void BindParameters(TADOCommand& command) override {
    BoundText = command.CommandText();
    for (TParameter& p : command.Parameters().Items()) {
      // The type name is looked up in the enum's names by its index.
      BoundTypes.push_back(p.Name + ":" + std::string(EnumTypeInfoOf<TFieldType>().Names[static_cast<size_t>(p.DataType)]));
      // SameText ignores letter case. The test expects only two parameters, SESSID typed ftGuid
      // and EVIDENCEID, so ":sessid.guid" names the same parameter as ":SESSID".
      if (SameText(p.Name, "SESSID")) p.Value = SessionID().empty() ? TDbValue() : TDbValue(SessionID());
      if (SameText(p.Name, "EVIDENCEID")) p.Value = TDbValue(EvidenceItem->InstanceID());
    }
  }
  std::string BoundText;
  std::vector<std::string> BoundTypes;
};

TEST(VorlinEvidenceContext, SessionIsBoundNeverPastedIntoTheText) {
  struct Case {
    std::string session;
    std::string want;
  } cases[] = {{kSession, kSession}, {"", "NULL"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    TempDir databases;
    // Creates the catalog file so that ConnectDatabase finds it.
    TADOConnection("Provider=SQLite;Create=1;Data Source=" + databases.Path(), "shop");
    AppContextFixture f("GET", "/ShowList", std::string("ID=") + kCustomerOrdersItem);
    TUserConnectionScope scope(f.options, databases.Path());
    f.Account(kCustomerUser).CatalogName = "shop";
    f.LogIn(kCustomerUser);
    // The session comes from the ZMQSESSIONID cookie. Without it, SessionID() is empty, so null is
    // bound and coalesce yields 'NULL'.
    if (!c.session.empty()) f.Cookie("ZMQSESSIONID", c.session);
    auto page = f.Create<TBindingPage>();
    ASSERT_TRUE(page->Initialized);
    page->ConnectDatabase(false);
    const std::string sql =
        "select /* the session's rows */ coalesce(:SESSID, 'NULL') as s, :sessid.guid as g, :EVIDENCEID as e";
    // PrepareSQL removes the block comment and leaves the two spaces around it.
    EXPECT_EQ(page->PrepareSQL(sql), "select  coalesce(:SESSID, 'NULL') as s, :sessid.guid as g, :EVIDENCEID as e");
    auto dataSet = page->CreateDataSet(sql, TCursorLocation::clUseServer, TCursorType::ctOpenForwardOnly);
    EXPECT_EQ(dataSet->CursorType(), TCursorType::ctOpenForwardOnly);
    EXPECT_EQ(dataSet->FieldByName("s").AsString(), c.want);
    EXPECT_EQ(dataSet->FieldByName("e").AsString(), kCustomerOrdersItem);
    // The bound text holds no comment and no '{', so the session value is passed as a parameter,
    // not inserted into the SQL.
    EXPECT_EQ(page->BoundText.find("/*"), std::string::npos) << page->BoundText;
    EXPECT_EQ(page->BoundText.find('{'), std::string::npos) << page->BoundText;
    EXPECT_EQ(page->BoundTypes, (std::vector<std::string>{"SESSID:ftGuid", "EVIDENCEID:ftUnknown"}));
  }
}

TEST(VorlinContext, DataSetNeedsTheConnectionFirstAndUnknownTypesRaise) {
  TempDir databases;
  AppContextFixture f("GET", "/ShowList", std::string("ID=") + kCustomerOrdersItem);
  TUserConnectionScope scope(f.options, databases.Path());
  f.LogIn(kCustomerUser);
  auto page = f.Create<TVorlinEvidenceContext>();
  // CreateDataSet before ConnectDatabase throws std::logic_error.
  EXPECT_THROW(page->CreateDataSet("select 1", TCursorLocation::clUseClient, TCursorType::ctStatic), std::logic_error);
  page->ConnectDatabase(true);
  try {
    // After connecting, a statement of any other kind still raises the unknown-type error.
    page->CreateDataSet("delete from x", TCursorLocation::clUseClient, TCursorType::ctStatic);
    FAIL() << "accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "unknown SQL type ");
  }
}

}  // namespace
}  // namespace vorlin::testing

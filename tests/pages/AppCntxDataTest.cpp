// The application contexts and their database: the connection of the
// account's catalog, the model and connection files of the application
// folder, and data sets made from a page's SQL (over SQLite catalogs).
#include <gtest/gtest.h>

#include <filesystem>

#include "common/model/ObjModelFiles.h"
#include "tests/pages/AppCntxTestSupport.h"

namespace vorlin::testing {
namespace {

TEST(VorlinRegisteredContext, ConnectionOpensTheAccountsCatalog) {
  TempDir databases;
  AppContextFixture f("GET", "/main");
  TUserConnectionScope scope(f.options, databases.Path());
  f.Account(kCustomerUser).CatalogName = "shop_1001";
  f.LogIn(kCustomerUser);
  auto context = f.Create<TVorlinRegisteredContext>();
  TADOConnection& connection = context->ConnectDatabase(false);
  EXPECT_EQ(connection.DefaultDatabase(), "shop_1001");
  connection.Execute("CREATE TABLE t (a INTEGER)");
  EXPECT_TRUE(databases.Exists("shop_1001.db"));
}

TEST(VorlinOptions, ServerIniOverridesTheModelsConnection) {
  TempDir app;
  std::filesystem::copy_file(std::string(VORLIN_MODEL_FIXTURE_DIR) + "/" + kDefinitionFileName,
                             app.File(kDefinitionFileName));
  std::filesystem::copy_file(std::string(VORLIN_MODEL_FIXTURE_DIR) + "/" + kDefaultUserFileName,
                             app.File(kDefaultUserFileName));
  TVorlinOptions options;
  options.LoadApplicationModel(app.Path());
  TConnectionManager& manager = options.Model().GlobalSettings()->UserConnection();
  const std::string modelString = manager.RW_ConnectionString;
  const int modelTimeout = manager.CommandTimeout;
  EXPECT_EQ(options.Model().UserAccounts().Count(), 3);

  app.Write(kServerConnectionFileName,
            "[CONNECTION]\nRW_ConnectionString=Provider=SQLite;Data Source=/srv/rw\nCommandTimeout=45\n");
  options.LoadApplicationModel(app.Path());
  EXPECT_EQ(manager.RW_ConnectionString, "Provider=SQLite;Data Source=/srv/rw");
  EXPECT_EQ(manager.CommandTimeout, 45);
  manager.RW_ConnectionString = modelString;
  manager.CommandTimeout = modelTimeout;
}

}  // namespace
}  // namespace vorlin::testing

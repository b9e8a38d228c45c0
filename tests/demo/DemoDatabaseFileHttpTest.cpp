// The demo's SQLite file under the running server program: a copy moved
// over it, or the file deleted and restored, is what the next request reads;
// a file named relative to the application folder is found there whichever
// folder the server was started in; a missing file is an error that names
// it and never a new, empty database.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/demo/DemoServer.h"

namespace vorlin::testing {
namespace {

namespace fs = std::filesystem;

// Jana's newest order, the first row of her list.
const char kNewestOrderOfJana[] =
    "(select id from objednavky where zakaznik_id = 1001 order by datum desc, id desc limit 1)";

// A copy of file whose newest order of Jana is numbered number.
std::string CopyNumbering(const std::string& file, const std::string& copy, const std::string& number) {
  fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
  TADOConnection(std::string("Provider=SQLite;Data Source=") + copy)
      .Execute("update objednavky set cislo = '" + number + "' where id = " + kNewestOrderOfJana);
  return copy;
}

TEST(DemoDatabaseFileHttpTest, AFileExchangedUnderTheServerIsReadByTheNextRequest) {
  TempDir folder;
  const std::string file = SqliteCopy(folder);
  DemoServer server("Provider=SQLite;Data Source=" + file);
  BrowserClient jana = LogIn(server, kJana);
  ASSERT_TRUE(Has(jana.Get(List(kMyOrders)).body, "OBJ-"));

  // A copy moved over the file, as a restore from a backup does it.
  fs::rename(CopyNumbering(file, folder.File("new.sqlite"), "OBJ-MOVED-1"), file);
  EXPECT_TRUE(Has(jana.Get(List(kMyOrders)).body, "OBJ-MOVED-1"));

  // Deleted: an error page, and no empty database in its place; restored:
  // read again.
  const std::string restored = CopyNumbering(file, folder.File("backup.sqlite"), "OBJ-RESTORED-2");
  fs::remove(file);
  const HttpAnswer missing = jana.Get(List(kMyOrders));
  EXPECT_FALSE(Has(missing.body, "OBJ-"));
  EXPECT_TRUE(Has(missing.body + server.Stderr(), file + ": the file does not exist")) << missing.body;
  EXPECT_FALSE(fs::exists(file));
  fs::copy_file(restored, file);
  EXPECT_TRUE(Has(jana.Get(List(kMyOrders)).body, "OBJ-RESTORED-2"));
}

// The shipped server.ini names the file without a folder, and the server is
// started from another folder with --home: the file of the application
// folder is read; a file that is not there is named in full and not made.
TEST(DemoDatabaseFileHttpTest, ARelativeFileLiesInTheApplicationFolder) {
  ASSERT_NE(fs::current_path(), fs::path(kDemoDir));
  const std::string shipped = test::ReadFileText(std::string(VORLIN_SOURCE_DIR) + "/apps/server.ini");
  ASSERT_TRUE(Has(shipped, "Data Source=demo.sqlite"));
  ApplicationServer server(kDemoDir, shipped, {VORLIN_DEMO_PLUGIN});
  fs::copy_file(kDemoDir + "/demo.sqlite", server.Folder().File("demo.sqlite"));
  EXPECT_TRUE(Has(LogIn(server, kJana).Get(List(kMyOrders)).body, "OBJ-"));

  ApplicationServer without(kDemoDir, ApplicationServer::ServerIniFor("Provider=SQLite;Data Source=chybi.sqlite"),
                            {VORLIN_DEMO_PLUGIN});
  const HttpAnswer missing = LogIn(without, kJana).Get(List(kMyOrders));
  EXPECT_FALSE(Has(missing.body, "OBJ-"));
  EXPECT_TRUE(Has(missing.body + without.Stderr(),
                  "Cannot open the database " + without.Folder().File("chybi.sqlite") + ": the file does not exist"))
      << missing.body;
  EXPECT_FALSE(fs::exists(without.Folder().File("chybi.sqlite")));
  EXPECT_FALSE(fs::exists("chybi.sqlite"));
}

}  // namespace
}  // namespace vorlin::testing

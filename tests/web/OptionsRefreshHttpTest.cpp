// The application's options and model read again while the server runs (a
// reload of the service, or the refresh interval): a model file damaged,
// emptied or deleted at that moment, or a value that cannot be read, leaves
// the server serving with what it had, logs the file, key and reason once,
// and the next attempt reads the mended files. At start the same stop the
// start. A re-import of the accounts keeps their logins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/model/ObjModelFiles.h"
#include "platform/core/ServerLog.h"
#include "server/pages/AppCntx.h"
#include "server/web/mainMdl.h"
#include "tests/support/MemoryWebExchange.h"
#include "tests/support/PageServer.h"

namespace vorlin::testing {
namespace {

namespace fs = std::filesystem;

const char kLoginPage[] = "<title>Přihlášení</title>";

void CopyShopModel(const TempDir& folder) {
  for (const char* file : {kDefinitionFileName, kDefaultUserFileName})
    fs::copy_file(std::string(VORLIN_MODEL_FIXTURE_DIR) + "/" + file, folder.File(file),
                  fs::copy_options::overwrite_existing);
}

// The shop model served by the program.
class ShopService : public PageServer {
 public:
  ShopService() { CopyShopModel(Folder()); }
};

BrowserClient LoggedIn(const PageServer& server, const std::string& user, const std::string& password) {
  BrowserClient client = server.ClientWithSession();
  client.PostForm("/CheckLogin", {{"USRNAME", user}, {"PSWD", password}, {"logdest", "/main"}});
  return client;
}

// The account's main page, not the login page.
bool ShowsTheAccountsPage(BrowserClient& client) {
  const HttpAnswer answer = client.Get("/main");
  return answer.status == 200 && answer.body.find(kLoginPage) == std::string::npos;
}

int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// How a case spoils a file: keeps its first bytes, or deletes it.
struct Spoiling {
  const char* file;
  std::optional<size_t> keep;  // none: deleted
  const char* reason;          // what the log says after "<folder>/<file>: "
};

const Spoiling kModelSpoilings[] = {
    {kDefaultUserFileName, 681, "Vadný uživatelský soubor. Nelze načíst."},
    {kDefaultUserFileName, 0, "the file is empty"},
    {kDefaultUserFileName, std::nullopt, "the file is missing"},
    {kDefinitionFileName, 681, "Vadný definiční soubor. Nelze načíst."},
    {kDefinitionFileName, 0, "the file is empty"},
    {kDefinitionFileName, std::nullopt, "the file is missing"},
};

void Spoil(const TempDir& folder, const Spoiling& spoiling) {
  const std::string bytes = folder.Read(spoiling.file);
  if (!spoiling.keep) {
    fs::remove(folder.File(spoiling.file));
    return;
  }
  ASSERT_GT(bytes.size(), *spoiling.keep);
  folder.Write(spoiling.file, bytes.substr(0, *spoiling.keep));
}

TEST(OptionsRefreshHttpTest, FilesSpoiledAtAReloadLeaveTheServerOnWhatItHad) {
  ShopService server;
  server.StartAsService();
  BrowserClient jana = LoggedIn(server, "novakova", "jana-heslo");
  ASSERT_TRUE(ShowsTheAccountsPage(jana));
  const std::string options = server.Folder().Read("vorlin.ini");

  std::vector<Spoiling> cases(std::begin(kModelSpoilings), std::end(kModelSpoilings));
  cases.push_back({"vorlin.ini", std::nullopt, "max_request_fields: 'abc' is not a valid integer value"});
  int mended = 0;
  for (const Spoiling& c : cases) {
    const std::string logged = server.Folder().File(c.file) + ": " + c.reason;
    SCOPED_TRACE(logged);
    if (std::string(c.file) == "vorlin.ini")
      server.Folder().Write("vorlin.ini", options + "max_request_fields=abc\n");
    else
      Spoil(server.Folder(), c);
    server.Reload();
    EXPECT_EQ(Count(server.Stderr(), logged), 1) << server.Stderr();
    // Logged-in users stay, logins and pages work.
    EXPECT_TRUE(ShowsTheAccountsPage(jana));
    BrowserClient karel = LoggedIn(server, "dvorak", "karel-heslo");
    EXPECT_TRUE(ShowsTheAccountsPage(karel));
    // The same fault at the next attempt: nothing new to say.
    server.Reload();
    EXPECT_EQ(Count(server.Stderr(), logged), 1);

    CopyShopModel(server.Folder());
    server.Folder().Write("vorlin.ini", options);
    server.Reload();
    EXPECT_EQ(Count(server.Stderr(), "The options and the model were read again"), ++mended);
    EXPECT_TRUE(ShowsTheAccountsPage(jana));
  }
}

TEST(OptionsRefreshHttpTest, AFileOrValueThatCannotBeReadStopsTheStart) {
  for (const Spoiling& c : kModelSpoilings) {
    if (!c.keep || *c.keep == 0) continue;  // at start, a missing or empty model file is an empty half
    ShopService server;
    Spoil(server.Folder(), c);
    std::string err;
    EXPECT_EQ(server.RunAsService({}, &err), 1);
    EXPECT_NE(err.find(server.Folder().File(c.file) + ": " + c.reason), std::string::npos) << err;
  }
  ShopService server;
  std::string err;
  EXPECT_EQ(server.RunAsService({{"max_request_fields", "abc"}}, &err), 1);
  EXPECT_NE(err.find(server.Folder().File("vorlin.ini") + ": max_request_fields: 'abc' is not a valid integer value"),
            std::string::npos)
      << err;
}

// Accounts exported and imported again over themselves (as an administrator
// updates them from another installation): the users stay logged in.
TEST(OptionsRefreshHttpTest, AccountsImportedAgainKeepTheirLogins) {
  ShopService server;
  server.StartAsService();
  BrowserClient jana = LoggedIn(server, "novakova", "jana-heslo");
  ASSERT_TRUE(ShowsTheAccountsPage(jana));
  const std::string tool = VORLIN_MODEL_TOOL_PATH;
  const std::string folder = server.Folder().Path();
  const std::string accounts = folder + "/accounts.xml";
  ASSERT_EQ(std::system((tool + " export-accounts " + folder + " -o " + accounts + " >/dev/null").c_str()), 0);
  ASSERT_EQ(std::system((tool + " import-accounts " + accounts + " " + folder + " >/dev/null").c_str()), 0);
  server.Reload();
  EXPECT_TRUE(ShowsTheAccountsPage(jana));
}

// ---- the refresh interval, in process, on a clock of the test -----------------------------

constexpr double kSecond = 1.0 / (24 * 60 * 60);
TDateTime g_now = 46000.5;
TDateTime TestClock() { return g_now; }

// The interval's rule: the options are built again once it has passed after
// the last build or the last failed attempt; a failure keeps the options in
// use and is logged once; the mended files are read at the next interval.
TEST(OptionsRefreshTest, AFailedRefreshKeepsTheOptionsUntilTheNextInterval) {
  TempAppFolder app;
  fs::copy_file(fs::path(VORLIN_SOURCE_DIR) / "apps" / "vorlin0.ini", app.File("vorlin0.ini"));
  CopyShopModel(app);
  app.Write("vorlin.ini", "AccountsRefreshInterval=60\n");
  // The requests' own page is found, so that the log holds only the refresh.
  app.Write("templates/page.html", "<html><body>page</body></html>");
  std::vector<std::string> logged;
  SetServerLogSink([&](TLogLevel, std::string_view line) { logged.emplace_back(line); });
  const TOptionsClock previousClock = SetOptionsClock(&TestClock);
  ReleaseWebAppOptions();
  const auto request = [] {
    TmainModule module;
    TMemoryWebRequest request("GET", "/Page");
    TMemoryWebResponse response(request);
    module.HandleRequest(request, response);
  };
  const auto accounts = [] {
    TmainModule module;
    return dynamic_cast<TVorlinOptions&>(module.GetOptions()).Model().UserAccounts().Count();
  };
  const TDateTime start = g_now;
  request();
  TmainModule holder;  // keeps the first options alive, so that their address names them
  TWebAppOptions* first = &holder.GetOptions();
  ASSERT_EQ(accounts(), 3);

  Spoil(app, kModelSpoilings[0]);
  g_now = start + 30 * kSecond;
  request();  // not due
  EXPECT_TRUE(logged.empty());
  g_now = start + 61 * kSecond;
  request();  // due: fails, logged, the options stay
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find(app.File("user.idt") + ": Vadný uživatelský soubor"), std::string::npos) << logged[0];
  EXPECT_EQ(&TmainModule().GetOptions(), first);
  EXPECT_EQ(accounts(), 3);
  EXPECT_EQ(TmainModule().OptionsLastBuild(), g_now);

  g_now = start + 100 * kSecond;
  request();  // the next attempt waits for the interval after the failure
  EXPECT_EQ(TmainModule().OptionsLastBuild(), start + 61 * kSecond);
  g_now = start + 122 * kSecond;
  request();  // tried again, same fault: nothing new logged
  EXPECT_EQ(TmainModule().OptionsLastBuild(), g_now);
  EXPECT_EQ(logged.size(), 1u);

  CopyShopModel(app);
  g_now = start + 183 * kSecond;
  request();  // mended: new options
  EXPECT_NE(&TmainModule().GetOptions(), first);
  EXPECT_EQ(accounts(), 3);
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_NE(logged[1].find("read again"), std::string::npos) << logged[1];

  app.Write("vorlin.ini", "AccountsRefreshInterval=60\nmax_request_fields=abc\n");
  TWebAppOptions* second = &TmainModule().GetOptions();
  g_now = start + 244 * kSecond;
  request();
  EXPECT_EQ(&TmainModule().GetOptions(), second);
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_NE(logged[2].find(app.File("vorlin.ini") + ": max_request_fields: 'abc' is not a valid integer value"),
            std::string::npos)
      << logged[2];

  ReleaseWebAppOptions();
  SetOptionsClock(previousClock);
  SetServerLogSink(nullptr);
}

}  // namespace
}  // namespace vorlin::testing

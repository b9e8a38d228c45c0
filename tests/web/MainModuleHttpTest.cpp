// The application's module through the real server program on the shop
// model: account login and its cookie, the main page with the role's lists
// and board, user cookies that no longer name an account, the rebuild of the
// options after AccountsRefreshInterval, the login bridge (file and HTTP),
// the error page through the template and its plain fallback.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include "common/html/acgiLow.h"
#include "common/model/ObjModel.h"
#include "common/model/ObjModelFiles.h"
#include "common/model/UserObjects.h"
#include "platform/core/TextUtil.h"
#include "tests/fixtures/ModelFixtureIds.h"
#include "tests/support/CannedHttpServer.h"
#include "tests/support/PageServer.h"

namespace vorlin::testing {
namespace {

namespace fs = std::filesystem;

const char kLoginPage[] = "<title>Přihlášení</title>";
const char kMainPage[] = "<title>Rozcestník</title>";
const char kTemplateErrorPage[] = "<header><h1>Vorlin</h1></header>";

// The main page's template: the two tags between markers that the tests find.
const char kMainTemplate[] =
    "<html><head><title>Rozcestník</title></head><body>\n"
    "<div id=\"lists\"><#tag_evidence_list></div>\n"
    "<div id=\"board\"><#tag_board></div>\n"
    "<div id=\"now\"><#tag_current_datetime></div>\n"
    "<form method=\"post\" action=\"f2m\"><#tag_formtoken></form>\n"
    "</body></html>\n";

std::string Between(const std::string& text, const std::string& start, const std::string& end) {
  const size_t from = text.find(start);
  if (from == std::string::npos) return "<missing " + start + ">";
  const size_t to = text.find(end, from + start.size());
  return text.substr(from + start.size(), to == std::string::npos ? std::string::npos : to - from - start.size());
}

std::string Board(const std::string& page) { return Between(page, "<div id=\"board\">", "</div>"); }
std::string Lists(const std::string& page) { return Between(page, "<div id=\"lists\">", "</div>\n"); }

void LoadFixtureModel(TInetMgrModel& model) {
  model.ModelEditMode = tModelEditMode::mdmEndUser;
  LoadModelFromFile(model, std::string(VORLIN_MODEL_FIXTURE_DIR) + "/" + kDefaultUserFileName);
}

std::string AccountID(std::string_view username) {
  TInetMgrModel model;
  LoadFixtureModel(model);
  for (int i = 0; i < model.UserAccounts().Count(); ++i)
    if (model.UserAccounts().Items(i).Username == username) return model.UserAccounts().Items(i).InstanceID();
  return {};
}

// A server of the shop model, whose customer role has a two-line board;
// change edits the user half before it is written.
class ShopServer : public PageServer {
 public:
  explicit ShopServer(const std::function<void(TInetMgrModel&)>& change = {}) {
    fs::copy_file(std::string(VORLIN_MODEL_FIXTURE_DIR) + "/lxrdef.idt", Folder().File("lxrdef.idt"));
    WriteUserHalf(change);
    Folder().Write("templates/main.html", kMainTemplate);
  }

  void WriteUserHalf(const std::function<void(TInetMgrModel&)>& change = {}) {
    TInetMgrModel model;
    LoadFixtureModel(model);
    auto* customers = static_cast<TApplicationRole*>(model.ApplicationRoles().FindByInstanceID(fixture::kCustomerRole));
    customers->UserOverride(true)->BlackBoard.SetText("Sleva 10 %\r\n<b>jen</b> dnes");
    if (change) change(model);
    SaveModelToFile(model, Folder().File(kDefaultUserFileName));
  }

  // The board of all registered users is kRegisteredBoard.
  void Start(Lines options = {}, const std::string& extraText = {}) {
    options.insert(options.begin(), {{"pgROZCESTNIK", "main.html"}, {"BlackBoard_RegisteredUsers", BoardLine(kRegisteredBoard)}});
    PageServer::Start(options, extraText);
  }

  static constexpr char kRegisteredBoard[] = "Vítejte\r\nv obchodě\r\n";
  // A board as the options file holds it: Base64 of its lines.
  static std::string BoardLine(std::string_view board) { return Base64Encode(board); }
};

// A client logged in through the login form; its user cookie is kept, and
// the form token of its session, which the login renewed, learnt from the
// main page.
BrowserClient LoggedIn(const PageServer& server, const std::string& user, const std::string& password) {
  BrowserClient client = server.ClientWithSession();
  client.PostForm("/CheckLogin", {{"USRNAME", user}, {"PSWD", password}, {"logdest", "/main"}});
  client.Get("/main");
  return client;
}

// Which page the answer is.
std::string PageKind(const HttpAnswer& answer) {
  for (const char* kind : {kLoginPage, kMainPage, kTemplateErrorPage})
    if (answer.body.find(kind) != std::string::npos) return kind;
  return answer.body;
}

TEST(MainModuleHttpTest, AccountLoginLeadsToTheMainPageOfTheRole) {
  ShopServer server;
  server.Start();
  BrowserClient client = server.ClientWithSession();
  EXPECT_EQ(PageKind(client.Get("/main")), kLoginPage);

  const HttpAnswer wrong =
      client.PostForm("/CheckLogin", {{"USRNAME", "novakova"}, {"PSWD", "Jana-heslo"}, {"logdest", "/main"}});
  EXPECT_EQ(PageKind(wrong), kLoginPage);
  EXPECT_NE(wrong.body.find("Nesprávné uživatelské jméno nebo heslo."), std::string::npos);
  EXPECT_EQ(client.Cookie("ZMQCGIUSERID"), "");

  client.PostForm("/CheckLogin", {{"USRNAME", "novakova"}, {"PSWD", "jana-heslo"}, {"logdest", "/main"}});
  // The cookie: the account's scrambled identity under the installation's seal.
  const std::string cookie = client.Cookie("ZMQCGIUSERID");
  const size_t dot = cookie.find('.');
  ASSERT_NE(dot, std::string::npos) << cookie;
  EXPECT_EQ(DecodeGUIDText(cookie.substr(0, dot)), AccountID("novakova"));

  const HttpAnswer main = client.Get("/main");
  EXPECT_EQ(main.status, 200);
  ASSERT_EQ(PageKind(main), kMainPage) << main.body;
  const std::string lists = Lists(main.body);
  EXPECT_NE(lists.find("Moje objednávky"), std::string::npos) << lists;
  EXPECT_NE(lists.find("Moje faktury"), std::string::npos) << lists;
  EXPECT_EQ(lists.find("Produkty"), std::string::npos) << lists;
  EXPECT_NE(lists.find("/ShowList?"), std::string::npos) << lists;
  EXPECT_EQ(Board(main.body), "Vítejte<br>v obchodě<br>Sleva 10 %<br><b>jen</b> dnes");

  // The other role: its own lists, and no board of its own.
  BrowserClient sales = LoggedIn(server, "dvorak", "karel-heslo");
  const HttpAnswer salesMain = sales.Get("/main");
  ASSERT_EQ(PageKind(salesMain), kMainPage) << salesMain.body;
  EXPECT_NE(Lists(salesMain.body).find("Produkty"), std::string::npos);
  EXPECT_EQ(Lists(salesMain.body).find("Moje faktury"), std::string::npos);
  EXPECT_EQ(Board(salesMain.body), "Vítejte<br>v obchodě");
}

TEST(MainModuleHttpTest, UserCookieOfNoAccountHereShowsTheLoginPage) {
  ShopServer server;
  server.Start();
  BrowserClient svoboda = LoggedIn(server, "svoboda", "petr-heslo");
  ASSERT_EQ(PageKind(svoboda.Get("/main")), kMainPage);
  const std::string svobodaCookie = svoboda.Cookie("ZMQCGIUSERID");

  // Another installation does not accept the seal, though it has the account.
  ShopServer other;
  other.Start();
  BrowserClient stranger = other.ClientWithSession();
  stranger.SetCookie("ZMQCGIUSERID", svobodaCookie);
  EXPECT_EQ(PageKind(stranger.Get("/main")), kLoginPage);

  // The test login's identity is no account.
  BrowserClient tester = server.ClientWithSession();
  tester.PostForm("/CheckLogin", {{"USRNAME", "ovtek"}, {"PSWD", "quillpond"}, {"logdest", "/zmtest"}});
  ASSERT_FALSE(tester.Cookie("ZMQCGIUSERID").empty());
  EXPECT_EQ(PageKind(tester.Get("/main")), kLoginPage);

  // The account is removed; the same installation reads the model again.
  server.Stop();
  server.WriteUserHalf([](TInetMgrModel& model) {
    model.UserAccounts().FindByInstanceID(AccountID("svoboda"))->Delete();
  });
  server.Start();
  EXPECT_EQ(PageKind(svoboda.Get("/main")), kLoginPage);
  EXPECT_EQ(PageKind(LoggedIn(server, "novakova", "jana-heslo").Get("/main")), kMainPage);
}

// A logout ends every login of the account, in every browser, and a restart
// does not bring them back; other accounts stay logged in.
TEST(MainModuleHttpTest, ALogoutEndsEveryLoginOfTheAccount) {
  ShopServer server;
  server.Start();
  BrowserClient first = LoggedIn(server, "novakova", "jana-heslo");
  BrowserClient second = LoggedIn(server, "novakova", "jana-heslo");  // another browser
  BrowserClient other = LoggedIn(server, "svoboda", "petr-heslo");
  const std::string firstCookie = first.Cookie("ZMQCGIUSERID");
  ASSERT_EQ(PageKind(second.Get("/main")), kMainPage);
  EXPECT_EQ(PageKind(first.Get("/main?logout=1")), kLoginPage);

  // The value from before the logout, sent again as someone who kept it
  // would, is no login.
  BrowserClient replay = server.ClientWithSession();
  replay.SetCookie("ZMQCGIUSERID", firstCookie);
  EXPECT_EQ(PageKind(replay.Get("/main")), kLoginPage);
  EXPECT_EQ(PageKind(second.Get("/main")), kLoginPage) << "the other browser's login ended too";
  EXPECT_EQ(PageKind(other.Get("/main")), kMainPage) << "another account stays";
  BrowserClient again = LoggedIn(server, "novakova", "jana-heslo");
  EXPECT_EQ(PageKind(again.Get("/main")), kMainPage);

  server.Stop();
  server.Start();
  EXPECT_EQ(PageKind(replay.Get("/main")), kLoginPage);
  EXPECT_EQ(PageKind(again.Get("/main")), kMainPage);
}

// The administrator gives an account a new password: the logins made with
// the old one end, the others stay.
TEST(MainModuleHttpTest, ANewPasswordEndsTheLoginsOfTheOldOne) {
  ShopServer server;
  server.Start();
  BrowserClient jana = LoggedIn(server, "novakova", "jana-heslo");
  BrowserClient petr = LoggedIn(server, "svoboda", "petr-heslo");
  ASSERT_EQ(PageKind(jana.Get("/main")), kMainPage);
  server.Stop();
  server.WriteUserHalf([](TInetMgrModel& model) {
    for (int i = 0; i < model.UserAccounts().Count(); ++i)
      if (model.UserAccounts().Items(i).Username == "novakova") model.UserAccounts().Items(i).Password = "nove-heslo";
  });
  server.Start();
  EXPECT_EQ(PageKind(jana.Get("/main")), kLoginPage);
  EXPECT_EQ(PageKind(petr.Get("/main")), kMainPage);
  EXPECT_EQ(PageKind(LoggedIn(server, "novakova", "nove-heslo").Get("/main")), kMainPage);
}

// The options are built again only when AccountsRefreshInterval is set and
// has passed: the board of the options file shows which build answers.
TEST(MainModuleHttpTest, OptionsAreRebuiltAfterTheRefreshInterval) {
  for (const int interval : {1, 0}) {
    ShopServer server;
    server.Start({{"AccountsRefreshInterval", std::to_string(interval)}});
    BrowserClient client = LoggedIn(server, "dvorak", "karel-heslo");
    ASSERT_EQ(Board(client.Get("/main").body), "Vítejte<br>v obchodě");
    std::string ini = server.Folder().Read("vorlin.ini");
    const std::string before = ShopServer::BoardLine(ShopServer::kRegisteredBoard);
    ini.replace(ini.find(before), before.size(), ShopServer::BoardLine("Nazdar\r\n"));
    server.Folder().Write("vorlin.ini", ini);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    // A request keeps the options it found; after it they go.
    client.Get("/main");
    const std::string board = Board(client.Get("/main").body);
    EXPECT_EQ(board, interval == 1 ? "Nazdar" : "Vítejte<br>v obchodě") << interval;
  }
}

// The section INTERNAT sets the formats of the whole server when the options
// are built; a separator it cannot use fails the build with a clear message.
TEST(MainModuleHttpTest, RegionalSettingsFormatThePages) {
  ShopServer server;
  server.Start({}, "[INTERNAT]\ndate_format=yyyy/mm/dd\ndate_separator=45\ntime_format=hh'h'nn\n");
  const std::string now = Between(LoggedIn(server, "dvorak", "karel-heslo").Get("/main").body, "<div id=\"now\">",
                                  "</div>");
  EXPECT_TRUE(std::regex_match(now, std::regex(R"(^20\d\d-\d\d-\d\d( \d\dh\d\d)?$)"))) << now;

  // One it cannot use stops the start, naming the file and the key.
  ShopServer refused;
  try {
    refused.Start({}, "[INTERNAT]\ndecimal_separator=č\n");
    ADD_FAILURE() << "started";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(refused.Folder().File("vorlin.ini") + ": Regional settings: decimal_separator"),
              std::string::npos)
        << e.what();
  }
}

TEST(MainModuleHttpTest, BridgeFileLogsInItsUser) {
  struct Case {
    const char* reply;
    const char* page;
  } cases[] = {
      {R"({"err":0,"value":"novakova"})", kMainPage},
      {R"({"err":1,"value":"novakova"})", kLoginPage},
      {R"({"err":0,"value":"nikdo"})", kLoginPage},
  };
  for (const Case& c : cases) {
    ShopServer server;
    const std::string replyFile = server.Folder().Write("bridge.json", c.reply);
    server.Start({{"bridge_url", replyFile}});
    BrowserClient client = server.ClientWithSession();
    const HttpAnswer answer = client.Get("/main");
    EXPECT_EQ(PageKind(answer), c.page) << c.reply;
    if (c.page == kMainPage) {
      // The login is kept in the sealed cookie, as after the login form.
      const std::string cookie = client.Cookie("ZMQCGIUSERID");
      EXPECT_EQ(DecodeGUIDText(cookie.substr(0, cookie.find('.'))), AccountID("novakova"));
    }
  }
}

TEST(MainModuleHttpTest, BridgeAsksItsURLWithTheEncodedTicket) {
  CannedHttpServer bridge([](const std::string& head) {
    const bool known = head.starts_with("GET /sso?t=ab%26x%3D1 ");
    return CannedHttpServer::Ok(known ? R"({"err":0,"value":"dvorak"})" : R"({"err":1})");
  });
  ShopServer server;
  server.Start({{"bridge_url", bridge.BaseURL() + "/sso"}, {"bridge_in_param", "ticket"}, {"bridge_url_param", "t"}});
  EXPECT_EQ(PageKind(server.ClientWithSession().Get("/main?ticket=ab%26x%3D1")), kMainPage);
  EXPECT_EQ(PageKind(server.ClientWithSession().Get("/main?ticket=ab&x=1")), kLoginPage);
  EXPECT_EQ(PageKind(server.ClientWithSession().Get("/main")), kLoginPage);
  const std::vector<std::string> requests = bridge.Requests();
  ASSERT_EQ(requests.size(), 2u);  // no ticket, no question
  EXPECT_TRUE(requests[0].starts_with("GET /sso?t=ab%26x%3D1 HTTP/1.1\r\n")) << requests[0];
  EXPECT_TRUE(requests[1].starts_with("GET /sso?t=ab HTTP/1.1\r\n")) << requests[1];
  EXPECT_NE(requests[0].find("User-Agent: ZMQPLUGIN\r\n"), std::string::npos);
}

// The reorder action names a plug-in class that nobody registered: the
// action page cannot be made.
std::string UnregisteredPluginAction() {
  return "/Action?ID=" + FormEncode(fixture::kMyOrders) + "&EID=" + FormEncode(fixture::kReorderAction) + "&PID=1";
}
const std::string kNotRegistered = "Class " + std::string(fixture::kReorderPluginClass) + " is not registered";

TEST(MainModuleHttpTest, ErrorsShowTheErrorTemplateOrThePlainPage) {
  ShopServer server;
  server.Start();
  BrowserClient client = LoggedIn(server, "novakova", "jana-heslo");
  struct Case {
    std::string path;
    std::string message;
    int status;  // sent, and shown on the page
  } cases[] = {
      {"/Register", "Neplatný vstupní bod", 404},  // a POST action
      {"/nowhere", "Neplatný vstupní bod", 404},
      {UnregisteredPluginAction(), kNotRegistered, 500},
  };
  for (const Case& c : cases) {
    const HttpAnswer answer = client.Get(c.path + "&ZMQTOKEN=" + client.FormToken());
    EXPECT_EQ(answer.status, c.status) << c.path;
    EXPECT_EQ(PageKind(answer), kTemplateErrorPage) << c.path;
    EXPECT_NE(answer.body.find(c.message), std::string::npos) << c.path << ": " << answer.body;
    EXPECT_NE(answer.body.find("Chyba č." + std::to_string(c.status)), std::string::npos) << answer.body;
  }

  ShopServer broken;
  broken.Start({{"pgERROR", "missing.html"}});
  BrowserClient brokenClient = LoggedIn(broken, "novakova", "jana-heslo");
  const HttpAnswer plain = brokenClient.Get(UnregisteredPluginAction() + "&ZMQTOKEN=" + brokenClient.FormToken());
  EXPECT_EQ(plain.status, 500);
  EXPECT_EQ(plain.body.find(kTemplateErrorPage), std::string::npos);
  EXPECT_NE(plain.body.find(kNotRegistered), std::string::npos) << plain.body;
  const HttpAnswer unknown = brokenClient.Get("/nowhere");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_NE(unknown.body.find("Neplatný vstupní bod"), std::string::npos) << unknown.body;
}

}  // namespace
}  // namespace vorlin::testing

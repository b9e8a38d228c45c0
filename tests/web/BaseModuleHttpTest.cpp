// The base web module through the real server program: sessions, logout,
// the login guard, the login check, static pages, the calendar and the error
// page, with a client that keeps cookies as a browser does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "platform/core/DateTime.h"
#include "tests/support/Certs.h"
#include "tests/support/PageServer.h"

namespace vorlin::testing {
namespace {

const std::regex kSessionCookie(
    R"(^ZMQSESSIONID=%7b[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}%7d; path=/; HttpOnly; SameSite=Lax$)");
// The test login's identity as the user cookie carries it: sealed with the
// time of issue, whether it is persistent and the stamp of its password.
const std::regex kSealedTestLogin(R"(^TEST\.[0-9]{13}\.[01]\.[0-9a-f]{16}\.[0-9a-f]{64}$)");

bool IsTestLogin(const std::string& userCookie) { return std::regex_match(userCookie, kSealedTestLogin); }

// The user cookie that a login's answer sets, after the new session's.
std::string UserCookieOf(const HttpAnswer& answer) {
  const std::vector<std::string> cookies = BrowserClient::SetCookies(answer);
  if (cookies.size() != 2 || !std::regex_match(cookies[0], kSessionCookie)) return "(not a session and a login)";
  return cookies[1];
}

// "expires=Sun, 06 Nov 1994 00:00:00 GMT" for a day (cookie expiry dates are
// whole days here).
std::string ExpiresText(TDateTime day) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const DateParts p = DecodeDateTime(day);
  char text[64];
  std::snprintf(text, sizeof text, "expires=%s, %02d %s %04d 00:00:00 GMT", kDays[p.dayOfWeek], p.day,
                kMonths[p.month - 1], p.year);
  return text;
}

// One server for the whole suite: every case starts from a fresh client.
class BaseModuleHttpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new PageServer();
    server_->Folder().Write("templates/reflect.html", "[<#tag_param_q>][<#tag_currenturl>]");
    server_->Start({}, "[SIMPLEPAGES]\nREFLECT=reflect.html\n");
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // The login form of the current session (an account's login page, which
  // a test login does not pass), filled in and sent.
  static HttpAnswer LogIn(BrowserClient& client, const std::string& destination, const std::string& password,
                          std::vector<std::pair<std::string, std::string>> more = {}) {
    client.Get("/main");
    std::vector<std::pair<std::string, std::string>> fields{
        {"USRNAME", "ovtek"}, {"PSWD", password}, {"logdest", destination}, {"logqry", ""}};
    for (const auto& field : more) {
      auto same = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == field.first; });
      if (same != fields.end())
        same->second = field.second;
      else
        fields.push_back(field);
    }
    return client.PostForm("/CheckLogin", fields);
  }

  static PageServer* server_;
};

PageServer* BaseModuleHttpTest::server_ = nullptr;

TEST_F(BaseModuleHttpTest, FirstRequestStartsABrowserSessionOnce) {
  BrowserClient client = server_->Client();
  HttpAnswer first = client.Get("/Page");
  EXPECT_EQ(first.status, 200);
  EXPECT_NE(first.body.find("Vítejte"), std::string::npos) << first.body;
  const std::vector<std::string> cookies = BrowserClient::SetCookies(first);
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_TRUE(std::regex_match(cookies[0], kSessionCookie)) << cookies[0];
  EXPECT_EQ(client.Cookie("ZMQSESSIONID").size(), 38u);

  HttpAnswer second = client.Get("/Page?ID=ENG");
  EXPECT_NE(second.body.find("Welcome"), std::string::npos) << second.body;
  EXPECT_TRUE(BrowserClient::SetCookies(second).empty());
}

TEST_F(BaseModuleHttpTest, CalendarNeedsASession) {
  BrowserClient stranger = server_->Client();
  HttpAnswer refused = stranger.Get("/Cal");
  EXPECT_EQ(refused.status, 500);  // the error page's status
  EXPECT_NE(refused.body.find("Cross link not allowed"), std::string::npos);
  EXPECT_TRUE(BrowserClient::SetCookies(refused).empty());

  BrowserClient client = server_->ClientWithSession();
  HttpAnswer sheet = client.Get("/Cal?CalDate=24.12.2026&CalElementID=datum");
  EXPECT_NE(sheet.body.find("CalMonth"), std::string::npos);
  EXPECT_NE(sheet.body.find("prosinec"), std::string::npos);
  EXPECT_EQ(sheet.body.find("Cross link"), std::string::npos);
}

// The server's module shows the application's error template (the plain
// page in the request's language is the base module's, tested in process),
// with the status that the page shows.
TEST_F(BaseModuleHttpTest, UnknownPathShowsTheErrorPageWithStatus404) {
  for (const char* lang : {"", "?lang=eng"}) {
    HttpAnswer answer = server_->Client().Get(std::string("/no/such/page") + lang);
    EXPECT_EQ(answer.status, 404);
    EXPECT_NE(answer.body.find("Neplatný vstupní bod"), std::string::npos);
    EXPECT_NE(answer.body.find("404"), std::string::npos) << answer.body;
    EXPECT_NE(answer.body.find("<title>Chyba</title>"), std::string::npos) << answer.body;
  }
}

TEST_F(BaseModuleHttpTest, LogoutSendsEveryCookieTwiceAsLoggedOut) {
  BrowserClient client = server_->ClientWithSession();
  client.SetCookie("ZMQCGIUSERID", "TEST");
  client.SetCookie("theme", "dark");
  HttpAnswer answer = client.Get("/Page?logout=1");
  EXPECT_NE(answer.body.find("Vítejte"), std::string::npos);

  const std::vector<std::string> cookies = BrowserClient::SetCookies(answer);
  ASSERT_EQ(cookies.size(), 6u);
  const std::string expires = ExpiresText(std::floor(Now()) - 300);
  // Cookies in the order the request named them (the client sends them
  // sorted by name).
  const char* const names[] = {"ZMQCGIUSERID", "ZMQSESSIONID", "theme"};
  for (int i = 0; i < 3; ++i) {
    const std::string name = names[i];
    const std::string extra = "; HttpOnly; SameSite=Lax";
    EXPECT_EQ(cookies[i], name + "=logged_out; path=/" + extra);
    EXPECT_EQ(cookies[3 + i], name + "=logged_out; domain=127.0.0.1; path=/; " + expires + extra);
  }
  // The session ends with the logout: the next page starts a new one.
  HttpAnswer next = client.Get("/Page");
  ASSERT_EQ(BrowserClient::SetCookies(next).size(), 1u);
  EXPECT_TRUE(std::regex_match(BrowserClient::SetCookies(next)[0], kSessionCookie));
}

TEST_F(BaseModuleHttpTest, ProtectedPathShowsTheLoginPageWithTheDestination) {
  BrowserClient client = server_->ClientWithSession();
  HttpAnswer answer = client.Get("/zmtest2?x=1&logout=&y=2");
  EXPECT_NE(answer.body.find("<title>Přihlášení</title>"), std::string::npos);
  EXPECT_NE(answer.body.find(R"(name="logdest" value="/zmtest2")"), std::string::npos);
  EXPECT_NE(answer.body.find(R"(name="logqry" value="x=1&amp;y=2")"), std::string::npos);
  EXPECT_NE(answer.body.find(R"(action="http://127.0.0.1:)" + std::to_string(server_->Port()) +
                             "/CheckLogin?ZMQTOKEN=" + client.FormToken() + "\""),
            std::string::npos);

  HttpAnswer english = client.Get("/zmtest?lang=eng");
  EXPECT_NE(english.body.find("<title>Log in</title>"), std::string::npos);
}

struct LoginOkCase {
  const char* lang;
  const char* expected;
};

TEST_F(BaseModuleHttpTest, TestLoginToZmtest2ShowsTheBuiltInPage) {
  const LoginOkCase cases[] = {
      {"", "<HTML><HEAD><TITLE>Prihlaseni OK</TITLE></HEAD><BODY>Prihlaseni probehlo OK. Pokracujte kliknutim "
           "<a href=\"http://127.0.0.1:PORT/zmtest2?a=1&amp;b=2\">zde</a></BODY></HTML>"},
      {"eng", "<HTML><HEAD><TITLE>Login OK</TITLE></HEAD><BODY>Login OK. Please continue by clicking the "
              "following <a href=\"http://127.0.0.1:PORT/zmtest2?a=1&amp;b=2\">link</a></BODY></HTML>"},
  };
  for (const LoginOkCase& c : cases) {
    BrowserClient client = server_->ClientWithSession();
    // A login to /zmtest first leaves a template file in the producer.
    LogIn(client, "/zmtest", "quillpond");
    HttpAnswer answer = LogIn(client, "/zmtest2", "quillpond", {{"lang", c.lang}, {"logqry", "a=1&b=2"}});
    std::string expected = c.expected;
    expected.replace(expected.find("PORT"), 4, std::to_string(server_->Port()));
    EXPECT_EQ(answer.body, expected + "\r\n") << c.lang;
    EXPECT_TRUE(IsTestLogin(client.Cookie("ZMQCGIUSERID"))) << client.Cookie("ZMQCGIUSERID");
    EXPECT_EQ(UserCookieOf(answer), "ZMQCGIUSERID=" + client.Cookie("ZMQCGIUSERID") + "; path=/; HttpOnly; SameSite=Lax");

    // Logged in: the protected page answers (with the test page).
    HttpAnswer page = client.Get("/zmtest2");
    EXPECT_NE(page.body.find("Neplatný požadavek"), std::string::npos);
  }
}

TEST_F(BaseModuleHttpTest, TestLoginToZmtestShowsTheLoginOkTemplate) {
  BrowserClient client = server_->ClientWithSession();
  HttpAnswer answer = LogIn(client, "/zmtest", "quillpond");
  EXPECT_NE(answer.body.find("Přihlášení proběhlo v pořádku"), std::string::npos);
  EXPECT_NE(answer.body.find("/zmtest\">zde</a>"), std::string::npos);
  EXPECT_TRUE(IsTestLogin(client.Cookie("ZMQCGIUSERID")));
}

TEST_F(BaseModuleHttpTest, WrongPasswordShowsTheFailedLoginTextUnlessQuiet) {
  BrowserClient client = server_->ClientWithSession();
  HttpAnswer failed = LogIn(client, "/zmtest2", "wrong");
  EXPECT_NE(failed.body.find("<title>Přihlášení</title>"), std::string::npos);
  EXPECT_NE(failed.body.find("Nesprávné uživatelské jméno nebo heslo."), std::string::npos);
  EXPECT_TRUE(BrowserClient::SetCookies(failed).empty());

  HttpAnswer quiet = LogIn(client, "/zmtest2", "wrong", {{"quiet", "1"}});
  EXPECT_NE(quiet.body.find("<title>Přihlášení</title>"), std::string::npos);
  EXPECT_EQ(quiet.body.find("Nesprávné"), std::string::npos);

  HttpAnswer english = LogIn(client, "/zmtest2", "wrong", {{"lang", "eng"}});
  EXPECT_NE(english.body.find("Wrong user name or password."), std::string::npos);

  // The right password for another destination is no test login either.
  EXPECT_NE(LogIn(client, "/Page", "quillpond").body.find("Nesprávné"), std::string::npos);
  // Still not logged in.
  EXPECT_NE(client.Get("/zmtest2").body.find("<title>Přihlášení</title>"), std::string::npos);
}

TEST_F(BaseModuleHttpTest, StoredLoginCarriesDomainPathAndExpiry) {
  BrowserClient client = server_->ClientWithSession();
  HttpAnswer answer = LogIn(client, "/zmtest2", "quillpond", {{"storecookies", "1"}});
  EXPECT_TRUE(IsTestLogin(client.Cookie("ZMQCGIUSERID")));
  EXPECT_EQ(UserCookieOf(answer), "ZMQCGIUSERID=" + client.Cookie("ZMQCGIUSERID") + "; domain=127.0.0.1; path=/; " +
                                      ExpiresText(std::floor(Now()) + 1) + "; HttpOnly; SameSite=Lax");
}

TEST_F(BaseModuleHttpTest, LogoutOnAProtectedPathShowsTheLoginPageEvenWhenLoggedIn) {
  BrowserClient client = server_->ClientWithSession();
  LogIn(client, "/zmtest2", "quillpond");
  ASSERT_TRUE(IsTestLogin(client.Cookie("ZMQCGIUSERID")));
  HttpAnswer answer = client.Get("/zmtest2?logout=1");
  EXPECT_NE(answer.body.find("<title>Přihlášení</title>"), std::string::npos);
  EXPECT_EQ(client.Cookie("ZMQCGIUSERID"), "logged_out");
  // A user cookie "logged_out" is no login.
  EXPECT_NE(client.Get("/zmtest2").body.find("<title>Přihlášení</title>"), std::string::npos);
}

TEST_F(BaseModuleHttpTest, LogoutFieldOfTheLoginFormIsNoLogout) {
  BrowserClient client = server_->ClientWithSession();
  HttpAnswer answer = LogIn(client, "/zmtest2", "quillpond", {{"logout", "1"}});
  EXPECT_NE(answer.body.find("Prihlaseni probehlo OK"), std::string::npos);
  for (const std::string& cookie : BrowserClient::SetCookies(answer))
    EXPECT_EQ(cookie.find("logged_out"), std::string::npos) << cookie;
}

// Request values that a page shows come out as text, never as markup.
TEST_F(BaseModuleHttpTest, ReflectedRequestValuesAreShownAsText) {
  const std::string attack = "\"><script>alert(1)</script>";
  const std::string encodedAttack = FormEncode(attack);
  BrowserClient client = server_->ClientWithSession();

  HttpAnswer page = client.Get("/Page?ID=REFLECT&q=" + encodedAttack);
  EXPECT_EQ(page.body.find("<script>"), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("[&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;]"), std::string::npos) << page.body;

  HttpAnswer login = client.Get("/zmtest2?q=" + encodedAttack);
  EXPECT_EQ(login.body.find("<script>"), std::string::npos);
  EXPECT_NE(login.body.find("q=" + encodedAttack), std::string::npos);

  HttpAnswer posted = client.PostForm("/CheckLogin", {{"USRNAME", attack}, {"PSWD", "x"}, {"logdest", "/" + attack},
                                                      {"logqry", attack}});
  EXPECT_EQ(posted.body.find("<script>"), std::string::npos);
  EXPECT_NE(posted.body.find(R"(name="logdest" value="/&quot;&gt;&lt;script&gt;)"), std::string::npos);

  HttpAnswer link = client.PostForm("/CheckLogin", {{"USRNAME", "ovtek"}, {"PSWD", "quillpond"},
                                                    {"logdest", "/zmtest2"}, {"logqry", attack}});
  EXPECT_EQ(link.body.find("<script>"), std::string::npos);
  EXPECT_NE(link.body.find("?&quot;&gt;&lt;script&gt;"), std::string::npos) << link.body;
}

// The test login's account comes from the options file; it is off unless
// both lines have a value, as the bundled application ships it.
TEST(BaseModuleSettingsTest, TestLoginAccountComesFromTheOptionsFile) {
  struct Case {
    PageServer::Lines lines;
    const char* user;
    const char* password;
    bool loggedIn;
  };
  const Case cases[] = {
      {{}, "ovtek", "quillpond", true},
      {{{"test_login_user", "anna"}, {"test_login_password", "s3cret"}}, "anna", "s3cret", true},
      {{{"test_login_user", "anna"}, {"test_login_password", "s3cret"}}, "ovtek", "quillpond", false},
      {{{"test_login_user", ""}}, "ovtek", "quillpond", false},
      {{{"test_login_password", ""}}, "ovtek", "", false},
      // the bundled defaults alone: off
      {{{"test_login_user", ""}, {"test_login_password", ""}}, "", "", false},
  };
  for (const Case& c : cases) {
    PageServer server;
    server.Start(c.lines);
    BrowserClient client = server.ClientWithSession();
    HttpAnswer answer = client.PostForm("/CheckLogin", {{"USRNAME", c.user}, {"PSWD", c.password},
                                                        {"logdest", "/zmtest2"}});
    EXPECT_EQ(IsTestLogin(client.Cookie("ZMQCGIUSERID")), c.loggedIn) << c.user;
  }
}

TEST(BaseModuleTlsTest, UserCookieIsSecureOverHttps) {
  PageServer server;
  const TestCertificate cert = MakeTestCertificate(server.Folder().Path());
  const int sslPort = test::FreePort();
  server.Start({{"SSLPort", std::to_string(sslPort)},
                {"SSLCERT", "cert.pem"},
                {"SSLKEY", "key.pem"},
                {"SSLROOTCERT", "cert.pem"},
                {"SSLPSWD", cert.password}});
  // The TLS listener comes up after the plain one.
  ASSERT_TRUE(test::WaitUntil([sslPort] {
    try {
      HttpConnection probe(sslPort, true);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }));
  BrowserClient client(sslPort, true);
  client.Get("/zmtest");
  HttpAnswer answer = client.PostForm("/CheckLogin", {{"USRNAME", "ovtek"}, {"PSWD", "quillpond"},
                                                      {"logdest", "/zmtest2"}});
  const std::vector<std::string> cookies = BrowserClient::SetCookies(answer);
  ASSERT_EQ(cookies.size(), 2u);
  EXPECT_TRUE(IsTestLogin(client.Cookie("ZMQCGIUSERID")));
  EXPECT_TRUE(cookies[0].starts_with("ZMQSESSIONID=") && cookies[0].ends_with("; path=/; secure; HttpOnly; SameSite=Lax"))
      << cookies[0];
  EXPECT_EQ(cookies[1], "ZMQCGIUSERID=" + client.Cookie("ZMQCGIUSERID") + "; path=/; secure; HttpOnly; SameSite=Lax");
}

}  // namespace
}  // namespace vorlin::testing

// What the base module refuses or limits, through the real server program:
// requests with too many fields, logouts with too many cookies, cross-site
// requests to session-bound pages, login destinations off this server, a
// posted body carried into the login page, session IDs that the server did
// not issue, login forms without their token or from another origin, and
// the session a login starts.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/PageServer.h"

namespace vorlin::testing {
namespace {

constexpr int kFieldLimit = 50;

const std::regex kNewSessionCookie(
    R"(^ZMQSESSIONID=%7b[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}%7d; path=/; HttpOnly; SameSite=Lax$)");

// The value of the login page's hidden input of that name.
std::string HiddenValue(const HttpAnswer& page, const std::string& name) {
  const std::string marker = "name=\"" + name + "\" value=\"";
  const size_t start = page.body.find(marker);
  if (start == std::string::npos) return "(no " + name + " field)";
  const size_t valueStart = start + marker.size();
  return page.body.substr(valueStart, page.body.find('"', valueStart) - valueStart);
}

class RequestGuardsHttpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new PageServer();
    server_->Folder().Write("templates/reflect.html", "[<#tag_param_q>]");
    server_->Folder().Write("templates/session.html", "[<#tag_sessionid>]");
    // The wrong passwords of these tests must not lock the test login out.
    server_->Start({{"max_request_fields", std::to_string(kFieldLimit)},
                    {"login_failures_per_account", "0"},
                    {"login_failures_per_address", "0"}},
                   "[SIMPLEPAGES]\nREFLECT=reflect.html\nSESSION=session.html\n");
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  static PageServer* server_;
};

PageServer* RequestGuardsHttpTest::server_ = nullptr;

// "f1=1&f2=2&..." with count fields.
std::string Fillers(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += (i > 1 ? "&f" : "f") + std::to_string(i) + "=" + std::to_string(i);
  return text;
}

// The same as form fields.
std::vector<std::pair<std::string, std::string>> FillerFields(int count) {
  std::vector<std::pair<std::string, std::string>> fields;
  for (int i = 1; i <= count; ++i) fields.emplace_back("f" + std::to_string(i), std::to_string(i));
  return fields;
}

// count parts, the form token among them.
std::string MultipartBody(int parts, const std::string& boundary, const std::string& token) {
  std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"ZMQTOKEN\"\r\n\r\n" + token + "\r\n";
  for (int i = 2; i <= parts; ++i)
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"f" + std::to_string(i) + "\"\r\n\r\nv\r\n";
  return body + "--" + boundary + "--\r\n";
}

TEST_F(RequestGuardsHttpTest, FieldsBeyondTheLimitAreAnswered413) {
  HttpClient http(server_->Port());
  const std::string form = "Content-Type: application/x-www-form-urlencoded";
  const std::string multipart = "Content-Type: multipart/form-data; boundary=XyZ";
  struct Case {
    const char* what;
    int fields;
    int status;
  } cases[] = {{"at the limit", kFieldLimit, 200}, {"one more", kFieldLimit + 1, 413}, {"far more", 300, 413}};
  for (const Case& c : cases) {
    // A query: ID and q count among the fields.
    HttpAnswer get = http.Get("/Page?ID=REFLECT&" + Fillers(c.fields - 2) + "&q=last");
    EXPECT_EQ(get.status, c.status) << c.what;
    if (c.status == 200) {
      EXPECT_NE(get.body.find("[last]"), std::string::npos) << c.what;
    }

    // The login form's own fields: the form token and logdest among them.
    BrowserClient client = server_->ClientWithSession();
    std::vector<std::pair<std::string, std::string>> fields = FillerFields(c.fields - 2);
    fields.emplace_back("logdest", "/last");
    HttpAnswer post = client.PostForm("/CheckLogin", fields);
    EXPECT_EQ(post.status, c.status) << c.what;
    if (c.status == 200) {
      EXPECT_EQ(HiddenValue(post, "logdest"), "/last") << c.what;
    }

    const std::string cookie = "Cookie: ZMQSESSIONID=" + FormEncode(client.Cookie("ZMQSESSIONID"));
    HttpAnswer parts =
        http.Request("POST", "/CheckLogin", {multipart, cookie}, MultipartBody(c.fields, "XyZ", client.FormToken()));
    EXPECT_EQ(parts.status, c.status) << c.what;
    if (c.status == 200) {
      EXPECT_NE(parts.body.find("<title>Přihlášení</title>"), std::string::npos) << c.what;
    }
  }
}

// Many fields in a body and a query: every one is read, and a query field
// comes through unless the body has a value of that name.
TEST(RequestFieldsHttpTest, ManyFieldsAreAllRead) {
  PageServer server;
  server.Start();
  BrowserClient client = server.ClientWithSession();
  std::vector<std::pair<std::string, std::string>> fields = FillerFields(3900);
  fields.insert(fields.end(), {{"logdest", "/from/body"}, {"USRNAME", "u"}, {"PSWD", "p"}});
  HttpAnswer answer = client.PostForm("/CheckLogin?lang=eng&logqry=fromquery&logdest=%2Fignored", fields);
  EXPECT_EQ(answer.status, 200);
  EXPECT_NE(answer.body.find("Wrong user name or password."), std::string::npos);
  EXPECT_EQ(HiddenValue(answer, "logdest"), "/from/body");
  EXPECT_EQ(HiddenValue(answer, "logqry"), "fromquery");
}

TEST_F(RequestGuardsHttpTest, LogoutAnswersAtMostTheCookiesItReads) {
  BrowserClient client = server_->ClientWithSession();
  for (int i = 0; i < 1000; ++i) client.SetCookie("c" + std::to_string(1000 + i), "v");
  HttpAnswer answer = client.Get("/Page?logout=1");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(BrowserClient::SetCookies(answer).size(), 2u * 150u);
}

TEST_F(RequestGuardsHttpTest, SessionBoundPageRefusesCrossSiteRequests) {
  const std::string self = "http://127.0.0.1:" + std::to_string(server_->Port());
  struct Case {
    std::vector<std::string> headers;
    bool refused;
  } cases[] = {
      {{}, false},
      {{"Sec-Fetch-Site: same-origin"}, false},
      {{"Sec-Fetch-Site: none"}, false},
      {{"Sec-Fetch-Site: cross-site"}, true},
      {{"Sec-Fetch-Site: Cross-Site"}, true},
      {{"Sec-Fetch-Site: same-site"}, true},
      {{"Origin: http://127.0.0.1:9999"}, true},
      {{"Origin: https://127.0.0.1:" + std::to_string(server_->Port())}, true},
      {{"Origin: " + self}, false},
      {{"Origin: http://evil.example"}, true},
      {{"Origin: http://127.0.0.1.evil.example:" + std::to_string(server_->Port())}, true},
      {{"Origin: null"}, true},
      {{"Sec-Fetch-Site: same-origin", "Origin: " + self}, false},
  };
  for (const Case& c : cases) {
    BrowserClient client = server_->ClientWithSession();
    HttpAnswer answer = client.Get("/Cal?CalDate=24.12.2026&CalElementID=datum", c.headers);
    const std::string what = c.headers.empty() ? "(none)" : c.headers.back();
    EXPECT_EQ(answer.body.find("Cross link not allowed") != std::string::npos, c.refused) << what;
    EXPECT_EQ(answer.body.find("CalMonth") != std::string::npos, !c.refused) << what;
  }
  // Pages that need no session are not refused.
  EXPECT_NE(server_->Client().Get("/Page", {"Sec-Fetch-Site: cross-site"}).body.find("Vítejte"), std::string::npos);
}

TEST_F(RequestGuardsHttpTest, LoginDestinationMustBeAPathOnThisServer) {
  struct Case {
    const char* logdest;
    const char* kept;
  } cases[] = {
      {"/zmtest2", "/zmtest2"},
      {"/a/b.html", "/a/b.html"},
      {"//evil.example/x", "/"},
      {"/a//b", "/"},
      {"https://evil.example/", "/"},
      {"javascript:alert(1)", "/"},
      {"/\\evil.example", "/"},
      {"\\\\evil.example", "/"},
      {"/\t/evil.example", "/"},
      {"evil.example", "/"},
      {"", "/"},
  };
  for (const Case& c : cases) {
    BrowserClient client = server_->ClientWithSession();
    HttpAnswer answer = client.PostForm(
        "/CheckLogin", {{"USRNAME", "ovtek"}, {"PSWD", "wrong"}, {"logdest", c.logdest}, {"logqry", "a=1"}});
    EXPECT_EQ(HiddenValue(answer, "logdest"), c.kept) << c.logdest;
    EXPECT_EQ(HiddenValue(answer, "logqry"), std::string(c.kept) == "/" ? "" : "a=1") << c.logdest;
  }
}

TEST_F(RequestGuardsHttpTest, PostedBodyIsNotCarriedIntoTheLoginPage) {
  BrowserClient client = server_->ClientWithSession();
  HttpAnswer posted = client.PostForm("/zmtest2", {{"PSWD", "hunter2"}, {"x", "1"}});
  EXPECT_NE(posted.body.find("<title>Přihlášení</title>"), std::string::npos);
  EXPECT_EQ(posted.body.find("hunter2"), std::string::npos) << posted.body;
  EXPECT_EQ(HiddenValue(posted, "logdest"), "/zmtest2");
  EXPECT_EQ(HiddenValue(posted, "logqry"), "");
  // A GET keeps its query.
  EXPECT_EQ(HiddenValue(client.Get("/zmtest2?x=1"), "logqry"), "x=1");
}

TEST_F(RequestGuardsHttpTest, SessionIdThisServerDidNotIssueIsNoSession) {
  PageServer otherInstallation;
  otherInstallation.Start();
  const std::string cases[] = {
      "{not-a-guid}",
      "6F9619FF-8B86-D011-B42D-00C04FC964FF",
      "{6F9619FF-8B86-D011-B42D-00C04FC964F'}",
      "{6F9619FF-8B86-D011-B42D-00C04FC964FF}' OR '1'='1",
      "{6F9619FF-8B86-D011-B42D-00C04FC964FF",
      // Well-formed GUIDs that this server did not issue.
      "{6F9619FF-8B86-4011-B42D-00C04FC964FF}",
      otherInstallation.ClientWithSession().Cookie("ZMQSESSIONID"),
  };
  for (const std::string& session : cases) {
    SCOPED_TRACE(session);
    BrowserClient client = server_->Client();
    client.SetCookie("ZMQSESSIONID", session);
    HttpAnswer answer = client.Get("/Page?ID=SESSION");
    const std::vector<std::string> cookies = BrowserClient::SetCookies(answer);
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_TRUE(std::regex_match(cookies[0], kNewSessionCookie)) << cookies[0];
    EXPECT_EQ(answer.body.find(session), std::string::npos);
    // The page of this request already sees the new session, and so does the next.
    EXPECT_NE(answer.body.find("[" + client.Cookie("ZMQSESSIONID") + "]"), std::string::npos) << answer.body;
    EXPECT_NE(client.Get("/Page?ID=SESSION").body.find("[" + client.Cookie("ZMQSESSIONID") + "]"), std::string::npos);

    BrowserClient stranger = server_->Client();
    stranger.SetCookie("ZMQSESSIONID", session);
    EXPECT_NE(stranger.Get("/Cal").body.find("Cross link not allowed"), std::string::npos);
  }
}

// The login form is taken only with the form token of the session, and
// only when no browser says another origin sent it. Without either header
// the token decides.
TEST_F(RequestGuardsHttpTest, LoginFormNeedsItsTokenAndItsOwnOrigin) {
  const std::string own = "http://127.0.0.1:" + std::to_string(server_->Port());
  enum class Token { own, none, otherSession };
  struct Case {
    const char* name;
    Token token;
    std::vector<std::string> headers;
    bool taken;
  } cases[] = {
      {"the page's form, no headers", Token::own, {}, true},
      {"the page's form from its origin", Token::own, {"Origin: " + own, "Sec-Fetch-Site: same-origin"}, true},
      {"typed by the user", Token::own, {"Sec-Fetch-Site: none"}, true},
      {"its origin with the default port written out", Token::own, {"Origin: " + own}, true},
      {"no token", Token::none, {}, false},
      {"no token, from its origin", Token::none, {"Origin: " + own, "Sec-Fetch-Site: same-origin"}, false},
      {"another session's token", Token::otherSession, {}, false},
      {"another host", Token::own, {"Origin: http://evil.example"}, false},
      {"another port", Token::own, {"Origin: http://127.0.0.1:9999"}, false},
      {"another scheme", Token::own, {"Origin: https://127.0.0.1:" + std::to_string(server_->Port())}, false},
      {"the host with a path trick", Token::own, {"Origin: " + own + ".evil.example"}, false},
      {"an opaque origin", Token::own, {"Origin: null"}, false},
      {"a sibling site", Token::own, {"Sec-Fetch-Site: same-site"}, false},
      {"another site", Token::own, {"Sec-Fetch-Site: cross-site"}, false},
      {"another site, its own origin claimed", Token::own, {"Origin: " + own, "Sec-Fetch-Site: cross-site"}, false},
  };
  const std::string otherToken = server_->ClientWithSession().FormToken();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrowserClient client = server_->ClientWithSession();
    ASSERT_FALSE(client.FormToken().empty());
    const std::string token =
        c.token == Token::own ? client.FormToken() : c.token == Token::otherSession ? otherToken : std::string();
    HttpAnswer answer = client.PostForm("/CheckLogin",
                                        {{"USRNAME", "ovtek"}, {"PSWD", "quillpond"}, {"logdest", "/zmtest2"},
                                         {"ZMQTOKEN", token}},
                                        c.headers);
    EXPECT_EQ(answer.body.find("Prihlaseni probehlo OK") != std::string::npos, c.taken) << answer.body;
    EXPECT_EQ(answer.body.find("Cross link not allowed") != std::string::npos, !c.taken) << answer.body;
    EXPECT_EQ(client.Cookie("ZMQCGIUSERID").empty(), !c.taken);
  }
}

// A login starts a new session: a session someone planted before the login
// is not the one the logged-in user works in, and its form token no longer
// counts.
TEST_F(RequestGuardsHttpTest, LoginStartsANewSession) {
  BrowserClient client = server_->ClientWithSession();
  const std::string planted = client.Cookie("ZMQSESSIONID");
  const std::string plantedToken = client.FormToken();
  ASSERT_FALSE(planted.empty());
  HttpAnswer answer = client.PostForm("/CheckLogin", {{"USRNAME", "ovtek"}, {"PSWD", "quillpond"}, {"logdest", "/zmtest2"}});
  ASSERT_NE(answer.body.find("Prihlaseni probehlo OK"), std::string::npos) << answer.body;
  const std::string session = client.Cookie("ZMQSESSIONID");
  EXPECT_NE(session, planted);
  EXPECT_NE(client.Get("/Page?ID=SESSION").body.find("[" + session + "]"), std::string::npos);
  // The login still holds, but the old session's token no longer counts.
  EXPECT_NE(client.Get("/zmtest").body.find("Neplatný požadavek"), std::string::npos);
  HttpAnswer stale = client.PostForm(
      "/CheckLogin", {{"USRNAME", "ovtek"}, {"PSWD", "quillpond"}, {"logdest", "/zmtest2"}, {"ZMQTOKEN", plantedToken}});
  EXPECT_NE(stale.body.find("Cross link not allowed"), std::string::npos) << stale.body;
}

}  // namespace
}  // namespace vorlin::testing

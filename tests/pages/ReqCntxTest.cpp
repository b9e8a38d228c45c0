/*
 * Tests how a request context reads a request and serves it: the session cookie and the sealed
 * user cookie, the row count and named fields from the query and form, and the script and current
 * URLs with state fields stripped. It also covers the session hash, the header of a response
 * cookie, and the one database connection kept per context. Most cases build a fresh
 * ContextFixture, set options and request variables, then call Create and check a single result.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/core/Persistent.h"
#include "platform/db/DbError.h"
#include "tests/pages/PagesTestSupport.h"

namespace vorlin::testing {
namespace {

// Only a GUID in braces is a session; the bare GUID and "{not-a-guid}" give none. An unsealed
// "logged_out" cookie is no user, while a sealed "Logged_out" is an ordinary user name, since the
// comparison is exact.
TEST(RequestContextCookies, SessionMustBeBraceGuidAndLoggedOutIsNoUser) {
  struct Case {
    std::string session, user, wantSession, wantUser;
  } cases[] = {
      {kSession, "U1", kSession, "U1"},
      {"6F9619FF-8B86-D011-B42D-00C04FC964FF", "U1", "", "U1"},
      {"{not-a-guid}", "logged_out", "", ""},
      {kSession, "Logged_out", kSession, "Logged_out"},
  };
  for (const Case& c : cases) {
    ContextFixture f("GET", "/x");
    f.request.CookieFields().Add("ZMQSESSIONID=" + c.session);
    // Each user except the literal "logged_out" is sealed with this fixture's options, with the
    // current time in milliseconds.
    const std::string user = c.user == "logged_out" ? c.user : f.options.SealUserLogin(c.user, false, UnixMilliseconds());
    f.request.CookieFields().Add("ZMQCGIUSERID=" + user);
    auto context = f.Create();
    EXPECT_EQ(context->SessionID(), c.wantSession) << c.session;
    EXPECT_EQ(context->GetCGIUserID(), c.wantUser) << c.user;
  }
}

// The user cookie names a login only under the seal of these options.
TEST(RequestContextCookies, UserCookieWithoutItsSealIsNoUser) {
  // Default options that have their own seal, used to make a cookie from another installation.
  const TWebAppOptions otherInstallation;
  ContextFixture sealer("GET", "/x");
  const std::string sealed = sealer.options.SealUserLogin("U1", false, UnixMilliseconds());
  std::string tampered = sealed;
  tampered[0] = 'V';
  struct Case {
    std::string cookie, wantUser;
  } cases[] = {
      {sealed, "U1"},
      {"U1", ""},
      {tampered, ""},
      {sealed.substr(0, sealed.size() - 1), ""},
      {sealed + "0", ""},
      {otherInstallation.SealUserLogin("U1", false, UnixMilliseconds()), ""},
  };
  // Each fixture takes the sealer's seal, so only the exact sealed string names U1. A truncated,
  // extended, altered or unsealed cookie, or one from the other installation, gives no user.
  for (const Case& c : cases) {
    ContextFixture f("GET", "/x");
    f.options.UserCookieSeal = sealer.options.UserCookieSeal;
    f.request.CookieFields().Add("ZMQCGIUSERID=" + c.cookie);
    EXPECT_EQ(f.Create()->GetCGIUserID(), c.wantUser) << c.cookie;
  }
}

// No value, an empty value or a non-number (including "7x") falls back to the option's 10. Zero or
// a negative value gives 25. A value above 1000, even one too large for an int, is capped at 1000.
TEST(RequestContextFields, RowsFromRequestOrOptions) {
  struct Case {
    std::string query;
    int want;
  } cases[] = {{"", 10},           {"rows=7", 7},        {"rows=0", 25},
               {"rows=-3", 25},    {"rows=", 10},        {"rows=many", 10},
               {"rows=7x", 10},    {"rows=5000", 1000},  {"rows=99999999999999999999", 1000}};
  for (const Case& c : cases) {
    ContextFixture f("GET", "/x", c.query);
    f.options.initial_table_rows = 10;
    EXPECT_EQ(f.Create()->rows, c.want) << c.query;
  }
}

TEST(RequestContextFields, PublishedPropertiesFilledFromQuery) {
  ContextFixture f("GET", "/x", "lang=eng&logout=1&item_no=abc&page_no=3&other=%C5%BE");
  auto context = f.Create();
  EXPECT_EQ(context->lang, "eng");
  EXPECT_EQ(context->logout, "1");
  EXPECT_EQ(context->item_no, "abc");
  EXPECT_EQ(context->page_no, "3");
  // Percent escapes are decoded to raw bytes, here the two UTF-8 bytes of one letter.
  EXPECT_EQ(context->RequestFields().Values("other"), "\xC5\xBE");
}

TEST(RequestContextFields, FormPostSeesQueryFieldsTheFormLacks) {
  // Form fields come first. A query field is added only when the form's value for that name is
  // missing or empty: "a=f" hides a=q, but the empty "b=" is followed by b=q, and c=q is added.
  ContextFixture f("POST", "/x", "a=q&b=q&c=q", "a=f&b=", "application/x-www-form-urlencoded");
  auto context = f.Create();
  EXPECT_EQ(context->RequestFields().Text(), "a=f\r\nb=\r\nb=q\r\nc=q\r\n");
}

TEST(RequestContextFields, MultipartPostDoesNotSeeQueryFields) {
  // For a multipart post the query is not merged at all, even for names the form lacks.
  ContextFixture f("POST", "/x", "a=q", "", "multipart/form-data; boundary=xyz");
  auto context = f.Create();
  EXPECT_EQ(context->RequestFields().Count(), 0);
}

TEST(RequestContextFields, BadQueryEscapeInPostCountsAsNoQueryFields) {
  // One bad escape discards every query field, while the form field is kept.
  ContextFixture f("POST", "/x", "a=%zz", "b=1", "application/x-www-form-urlencoded");
  auto context = f.Create();
  EXPECT_EQ(context->RequestFields().Text(), "b=1\r\n");
}

// A port 80 request drops the port, and a Host that already has a port is not given another. For
// https the SSL port is shown unless it is 443. An explicit "http" on the SSL port shows no port,
// and an empty protocol on the SSL port means https. The base "NONE" gives an empty URL; any other
// base is returned as it stands.
TEST(RequestContextUrls, ScriptURL) {
  struct Case {
    std::string base;
    int port, sslPort;
    std::string host, requestPort, protocol, want;
  } cases[] = {
      {"", 0, 0, "example.test", "8080", "", "http://example.test:8080"},
      {"", 0, 0, "example.test:8080", "8080", "", "http://example.test:8080"},
      {"", 0, 0, "example.test", "80", "", "http://example.test"},
      {"", 80, 443, "example.test", "80", "https", "https://example.test"},
      {"", 80, 8443, "example.test", "80", "https", "https://example.test:8443"},
      {"", 80, 8443, "example.test:8443", "80", "https", "https://example.test:8443"},
      {"", 80, 8443, "example.test", "8443", "http", "http://example.test"},
      {"", 80, 8443, "example.test", "8443", "", "https://example.test:8443"},
      {"NONE", 80, 443, "example.test", "80", "https", ""},
      {"https://fixed.test/app", 80, 443, "example.test", "80", "", "https://fixed.test/app"},
  };
  for (const Case& c : cases) {
    ContextFixture f("GET", "/x");
    f.options.script_base_url = c.base;
    f.options.Port = c.port;
    f.options.SSLPort = c.sslPort;
    f.request.SetVariable(rvHost, c.host);
    f.request.SetVariable(rvServerPort, c.requestPort);
    EXPECT_EQ(f.Create()->ScriptURL(c.protocol, false), c.want) << c.host << " " << c.protocol;
  }
}

TEST(RequestContextUrls, StripStateFields) {
  struct Case {
    std::string query, want;
  } cases[] = {
      {"", ""},
      {"logout=1", ""},
      {"a=1&logout=1&ActionResult=x&b=2&locationreferer=y", "a=1&b=2"},
      {"logoutx=1&a", "logoutx=1&a"},
  };
  // logout, ActionResult and locationreferer are removed by exact name, so "logoutx" and a field
  // with no "=" stay, in order.
  for (const Case& c : cases) EXPECT_EQ(tRequestContext::StripStateFields(c.query), c.want) << c.query;
}

TEST(RequestContextUrls, CurrentURLDropsStateFields) {
  ContextFixture f("GET", "/ShowList", "EID=5&logout=1");
  // The state field is dropped from the URL, and when nothing remains the "?" goes too.
  EXPECT_EQ(f.Create()->CurrentURL(), "http://example.test:8080/ShowList?EID=5");
  ContextFixture g("GET", "/ShowList", "logout=1");
  EXPECT_EQ(g.Create()->CurrentURL(), "http://example.test:8080/ShowList");
}

// For each seed, including INT32_MIN, two contexts of the same session give the same value, which
// lies between 999 and 9999. The five seeds must give at least two different values.
TEST(RequestContextSession, SessionIDHashIsStableAndFourDigits) {
  std::set<int> values;
  for (int32_t seed : {0, 1, -1, 123456789, INT32_MIN}) {
    ContextFixture f("GET", "/x");
    f.request.CookieFields().Add(std::string("ZMQSESSIONID=") + kSession);
    auto a = f.Create();
    auto b = f.Create();
    const int h = a->SessionIDHash(seed);
    EXPECT_EQ(h, b->SessionIDHash(seed));
    EXPECT_GE(h, 999);
    EXPECT_LE(h, 9999);
    values.insert(h);
  }
  EXPECT_GT(values.size(), 1u);  // the seed matters
}

TEST(RequestContextSession, SetResponseCookie) {
  ContextFixture f("GET", "/x");
  // The space is written as "+", and the attributes follow in a fixed order. kDateNotSet gives a
  // cookie with no expiry.
  f.Create()->SetResponseCookie("N", "v 1", true, "d.test", "/", kDateNotSet);
  ASSERT_EQ(f.response.Cookies().size(), 1u);
  EXPECT_EQ(f.response.Cookies()[0].HeaderValue(), "N=v+1; domain=d.test; path=/; secure; HttpOnly; SameSite=Lax");
}

// A connection from a SQLite folder, as the application options give one.
class TSqliteOptions : public TWebAppOptions {
 public:
  // Options whose connection is a SQLite database in a folder; the number of GetConnection calls
  // is counted.
  std::string folder;
  int calls = 0;
  TPooledConnection GetConnection(bool readOnly) override {
    ++calls;
    return CreateADOConnection("Provider=SQLite;Create=1;Data Source=" + folder, "main_db", 0, readOnly);
  }
};

TEST(RequestContextDatabase, ConnectionKeptPerContextAndModeChecked) {
  TempDir dir;
  TMemoryWebRequest request("GET", "/x");
  TMemoryWebResponse response(request);
  TSqliteOptions options;
  options.folder = dir.Path();
  auto context = CreateContext<tRequestContext>(request, options, response);
  // The second call returns the same connection object without asking the options again. Asking
  // for the other read-only mode throws instead of opening a second connection.
  TADOConnection& first = context->ConnectDatabase(false);
  EXPECT_EQ(&context->ConnectDatabase(false), &first);
  EXPECT_EQ(options.calls, 1);
  try {
    context->ConnectDatabase(true);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Connection \"readOnly\" mismatch");
  }
}

TEST(RequestContextDatabase, PlainOptionsHaveNoConnection) {
  ContextFixture f("GET", "/x");
  // Plain options give no connection, so ConnectDatabase throws.
  EXPECT_THROW(f.Create()->ConnectDatabase(false), std::runtime_error);
}

}  // namespace
}  // namespace vorlin::testing

// The URL history of the data pages: what a page of the history does to it
// (a list page starts anew, a reload keeps it, going back truncates it, a
// new page appends its referer), which URLs it accepts, and the cookies.
#include <gtest/gtest.h>

#include "platform/core/TextUtil.h"
#include "tests/pages/AppCntxTestSupport.h"

namespace vorlin::testing {
namespace {

const std::string kBase = "http://example.test:8080";
const std::string kList = kBase + "/ShowList?ID=" + kCustomerOrdersItem;
const std::string kDetail1 = kBase + "/ShowDetail?ID=" + kCustomerOrdersItem + "&EID=1&PID=10";
const std::string kDetail2 = kBase + "/ShowDetail?ID=" + kCustomerOrdersItem + "&EID=2&PID=20";
// Unlike the other detail URLs, kDetail3 has no PID.
const std::string kDetail3 = kBase + "/ShowDetail?ID=" + kCustomerOrdersItem + "&EID=3";

// The cookie is the Base64 of the URLs, each followed by "\r\n".
std::string HistoryCookie(const std::vector<std::string>& urls) {
  std::string text;
  for (const std::string& url : urls) text += url + "\r\n";
  return Base64Encode(text);
}

// A logged-in customer's page of the orders item; path and query of the
// request, the history and PREVURL cookies it brings.
std::unique_ptr<TVorlinEvidenceContext> EvidencePage(AppContextFixture& f,
                                                     const std::vector<std::string>& history,
                                                     const std::string& prevURL = {}) {
  f.LogIn(kCustomerUser);
  f.Cookie("ZMQHISTORY", HistoryCookie(history));
  // PREVURL is sent only when a value is given.
  if (!prevURL.empty()) f.Cookie("PREVURL", prevURL);
  return f.Create<TVorlinEvidenceContext>();
}

// Returns the text after the first '?'. For a URL without '?', find gives npos and npos + 1 wraps
// to 0, so the whole URL is returned.
std::string Query(std::string_view url) { return std::string(url.substr(url.find('?') + 1)); }

TEST(VorlinURLHistory, UpdateOnConstruction) {
  struct Case {
    std::string name;
    std::string path, query;
    std::vector<std::string> history;
    std::string prevURL, locationreferer, refererHeader;
    std::vector<std::string> want;
  } cases[] = {
      {"a list page starts a new history", "/ShowList", Query(kList), {kList, kDetail1}, "", "", "", {}},
      {"a reload keeps the history", "/ShowDetail", Query(kDetail2), {kList, kDetail1}, kDetail2,
       Base64Encode(kDetail3), "", {kList, kDetail1}},
      {"a reload compares path, ID and EID only", "/ShowDetail", Query(kDetail2) + "&rows=5", {kList},
       kBase + "/showdetail?EID=2&ID=" + kCustomerOrdersItem, "", "", {kList}},
      {"going back drops the page and what came after it", "/ShowDetail", Query(kDetail1),
       {kList, kDetail1, kDetail2}, kDetail3, "", "", {kList}},
      {"a new page appends its referer", "/ShowDetail", Query(kDetail2), {kList}, kDetail1,
       Base64Encode(kDetail1), "", {kList, kDetail1}},
      {"a referer in the history replaces what followed it", "/ShowDetail", Query(kDetail3),
       {kList, kDetail1, kDetail2}, kDetail2, Base64Encode(kDetail1), "", {kList, kDetail1}},
      {"any page on the list path counts as the list", "/ShowDetail", Query(kDetail1), {kList, kDetail2},
       "", Base64Encode(kBase + "/ShowList?ID=" + kCustomerOrdersItem + "&page_no=3"), "",
       {kBase + "/ShowList?ID=" + kCustomerOrdersItem + "&page_no=3"}},
      {"the referer header when no locationreferer", "/ShowDetail", Query(kDetail2), {kList}, "", "",
       kDetail1 + "&logout=1&actionresult=eA%3D%3D", {kList, kDetail1}},
      {"quoted locationreferer without state fields", "/ShowDetail", Query(kDetail2), {kList}, "",
       Base64Encode("\"" + kDetail1 + "&locationreferer=abc\""), "", {kList, kDetail1}},
      {"a referer path on this server", "/ShowDetail", Query(kDetail2), {kList}, "",
       Base64Encode("/ShowDetail?ID=x&EID=1"), "", {kList, "/ShowDetail?ID=x&EID=1"}},
      {"a do-action referer is appended but never found", "/ShowDetail", Query(kDetail2),
       {kList, kBase + "/Action?ID=1"}, "", Base64Encode(kBase + "/Action?ID=1"), "",
       {kList, kBase + "/Action?ID=1", kBase + "/Action?ID=1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The locationreferer value is Base64 text, URL-encoded here before it is added to the query.
    AppContextFixture f("GET", c.path, c.query + (c.locationreferer.empty()
                                                      ? std::string()
                                                      : "&locationreferer=" + URLEncode(c.locationreferer)));
    if (!c.refererHeader.empty()) f.request.SetVariable(rvReferer, c.refererHeader);
    auto context = EvidencePage(f, c.history, c.prevURL);
    ASSERT_TRUE(context->Initialized);
    // Each case checks the history the page holds after its constructor has applied the rules for
    // that request.
    EXPECT_EQ(context->History->URLs(), c.want);
  }
}

TEST(VorlinURLHistory, RefererOfAnotherSiteIsIgnored) {
  // Each referer names another host or scheme, or uses a form that could reach one: userinfo, a
  // scheme-relative "//", a backslash, a doubled slash after the host, or a tab.
  const std::string referers[] = {
      "http://evil.test/ShowDetail?ID=1",
      "https://example.test:8080.evil.test/x",
      "http://user@evil.test/x",
      "//evil.test/x",
      "/\\evil.test/x",
      "javascript:alert(1)",
      "http://example.test:8080//evil.test/x",
      "/ShowDetail\t?ID=1",
      "ftp://example.test:8080/x",
  };
  for (const std::string& referer : referers) {
    SCOPED_TRACE(referer);
    // The referer arrives once through locationreferer and once through the header. Both times the
    // history must stay {kList}.
    AppContextFixture viaField("GET", "/ShowDetail", Query(kDetail2) + "&locationreferer=" + URLEncode(Base64Encode(referer)));
    EXPECT_EQ(EvidencePage(viaField, {kList})->History->URLs(), std::vector<std::string>{kList});
    AppContextFixture viaHeader("GET", "/ShowDetail", Query(kDetail2));
    viaHeader.request.SetVariable(rvReferer, referer);
    EXPECT_EQ(EvidencePage(viaHeader, {kList})->History->URLs(), std::vector<std::string>{kList});
  }
}

TEST(VorlinURLHistory, CookieThatIsNoHistoryOfOursGivesAnEmptyOne) {
  // None of these is a history of this server. The page still initializes, with an empty history.
  const std::string cookies[] = {
      "not base64!",
      "QUJD=",                                  // padding in the middle of the text
      std::string(9000, 'A'),                   // longer than any cookie we write
      HistoryCookie({"http://evil.test/ShowList"}),  // another site's page
  };
  for (const std::string& cookie : cookies) {
    SCOPED_TRACE(cookie.substr(0, 40));
    AppContextFixture f("GET", "/ShowDetail", Query(kDetail1));
    f.LogIn(kCustomerUser);
    f.Cookie("ZMQHISTORY", cookie);
    auto context = f.Create<TVorlinEvidenceContext>();
    ASSERT_TRUE(context->Initialized);
    EXPECT_TRUE(context->History->URLs().empty());
  }
}

TEST(VorlinURLHistory, CookieTextRoundTrips) {
  AppContextFixture f("GET", "/ShowDetail", Query(kDetail3));
  auto context = EvidencePage(f, {kList, kDetail1, kDetail2});
  // CookieText re-encodes the same bytes that HistoryCookie builds: the URLs, each ending in
  // "\r\n".
  EXPECT_EQ(context->History->CookieText(), HistoryCookie({kList, kDetail1, kDetail2}));
  EXPECT_EQ(Base64Decode(context->History->CookieText()), kList + "\r\n" + kDetail1 + "\r\n" + kDetail2 + "\r\n");
}

TEST(VorlinURLHistory, StackAccess) {
  AppContextFixture f("GET", "/ShowDetail", Query(kDetail3));
  // kDetail3 is a new page with no referer, so the three entries stay as given.
  auto context = EvidencePage(f, {kDetail1, kList, kDetail2});
  TVorlinURLHistoryStack& history = *context->History;
  struct Case {
    int offset;
    std::string want;
  } cases[] = {{0, kDetail2}, {-1, kList}, {-2, kDetail1}, {-7, kDetail1}};
  // Offset 0 is the last entry and negative offsets count back. An offset past the start, such as
  // -7, gives the first entry.
  for (const Case& c : cases) EXPECT_EQ(history.URLFromStack(c.offset), c.want) << c.offset;
  try {
    // A positive offset throws std::invalid_argument.
    history.URLFromStack(1);
    FAIL() << "a positive offset was accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Invalid argument in URLFromStack");
  }
  // ListURL finds the list page even though it is not the first entry.
  EXPECT_EQ(history.ListURL(), kList);
  // The bare list path in upper case finds kList at index 1. kDetail3, whose EID is in no entry,
  // gives -1.
  EXPECT_EQ(history.IndexOfURL(kBase + "/SHOWLIST"), 1);
  EXPECT_EQ(history.IndexOfURL(kDetail2), 2);
  EXPECT_EQ(history.IndexOfURL(kDetail3), -1);

  history.Truncate(0);
  // On an empty history, URLFromStack(0) and ListURL return "".
  EXPECT_EQ(history.URLFromStack(0), "");
  EXPECT_EQ(history.ListURL(), "");
}

// A page that stays out of the history, as the picture and do-action pages do.
class TUntrackedPage : public TVorlinEvidenceContext {
 public:
  using TVorlinEvidenceContext::TVorlinEvidenceContext;
  // Returning false keeps the page's history out of the cookies.
  bool TracksHistory() override { return false; }
};

TEST(VorlinURLHistory, SavedAsBrowserSessionCookies) {
  // The empty logout field does not appear in the saved PREVURL, which is plain kDetail2.
  AppContextFixture f("GET", "/ShowDetail", Query(kDetail2) + "&logout=");
  auto context = EvidencePage(f, {kList, kDetail1});
  context->SaveHistory();
  // Exactly two cookies: the history first, then PREVURL.
  ASSERT_EQ(f.response.Cookies().size(), 2u);
  const TCookie& history = f.response.Cookies()[0];
  EXPECT_EQ(history.Name, "ZMQHISTORY");
  EXPECT_EQ(history.Value, HistoryCookie({kList, kDetail1}));
  const TCookie& prev = f.response.Cookies()[1];
  EXPECT_EQ(prev.Name, "PREVURL");
  EXPECT_EQ(prev.Value, kDetail2);
  for (const TCookie& cookie : f.response.Cookies()) {
    // Both are browser session cookies: path "/", no domain, no expiry and no Secure flag.
    EXPECT_EQ(cookie.Path, "/");
    EXPECT_EQ(cookie.Domain, "");
    EXPECT_EQ(cookie.Expires, kDateNotSet);
    EXPECT_FALSE(cookie.Secure);
  }

  AppContextFixture g("GET", "/ShowImg", Query(kDetail2));
  g.LogIn(kCustomerUser);
  auto untracked = g.Create<TUntrackedPage>();
  ASSERT_TRUE(untracked->Initialized);
  untracked->SaveHistory();
  // An untracked page writes no cookies at all.
  EXPECT_TRUE(g.response.Cookies().empty());
}

TEST(VorlinURLHistory, AnUntrackedPageStillTruncatesOnItsOwnURL) {
  // The reload rule is for pages of the history only.
  AppContextFixture f("GET", "/ShowDetail", Query(kDetail1));
  f.LogIn(kCustomerUser);
  f.Cookie("ZMQHISTORY", HistoryCookie({kList, kDetail1, kDetail2}));
  f.Cookie("PREVURL", kDetail1);
  auto context = f.Create<TUntrackedPage>();
  // PREVURL equals this page, yet the history is still cut at kDetail1, leaving {kList}.
  EXPECT_EQ(context->History->URLs(), std::vector<std::string>{kList});
}

}  // namespace
}  // namespace vorlin::testing

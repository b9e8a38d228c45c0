// Static files from the document root, through the listener holder on a real
// socket: what is served, with which header, and what is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>

#include "platform/core/DateTime.h"
#include "tests/support/TestSite.h"

namespace vorlin::testing {
namespace {

const char kAccessDenied[] =
    "<html><head><title>Error</title></head><body><h1>Access denied</h1>\r"
    "You do not have sufficient priviligies to access this document.</body></html>";

class StaticFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site.WriteDoc("index.html", "<p>home</p>");
    site.WriteDoc("style.css", "p{}");
    site.WriteDoc("doc.pdf", "%PDF-1.4");
    site.WriteDoc("script.js", "alert(1)");
    site.WriteDoc("sub/page.htm", "<p>sub</p>");
    site.WriteDoc("folder.html/keep.txt", "");
    site.WriteDoc(".secret.html", "hidden file");
    site.WriteDoc(".git/config.html", "hidden folder");
    site.WriteDoc("sub/.env.html", "hidden below");
    site.WriteDoc(".well-known/security.html", "contact");
    site.Folder().Write("www2/secret.html", "sibling secret");
    site.Folder().Write("outside.html", "outside secret");
    std::filesystem::create_symlink(site.Folder().File("outside.html"), site.Folder().File("www/link-out.html"));
    std::filesystem::create_symlink("index.html", site.Folder().File("www/link-in.html"));
    ASSERT_EQ(::mkfifo(site.Folder().File("www/pipe.html").c_str(), 0600), 0);
  }

  TestSite site;
};

TEST_F(StaticFilesTest, ServesFilesAndRefusesEverythingOutsideTheRules) {
  site.Start();
  struct Case {
    const char* target;
    int status;
    const char* body;  // nullptr: the access denied page
    const char* type;
    const char* disposition;
  } cases[] = {
      {"/", 200, "<p>home</p>", "text/html", "inline"},
      {"/index.html", 200, "<p>home</p>", "text/html", "inline"},
      {"/index.html?x=1", 200, "<p>home</p>", "text/html", "inline"},
      {"/style.css", 200, "p{}", "text/css", ""},
      {"/doc.pdf", 200, "%PDF-1.4", "application/pdf", "inline"},
      {"/sub/page.htm", 200, "<p>sub</p>", "text/html", "inline"},
      {"/sub\\page.htm", 200, "<p>sub</p>", "text/html", "inline"},
      {"/link-in.html", 200, "<p>home</p>", "text/html", "inline"},
      {"/INDEX.HTML", 403, nullptr, "text/html", ""},  // names on disk are exact
      {"/script.js", 403, nullptr, "text/html", ""},   // not an allowed extension
      {"/missing.html", 403, nullptr, "text/html", ""},
      {"/folder.html", 403, nullptr, "text/html", ""},  // a folder, not a file
      {"/pipe.html", 403, nullptr, "text/html", ""},    // a FIFO, which must not stall the request
      {"/../outside.html", 403, nullptr, "text/html", ""},
      {"/%2e%2e/outside.html", 403, nullptr, "text/html", ""},
      {"/..%2foutside.html", 403, nullptr, "text/html", ""},
      {"/sub/..\\..\\outside.html", 403, nullptr, "text/html", ""},
      {"/../www2/secret.html", 403, nullptr, "text/html", ""},  // sibling folder sharing the root's name
      {"/link-out.html", 403, nullptr, "text/html", ""},        // symbolic link out of the root
      // Hidden files and folders are the site's own, however the path names them.
      {"/.secret.html", 403, nullptr, "text/html", ""},
      {"/%2esecret.html", 403, nullptr, "text/html", ""},
      {"/.git/config.html", 403, nullptr, "text/html", ""},
      {"/sub/.env.html", 403, nullptr, "text/html", ""},
      {"/.well-known/../.secret.html", 403, nullptr, "text/html", ""},
      {"/sub/../.secret.html", 403, nullptr, "text/html", ""},
      {"/.well-known/security.html", 200, "contact", "text/html", "inline"},
      {"/sub/../.well-known/security.html", 200, "contact", "text/html", "inline"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    HttpAnswer a = site.Client().Get(c.target);
    ASSERT_TRUE(a.received);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.body, c.body ? c.body : kAccessDenied);
    EXPECT_EQ(a.Header("Content-Type"), c.type);
    EXPECT_EQ(a.Header("Content-Disposition"), c.disposition);
    EXPECT_EQ(a.Header("Connection"), "close");
    EXPECT_EQ(a.Header("Content-Length"), std::to_string(a.body.size()));
    EXPECT_EQ(a.HasHeader("Last-Modified"), c.status == 200);
  }
}

// Paths that are no candidates for a static file go on to the web modules,
// none of which answers here.
TEST_F(StaticFilesTest, NonCandidatesReachTheWebModules) {
  site.Start();
  for (const char* target : {"//index.html", "/sub//page.htm", "/sub", "/index.longext", "/a*b.html", "/c:x.html"}) {
    SCOPED_TRACE(target);
    HttpAnswer a = site.Client().Get(target);
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(a.body, "");
  }
}

TEST_F(StaticFilesTest, NoStaticFilesWithoutExtensions) {
  site.Start({{"FILES", ""}});
  EXPECT_EQ(site.Client().Get("/index.html").status, 404);
}

TEST_F(StaticFilesTest, MalformedOrNulEscapesInThePathAreBadRequests) {
  site.Start();
  for (const char* target : {"/index.html%00.css", "/a%zz.html", "/a%4.html"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(site.Client().Get(target).status, 400);
  }
}

TEST_F(StaticFilesTest, HeadGivesTypeAndLengthWithoutBody) {
  std::string big(50000, 'x');
  site.WriteDoc("big.html", big);
  site.Start();
  HttpAnswer a = site.Client().Request("HEAD", "/big.html");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.Header("Content-Type"), "text/html");
  EXPECT_EQ(a.Header("Content-Length"), "50000");
  EXPECT_EQ(a.body, "");
}

TEST_F(StaticFilesTest, LargeFilesArriveWhole) {
  std::string big;
  for (int i = 0; i < 300000; ++i) big += static_cast<char>('a' + i % 23);
  site.WriteDoc("big.html", big);
  site.Start();
  HttpAnswer a = site.Client().Get("/big.html");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.Header("Content-Length"), "300000");
  EXPECT_TRUE(a.body == big);
}

// The client's copy is current when its date is within two seconds of the
// file's modification time; Last-Modified carries that time and Date the
// time of the answer.
TEST_F(StaticFilesTest, ConditionalGetWithinTwoSeconds) {
  std::string path = site.WriteDoc("old.html", "<p>old</p>");
  const std::time_t modified = 1700000000;  // long ago, so Date differs
  utimbuf times{modified, modified};
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
  site.Start();

  HttpAnswer plain = site.Client().Get("/old.html");
  EXPECT_EQ(plain.Header("Last-Modified"), FormatHttpDate(modified));
  EXPECT_NE(plain.Header("Date"), FormatHttpDate(modified));
  EXPECT_TRUE(ParseHttpDate(plain.Header("Date")).has_value());

  struct Case {
    std::string since;
    int status;
  } cases[] = {
      {FormatHttpDate(modified), 304},     {FormatHttpDate(modified + 2), 304}, {FormatHttpDate(modified - 2), 304},
      {FormatHttpDate(modified + 3), 200}, {FormatHttpDate(modified - 3), 200}, {"not a date", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.since);
    HttpAnswer a = site.Client().Get("/old.html", {"If-Modified-Since: " + c.since});
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.body, c.status == 200 ? "<p>old</p>" : "");
  }
}

}  // namespace
}  // namespace vorlin::testing

/*
 * Tests the web server options singleton, which is built from the [OPTIONS] section of vorlin.ini
 * in a temporary application folder. The tests cover its parsed fields, its client address and
 * user agent filters, its static file path checks and its request log. Each test writes the ini
 * and then calls Instance(), which reads the file only while no instance exists. Loops that build
 * several times therefore call ReleaseInstance between cases, and TearDown releases the last one.
 * One test drives TServerRequestLogFile directly with a clock the test moves, to cover write
 * failures and recovery. The stopped hook and the ini round trip of TUserIniServerSettings are
 * tested at the end.
 */
#include "server/host/LX_Common.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>
#include <vector>

#include "common/model/LX_Usr.h"
#include "common/model/ZMQIni.h"
#include "platform/core/AppPaths.h"
#include "platform/core/ServerLog.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace vorlin {
namespace {

using testing::TempAppFolder;

class ServerOptionsTest : public ::testing::Test {
 protected:
  // Releasing here lets the next test's Instance() read its own vorlin.ini. The count of zero
  // checks that building the options kept no TZMQIniFile cached.
  void TearDown() override {
    TLX_WebServerOptions::ReleaseInstance();
    EXPECT_EQ(TZMQIniFile::CachedFileCount(), 0);
  }
  // Writes vorlin.ini with the given lines under [OPTIONS] and builds the options.
  TLX_WebServerOptions& Build(const std::string& optionLines) {
    // The file is replaced on every call, but Instance() does not reread it while an instance
    // exists, so a caller that builds twice must release in between.
    app.Write("vorlin.ini", "[OPTIONS]\n" + optionLines);
    return TLX_WebServerOptions::Instance();
  }
  TempAppFolder app;
};

std::string Comma(const TStringList& l) { return l.CommaText(); }

// Names of the log files in a folder, sorted.
std::vector<std::string> LogFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().extension() == ".log") names.push_back(e.path().filename().string());
  // Sorting removes any dependence on directory order when a day change leaves two files.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ServerOptionsTest, NoOptionsSectionGivesDefaults) {
  // The only Port key sits under [OTHER], so every field must keep its default.
  app.Write("vorlin.ini", "[OTHER]\nPort=80\n");
  TLX_WebServerOptions& o = TLX_WebServerOptions::Instance();
  EXPECT_EQ(o.Port, 0);
  EXPECT_EQ(o.SSLPort, 0);
  EXPECT_TRUE(o.SoapEnabled);
  EXPECT_FALSE(o.ForceHttps);
  EXPECT_EQ(Comma(o.AllowedIPs), "*");
  EXPECT_TRUE(o.DeniedIPs.Empty());
  EXPECT_TRUE(o.IsClientAllowed("203.0.113.9"));
  EXPECT_TRUE(o.StaticFileExts.Empty());
  // With no FILES extensions, no path is a static candidate.
  EXPECT_FALSE(o.IsStaticCandidate("/index.html"));
  // DocRoot defaults to the application folder itself.
  EXPECT_EQ(o.DocRoot, app.Path());
  EXPECT_EQ(o.LogFolder, "");
  EXPECT_TRUE(o.MorePorts.Empty());
  ASSERT_NE(o.LogFile, nullptr);
  EXPECT_FALSE(o.LogFile->Enabled());
  // The log file prefix is the first two characters of the program name.
  EXPECT_EQ(o.LogFile->Prefix(), ProgramName().substr(0, 2));
  EXPECT_TRUE(o.BlockedUserAgents.Empty());
}

// Joins the six connection limits in a fixed order so that one string compare checks them all. The
// defaults "20 1 15 256 500 300" read as HeaderTimeout 20, KeepAlive 1, KeepAliveTimeout 15,
// MaxConnPerIP 256, MinBodyRate 500 and SendTimeout 300.
std::string ConnectionLimits(const TLX_WebServerOptions& o) {
  return std::to_string(o.HeaderTimeout) + " " + std::to_string(o.KeepAlive) + " " +
         std::to_string(o.KeepAliveTimeout) + " " + std::to_string(o.MaxConnPerIP) + " " +
         std::to_string(o.MinBodyRate) + " " + std::to_string(o.SendTimeout);
}

// The defaults "24 32 30" read as MaxDatabaseRequests 24, RequestQueueLength 32 and
// RequestQueueWait 30.
std::string RequestLines(const TLX_WebServerOptions& o) {
  return std::to_string(o.MaxDatabaseRequests) + " " + std::to_string(o.RequestQueueLength) + " " +
         std::to_string(o.RequestQueueWait);
}

TEST_F(ServerOptionsTest, BuildsFieldsFromKeys) {
  // The spaces and the blank line are kept on purpose. The expected Text shows that lines read
  // from the file are kept verbatim, with \r\n line ends, and are not trimmed.
  app.Write("allowed.txt", "10.1.*\n  172.16.0.1  \n\n");
  // The deny list sits in a subfolder and is named with a backslash in one case, which shows that
  // backslash separators resolve.
  app.Write("lists/denied.txt", "10.1.2.*\n");
  struct Case {
    std::string lines;
    std::function<void(const TLX_WebServerOptions&)> check;
  } cases[] = {
      {"IPALLOW=192.168.1.*, 10.0.0.1\n",
       [](auto& o) { EXPECT_EQ(Comma(o.AllowedIPs), "192.168.1.*,10.0.0.1"); }},
      {"IPALLOW=allowed.txt\n", [](auto& o) { EXPECT_EQ(o.AllowedIPs.Text(), "10.1.*\r\n  172.16.0.1  \r\n\r\n"); }},
      {"IPALLOW=missing.txt\nIPDENY=missing.txt\n",
       [](auto& o) {
         // A list file that does not exist leaves the defaults: "*" for allowed and empty for
         // denied. The name is not taken as a pattern.
         EXPECT_EQ(Comma(o.AllowedIPs), "*");
         EXPECT_TRUE(o.DeniedIPs.Empty());
       }},
      {"IPALLOW=\n", [](auto& o) { EXPECT_EQ(Comma(o.AllowedIPs), "*"); }},
      {"IPDENY=lists\\denied.txt\n", [](auto& o) { EXPECT_EQ(Comma(o.DeniedIPs), "10.1.2.*"); }},
      {"MorePorts=8081,abc,8082\n", [](auto& o) { EXPECT_EQ(Comma(o.MorePorts), "8081,8082"); }},
      {"MorePorts=8081 8082\n", [](auto& o) { EXPECT_EQ(Comma(o.MorePorts), "8081,8082"); }},
      {"FILES=html,htm,gif\n",
       [](auto& o) {
         EXPECT_EQ(Comma(o.StaticFileExts), "html,htm,gif");
         // MaxFileExtLength is the longest listed extension: "html" has 4 characters, while "htm"
         // and "gif" have 3.
         EXPECT_EQ(o.MaxFileExtLength, 4);
       }},
      {"Port=8080\nSSLPort=8443\nSOAP=0\nforce_https=True\nDEFAULTDOC=index.html\n",
       [](auto& o) {
         // These cases show that "SOAP=0" switches SOAP off and that "True" is read as true for
         // force_https.
         EXPECT_EQ(o.Port, 8080);
         EXPECT_EQ(o.SSLPort, 8443);
         EXPECT_FALSE(o.SoapEnabled);
         EXPECT_TRUE(o.ForceHttps);
         EXPECT_EQ(o.DefaultDoc, "index.html");
       }},
      {"SSLCERT=certs\\server.pem\nSSLKEY=/etc/key.pem\nSSLROOTCERT=\nSSLPSWD=pa ss\n",
       [](auto& o) {
         // A relative certificate path is resolved under the program folder, with its backslash
         // turned into a slash. An absolute key path is kept as written, an empty root certificate
         // stays empty, and the password keeps its inner space.
         EXPECT_EQ(o.SSLCertFile, PathInProgramFolder("certs/server.pem"));
         EXPECT_EQ(o.SSLKeyFile, "/etc/key.pem");
         EXPECT_EQ(o.SSLRootCertFile, "");
         EXPECT_EQ(o.SSLPassword, "pa ss");
       }},
      {"", [](auto& o) { EXPECT_EQ(ConnectionLimits(o), "20 1 15 256 500 300"); }},
      {"HeaderTimeout=5\nKeepAlive=0\nKeepAliveTimeout=2\nMaxConnPerIP=0\nMinBodyRate=100\nSendTimeout=9\n",
       [](auto& o) { EXPECT_EQ(ConnectionLimits(o), "5 0 2 0 100 9"); }},
      // A limit must be positive; only the per-address count can be switched off.
      {"HeaderTimeout=0\nKeepAliveTimeout=-1\nMaxConnPerIP=-5\nMinBodyRate=0\nSendTimeout=0\n",
       [](auto& o) { EXPECT_EQ(ConnectionLimits(o), "20 1 15 0 500 300"); }},
      {"", [](auto& o) { EXPECT_EQ(RequestLines(o), "24 32 30"); }},
      {"MaxDatabaseRequests=4\nRequestQueueLength=0\nRequestQueueWait=8\n",
       [](auto& o) { EXPECT_EQ(RequestLines(o), "4 0 8"); }},
      // No line at all is allowed; no database place or no wait is not.
      {"MaxDatabaseRequests=0\nRequestQueueLength=-3\nRequestQueueWait=0\n",
       [](auto& o) { EXPECT_EQ(RequestLines(o), "24 0 30"); }},
  };
  for (const auto& c : cases) {
    // On failure, the trace prints the ini lines of the case.
    SCOPED_TRACE(c.lines);
    c.check(Build(c.lines));
    // Releasing makes the next case build from its own file.
    TLX_WebServerOptions::ReleaseInstance();
  }
}

TEST_F(ServerOptionsTest, FoldersAreMadeAbsolute) {
  struct Case {
    std::string docroot;
    std::string expected;
  } cases[] = {
      {"web", app.Path() + "/web"},
      {"web\\site\\", app.Path() + "/web/site"},
      {"./web/../www", app.Path() + "/www"},
      {"/srv/www", "/srv/www"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Build("DOCROOT=" + c.docroot + "\n").DocRoot, c.expected) << c.docroot;
    TLX_WebServerOptions::ReleaseInstance();
  }
  TLX_WebServerOptions& o = Build("LogRequestsFolder=logs/\n");
  // LogRequestsFolder resolves the same way, so "logs/" loses its trailing slash.
  EXPECT_EQ(o.LogFolder, app.Path() + "/logs");
}

// A port that is no number, or a number that is no port, fails the build
// with the file and the key (and never the password); a word among the
// extra ports is dropped as before.
TEST_F(ServerOptionsTest, PortsThatAreNoPortsFailTheBuildNamingTheKey) {
  // The full ini path is the first part of each expected error text.
  const std::string file = app.File("vorlin.ini");
  struct Case {
    const char* lines;
    std::string error;  // empty: builds
  } cases[] = {
      {"Port=abc\n", file + ": Port: 'abc' is not a valid integer value"},
      {"Port=99999\n", file + ": Port: 99999 is no port number (0 to 65535)"},
      {"Port=-1\n", file + ": Port: -1 is no port number (0 to 65535)"},
      {"SSLPort=44x\n", file + ": SSLPort: '44x' is not a valid integer value"},
      {"SSLPort=70000\n", file + ": SSLPort: 70000 is no port number (0 to 65535)"},
      {"MorePorts=8081, 65536\n", file + ": MorePorts: 65536 is no port number (0 to 65535)"},
      {"Port=65535\nMorePorts=8081, abc, 0\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // The password is written in every case. The whole message is compared with the expected text,
    // which shows that the password never appears in it.
    app.Write("vorlin.ini", std::string("[OPTIONS]\nSSLPSWD=topsecret\n") + c.lines);
    try {
      // A bad port makes Instance() throw std::runtime_error, so the catch below checks the
      // message.
      TLX_WebServerOptions& o = TLX_WebServerOptions::Instance();
      EXPECT_EQ(c.error, "") << "built";
      // Only the last case builds. There, 65535 is the highest accepted port, "abc" is dropped
      // from MorePorts, and 0 is kept.
      EXPECT_EQ(o.Port, 65535);
      EXPECT_EQ(Comma(o.MorePorts), "8081,0");
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.error);
      // A failed build leaves no instance behind, so the next Instance() reads the file again.
      EXPECT_EQ(TLX_WebServerOptions::AccessInstance(0), nullptr);
    }
    TLX_WebServerOptions::ReleaseInstance();
  }
}

TEST_F(ServerOptionsTest, ClientAddressFilter) {
  TLX_WebServerOptions& o = Build("IPALLOW=10.0.0.*, 192.168.1.?\nIPDENY=10.0.0.5,,\n");
  struct Case {
    const char* address;
    bool allowed;
  } cases[] = {
      {"10.0.0.6", true},    {"10.0.0.5", false},     {"192.168.1.7", true},
      {"192.168.1.17", false}, {"172.16.0.1", false}, {"10.0.0.50", true},
  };
  for (const auto& c : cases) EXPECT_EQ(o.IsClientAllowed(c.address), c.allowed) << c.address;
}

TEST_F(ServerOptionsTest, BlockListIgnoresCommentsAndLetterCase) {
  // The block list is read from blockua.txt in the application folder with no ini key. Lines that
  // start with "//" after any leading spaces are skipped, as are blank lines. The other entries
  // are trimmed and upper-cased.
  app.Write("blockua.txt", "   // Mozilla\n\n  badBot \r\nEvilCrawler\n//x\n");
  TLX_WebServerOptions& o = Build("");
  EXPECT_EQ(Comma(o.BlockedUserAgents), "BADBOT,EVILCRAWLER");
  struct Case {
    const char* agent;
    bool blocked;
  } cases[] = {
      {"Mozilla/5.0 (compatible; BadBot/2.1)", true},
      {"  evilcrawler  ", true},
      {"Mozilla/5.0", false},
      {"", false},
      {"   ", false},
      {"Bad Bot", false},
  };
  // An agent is blocked when an entry appears anywhere in it, with letter case ignored. So
  // "BadBot/2.1" matches BADBOT, but "Bad Bot" does not. Empty and blank agents are never blocked.
  for (const auto& c : cases) EXPECT_EQ(o.IsUserAgentBlocked(c.agent), c.blocked) << c.agent;
}

TEST_F(ServerOptionsTest, StaticCandidates) {
  // The longest extension here is 4 characters ("html").
  TLX_WebServerOptions& o = Build("FILES=html,htm,js,gif\n");
  struct Case {
    const char* path;
    bool candidate;
  } cases[] = {
      {"/index.html", true},  {"/a/b.js", true},        {"/x.jpeg", true},  // the length test only
      {"/x.jpeg5", false},    {"/ShowList", false},     {"/a//b.html", false},
      {"/a\\/b.html", false}, {"/a%20b.html", false},   {"/a:b.html", false},
      {"/a*.html", false},    {"/a?.html", false},      {"/a\x01.html", false},
      {"/..\\secret.htm", true},
  };
  // A candidate needs an extension no longer than MaxFileExtLength, so "/x.jpeg" passes although
  // jpeg is not listed, while "jpeg5" is too long. The path also must not contain a doubled slash,
  // a backslash before a slash, or %, :, *, ? or a control character. ".." is not rejected here;
  // "/..\secret.htm" is kept out of the root by StaticFullPath and IsServableFile, tested below.
  for (const auto& c : cases) EXPECT_EQ(o.IsStaticCandidate(c.path), c.candidate) << c.path;
}

TEST_F(ServerOptionsTest, ServableFilesStayInsideTheDocumentRoot) {
  app.Write("www/index.html", "<html>");
  app.Write("www/Script.JS", "x");
  app.Write("www/img.png", "x");
  // A folder named d.html has an allowed extension but must still be refused, because it is not a
  // file.
  app.Write("www/d.html/keep", "x");
  app.Write("secret.html", "x");
  // This sibling folder's name begins with "www". Containment therefore has to compare whole path
  // parts: a text prefix test would accept this folder.
  app.Write("www-private/x.html", "x");
  TLX_WebServerOptions& o = Build("DOCROOT=www\nFILES=html,js\n");
  struct Case {
    const char* path;
    bool servable;
  } cases[] = {
      {"/index.html", true},
      {"\\index.html", true},
      {"/Script.JS", true},
      {"/img.png", false},         // extension not allowed
      {"/none.html", false},       // missing
      {"/d.html", false},          // a folder
      {"/../secret.html", false},  // above the root
      {"/../www-private/x.html", false},
      {"/sub/../index.html", true},
  };
  for (const auto& c : cases) {
    // StaticFullPath joins the request path to DocRoot. IsServableFile then checks the extension,
    // ignoring case (Script.JS with js listed), and checks that the file exists, is not a folder
    // and lies inside the root.
    std::string full = o.StaticFullPath(c.path);
    EXPECT_EQ(o.IsServableFile(full), c.servable) << c.path << " -> " << full;
  }
  // "." and ".." are folded: "/a/./b/../c.html" becomes www/a/c.html.
  EXPECT_EQ(o.StaticFullPath("/a/./b/../c.html"), app.Path() + "/www/a/c.html");
}

TEST_F(ServerOptionsTest, RequestLogLines) {
  TLX_WebServerOptions& o = Build("LogRequests=1\nLogRequestsFolder=logs\n");
  std::filesystem::create_directories(app.File("logs"));
  ASSERT_TRUE(o.LogFile->Enabled());
  std::string prefix = ProgramName().substr(0, 2);
  // The day's file is named prefix + yymmdd + ".log", so 7 March 2024 gives "240307".
  EXPECT_EQ(o.LogFile->FileNameFor(2024, 3, 7), app.File("logs/" + prefix + "240307.log"));

  o.LogRequest("192.0.2.1", "GET /index.html HTTP/1.1", "Mozilla/5.0");
  o.LogBlockedClient("192.0.2.9");
  // The request line and the blocked-client line go to the same file for the day.
  std::vector<std::string> files = LogFiles(app.File("logs"));
  ASSERT_EQ(files.size(), 1u);  // both lines of one day
  std::smatch name;
  ASSERT_TRUE(std::regex_match(files[0], name, std::regex(prefix + R"((\d\d)(\d\d)(\d\d)\.log)")));
  std::string content = app.Read("logs/" + files[0]);
  // Each line is "dd.mm.yyyy hh:mm:ss address" followed by the request and agent, ending in \r\n.
  // A blocked-client line has "-" and a fixed message in place of the request.
  std::regex lines(
      R"((\d\d)\.(\d\d)\.\d\d(\d\d) \d\d:\d\d:\d\d 192\.0\.2\.1 GET /index\.html HTTP/1\.1 Mozilla/5\.0\r\n)"
      R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d 192\.0\.2\.9 - IP adresa zablokována podle nastavení\r\n)");
  std::smatch stamp;
  ASSERT_TRUE(std::regex_match(content, stamp, lines)) << content;
  // The groups of the first line's date, taken in the order 3, 2, 1, give yymmdd. This must equal
  // the date in the file name, so each file is named after the day of the lines it holds.
  EXPECT_EQ(stamp[3].str() + stamp[2].str() + stamp[1].str(), name[1].str() + name[2].str() + name[3].str());
}

TEST_F(ServerOptionsTest, LoggingOffWritesNothing) {
  TLX_WebServerOptions& o = Build("LogRequests=0\n");
  o.LogRequest("192.0.2.1", "GET / HTTP/1.1", "x");
  // The application folder holds a single entry, so no log file was created.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(app.Path()), {}), 1);  // vorlin.ini only
}

// The request log's clock, moved by the test.
std::chrono::seconds g_logClock{0};
// The log reads time from this function. Moving g_logClock steps past kRetryInterval without any
// waiting.
TServerRequestLogFile::TClock::time_point LogClock() { return TServerRequestLogFile::TClock::time_point(g_logClock); }

// A full disk, for real: the day's file is /dev/full, where every write
// fails with ENOSPC. Lines are counted, not retried before the interval,
// the operator hears once of the failure and once of the recovery with the
// number lost, and the log goes on without a restart.
TEST_F(ServerOptionsTest, RequestLogCountsLostLinesAndResumesWhenWritingWorksAgain) {
  namespace fs = std::filesystem;
  std::vector<std::string> operatorLines;
  // The sink collects operator messages so that the test can count them.
  SetServerLogSink([&](TLogLevel, std::string_view line) { operatorLines.emplace_back(line); });
  fs::create_directories(app.File("logs"));
  TServerRequestLogFile log(app.File("logs"), "vo", true, &LogClock);
  // Today's file and tomorrow's, so that a day turning meanwhile changes nothing.
  std::vector<std::string> files;
  // The log file names for now and for 24 hours later, both by local date, are linked to
  // /dev/full, so a day change during the test still hits a failing file.
  for (std::time_t at : {std::time(nullptr), std::time(nullptr) + 24 * 3600}) {
    std::tm t{};
    localtime_r(&at, &t);
    files.push_back(log.FileNameFor(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday));
    fs::create_symlink("/dev/full", files.back());
  }
  g_logClock = std::chrono::seconds(1000);
  // Three failing writes give three lost lines but only one operator message.
  for (int i = 0; i < 3; ++i) log.WriteLine("lost " + std::to_string(i));
  EXPECT_EQ(log.LostLines(), 3);
  ASSERT_EQ(operatorLines.size(), 1u);
  EXPECT_NE(operatorLines[0].find("cannot be written (No space left on device)"), std::string::npos)
      << operatorLines[0];

  // After one interval the write is tried again. It still fails, and no second message is sent.
  g_logClock += TServerRequestLogFile::kRetryInterval;  // tried again: still full, nothing new to say
  log.WriteLine("lost 3");
  EXPECT_EQ(log.LostLines(), 4);
  EXPECT_EQ(operatorLines.size(), 1u);

  // With the links removed, the next attempt creates an ordinary file.
  for (const std::string& file : files) fs::remove(file);  // space again
  // Less than an interval has passed since the last attempt, so this line is counted as lost
  // without a try, which makes 5.
  log.WriteLine("lost 4");  // before the next try
  EXPECT_EQ(log.LostLines(), 5);
  g_logClock += TServerRequestLogFile::kRetryInterval;
  // This attempt succeeds. The count goes back to 0, and one recovery message reports the 5 lost
  // lines.
  log.WriteLine("back");
  log.WriteLine("on");
  EXPECT_EQ(log.LostLines(), 0);
  ASSERT_EQ(operatorLines.size(), 2u);
  EXPECT_NE(operatorLines[1].find("is written again; 5 lines could not be written"), std::string::npos)
      << operatorLines[1];
  std::string content;
  for (const std::string& file : files) content += test::ReadFileText(file);
  // Only "back" and "on" reach the file; lost lines are not replayed later.
  EXPECT_TRUE(std::regex_match(content, std::regex(R"([\d. :]+ back\r\n[\d. :]+ on\r\n)"))) << content;
  EXPECT_TRUE(log.Enabled());

  // A folder that cannot be written: RetryNow tries at the next line.
  fs::remove_all(app.File("logs"));
  // With the folder gone, the write fails; this is the third operator message.
  log.WriteLine("no folder");
  EXPECT_EQ(log.LostLines(), 1);
  fs::create_directories(app.File("logs"));
  // RetryNow lets the next line try at once, without waiting for the clock.
  log.RetryNow();
  log.WriteLine("again");
  EXPECT_EQ(log.LostLines(), 0);
  // There are four messages in all: a failure and a recovery, twice.
  EXPECT_EQ(operatorLines.size(), 4u);
  // The sink is cleared so that later log messages do not reach this test's vector after it is
  // destroyed.
  SetServerLogSink(nullptr);
}

TEST_F(ServerOptionsTest, ConcurrentLogLinesStayWhole) {
  TLX_WebServerOptions& o = Build("LogRequests=1\n");
  constexpr int kThreads = 4, kLines = 200;
  std::vector<std::thread> threads;
  // A 300-character agent makes the lines long, so interleaved writes would show up as broken
  // lines.
  std::string agent(300, 'a');
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&o, &agent, i] {
      for (int k = 0; k < kLines; ++k) o.LogRequest("10.0.0." + std::to_string(i), "GET / HTTP/1.1", agent);
    });
  for (auto& th : threads) th.join();
  std::string content;  // one file, or two when the day turned meanwhile
  // Without LogRequestsFolder, the test reads the log files from the application folder.
  for (const std::string& f : LogFiles(app.Path())) content += app.Read(f);
  std::regex line(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d 10\.0\.0\.\d GET / HTTP/1\.1 a{300})");
  int count = 0;
  // Walks the text line by line, up to each "\r\n". Every line must match whole, and there must be
  // exactly 4 × 200 = 800 of them.
  for (size_t pos = 0; pos < content.size(); ++count) {
    size_t end = content.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(std::regex_match(content.substr(pos, end - pos), line));
    pos = end + 2;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

TEST_F(ServerOptionsTest, OneSharedInstanceUntilReleased) {
  app.Write("vorlin.ini", "[OPTIONS]\nPort=8080\n");
  // AccessInstance(0) only looks and does not build.
  EXPECT_EQ(TLX_WebServerOptions::AccessInstance(0), nullptr);
  std::vector<TLX_WebServerOptions*> seen(4);
  std::vector<std::thread> threads;
  // Four threads race to build the instance; every one must get the same object.
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &TLX_WebServerOptions::Instance(); });
  for (auto& th : threads) th.join();
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(TLX_WebServerOptions::AccessInstance(0), seen[0]);
  EXPECT_EQ(seen[0]->Port, 8080);

  app.Write("vorlin.ini", "[OPTIONS]\nPort=9090\n");
  EXPECT_EQ(TLX_WebServerOptions::Instance().Port, 8080);  // built once
  TLX_WebServerOptions::ReleaseInstance();
  EXPECT_EQ(TLX_WebServerOptions::AccessInstance(0), nullptr);
  EXPECT_EQ(TLX_WebServerOptions::Instance().Port, 9090);  // read again after a release

  // Deleting the instance through its pointer clears the stored pointer, with no release needed.
  delete TLX_WebServerOptions::AccessInstance(0);  // destroying the instance forgets it
  EXPECT_EQ(TLX_WebServerOptions::AccessInstance(0), nullptr);
  try {
    // Request 3 is refused with a runtime_error that names the number.
    TLX_WebServerOptions::AccessInstance(3);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Illegal request 3 in AccessInstance");
  }
}

TEST_F(ServerOptionsTest, StoppedHookRunsProceduresInOrder) {
  // A static vector lets the hook lambdas capture nothing.
  static std::vector<int> calls;
  // The vector is cleared because a static keeps its contents across repeated runs of the test.
  calls.clear();
  AddServerStoppedHook([] { calls.push_back(1); });
  AddServerStoppedHook([] { calls.push_back(2); });
  // The hooks run in the order they were added.
  RunServerStoppedHook();
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

TEST(UserIniServerSettings, KeysInVisitOrderWithTheirStoredForms) {
  TUserIniServerSettings s;
  s.DEFAULTDOC = "index.html";
  s.DOCROOT = "www";
  s.FILES = "html";
  s.force_https = true;
  s.IPDENY = "10.*";
  s.LogRequests = true;
  s.LogRequestsFolder = "logs";
  s.MorePorts = "8081";
  s.Port = 8080;
  s.SSLCERT = "c.pem";
  s.SSLKEY = "k.pem";
  s.SSLPort = 8443;
  s.SSLPSWD = "pw";
  s.SSLROOTCERT = "r.pem";
  // An empty in-memory ini.
  TZMQIniFile ini = TZMQIniFile::CreateFromStrings(TStringList());
  // Writes every field. Fields not set here appear with their defaults, such as HeaderTimeout=20,
  // IPALLOW=* and SOAP=1.
  Visited_WriteToIni(s, ini, "OPTIONS");
  TStringList lines;
  ini.ReadSectionValues("OPTIONS", lines);
  // Here the visit order is alphabetical with letter case ignored, so force_https falls between
  // FILES and HeaderTimeout. Booleans are stored as 1.
  EXPECT_EQ(lines.Text(),
            "DEFAULTDOC=index.html\r\nDOCROOT=www\r\nFILES=html\r\nforce_https=1\r\nHeaderTimeout=20\r\n"
            "IPALLOW=*\r\nIPDENY=10.*\r\nKeepAlive=1\r\nKeepAliveTimeout=15\r\nLogRequests=1\r\n"
            "LogRequestsFolder=logs\r\nMaxConnPerIP=256\r\nMaxDatabaseRequests=24\r\nMinBodyRate=500\r\n"
            "MorePorts=8081\r\nPort=8080\r\nRequestQueueLength=32\r\nRequestQueueWait=30\r\n"
            "SendTimeout=300\r\nSOAP=1\r\nSSLCERT=c.pem\r\nSSLKEY=k.pem\r\nSSLPort=8443\r\nSSLPSWD=pw\r\n"
            "SSLROOTCERT=r.pem\r\n");
  TUserIniServerSettings back;
  // Reading the section back restores the values that were written.
  Visited_ReadFromIni(back, ini, "OPTIONS");
  EXPECT_EQ(back.SSLPort, 8443);
  EXPECT_TRUE(back.force_https);
  EXPECT_EQ(back.SSLPSWD, "pw");
}

}  // namespace
}  // namespace vorlin

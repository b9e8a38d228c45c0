// The listener holder end to end: which clients and user agents are refused,
// the redirect to HTTPS, the request log, the extra ports and HTTPS itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "tests/support/TestSite.h"
#include "tests/support/Certs.h"
#include "tests/support/Ports.h"

namespace vorlin::testing {
namespace {

namespace fs = std::filesystem;

// The request log holds this line for a loopback client that the address filter refused;
// ClientAddressFilter expects it exactly in the cases that are not served.
const char kBlockedLine[] = "127.0.0.1 - IP adresa zablokována podle nastavení";

// The text of every request log file in a folder.
std::string LogText(const std::string& folder) {
  std::string text;
  // A folder that does not exist gives an empty text instead of an exception from the directory
  // iterator, so a case with no log reads as having no blocked line.
  if (!fs::is_directory(folder)) return text;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // Only files ending in .log are joined, in the directory iterator's order, which the standard
    // leaves unspecified.
    if (entry.path().extension() != ".log") continue;
    // Binary mode keeps the \r\n line ends as written, which the regex in
    // RequestLogLineForEveryRequest matches literally.
    std::ifstream in(entry.path(), std::ios::binary);
    text += std::string(std::istreambuf_iterator<char>(in), {});
  }
  return text;
}

TEST(ListenerTest, ClientAddressFilter) {
  struct Case {
    const char* allow;
    const char* deny;
    bool served;
  } cases[] = {
      {"*", "", true},           {"", "", true},  // an empty value keeps "*"
      {"127.0.0.*", "", true},   {"10.*, 192.168.1.?", "", false},
      {"*", "127.0.0.1", false}, {"127.*", "range.txt", false},  // sets come from list files
      {"127.*", "others.txt", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.allow) + " / " + c.deny);
    TestSite site;
    site.WriteDoc("index.html", "hi");
    site.Folder().Write("range.txt", "10.0.0.1\n127.0.0.[0-4]\n");
    site.Folder().Write("others.txt", "127.0.0.[!1]\n");
    // LogRequests is switched on so that a refusal leaves its line in the log, which is read from
    // the site folder.
    site.Start({{"IPALLOW", c.allow}, {"IPDENY", c.deny}, {"LogRequests", "1"}});
    HttpConnection connection(site.Port());
    connection.Send("GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n");
    if (c.served) {
      EXPECT_EQ(connection.ReadAnswer().status, 200);
    } else {
      EXPECT_TRUE(connection.ClosedWithoutAnswer());
    }
    // The log is read only after the stop, so the check sees what the server wrote for this case.
    site.Holder().StopServer();
    EXPECT_EQ(LogText(site.Folder().Path()).find(kBlockedLine) != std::string::npos, !c.served);
  }
}

// The listener takes IPv4 clients only, so that the address masks, written
// for IPv4, cover every client: nothing reaches it over IPv6.
TEST(ListenerTest, DeniedLoopbackHasNoWayInOverIPv6) {
  TestSite site;
  site.WriteDoc("index.html", "hi");
  site.Start({{"IPDENY", "127.0.0.1"}});
  HttpConnection v4(site.Port());
  v4.Send("GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_TRUE(v4.ClosedWithoutAnswer());
  EXPECT_THROW(HttpConnection(site.Port(), false, "::1"), std::runtime_error);
}

// The connection limits come from the server options: with MaxConnPerIP 2
// one connection of the address may wait unfinished (a second one that
// waits closes the first), a whole request is served beside them, and a
// header that does not come within HeaderTimeout ends its connection.
TEST(ListenerTest, ConnectionLimitsFromOptions) {
  TestSite site;
  site.WriteDoc("index.html", "hi");
  // The limits are given in whole seconds, so "1" gives the one second the comment above speaks
  // of.
  site.Start({{"HeaderTimeout", "1"}, {"MaxConnPerIP", "2"}, {"KeepAliveTimeout", "1"}});
  HttpConnection partial(site.Port());
  partial.Send("GET /index.html HTTP/1.1\r\n");
  HttpConnection other(site.Port());
  other.Send("GET /index.html HTTP/1.1\r\nHost: x\r\n");
  EXPECT_EQ(site.Client().Get("/index.html").body, "hi");
  // One made room for the other, which has no header within a second.
  EXPECT_TRUE(partial.ClosedWithoutAnswer(std::chrono::seconds(10)));
  // Ten seconds leaves ample room beyond the one-second header limit for the server to close the
  // connection.
  EXPECT_TRUE(other.ClosedWithoutAnswer(std::chrono::seconds(10)));
}

TEST(ListenerTest, KeepAliveCanBeSwitchedOff) {
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    TestSite site;
    site.WriteDoc("index.html", "hi");
    // The option is written as "1" or "0"; the first answer's Connection field shows which one
    // took effect.
    site.Start({{"KeepAlive", on ? "1" : "0"}});
    HttpConnection connection(site.Port());
    connection.Send("GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n");
    HttpAnswer first = connection.ReadAnswer();
    EXPECT_EQ(first.body, "hi");
    EXPECT_EQ(first.Header("Connection"), on ? "keep-alive" : "close");
    if (on) {
      connection.Send("GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n");
      EXPECT_EQ(connection.ReadAnswer().body, "hi");
    } else {
      EXPECT_TRUE(connection.ClosedWithoutAnswer());
    }
  }
}

TEST(ListenerTest, UserAgentBlockList) {
  TestSite site;
  site.WriteDoc("index.html", "hi");
  // The cases show how the list is read: lines are trimmed, the blank line is skipped, and the
  // line beginning with // blocks nothing. "badbot" matches "BadBot/2.1" and "Evil Crawler"
  // matches "EVIL CRAWLER 1.0", so the match ignores case and can fall inside the agent text.
  site.Folder().Write("blockua.txt", "  // SpamTool\n\nbadbot\n  Evil Crawler  \n");
  site.Start();
  struct Case {
    const char* agent;
    bool blocked;
  } cases[] = {
      {"Mozilla/5.0 (compatible; BadBot/2.1)", true},
      {"EVIL CRAWLER 1.0", true},
      {"SpamTool/1.0", false},  // the list's comment line blocks nothing
      {"Mozilla/5.0", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.agent);
    // The empty case sends a User-Agent field with an empty value, and that is served.
    HttpAnswer a = site.Client().Get("/index.html", {std::string("User-Agent: ") + c.agent});
    EXPECT_EQ(a.status, c.blocked ? 403 : 200);
    EXPECT_EQ(a.body, c.blocked ? "" : "hi");
  }
}

TEST(ListenerTest, RequestLogLineForEveryRequest) {
  TestSite site;
  site.WriteDoc("index.html", "hi");
  site.Start({{"LogRequests", "1"}, {"LogRequestsFolder", "logs"}});
  // The logs folder is made after the start but before the first request.
  fs::create_directories(site.Folder().File("logs"));
  site.Client().Get("/index.html?x=1", {"User-Agent: Agent/1.0"});
  site.Client().Get("/nothing", {"User-Agent: Other"});
  site.Holder().StopServer();
  std::string log = LogText(site.Folder().File("logs"));
  // regex_match needs the whole log to be exactly these two lines in this order: date as
  // dd.dd.dddd, time, client address, method, target with its query, version and user agent, each
  // line ending in \r\n. Any further line fails the match.
  std::regex line(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d 127\.0\.0\.1 GET /index\.html\?x=1 HTTP/1\.1 Agent/1\.0\r\n)"
                  R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d 127\.0\.0\.1 GET /nothing HTTP/1\.1 Other\r\n)");
  EXPECT_TRUE(std::regex_match(log, line)) << log;
}

TEST(ListenerTest, ExtraPortRunsWithoutMainListener) {
  TestSite site;
  site.WriteDoc("index.html", "hi");
  int extra = FreeLoopbackPort();
  // Port 0 leaves the main listener off. The non-numeric "abc" entry does not stop the extra port,
  // and GetPorts reports only the number that was opened.
  site.Start({{"Port", "0"}, {"MorePorts", std::to_string(extra) + ", abc"}});
  EXPECT_EQ(HttpClient(extra).Get("/index.html").status, 200);
  EXPECT_FALSE(site.Holder().IsActive());
  EXPECT_EQ(site.Holder().GetPorts(), std::to_string(extra));
  EXPECT_EQ(site.Holder().GetSSLPorts(), "");
}

TEST(ListenerTest, PortInUseFailsTheStart) {
  TestSite first;
  first.Start();
  TestSite second;
  // The second site takes the port the first one already holds. Its start must throw and leave it
  // inactive, while the first site keeps running.
  second.WriteOptions({{"Port", std::to_string(first.Port())}});
  EXPECT_THROW(second.Holder().StartServer(), std::runtime_error);
  EXPECT_FALSE(second.Holder().IsActive());
  EXPECT_TRUE(first.Holder().IsActive());
}

TEST(ListenerTest, StopAndStartReadsTheOptionsAgain) {
  TestSite site;
  site.WriteDoc("index.html", "hi");
  site.Start();
  EXPECT_EQ(site.Client().Get("/index.html").status, 200);
  site.Holder().StopServer();
  EXPECT_FALSE(site.Holder().IsActive());
  EXPECT_THROW(site.Client().Get("/index.html"), std::runtime_error);  // nothing listens
  // The start after the stop reads the options again: with FILES limited to css and xhtml, the
  // .html document now gets 403.
  site.Start({{"FILES", "css,xhtml"}});
  EXPECT_EQ(site.Client().Get("/index.html").status, 403);
}

class HttpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site.WriteDoc("index.html", "secure hi");
    // The certificate files are made in the site folder, where TlsOptions refers to them by their
    // plain names cert.pem and key.pem.
    cert = MakeTestCertificate(site.Folder().Path());
    sslPort = FreeLoopbackPort();
  }
  // The password is a parameter so that a test can pass a wrong one. The same certificate serves
  // as its own root.
  TestSite::Options TlsOptions(const std::string& password) {
    return {{"SSLPort", std::to_string(sslPort)}, {"SSLCERT", "cert.pem"},      {"SSLKEY", "key.pem"},
            {"SSLROOTCERT", "cert.pem"},          {"SSLPSWD", password}};
  }

  TestSite site;
  TestCertificate cert;
  int sslPort = 0;
};

TEST_F(HttpsTest, ServesWithPassphraseProtectedKey) {
  site.Start(TlsOptions(cert.password));
  EXPECT_TRUE(site.Holder().IsActive());
  EXPECT_EQ(site.Holder().GetSSLPorts(), std::to_string(sslPort));
  HttpAnswer a = HttpClient(sslPort, true).Get("/index.html");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "secure hi");

  // 200000 bytes is larger than one TLS record can carry (16 KiB), so the answer must be sent over
  // many records.
  std::string big(200000, 'z');
  site.WriteDoc("big.html", big);
  EXPECT_TRUE(HttpClient(sslPort, true).Get("/big.html").body == big);
}

// One handshake for a page and its pictures.
TEST_F(HttpsTest, KeptAliveConnectionCarriesManyRequests) {
  site.WriteDoc("p.css", "pic");
  site.Start(TlsOptions(cert.password));
  HttpConnection connection(sslPort, true);
  for (const char* path : {"/index.html", "/p.css", "/p.css", "/index.html"}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(connection.Send(std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    HttpAnswer a = connection.ReadAnswer();
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, std::string(path) == "/p.css" ? "pic" : "secure hi");
  }
}

TEST_F(HttpsTest, WrongPasswordFailsWithoutShowingIt) {
  try {
    // The start must throw. Its message names the key file that failed but must never contain the
    // password it was given.
    site.Start(TlsOptions("Wrong-Secret-77"));
    FAIL() << "the start should fail";
  } catch (const std::runtime_error& e) {
    std::string message = e.what();
    EXPECT_NE(message.find("key.pem"), std::string::npos) << message;
    EXPECT_EQ(message.find("Wrong-Secret-77"), std::string::npos) << message;
  }
  // The plain listener was activated before and stays so.
  EXPECT_TRUE(site.Holder().IsActive());
  // A plain request still gets 200 after the failed TLS start.
  EXPECT_EQ(site.Client().Get("/index.html").status, 200);
}

TEST_F(HttpsTest, PlainRequestsAreRedirectedWhenForced) {
  // The lambda adds force_https to the TLS options before the start.
  site.Start([&] {
    auto options = TlsOptions(cert.password);
    options.emplace_back("force_https", "1");
    return options;
  }());
  HttpAnswer plain = site.Client().Get("/index.html?x=1");
  EXPECT_EQ(plain.status, 302);
  // The redirect keeps the path and query and points at the loopback address on the TLS port.
  EXPECT_EQ(plain.Header("Location"), "https://127.0.0.1:" + std::to_string(sslPort) + "/index.html?x=1");
  EXPECT_EQ(HttpClient(sslPort, true).Get("/index.html").status, 200);
}

}  // namespace
}  // namespace vorlin::testing

// The login bridge on its own: what a reply's bytes vouch for, and the fetch
// over a real socket to a small server of the test (the ticket's encoding,
// the request's headers, the time-out, the size limit and the redirects).
#include "server/web/LoginBridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/core/StringList.h"
#include "tests/support/CannedHttpServer.h"
#include "tests/support/TempDir.h"

namespace vorlin::testing {
namespace {

// Builds little-endian UTF-16 bytes after the FF FE byte-order mark, so the reply cases can check
// that encoding. Each char16_t unit gives its low byte, then its high byte: u'ř' (0x0159) becomes
// 0x59, 0x01.
std::string Utf16LE(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// Each case pairs a reply's bytes with the name BridgeReplyUserName must give, or nullopt. A name
// counts only when err is absent, null or the integer 0, and value is a non-empty string inside a
// complete JSON object.
TEST(LoginBridgeTest, ReplyUserName) {
  struct Case {
    std::string bytes;
    std::optional<std::string> user;
  } cases[] = {
      {R"({"err":0,"value":"jan"})", "jan"},
      {R"({"value":"jan"})", "jan"},                        // no err: 0
      {R"({"err":null,"value":"jan"})", "jan"},
      {"\xEF\xBB\xBF{\"err\":0,\"value\":\"jan\"}", "jan"},  // UTF-8 after its mark
      {Utf16LE(u"{\"err\":0,\"value\":\"Jiří\"}"), "Jiří"},
      {R"({"err":0,"value":"Jiří"})", "Jiří"},
      {R"({"err":1,"value":"jan"})", std::nullopt},
      {R"({"err":-1,"value":"jan"})", std::nullopt},
      {R"({"err":"0","value":"jan"})", std::nullopt},      // err is no integer
      {R"({"err":0.5,"value":"jan"})", std::nullopt},
      {R"({"err":0})", std::nullopt},                        // no name: no account
      {R"({"err":0,"value":""})", std::nullopt},
      {R"({"err":0,"value":7})", std::nullopt},
      {R"(["jan"])", std::nullopt},                          // no object
      {R"("jan")", std::nullopt},
      {R"({"err":0,"value":"jan")", std::nullopt},         // cut short
      {"{}", std::nullopt},                                  // fewer than 3 bytes
      {"", std::nullopt},
      {Utf16LE(u"{}"), std::nullopt},                        // UTF-16: no name
      {"\xFF\xFE{", std::nullopt},                           // UTF-16 cut short
      {"<html>Not found</html>", std::nullopt},
  };
  // Streaming c.bytes into the message names the failing case, since all cases share one
  // assertion.
  for (const Case& c : cases) EXPECT_EQ(BridgeReplyUserName(c.bytes), c.user) << c.bytes;
}

TEST(LoginBridgeTest, FetchURLPutsHttpInFrontOfABareAddress) {
  struct Case {
    const char* url;
    const char* fetched;
  } cases[] = {
      {"sso.example/check", "http://sso.example/check"},
      {"http://sso.example/check", "http://sso.example/check"},
      {"HTTPS://sso.example/check", "HTTPS://sso.example/check"},
      {"Http://sso.example", "Http://sso.example"},
      {"httpx://sso.example", "http://httpx://sso.example"},
      {"ftp://sso.example", "http://ftp://sso.example"},
  };
  for (const Case& c : cases) EXPECT_EQ(BridgeFetchURL(c.url), c.fetched) << c.url;
}

// The value of the request field "ticket" goes out under the URL field "t", percent-encoded as one
// value: & becomes %26, = becomes %3D, a space %20, / %2F, and č its two UTF-8 bytes %C4%8D. The
// other query entry is not forwarded.
TEST(LoginBridgeTest, TicketArrivesAsOneEncodedValue) {
  CannedHttpServer server([](const std::string&) { return CannedHttpServer::Ok(R"({"err":0,"value":"jan"})"); });
  const TLoginBridge bridge(server.BaseURL() + "/sso", "ticket", "t");
  TStringList query;
  query.Add("ticket=a&x=1 b/č");
  query.Add("other=z");
  EXPECT_EQ(bridge.UserName(query), "jan");
  // A single logged request shows that one UserName call asks the server exactly once.
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].starts_with("GET /sso?t=a%26x%3D1%20b%2F%C4%8D HTTP/1.1\r\n")) << requests[0];
  EXPECT_NE(requests[0].find("User-Agent: ZMQPLUGIN\r\n"), std::string::npos) << requests[0];
  EXPECT_NE(requests[0].find("Cache-Control: no-cache\r\n"), std::string::npos) << requests[0];
}

// Each case lacks one thing: the URL, a field name, the ticket, or a non-empty ticket. UserName
// then gives nullopt without contacting the server, which the empty request log checks afterwards.
TEST(LoginBridgeTest, NothingToAskIsNoLogin) {
  CannedHttpServer server([](const std::string&) { return CannedHttpServer::Ok(R"({"err":0,"value":"jan"})"); });
  TStringList withTicket;
  withTicket.Add("ticket=abc");
  TStringList emptyTicket;
  emptyTicket.Add("ticket=");
  const TStringList noTicket;
  struct Case {
    const char* what;
    TLoginBridge bridge;
    const TStringList& query;
  } cases[] = {
      {"no bridge", TLoginBridge("", "ticket", "t"), withTicket},
      {"no request field name", TLoginBridge(server.BaseURL(), "", "t"), withTicket},
      {"no URL field name", TLoginBridge(server.BaseURL(), "ticket", ""), withTicket},
      {"no ticket", TLoginBridge(server.BaseURL(), "ticket", "t"), noTicket},
      {"empty ticket", TLoginBridge(server.BaseURL(), "ticket", "t"), emptyTicket},
  };
  for (const Case& c : cases) EXPECT_EQ(c.bridge.UserName(c.query), std::nullopt) << c.what;
  EXPECT_TRUE(server.Requests().empty());
}

// When the bridge address is a file path, that file's contents are read as the reply, and no query
// fields are needed. A missing file gives nullopt rather than an exception.
TEST(LoginBridgeTest, FileReply) {
  TempDir folder;
  const std::string accepted = folder.Write("ok.json", R"({"err":0,"value":"jan"})");
  const std::string refused = folder.Write("refused.json", R"({"err":1,"value":"jan"})");
  const TStringList noQuery;
  EXPECT_EQ(TLoginBridge(accepted, "", "").UserName(noQuery), "jan");
  EXPECT_EQ(TLoginBridge(refused, "", "").UserName(noQuery), std::nullopt);
  EXPECT_EQ(TLoginBridge(folder.File("missing.json"), "", "").UserName(noQuery), std::nullopt);
  // A name with "http" in it is a URL, never a file.
  const std::string httpNamed = folder.Write("http.json", R"({"err":0,"value":"jan"})");
  // The file holds an accepted reply, so the nullopt can come only from the path being fetched as
  // an address instead of being read.
  EXPECT_EQ(TLoginBridge(httpNamed, "", "").UserName(noQuery), std::nullopt);
}

// The cases pin the second limit as the largest body accepted: 1000 bytes pass, while 1001 throw.
// The first limit is a time-out that the two-second reply overruns.
TEST(LoginBridgeTest, FetchLimits) {
  const TFetchLimits limits{300, 1000};
  CannedHttpServer tooLarge([](const std::string&) { return CannedHttpServer::Ok(std::string(1001, 'x')); });
  EXPECT_THROW(FetchURL(tooLarge.BaseURL(), limits), std::runtime_error);
  CannedHttpServer justFits([](const std::string&) { return CannedHttpServer::Ok(std::string(1000, 'x')); });
  EXPECT_EQ(FetchURL(justFits.BaseURL(), limits).size(), 1000u);

  CannedHttpServer slow([](const std::string&) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return CannedHttpServer::Ok("{}");
  });
  EXPECT_THROW(FetchURL(slow.BaseURL(), limits), std::runtime_error);

  // Nothing listens there.
  EXPECT_THROW(FetchURL("http://127.0.0.1:1/", limits), std::runtime_error);
}

// A 302 to an http URL is followed, and the target's body comes back. A Location with any other
// scheme must end in an error that mentions "protocol".
TEST(LoginBridgeTest, RedirectsStayWithHttp) {
  TempDir folder;
  const std::string file = folder.Write("reply.json", R"({"err":0,"value":"jan"})");
  CannedHttpServer target([](const std::string&) { return CannedHttpServer::Ok(R"({"err":0,"value":"eva"})"); });
  // Each handler returns a raw 302 with an empty body. Connection: close ends every answer with
  // its socket.
  auto redirectTo = [](std::string location) {
    return [location](const std::string&) {
      return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    };
  };
  CannedHttpServer toHttp(redirectTo(target.BaseURL() + "/sso"));
  EXPECT_EQ(FetchURL(toHttp.BaseURL()), R"({"err":0,"value":"eva"})");
  // Refused before any connection is made: an FTP address on a port that
  // would take the connection (and time out) if the redirect were followed.
  for (const std::string& location : {"file://" + file, "ftp://127.0.0.1:" + std::to_string(target.Port()) + "/"}) {
    CannedHttpServer elsewhere(redirectTo(location));
    try {
      FetchURL(elsewhere.BaseURL(), TFetchLimits{2000, 1000});
      ADD_FAILURE() << location << " was followed";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("protocol"), std::string::npos) << location << ": " << error.what();
    }
  }
}

}  // namespace
}  // namespace vorlin::testing

// The web request and response objects over real HTTP exchanges: a listener
// whose before-command hook runs the test's code on them.
#include <gtest/gtest.h>

#include <functional>

#include "server/host/IdHTTPWebBrokerBridge.h"
#include "server/host/LX_Common.h"
#include "tests/support/HttpClient.h"
#include "tests/support/Ports.h"

namespace vorlin::testing {
namespace {

// Runs a real listener on a free loopback port; each test installs a hook that the listener calls
// for every exchange.
class WebBridgeTest : public ::testing::Test {
 protected:
  using Hook = std::function<void(THttpContext&, bool& handled)>;

  // Activates the listener with hook as its before-command procedure.
  void Start(Hook hook) {
    // Hook and port go in before SetActive(true), so the listener starts with both.
    bridge.SetBeforeCommand(std::move(hook));
    bridge.SetDefaultPort(port);
    bridge.SetActive(true);
  }
  // The request and response objects over the exchange, handed to body.
  void StartWithObjects(std::function<void(TIdHTTPAppRequest&, TIdHTTPAppResponse&)> body) {
    // Each exchange gets a fresh request over the context and a response tied to it; body need not
    // call SendResponse, since content set alone still reaches the client, as the query test
    // shows.
    Start([body](THttpContext& context, bool& handled) {
      TIdHTTPAppRequest request(context);
      TIdHTTPAppResponse response(request);
      body(request, response);
      handled = true;
    });
  }

  int port = FreeLoopbackPort();
  TIdHTTPWebBrokerBridge bridge;
};

// One POST with many header fields pins which field feeds each of the 30 request variables.
TEST_F(WebBridgeTest, RequestVariables) {
  StartWithObjects([](TIdHTTPAppRequest& request, TIdHTTPAppResponse& response) {
    std::string text;
    for (int i = 0; i <= 29; ++i) text += std::to_string(i) + "=" + request.GetStringVariable(i) + "\n";
    text += "field=" + request.GetFieldByName("x-custom") + "\n";
    text += "length=" + std::to_string(request.GetIntegerVariable(rvContentLength)) + "\n";
    response.SetContent(text);
    response.SendResponse();
  });
  // Content-Length says 3, yet the reported length is 13: the form content and the query are
  // joined as body, '&', query, so 'c=3' (3) + '&' (1) + 'a=1&b=%41' (9) = 13; variables 3, 16 and
  // 25 follow from that.
  HttpAnswer a = HttpClient(port).SendRaw(
      "POST /dir/page.x?a=1&b=%41 HTTP/1.1\r\n"
      "Host: example.org:8081\r\n"
      "Accept: text/*\r\nFrom: me@example.org\r\nReferer: http://r/\r\nUser-Agent: UA/1\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nContent-Encoding: identity\r\n"
      "Cache-Control: no-cache\r\nCACHE_CONTROL: literal\r\nDate: today\r\nAuthorization: Basic eA==\r\n"
      "Connection: keep-alive\r\nTitle: T\r\nX-Custom: yes\r\nCookie: z=1\r\n"
      "Content-Length: 3\r\n\r\nc=3");
  EXPECT_EQ(a.status, 200);
  // Index 6 reads the field literally named CACHE_CONTROL, not Cache-Control; index 10 is the Host
  // name without its port and index 24 that port; escapes like %41 stay undecoded.
  EXPECT_EQ(a.body,
            "0=POST\n1=HTTP/1.1\n2=/dir/page.x\n3=c=3&a=1&b=%41\n4=/dir/page.x\n5=/dir/page.x\n"
            "6=literal\n7=today\n8=text/*\n9=me@example.org\n10=example.org\n11=\n12=http://r/\n13=UA/1\n"
            "14=identity\n15=application/x-www-form-urlencoded\n16=13\n17=\n18=\n19=\n20=T\n21=127.0.0.1\n"
            "22=\n23=\n24=8081\n25=c=3&a=1&b=%41\n26=keep-alive\n27=\n28=Basic eA==\n29=\n"
            "field=yes\nlength=13\n");
}

// Without a body, Query and Content both give the query string, and ServerPort is the listening
// port when Host names none.
TEST_F(WebBridgeTest, QueryAloneAndServerPortFromTheConnection) {
  StartWithObjects([](TIdHTTPAppRequest& request, TIdHTTPAppResponse& response) {
    response.SetContent(request.Query() + "|" + request.Content() + "|" + request.ServerPort() + "|" + request.Host());
  });
  HttpAnswer a = HttpClient(port).SendRaw("GET /x?q=1 HTTP/1.1\r\nHost: plainhost\r\n\r\n");
  EXPECT_EQ(a.body, "q=1|q=1|" + std::to_string(port) + "|plainhost");
}

// ReadClient fills at most the buffer and returns the count, 0 at the end; the stream
// 'abcdefg&q=9' is 11 bytes, read as 4, 4 and 3.
TEST_F(WebBridgeTest, ReadClientAdvancesThroughTheParameters) {
  StartWithObjects([](TIdHTTPAppRequest& request, TIdHTTPAppResponse& response) {
    std::string pieces;
    char buffer[4];
    int n;
    while ((n = request.ReadClient(buffer, sizeof buffer)) > 0) pieces += "[" + std::string(buffer, n) + "]";
    response.SetContent(pieces);
  });
  HttpAnswer a = HttpClient(port).Request("POST", "/?q=9", {}, "abcdefg");
  EXPECT_EQ(a.body, "[abcd][efg&][q=9]");
}

TEST_F(WebBridgeTest, CookiesAreDecodedInOrder) {
  StartWithObjects([](TIdHTTPAppRequest& request, TIdHTTPAppResponse& response) {
    response.SetContent(request.CookieFields().Text());
  });
  HttpAnswer a = HttpClient(port).Get("/", {"Cookie: a=x%20y; b=1+2;; c", "Cookie: d=%C3%A1"});
  // Each Cookie field is split at ';', empty pieces are dropped, a piece without '=' is kept
  // whole, %XX and '+' are decoded, and fields are taken in the order sent; Text() joins the
  // entries with CRLF.
  EXPECT_EQ(a.body, "a=x y\r\nb=1 2\r\nc\r\nd=\xC3\xA1\r\n");
}

// Cookies are read before any module runs; a malformed escape ends the request
// with status 500 and the decoder's message, and the server keeps serving.
TEST_F(WebBridgeTest, MalformedCookieIsAnError500) {
  // The hook does nothing; a truncated escape fails the same way and a valid one does not.
  Start([](THttpContext&, bool&) {});
  HttpAnswer a = HttpClient(port).Get("/page", {"Cookie: ok=1; bad=%zz"});
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a.body, "Error decoding URL style (%XX) encoded string at position 5");
  EXPECT_EQ(HttpClient(port).Get("/page", {"Cookie: bad=%4"}).status, 500);
  EXPECT_NE(HttpClient(port).Get("/page", {"Cookie: fine=%41"}).status, 500);
}

TEST_F(WebBridgeTest, ResponseVariablesCookiesAndCustomHeaders) {
  StartWithObjects([](TIdHTTPAppRequest&, TIdHTTPAppResponse& response) {
    const char* values[] = {"ignored", "Fine",   "Vorlin", "Basic realm=\"r\"", "realm", "GET, POST",
                            "/next",   "gzip",   "text/plain", "2",             "base",  "The Title"};
    // Index 0 reads back as the protocol version, not 'ignored', so setting it has no effect;
    // index 1 becomes the reason phrase and the rest become the header fields checked below.
    for (int i = 0; i <= 11; ++i) response.SetStringVariable(i, values[i]);
    response.SetStatusCode(201);
    // Date variables take a TDateTime made from Unix seconds and go out as HTTP dates.
    response.SetDateVariable(rdExpires, UnixToDateTime(1700000000));
    response.SetDateVariable(rdLastModified, UnixToDateTime(1600000000));
    TCookie& first = response.AddCookie();
    first.Name = "ZMQSESSIONID";
    first.Value = "a b";
    first.Path = "/";
    TCookie& second = response.AddCookie();
    second.Name = "other";
    second.Value = "2";
    response.CustomHeaders().Add("X-Extra=1");
    std::string echo;
    for (int i = 0; i <= 11; ++i) echo += response.GetStringVariable(i) + "|";
    response.SetContent(echo);
    response.SendResponse();
  });
  HttpAnswer a = HttpClient(port).Get("/");
  EXPECT_EQ(a.statusLine, "HTTP/1.1 201 Fine");
  EXPECT_EQ(a.body, "HTTP/1.1|Fine|Vorlin|Basic realm=\"r\"|realm|GET, POST|/next|gzip|text/plain|2|base|The Title|");
  EXPECT_EQ(a.Header("Server"), "Vorlin");
  EXPECT_EQ(a.Header("WWW-Authenticate"), "Basic realm=\"r\"");
  EXPECT_EQ(a.Header("Location"), "/next");
  EXPECT_EQ(a.Header("Content-Encoding"), "gzip");
  EXPECT_EQ(a.Header("Content-Type"), "text/plain");
  EXPECT_EQ(a.Header("Content-Version"), "2");
  EXPECT_EQ(a.Header("Allow"), "GET, POST");
  EXPECT_EQ(a.Header("Derived-From"), "base");
  EXPECT_EQ(a.Header("Title"), "The Title");
  EXPECT_EQ(a.Header("X-Extra"), "1");
  EXPECT_EQ(a.Header("Expires"), FormatHttpDate(1700000000));
  EXPECT_EQ(a.Header("Last-Modified"), FormatHttpDate(1600000000));
  EXPECT_TRUE(ParseHttpDate(a.Header("Date")).has_value());
  ASSERT_EQ(a.HeaderCount("Set-Cookie"), 2);
  // Header() gives the first of the two cookies; its space goes out as '+' and its path as a
  // lowercase attribute.
  EXPECT_EQ(a.Header("Set-Cookie"), "ZMQSESSIONID=a+b; path=/");
  EXPECT_EQ(a.Header("Content-Length"), std::to_string(a.body.size()));
}

TEST_F(WebBridgeTest, DefaultsOfANewResponse) {
  StartWithObjects([](TIdHTTPAppRequest&, TIdHTTPAppResponse& response) {
    std::string text = std::to_string(response.StatusCode()) + "|" + response.ContentType();
    // Date indices run 0 to 2 and each starts as kDateNotSet; a new response is 200 with
    // text/html.
    for (int i = 0; i <= 2; ++i) text += "|" + std::to_string(response.GetDateVariable(i) == kDateNotSet);
    response.SetContent(text);
  });
  HttpAnswer a = HttpClient(port).Get("/");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "200|text/html|1|1|1");
  EXPECT_EQ(a.Header("Content-Type"), "text/html");
}

TEST_F(WebBridgeTest, InvalidIndicesName) {
  StartWithObjects([](TIdHTTPAppRequest&, TIdHTTPAppResponse& response) {
    // String indices run 0 to 11 and date indices 0 to 2; each call here is out of range and
    // throws with a message naming index and method, caught in the hook so the messages become the
    // body.
    std::vector<std::function<void()>> calls = {
        [&] { response.GetStringVariable(12); }, [&] { response.SetStringVariable(-1, "x"); },
        [&] { response.GetDateVariable(3); },    [&] { response.SetDateVariable(3, 0); },
        [&] { response.GetIntegerVariable(1); }, [&] { response.SetIntegerVariable(7, 0); }};
    std::string messages;
    for (auto& call : calls) {
      try {
        call();
        messages += "no error\n";
      } catch (const std::exception& e) {
        messages += std::string(e.what()) + "\n";
      }
    }
    response.SetContent(messages);
  });
  EXPECT_EQ(HttpClient(port).Get("/").body,
            "Invalid Index 12 in TIdHTTPAppResponse.GetStringVariable\n"
            "Invalid Index -1 in TIdHTTPAppResponse.SetStringVariable\n"
            "Invalid Index 3 in TIdHTTPAppResponse.GetDateVariable\n"
            "Invalid Index 3 in TIdHTTPAppResponse.SetDateVariable\n"
            "Invalid Index 1 in TIdHTTPAppResponse.GetIntegerVariable\n"
            "Invalid Index 7 in TIdHTTPAppResponse.SetIntegerVariable\n");
}

TEST_F(WebBridgeTest, SendRedirectCarriesCookies) {
  StartWithObjects([](TIdHTTPAppRequest&, TIdHTTPAppResponse& response) {
    TCookie& cookie = response.AddCookie();
    cookie.Name = "PREVURL";
    cookie.Value = "/a";
    response.CustomHeaders().Add("X-From=redirect");
    // SendRedirect answers 302 with the given Location, still sends the cookies and custom headers
    // added before it, and marks the response as sent.
    response.SendRedirect("/login?back=1");
    EXPECT_TRUE(response.Sent());
  });
  HttpAnswer a = HttpClient(port).Get("/");
  EXPECT_EQ(a.status, 302);
  EXPECT_EQ(a.Header("Location"), "/login?back=1");
  // Cookie values are URL-encoded with lowercase hex.
  EXPECT_EQ(a.Header("Set-Cookie"), "PREVURL=%2fa");
  EXPECT_EQ(a.Header("X-From"), "redirect");
}

TEST_F(WebBridgeTest, RawHeadersAndClientWrites) {
  StartWithObjects([](TIdHTTPAppRequest& request, TIdHTTPAppResponse&) {
    request.WriteHeaders(201, "Made", "X-A: 1\r\nX-B: 2");
    request.WriteClient("raw ", 4);
    request.WriteClient("body", 4);
  });
  std::string raw = HttpClient(port).Get("/").raw;
  // WriteHeaders writes the status line, 'Connection: close', the given header text and a blank
  // line; WriteClient then appends bytes as they are, with no Content-Length.
  EXPECT_EQ(raw, "HTTP/1.1 201 Made\r\nConnection: close\r\nX-A: 1\r\nX-B: 2\r\n\r\nraw body");
}

TEST_F(WebBridgeTest, ForcedHttpsRedirects) {
  TLX_WebServerOptions options;
  options.ForceHttps = true;
  // The bridge keeps this pointer: the loop changes SSLPort and ForceHttps between requests and
  // each request follows the new values, so options must stay alive while the listener serves.
  bridge.SetOptions(&options);
  Start([](THttpContext& context, bool& handled) {
    context.Response().ContentText = "not redirected";
    handled = true;
  });
  struct Case {
    int sslPort;
    bool force;
    std::string host;
    std::string target;
    std::string location;  // empty: no redirect
  } cases[] = {
      {8443, true, "example.com:8080", "/main?x=1", "https://example.com:8443/main?x=1"},
      {443, true, "example.com:8080", "/main?x=1", "https://example.com/main?x=1"},
      {443, true, "example.com", "/main", "https://example.com/main"},  // port of the connection
      {8443, true, "example.com:8443", "/main", ""},
      {8443, false, "example.com:8080", "/main", ""},
      {0, true, "example.com:8080", "/main", ""},
      {8443, true, "h:1", "/a%0d%0aX-Injected:%20y", "https://h:8443/a%0d%0aX-Injected:%20y"},
  };
  // Location is https, the Host name without its port, ':' plus SSLPort unless SSLPort is 443,
  // then the target unchanged. No redirect when the Host port equals SSLPort, ForceHttps is off or
  // SSLPort is 0; a Host without a port is compared by the connection's port. Escaped CR LF stays
  // escaped, so no header is injected.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host + c.target);
    options.SSLPort = c.sslPort;
    options.ForceHttps = c.force;
    HttpAnswer a = HttpClient(port).SendRaw("GET " + c.target + " HTTP/1.1\r\nHost: " + c.host + "\r\n\r\n");
    EXPECT_EQ(a.status, c.location.empty() ? 200 : 302);
    EXPECT_EQ(a.Header("Location"), c.location);
    EXPECT_FALSE(a.HasHeader("X-Injected"));
  }
}

// The Host field reaches the modules (cookie domains) and the redirect to
// HTTPS (its Location) only when it is host[:port].
TEST_F(WebBridgeTest, HostReachesCookiesAndRedirectsOnlyWhenWellFormed) {
  TLX_WebServerOptions options;
  options.ForceHttps = true;
  options.SSLPort = 8443;
  bridge.SetOptions(&options);
  // Host() gives the name without its port, as the expected domain shows; malformed names are
  // refused with 400 and never reach a cookie.
  StartWithObjects([](TIdHTTPAppRequest& request, TIdHTTPAppResponse& response) {
    TCookie cookie;
    cookie.Name = "ZMQSESSIONID";
    cookie.Value = "1";
    cookie.Domain = request.Host();
    response.Cookies().push_back(cookie);
    response.SetContent("ok");
    response.SendResponse();
  });
  struct Case {
    std::string host;
    int port;  // the port the request is addressed to
    int status;
    std::string location;  // for the redirect, when there is one
  } cases[] = {
      {"evil.example; Secure; SameSite=None", 8443, 400, ""},
      {"evil.example\tx", 8443, 400, ""},
      {"evil.example/x?", 8080, 400, ""},
      {"good.example", 8443, 200, ""},
      {"good.example", 8080, 302, "https://good.example:8443/p"},
      {"[::1]", 8080, 302, "https://[::1]:8443/p"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    // Every Host carries a port; any port other than SSLPort gets the redirect, which has no
    // Set-Cookie, and a bracketed IPv6 literal passes as well formed.
    std::string host = c.host + ":" + std::to_string(c.port);
    HttpAnswer a = HttpClient(port).SendRaw("GET /p HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.Header("Location"), c.location);
    if (c.status == 200) {
      EXPECT_EQ(a.Header("Set-Cookie"), "ZMQSESSIONID=1; domain=good.example");
    } else {
      EXPECT_FALSE(a.HasHeader("Set-Cookie"));
    }
  }
}

}  // namespace
}  // namespace vorlin::testing

// The HTTP layer on its own: parsing limits, framing rules, answers to bad
// input, bodies, keep-alive, the time and connection limits against slow or
// many clients, stopping, and many requests in work at once.
#include "platform/http/HttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/HttpClient.h"
#include "tests/support/Ports.h"

namespace vorlin::testing {
namespace {

using namespace std::chrono_literals;

class TestEvents : public THttpServerEvents {
 public:
  bool OnConnect(const std::string& peerIP) override {
    std::lock_guard<std::mutex> lock(mu);
    peers.push_back(peerIP);
    return true;
  }
  bool OnHeadersAvailable(const THttpRequestInfo&) override { return true; }
  void OnCommand(THttpContext& context) override {
    ++commands;
    command(context);
  }
  bool OnQuickCommand(THttpContext& context) override { return quick && quick(context); }

  std::function<void(THttpContext&)> command = [](THttpContext& c) { c.Response().ContentText = c.Request().Body; };
  // None: every request goes to the command.
  std::function<bool(THttpContext&)> quick;
  std::atomic<int> commands{0};
  std::mutex mu;
  std::vector<std::string> peers;
};

class HttpServerTest : public ::testing::Test {
 protected:
  void Start() {
    server.SetPort(port);
    server.Activate();
  }
  HttpClient Client() const { return HttpClient(port); }

  int port = FreeLoopbackPort();
  TestEvents events;
  THttpServer server{events};
};

std::string ManyHeaderLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "X-" + std::to_string(i) + ": v\r\n";
  return lines;
}

TEST_F(HttpServerTest, BadInputGetsItsStatusWithoutReachingTheCommand) {
  Start();
  struct Case {
    std::string request;
    int status;
  } cases[] = {
      {"GARBAGE\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nNo colon here\r\n\r\n", 400},
      {"GET relative HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"GET /a%zz HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"GET /a%00b HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
      // HTTP/1.0 knows no transfer codings: a peer framing by length would
      // read the "body" as a request of its own.
      {"POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\nGET /smuggled HTTP/1.0\r\n\r\n", 400},
      {"GET / HTTP/1.0\r\nTransfer-Encoding: identity\r\nConnection: keep-alive\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(70000, 'a') + "\r\n\r\n", 431},
      {"GET / HTTP/1.1\r\nHost: x\r\n" + ManyHeaderLines(1100) + "\r\n", 431},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 999999999999\r\n\r\n", 413},
      {"PUT / HTTP/1.1\r\nHost: x\r\n\r\n", 501},
      {"DELETE /x HTTP/1.1\r\nHost: x\r\n\r\n", 501},
      {"get / HTTP/1.1\r\nHost: x\r\n\r\n", 501},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.substr(0, 60));
    HttpAnswer a = Client().SendRaw(c.request);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.body, "");
    EXPECT_EQ(a.Header("Connection"), "close");
  }
  EXPECT_EQ(events.commands, 0);
  // Within the limits all is well.
  EXPECT_EQ(Client().SendRaw("GET / HTTP/1.1\r\nHost: x\r\n" + ManyHeaderLines(1000) + "\r\n").status, 200);
}

TEST_F(HttpServerTest, BodiesPlainAndChunked) {
  Start();
  EXPECT_EQ(Client().Request("POST", "/", {}, "hello world").body, "hello world");
  HttpAnswer chunked = Client().SendRaw(
      "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
  EXPECT_EQ(chunked.status, 200);
  EXPECT_EQ(chunked.body, "hello world");
}

TEST_F(HttpServerTest, ExpectContinueGetsAnInterimAnswer) {
  Start();
  HttpConnection connection(port);
  connection.Send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n");
  std::string interim;
  while (interim.find("\r\n\r\n") == std::string::npos) {
    std::string part = connection.ReadAll(200ms);
    ASSERT_FALSE(part.empty());
    interim += part;
  }
  EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
  connection.Send("data");
  EXPECT_EQ(connection.ReadAnswer().body, "data");
}

TEST_F(HttpServerTest, HeadAnswersCarryTheLengthButNoBody) {
  events.command = [](THttpContext& c) { c.Response().ContentText = "abcdef"; };
  Start();
  HttpAnswer a = Client().Request("HEAD", "/");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.Header("Content-Length"), "6");
  EXPECT_EQ(a.body, "");
}

TEST_F(HttpServerTest, CommandErrorsBecome500WithTheirMessage) {
  events.command = [](THttpContext& c) {
    if (c.Request().Document == "/partial") {
      c.WriteRaw("HTTP/1.1 200 OK\r\n\r\nstarted");
    }
    throw std::runtime_error("Chyba při zpracování");
  };
  Start();
  HttpAnswer a = Client().Get("/");
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a.body, "Chyba při zpracování");
  // Once something was sent, the error cannot change the answer any more.
  HttpAnswer partial = Client().Get("/partial");
  EXPECT_EQ(partial.status, 200);
  EXPECT_EQ(partial.body, "started");
}

TEST_F(HttpServerTest, PeersOfTheDualStackListenerInDottedForm) {
  events.command = [](THttpContext& c) { c.Response().ContentText = c.Request().RemoteIP; };
  Start();
  EXPECT_EQ(Client().Get("/").body, "127.0.0.1");
  std::lock_guard<std::mutex> lock(events.mu);
  EXPECT_EQ(events.peers, std::vector<std::string>{"127.0.0.1"});
}

TEST_F(HttpServerTest, SilentAndTricklingClientsAreDropped) {
  server.Limits().HeaderTimeout = 400ms;
  Start();
  HttpConnection silent(port);
  HttpConnection trickling(port);
  // A byte now and then keeps the connection busy, but the header must be
  // complete within the time limit.
  bool closed = false;
  for (int i = 0; i < 40 && !closed; ++i) {
    closed = !trickling.Send("X");
    std::this_thread::sleep_for(50ms);
  }
  // The silent one may wait in the kernel first, until it is handed over
  // without having sent anything.
  EXPECT_TRUE(silent.ClosedWithoutAnswer(15s));
  EXPECT_TRUE(trickling.ClosedWithoutAnswer(5s));
  EXPECT_EQ(Client().Request("POST", "/", {}, "still serving").body, "still serving");
}

TEST_F(HttpServerTest, DeactivateEndsWaitingConnections) {
  server.Limits().HeaderTimeout = 60s;
  Start();
  HttpConnection waiting(port);
  waiting.Send("GET / HTTP/1.1\r\n");
  std::this_thread::sleep_for(100ms);  // accepted and waiting for the rest of the request
  auto started = std::chrono::steady_clock::now();
  server.Deactivate();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_TRUE(waiting.ClosedWithoutAnswer(1s));
  EXPECT_FALSE(server.Active());
}

// Commands run in worker threads of their own: 40 requests are all in the
// command at the same time, each waiting for the others.
TEST_F(HttpServerTest, ManyRequestsInWorkAtOnce) {
  constexpr int kRequests = 40;
  std::mutex mu;
  std::condition_variable all_in;
  int inside = 0;
  events.command = [&](THttpContext& c) {
    std::unique_lock<std::mutex> lock(mu);
    ++inside;
    all_in.notify_all();
    bool together = all_in.wait_for(lock, 20s, [&] { return inside >= kRequests; });
    c.Response().ContentText = together ? "together" : "alone";
  };
  server.Limits().MinThreads = 4;  // the pool must grow on demand
  Start();
  std::vector<std::string> bodies(kRequests);
  std::vector<std::thread> clients;
  for (int i = 0; i < kRequests; ++i)
    clients.emplace_back([&, i] { bodies[i] = Client().Get("/slow").body; });
  for (auto& t : clients) t.join();
  for (const auto& body : bodies) EXPECT_EQ(body, "together");
}

// What a request must look like to be framed and addressed one way only.
TEST_F(HttpServerTest, FramingAndHostRules) {
  events.command = [](THttpContext& c) { c.Response().ContentText = "ok"; };
  Start();
  struct Case {
    std::string head;  // request line and fields, without the empty line
    int status;
  } cases[] = {
      {"POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip", 501},
      {"POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked", 501},
      {"POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, identity", 400},
      {"GET / HTTP/1.1\r\nHost: x\r\nX-A: 1\r\n  folded", 400},
      {"GET / HTTP/1.1\r\nHost: x\r\nX-A: 1\r\n\tfolded", 400},
      {"GET / HTTP/1.1", 400},
      {"GET / HTTP/1.1\r\nHost: a\r\nHost: b", 400},
      {"GET / HTTP/1.1\r\nHost: evil.example; Secure; SameSite=None", 400},
      {"GET / HTTP/1.1\r\nHost: a b", 400},
      {"GET / HTTP/1.1\r\nHost: x/y", 400},
      {"GET / HTTP/1.1\r\nHost: x:80a", 400},
      {"GET / HTTP/1.1\r\nHost: :80", 400},
      {"GET / HTTP/1.1\r\nHost: [::1", 400},
      {"GET / HTTP/1.1\r\nHost: [x]:80", 400},
      {"GET / HTTP/1.1\r\nHost: ", 400},
      {"GET / HTTP/1.0", 200},
      {"GET / HTTP/1.0\r\nHost: a;b", 400},
      {"GET / HTTP/1.1\r\nHost: Example-1.org", 200},
      {"GET / HTTP/1.1\r\nHost: example.org:8080", 200},
      {"GET / HTTP/1.1\r\nHost: 10.0.0.1:80", 200},
      {"GET / HTTP/1.1\r\nHost: [::1]:8080", 200},
      {"GET / HTTP/1.1\r\nHost: [2001:db8::7]", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    HttpAnswer a = Client().SendRaw(c.head + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.body, c.status == 200 ? "ok" : "");
  }
  EXPECT_EQ(events.commands, 6);
}

TEST_F(HttpServerTest, ErrorPageShowsTheMessageAsText) {
  events.command = [](THttpContext&) -> void { throw std::runtime_error("<script>alert('x')</script> & \"y\""); };
  Start();
  HttpAnswer a = Client().Get("/");
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a.body, "&lt;script&gt;alert('x')&lt;/script&gt; &amp; &quot;y&quot;");
}

// Whether a connection carries a further request: what the client asks for,
// and whether the server allows it at all.
TEST_F(HttpServerTest, KeepAliveFollowsClientAndLimits) {
  struct Case {
    bool allowed;
    std::string version;
    std::string connection;  // the client's Connection field, if any
    bool kept;
  } cases[] = {
      {true, "HTTP/1.1", "", true},
      {true, "HTTP/1.1", "Connection: keep-alive\r\n", true},
      {true, "HTTP/1.1", "Connection: Close\r\n", false},
      {true, "HTTP/1.0", "", false},
      {true, "HTTP/1.0", "Connection: Keep-Alive\r\n", true},
      {false, "HTTP/1.1", "", false},
      {false, "HTTP/1.0", "Connection: keep-alive\r\n", false},
  };
  events.command = [](THttpContext& c) { c.Response().ContentText = c.Request().Document; };
  server.Limits().KeepAliveTimeout = 60s;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.allowed) + " " + c.version + " " + c.connection);
    server.Deactivate();
    server.Limits().KeepAlive = c.allowed;
    Start();
    HttpConnection connection(port);
    std::string head = " " + c.version + "\r\nHost: x\r\n" + c.connection + "\r\n";
    ASSERT_TRUE(connection.Send("GET /first" + head));
    HttpAnswer first = connection.ReadAnswer();
    EXPECT_EQ(first.body, "/first");
    EXPECT_EQ(first.Header("Connection"), c.kept ? "keep-alive" : "close");
    if (c.kept) {
      ASSERT_TRUE(connection.Send("GET /second" + head));
      EXPECT_EQ(connection.ReadAnswer().body, "/second");
    } else {
      EXPECT_TRUE(connection.ClosedWithoutAnswer(5s));
    }
  }
}

TEST_F(HttpServerTest, PipelinedRequestsAreAnsweredInOrder) {
  events.command = [](THttpContext& c) { c.Response().ContentText = c.Request().Document + c.Request().Body; };
  Start();
  HttpConnection connection(port);
  connection.Send("GET /a HTTP/1.1\r\nHost: x\r\n\r\nPOST /b HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nzz"
                  "HEAD /c HTTP/1.1\r\nHost: x\r\n\r\nGET /d HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(connection.ReadAnswer().body, "/a");
  EXPECT_EQ(connection.ReadAnswer().body, "/bzz");
  HttpAnswer head = connection.ReadAnswer(10s, true);
  EXPECT_EQ(head.Header("Content-Length"), "2");
  EXPECT_EQ(head.body, "");
  HttpAnswer last = connection.ReadAnswer();
  EXPECT_EQ(last.body, "/d");
  EXPECT_EQ(last.Header("Connection"), "close");
}

TEST_F(HttpServerTest, IdleKeptAliveConnectionIsClosed) {
  server.Limits().KeepAliveTimeout = 300ms;
  Start();
  HttpConnection connection(port);
  connection.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(connection.ReadAnswer().status, 200);
  EXPECT_TRUE(connection.ClosedWithoutAnswer(10s));
}

// Clients that send slowly wait on the event loop, not in a worker: with two
// workers, twenty of them do not keep another client from being served, and
// a body that comes slower than the minimum rate is dropped.
TEST_F(HttpServerTest, SlowSendersDoNotHoldWorkers) {
  server.Limits().MinThreads = 1;
  server.Limits().MaxThreads = 2;
  server.Limits().HeaderTimeout = 500ms;
  server.Limits().MinBodyRate = 100;
  Start();
  std::vector<std::unique_ptr<HttpConnection>> slow;
  for (int i = 0; i < 10; ++i) {
    slow.push_back(std::make_unique<HttpConnection>(port));
    slow.back()->Send("GET / HTTP/1.1\r\nHost: x\r\n");  // the header never ends
    slow.push_back(std::make_unique<HttpConnection>(port));
    slow.back()->Send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\nab");
  }
  std::this_thread::sleep_for(100ms);
  HttpAnswer served = Client().Request("POST", "/", {}, "served");
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, "served");
  // Trickling one byte now and then is far below the minimum rate.
  HttpConnection& trickling = *slow.back();
  bool closed = false;
  for (int i = 0; i < 60 && !closed; ++i) {
    closed = !trickling.Send("x");
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(closed || trickling.ClosedWithoutAnswer(5s));
  EXPECT_EQ(events.commands, 1);
}

// A client that does not read its answer holds a worker only until the
// answer's deadline, also when the answer was begun by the quick hook.
TEST_F(HttpServerTest, SlowReaderLosesItsAnswerAtTheDeadline) {
  events.command = [](THttpContext& c) {
    c.Response().ContentText = c.Request().Document == "/big" ? std::string(64 * 1024 * 1024, 'b') : "small";
  };
  events.quick = [](THttpContext& c) {
    if (c.Request().Document != "/quick/big") return false;
    c.Response().ContentText = std::string(64 * 1024 * 1024, 'q');
    return true;
  };
  server.Limits().MinThreads = 1;
  server.Limits().MaxThreads = 1;
  server.Limits().SendTimeout = 500ms;
  Start();
  for (const char* big : {"/big", "/quick/big"}) {
    SCOPED_TRACE(big);
    HttpConnection reader(port);
    reader.Send(std::string("GET ") + big + " HTTP/1.1\r\nHost: x\r\n\r\n");
    std::this_thread::sleep_for(100ms);
    // The only worker is writing to the reader that does not read; once the
    // deadline ends that, this one is served.
    EXPECT_EQ(Client().Get("/small").body, "small");
  }
}

// The quick hook of the tests answers documents below /quick with their path
// and leaves the rest to the command.
bool AnswerQuickPaths(THttpContext& c) {
  if (!c.Request().Document.starts_with("/quick")) return false;
  c.Response().ContentText = "quick " + c.Request().Document;
  return true;
}

// What the quick hook answers needs no worker: with the only one busy, a
// kept-alive client still gets its answers.
TEST_F(HttpServerTest, QuickAnswersNeedNoWorker) {
  std::mutex mu;
  std::condition_variable released;
  bool release = false;
  events.quick = AnswerQuickPaths;
  events.command = [&](THttpContext& c) {
    std::unique_lock<std::mutex> lock(mu);
    released.wait_for(lock, 20s, [&] { return release; });
    c.Response().ContentText = "slow";
  };
  server.Limits().MinThreads = 1;
  server.Limits().MaxThreads = 1;
  Start();
  HttpConnection busy(port);
  busy.Send("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n");
  std::this_thread::sleep_for(100ms);

  HttpConnection kept(port);
  kept.Send("GET /quick/1 HTTP/1.1\r\nHost: x\r\n\r\nGET /quick/2 HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(kept.ReadAnswer().body, "quick /quick/1");
  EXPECT_EQ(kept.ReadAnswer().body, "quick /quick/2");
  kept.Send("HEAD /quick/3 HTTP/1.1\r\nHost: x\r\n\r\n");
  HttpAnswer head = kept.ReadAnswer(10s, true);
  EXPECT_EQ(head.Header("Content-Length"), "14");
  EXPECT_EQ(head.body, "");
  {
    std::lock_guard<std::mutex> lock(mu);
    release = true;
  }
  released.notify_all();
  EXPECT_EQ(busy.ReadAnswer().body, "slow");
  EXPECT_EQ(events.commands, 1);
}

TEST_F(HttpServerTest, QuickAndCommandAnswersKeepTheRequestsOrder) {
  events.quick = AnswerQuickPaths;
  events.command = [](THttpContext& c) { c.Response().ContentText = "command " + c.Request().Document; };
  Start();
  HttpConnection connection(port);
  connection.Send("GET /quick/a HTTP/1.1\r\nHost: x\r\n\r\nGET /b HTTP/1.1\r\nHost: x\r\n\r\n"
                  "GET /quick/c HTTP/1.1\r\nHost: x\r\n\r\nGET /quick/d HTTP/1.1\r\nHost: x\r\n\r\n"
                  "GET /e HTTP/1.1\r\nHost: x\r\n\r\nGET /quick/f HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  for (const char* expected :
       {"quick /quick/a", "command /b", "quick /quick/c", "quick /quick/d", "command /e", "quick /quick/f"})
    EXPECT_EQ(connection.ReadAnswer().body, expected);
  EXPECT_TRUE(connection.ClosedWithoutAnswer(5s));
}

// An answer larger than the socket takes at once: the loop goes on serving
// others while a worker sends the rest, and the connection then carries the
// next request.
TEST_F(HttpServerTest, QuickAnswerTheSocketCannotTakeIsFinishedByAWorker) {
  const std::string big = [] {
    std::string text(16 * 1024 * 1024, ' ');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    return text;
  }();
  events.quick = [&](THttpContext& c) {
    if (c.Request().Document != "/quick/big") return AnswerQuickPaths(c);
    c.Response().ContentText = big;
    return true;
  };
  Start();
  HttpConnection reader(port);
  reader.Send("GET /quick/big HTTP/1.1\r\nHost: x\r\n\r\n");
  std::this_thread::sleep_for(200ms);  // the reader does not read yet
  EXPECT_EQ(Client().Get("/quick/other").body, "quick /quick/other");
  HttpAnswer a = reader.ReadAnswer(20s);
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(a.body == big) << a.body.size();
  reader.Send("GET /quick/next HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(reader.ReadAnswer().body, "quick /quick/next");
}

TEST_F(HttpServerTest, QuickHookErrorsBecome500WithTheirMessage) {
  events.quick = [](THttpContext&) -> bool { throw std::runtime_error("Soubor <nelze> číst"); };
  Start();
  HttpAnswer a = Client().Get("/");
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a.body, "Soubor &lt;nelze&gt; číst");
  EXPECT_EQ(events.commands, 0);
}

// Connections with a whole request in work count against their address's
// limit; one more is closed without an answer. The count is the listener's,
// whichever of its event loops took a connection.
TEST_F(HttpServerTest, ConnectionsWithRequestsInWorkAreLimitedPerAddress) {
  server.Limits().MaxConnectionsPerClient = 3;
  server.Limits().EventLoops = 4;
  std::mutex mu;
  std::condition_variable changed;
  int holding = 0;
  bool release = false;
  events.command = [&](THttpContext& c) {
    std::unique_lock<std::mutex> lock(mu);
    ++holding;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
    c.Response().ContentText = "done";
  };
  Start();
  std::vector<std::unique_ptr<HttpConnection>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<HttpConnection>(port));
    held.back()->Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  }
  {
    std::unique_lock<std::mutex> lock(mu);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return holding == 3; }));
  }
  HttpConnection refused(port);
  refused.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_TRUE(refused.ClosedWithoutAnswer());
  {
    std::lock_guard<std::mutex> lock(mu);
    release = true;
  }
  changed.notify_all();
  for (auto& connection : held) EXPECT_EQ(connection->ReadAnswer().body, "done");
}

// Many clients behind one address (an office behind its NAT address) that
// trickle their headers, or keep idle connections open, take only their
// share of the address's connections: a client of the same address that
// sends its request whole is served, and the longest-waiting unfinished
// connections are the ones closed for it. One event loop accepts in the
// order the connections came, so the unfinished ones are in first. (A
// connection counts as idle once its answer is handed back to the loop; one
// whose hand-back is still to come when the next arrives counts as in work,
// so a few of the idle ones may be refused while they are made, and the
// test waits until the address's unfinished share is full.)
TEST_F(HttpServerTest, UnfinishedConnectionsOfOneAddressDoNotLockItOut) {
  server.Limits().MaxConnectionsPerClient = 8;
  server.Limits().MaxUnfinishedPerClient = 4;
  server.Limits().EventLoops = 1;
  Start();
  for (const bool idle : {false, true}) {
    SCOPED_TRACE(idle ? "idle kept-alive connections" : "headers that never end");
    std::vector<std::unique_ptr<HttpConnection>> waiting;
    for (int i = 0; i < 20; ++i) {
      waiting.push_back(std::make_unique<HttpConnection>(port));
      if (idle) {
        waiting.back()->Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        waiting.back()->ReadAnswer();  // and now idle
      } else {
        waiting.back()->Send("GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ");
      }
    }
    ASSERT_TRUE(vorlin::test::WaitUntil([&] { return server.ClientConnections("127.0.0.1").Unfinished == 4; }));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Client().Get("/").status, 200) << i;
    // Sixteen made room (closed, with nothing to read); at most four still wait.
    const std::vector<size_t> closed = FirstReadable(waiting, 16);
    EXPECT_EQ(closed.size(), 16u);
    for (size_t i : closed) EXPECT_TRUE(waiting[i]->ClosedWithoutAnswer()) << i;
    EXPECT_LE(server.ClientConnections("127.0.0.1").Unfinished, 4);
  }
}

}  // namespace
}  // namespace vorlin::testing

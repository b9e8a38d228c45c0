// The HTTP layer on its own: parsing limits, answers to bad input, bodies,
// timeouts, stopping, and many connections in work at once.
#include "platform/http/HttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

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

  std::function<void(THttpContext&)> command = [](THttpContext& c) { c.Response().ContentText = c.Request().Body; };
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
      {"GET relative HTTP/1.1\r\n\r\n", 400},
      {"GET /a%zz HTTP/1.1\r\n\r\n", 400},
      {"GET /a%00b HTTP/1.1\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nContent-Length: abc\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
      {"GET / HTTP/1.1\r\nX-Big: " + std::string(70000, 'a') + "\r\n\r\n", 431},
      {"GET / HTTP/1.1\r\n" + ManyHeaderLines(1100) + "\r\n", 431},
      {"POST / HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n", 413},
      {"PUT / HTTP/1.1\r\nHost: x\r\n\r\n", 501},
      {"DELETE /x HTTP/1.1\r\n\r\n", 501},
      {"get / HTTP/1.1\r\n\r\n", 501},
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
  EXPECT_EQ(Client().SendRaw("GET / HTTP/1.1\r\n" + ManyHeaderLines(1000) + "\r\n").status, 200);
}

TEST_F(HttpServerTest, BodiesPlainAndChunked) {
  Start();
  EXPECT_EQ(Client().Request("POST", "/", {}, "hello world").body, "hello world");
  HttpAnswer chunked = Client().SendRaw(
      "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
  EXPECT_EQ(chunked.status, 200);
  EXPECT_EQ(chunked.body, "hello world");
}

TEST_F(HttpServerTest, ExpectContinueGetsAnInterimAnswer) {
  Start();
  HttpConnection connection(port);
  connection.Send("POST / HTTP/1.1\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n");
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
  server.Limits().IoTimeout = 400ms;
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
  server.Limits().IoTimeout = 60s;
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

// Every connection is served in a thread of its own: 40 requests are all in
// the command at the same time, each waiting for the others.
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

}  // namespace
}  // namespace vorlin::testing

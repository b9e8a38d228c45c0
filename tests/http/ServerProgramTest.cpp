// The listener inside the real server program, run as a child process: what
// a port scan or a load balancer's health check does to it.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/ChildProcess.h"
#include "tests/support/HttpClient.h"
#include "tests/support/TempDir.h"

namespace vorlin::testing {
namespace {

class ServerProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.Write("www/a.txt", "static");
    port_ = test::FreePort();
    home_.Write("vorlin.ini", "[OPTIONS]\nPort=" + std::to_string(port_) +
                                  "\nDOCROOT=www\nFILES=txt\nKeepAliveTimeout=1\nHeaderTimeout=2\n");
    server_ = std::make_unique<test::TChildProcess>(
        std::vector<std::string>{VORLIN_SVC_PATH, "--home", home_.Path()}, std::map<std::string, std::string>{},
        output_.Path());
    ASSERT_TRUE(test::WaitUntil([&] { return test::AnswersHttp(port_); }))
        << server_->Stdout() << server_->Stderr();
  }
  void TearDown() override {
    if (server_) server_->Signal(SIGTERM);
  }

  TempDir home_;
  TempDir output_;
  int port_ = 0;
  std::unique_ptr<test::TChildProcess> server_;
};

// Connections that end before a whole request are closed quietly, and the
// server serves on: in a build with assertions they once aborted it.
TEST_F(ServerProgramTest, ConnectionsEndingEarlyAreClosedQuietly) {
  const char* starts[] = {"", "GET /a.txt HTTP/1.1\r\n", "GET /a.txt HTTP/1.1\r\nHost: x\r\n",
                          "POST /a.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc"};
  for (const char* start : starts) {
    SCOPED_TRACE(start);
    for (int i = 0; i < 3; ++i) {
      HttpConnection connection(port_);
      connection.Send(start);
    }  // closed here
  }
  HttpAnswer a = HttpClient(port_).Get("/a.txt");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "static");
  EXPECT_TRUE(server_->Running()) << server_->Stderr();
}

// A browser fetching a page and its pictures: one connection for all.
TEST_F(ServerProgramTest, KeptAliveConnectionCarriesManyRequests) {
  HttpConnection connection(port_);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(connection.Send("GET /a.txt HTTP/1.1\r\nHost: x\r\n\r\n"));
    HttpAnswer a = connection.ReadAnswer();
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "static");
    EXPECT_EQ(a.Header("Connection"), "keep-alive");
  }
  // Idle beyond KeepAliveTimeout, the server closes it.
  EXPECT_TRUE(connection.ClosedWithoutAnswer(std::chrono::seconds(10)));
  EXPECT_TRUE(server_->Running()) << server_->Stderr();
}

}  // namespace
}  // namespace vorlin::testing

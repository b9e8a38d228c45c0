/*
 * Checks the server log through a sink that the fixture installs in SetUp and removes in TearDown.
 * Every line that ServerLog emits while a test runs is therefore captured in lines together with
 * its level. The tests cover flattening of line breaks, reference tags put in front of lines, and
 * ServerLogOnce. ServerLogOnce suppresses a repeated message for the same key until the message
 * changes or ServerLogClear resets that key.
 */
#include "platform/core/ServerLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlin {
namespace {

class ServerLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetServerLogSink([this](TLogLevel level, std::string_view line) { lines.push_back({level, std::string(line)}); });
  }
  void TearDown() override { SetServerLogSink(nullptr); }

  std::vector<std::pair<TLogLevel, std::string>> lines;
};

TEST_F(ServerLogTest, LineBreaksBecomeSpaces) {
  ServerLog(TLogLevel::Warning, "first\nsecond\r\nthird");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, TLogLevel::Warning);
  // Each \r and each \n becomes its own space, so the \r\n before "third" gives two spaces.
  EXPECT_EQ(lines[0].second, "first second  third");
}

TEST_F(ServerLogTest, ReferencesAreDistinctAndStartTheLine) {
  const std::string a = ServerLogWithReference(TLogLevel::Error, "no such table: x");
  const std::string b = ServerLogWithReference(TLogLevel::Error, "no such table: x");
  EXPECT_NE(a, b);
  // The returned reference is ten characters long, and the logged line is that reference, one
  // space, then the message.
  EXPECT_EQ(a.size(), 10u);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].second, a + " no such table: x");
}

TEST_F(ServerLogTest, OnceLogsAFaultUntilItChangesOrClears) {
  const std::string key = "file:user.idt";
  EXPECT_TRUE(ServerLogOnce(key, TLogLevel::Error, "user.idt: truncated"));
  EXPECT_FALSE(ServerLogOnce(key, TLogLevel::Error, "user.idt: truncated"));
  EXPECT_TRUE(ServerLogOnce(key, TLogLevel::Error, "user.idt: empty"));
  ServerLogClear(key);
  EXPECT_TRUE(ServerLogOnce(key, TLogLevel::Error, "user.idt: empty"));
  EXPECT_EQ(lines.size(), 3u);
  // The key is cleared again so that the remembered fault does not carry over into a later test.
  ServerLogClear(key);
}

}  // namespace
}  // namespace vorlin

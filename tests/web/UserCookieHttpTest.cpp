// The sealed user cookie through real server programs: forged and tampered
// values are no login, the seal of another installation is refused unless
// both name one secret file, and the test identity lasts only while the test
// login is on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "tests/support/PageServer.h"

namespace vorlin::testing {
namespace {

const char kTestPage[] = "Neplatný požadavek";
const char kLoginPage[] = "<title>Přihlášení</title>";

// The sealed user cookie of a test login on that server.
std::string LogInAsTestUser(const PageServer& server) {
  BrowserClient client = server.ClientWithSession();
  client.PostForm("/CheckLogin", {{"USRNAME", "ovtek"}, {"PSWD", "quillpond"}, {"logdest", "/zmtest"}});
  return client.Cookie("ZMQCGIUSERID");
}

// What /zmtest answers to a client that sends this user cookie.
std::string ZmtestWith(const PageServer& server, const std::string& userCookie) {
  BrowserClient client(server.Port());
  client.Get("/Page");
  client.SetCookie("ZMQCGIUSERID", userCookie);
  const std::string body = client.Get("/zmtest").body;
  if (body.find(kTestPage) != std::string::npos) return kTestPage;
  if (body.find(kLoginPage) != std::string::npos) return kLoginPage;
  return body;
}

TEST(UserCookieHttpTest, OnlyASealedValueIsALogin) {
  PageServer server;
  server.Start();
  // Written at the start, before any page.
  EXPECT_TRUE(std::filesystem::exists(server.Folder().File("usercookie.key")));
  const std::string sealed = LogInAsTestUser(server);
  ASSERT_TRUE(std::regex_match(sealed, std::regex(R"(^TEST\.[0-9]{13}\.0\.[0-9a-f]{16}\.[0-9a-f]{64}$)"))) << sealed;
  std::string tampered = sealed;
  tampered.back() = tampered.back() == '0' ? '1' : '0';
  std::string otherTime = sealed;
  otherTime[5] = otherTime[5] == '1' ? '2' : '1';
  struct Case {
    std::string cookie;
    const char* answer;
  } cases[] = {
      {sealed, kTestPage},
      {"TEST", kLoginPage},
      {tampered, kLoginPage},
      {otherTime, kLoginPage},
      {"TEST." + std::string(64, '0'), kLoginPage},
      {"TESTX" + sealed.substr(4), kLoginPage},
  };
  for (const Case& c : cases) EXPECT_EQ(ZmtestWith(server, c.cookie), c.answer) << c.cookie;

  // The secret: 32 bytes beside the options, for the owner's eyes only.
  const std::string secretFile = server.Folder().File("usercookie.key");
  struct stat st {};
  ASSERT_EQ(::stat(secretFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 32);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(UserCookieHttpTest, InstallationsShareLoginsOnlyThroughOneSecretFile) {
  PageServer first;
  first.Start();
  const std::string sealed = LogInAsTestUser(first);
  const std::string sharedSecret = first.Folder().File("usercookie.key");

  PageServer ownSecret;
  ownSecret.Start();
  EXPECT_EQ(ZmtestWith(ownSecret, sealed), kLoginPage);

  PageServer sharing;
  sharing.Start({{"user_cookie_secret_file", sharedSecret}});
  EXPECT_EQ(ZmtestWith(sharing, sealed), kTestPage);
  // The shared file is used, not a file of its own.
  EXPECT_FALSE(std::filesystem::exists(sharing.Folder().File("usercookie.key")));
}

TEST(UserCookieHttpTest, TestIdentityEndsWithTheTestLogin) {
  PageServer on;
  on.Start();
  const std::string sealed = LogInAsTestUser(on);
  ASSERT_EQ(ZmtestWith(on, sealed), kTestPage);

  PageServer off;
  off.Start({{"test_login_user", ""}, {"test_login_password", ""},
             {"user_cookie_secret_file", on.Folder().File("usercookie.key")}});
  EXPECT_EQ(ZmtestWith(off, sealed), kLoginPage);
}

}  // namespace
}  // namespace vorlin::testing

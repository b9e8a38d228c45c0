// How long a sealed login lasts: its lifetime (persistent or not), the
// account's last logout, written down for other instances and restarts, and
// the account's password.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "server/pages/ReqCntx.h"
#include "tests/support/TempDir.h"

namespace vorlin::testing {
namespace {

// All times are in milliseconds, so kT is a millisecond timestamp.
constexpr int64_t kSecond = 1000;
constexpr int64_t kDay = 24 * 60 * 60 * kSecond;
constexpr int64_t kT = 1'700'000'000'000;  // a time of issue

struct LoginFixture {
  // cookie_expires bounds persistent logins in days, and user_cookie_max_age bounds session logins
  // in seconds. Logouts go to a file in the temporary folder, so they can be read back by another
  // TUserLogouts.
  LoginFixture() {
    options.TestLoginUser = "ovtek";
    options.TestLoginPassword = "quillpond";
    options.cookie_expires = 2;
    options.user_cookie_max_age = 3600;
    options.UserLogouts = std::make_shared<TUserLogouts>(folder.File("usercookie.key.logouts"));
  }
  TempDir folder;
  TWebAppOptions options;
};

// Both limits are inclusive. A session login opened 3600 s after issue is valid, and one
// millisecond later it is not; a persistent login is valid up to exactly 2 days. A login whose
// issue time lies after the moment it is opened is refused.
TEST(UserLogin, LastsItsLifetimePersistentOrNot) {
  LoginFixture f;
  const std::string session = f.options.SealUserLogin("TEST", false, kT);
  const std::string persistent = f.options.SealUserLogin("TEST", true, kT);
  struct Case {
    const char* name;
    const std::string& cookie;
    int64_t at;
    bool valid;
  } cases[] = {
      {"session login at once", session, kT, true},
      {"session login at its maximum age", session, kT + 3600 * kSecond, true},
      {"session login past it", session, kT + 3600 * kSecond + 1, false},
      {"persistent login after a day", persistent, kT + kDay, true},
      {"persistent login at cookie_expires days", persistent, kT + 2 * kDay, true},
      {"persistent login past them", persistent, kT + 2 * kDay + 1, false},
      {"a login issued days ahead", session, kT - 2 * kDay, false},
  };
  for (const Case& c : cases) EXPECT_EQ(f.options.OpenUserLogin(c.cookie, c.at), c.valid ? "TEST" : "") << c.name;

  // A max age of 0 lifts only the session login's limit. The persistent login stays bounded by
  // cookie_expires.
  f.options.user_cookie_max_age = 0;  // as long as the browser keeps it
  EXPECT_EQ(f.options.OpenUserLogin(session, kT + 400 * kDay), "TEST");
  EXPECT_EQ(f.options.OpenUserLogin(persistent, kT + 400 * kDay), "") << "the persistent one keeps its days";
}

TEST(UserLogin, ALogoutEndsEveryEarlierLoginOfTheAccountAlsoForAnotherInstance) {
  LoginFixture f;
  const std::string first = f.options.SealUserLogin("TEST", false, kT);
  const std::string second = f.options.SealUserLogin("TEST", true, kT + kSecond);
  const std::string other = f.options.SealUserLogin("OTHER", false, kT);
  // The logout ends logins of TEST issued before kT+2s. It leaves alone both later logins and
  // other accounts.
  f.options.EndLogins("TEST", kT + 2 * kSecond);
  const std::string after = f.options.SealUserLogin("TEST", false, kT + 3 * kSecond);
  EXPECT_EQ(f.options.OpenUserLogin(first, kT + 4 * kSecond), "");
  EXPECT_EQ(f.options.OpenUserLogin(second, kT + 4 * kSecond), "");
  EXPECT_EQ(f.options.OpenUserLogin(other, kT + 4 * kSecond), "OTHER") << "another account stays logged in";
  EXPECT_EQ(f.options.OpenUserLogin(after, kT + 4 * kSecond), "TEST") << "a login after the logout";

  // Another instance on the same secret (or this one after a restart) reads
  // the logout from the file, and its own logouts reach this one.
  TWebAppOptions restarted;
  // The second options object shares the seal, so it accepts the same cookies. Its TUserLogouts
  // reads the same file, so logouts pass between the instances through that file.
  restarted.UserCookieSeal = f.options.UserCookieSeal;
  restarted.UserLogouts = std::make_shared<TUserLogouts>(f.options.UserLogouts->FileName());
  EXPECT_EQ(restarted.OpenUserLogin(first, kT + 4 * kSecond), "");
  EXPECT_EQ(restarted.OpenUserLogin(after, kT + 4 * kSecond), "TEST");
  restarted.EndLogins("OTHER", kT + 5 * kSecond);
  EXPECT_EQ(f.options.OpenUserLogin(other, kT + 6 * kSecond), "");
}

// Changing the password alone invalidates a login sealed under the old one. A login sealed
// afterwards is accepted again.
TEST(UserLogin, ANewPasswordEndsTheLoginsOfTheOldOne) {
  LoginFixture f;
  const std::string cookie = f.options.SealUserLogin("TEST", false, kT);
  f.options.TestLoginPassword = "new-password";
  EXPECT_EQ(f.options.OpenUserLogin(cookie, kT), "");
  const std::string renewed = f.options.SealUserLogin("TEST", false, kT);
  EXPECT_EQ(f.options.OpenUserLogin(renewed, kT), "TEST");
  // The stamp tells nothing of the password without the secret.
  EXPECT_EQ(renewed.find("new-password"), std::string::npos);
}

// Forgeries that are refused: a sealed identity without a time of issue, a cookie with one changed
// character, a login sealed by another options object, plain text, and an empty string.
TEST(UserLogin, OnlyItsOwnSealedFormIsALogin) {
  LoginFixture f;
  const std::string cookie = f.options.SealUserLogin("TEST", false, kT);
  TWebAppOptions otherInstallation;
  otherInstallation.TestLoginUser = "ovtek";
  otherInstallation.TestLoginPassword = "quillpond";
  const std::string identityOnly = f.options.UserCookieSeal->Seal("TEST");  // an older cookie's form
  std::string tampered = cookie;
  tampered[5] = tampered[5] == '1' ? '2' : '1';  // the time of issue
  for (const std::string& forged : {identityOnly, tampered, otherInstallation.SealUserLogin("TEST", false, kT),
                                    std::string("TEST"), std::string()})
    EXPECT_EQ(f.options.OpenUserLogin(forged, kT), "") << forged;
}

}  // namespace
}  // namespace vorlin::testing

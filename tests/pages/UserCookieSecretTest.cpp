// The installation's user cookie secret on disk: created once, whoever comes
// first, and never replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "server/pages/UserCookie.h"
#include "tests/support/TempDir.h"

namespace vorlin::testing {
namespace {

TEST(UserCookieSecret, ProcessesStartingTogetherShareTheFirstSecret) {
  TempDir folder;
  const std::string file = folder.File("usercookie.key");
  constexpr int kStarters = 8;
  std::vector<std::string> secrets(kStarters);
  std::vector<std::thread> starters;
  for (int i = 0; i < kStarters; ++i)
    starters.emplace_back([&, i] { secrets[i] = LoadOrCreateCookieSecret(file); });
  for (std::thread& t : starters) t.join();
  for (const std::string& secret : secrets) EXPECT_EQ(secret, secrets[0]);
  EXPECT_EQ(secrets[0].size(), 32u);
  // Nothing but the secret is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
  // Read again, not made anew.
  EXPECT_EQ(LoadOrCreateCookieSecret(file), secrets[0]);
}

TEST(UserCookieSecret, ShortOrUnreadableSecretIsAnError) {
  TempDir folder;
  EXPECT_THROW(LoadOrCreateCookieSecret(folder.Write("short.key", "only sixteen byt")), std::runtime_error);
  EXPECT_THROW(LoadOrCreateCookieSecret(folder.File("missing/usercookie.key")), std::runtime_error);
}

TEST(UserCookieSeal, SealsOpenOnlyUnderTheSameSecret) {
  const TUserCookieSeal seal(std::string(32, 'k'));
  const TUserCookieSeal other(std::string(32, 'o'));
  const std::string sealed = seal.Seal("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
  EXPECT_EQ(seal.Open(sealed), "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
  EXPECT_EQ(other.Open(sealed), "");
  EXPECT_EQ(seal.Open(""), "");
  EXPECT_EQ(seal.Open(sealed.substr(sealed.size() - 65)), "");  // a seal of nothing is no identity
}

}  // namespace
}  // namespace vorlin::testing

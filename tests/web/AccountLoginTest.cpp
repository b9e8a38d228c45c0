// The logins of the model's user accounts on the shop model: which names and
// passwords give which user ID, and which user IDs name an account.
#include "server/web/AccountLogin.h"

#include <gtest/gtest.h>

#include <cctype>

#include "common/html/acgiLow.h"
#include "common/model/ObjModel.h"
#include "common/model/ObjModelFiles.h"
#include "common/model/UserObjects.h"

namespace vorlin {
namespace {

class AccountLoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model_.ModelEditMode = tModelEditMode::mdmEndUser;
    LoadModelFromFile(model_, std::string(VORLIN_MODEL_FIXTURE_DIR) + "/" + kDefaultUserFileName);
  }

  std::string IdOf(std::string_view username) const {
    for (int i = 0; i < model_.UserAccounts().Count(); ++i)
      if (model_.UserAccounts().Items(i).Username == username) return model_.UserAccounts().Items(i).InstanceID();
    return {};
  }

  TInetMgrModel model_;
};

TEST_F(AccountLoginTest, LoginByNameAndPassword) {
  struct Case {
    const char* username;
    const char* password;
    const char* account;  // user name of the account; "" none
  } cases[] = {
      {"novakova", "jana-heslo", "novakova"},
      {"dvorak", "karel-heslo", "dvorak"},
      {"novakova", "petr-heslo", ""},  // another account's password
      {"Novakova", "jana-heslo", ""},  // names are exact
      {"novakova", "Jana-heslo", ""},
      {"novakova", "", ""},
      {"", "", ""},
      {"nikdo", "jana-heslo", ""},
  };
  for (const Case& c : cases) {
    const std::string userID = AccountLoginUserID(model_, c.username, c.password);
    EXPECT_EQ(DecodeGUIDText(userID), IdOf(c.account)) << c.username << "/" << c.password;
  }
}

// An account without a user name is reached neither by the form nor by a
// name that the login bridge vouches for.
TEST_F(AccountLoginTest, AccountWithoutNameHasNoLogin) {
  TUserAccount& nameless = model_.UserAccounts().Items(0);
  nameless.Username.clear();
  nameless.Password.clear();
  EXPECT_EQ(AccountLoginUserID(model_, "", ""), "");
  EXPECT_EQ(AccountUserIDByName(model_, ""), "");
}

TEST_F(AccountLoginTest, LoginByName) {
  EXPECT_EQ(DecodeGUIDText(AccountUserIDByName(model_, "svoboda")), IdOf("svoboda"));
  EXPECT_EQ(AccountUserIDByName(model_, "Svoboda"), "");
  EXPECT_EQ(AccountUserIDByName(model_, "nikdo"), "");
}

TEST_F(AccountLoginTest, UserIDNamesAnAccount) {
  const std::string id = IdOf("novakova");
  const std::string encoded = EncodeGUIDText(id);
  std::string lowerCaseId = id;
  for (char& c : lowerCaseId) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Case {
    std::string userID;
    bool valid;
  } cases[] = {
      {encoded, true},
      {EncodeGUIDText(id), true},  // scrambled anew, the same account
      {EncodeGUIDText(lowerCaseId), true},
      {EncodeGUIDText("{00000000-0000-0000-0009-00000000FFFF}"), false},  // no such account
      {id, false},                                                        // not scrambled
      {encoded.substr(1), false},
      {"TEST", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsAccountUserID(model_, c.userID), c.valid) << c.userID;
}

}  // namespace
}  // namespace vorlin

// Session IDs and form tokens under the installation's secret: only IDs this
// secret issued count, whatever GUID a visitor makes up, and a form token
// belongs to one session.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "platform/core/Guid.h"
#include "platform/core/TextUtil.h"
#include "server/pages/SessionSeal.h"

namespace vorlin::testing {
namespace {

const TSessionSeal kSeal(std::string(32, 'k'));
const TSessionSeal kOtherSeal(std::string(32, 'o'));

TEST(SessionSeal, IssuesRandomGuidsThatOnlyItsSecretAccepts) {
  // A brace GUID of version 4 with the standard variant, as any other.
  const std::regex kRandomGuid(R"(^\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\}$)");
  std::set<std::string> issued;
  for (int i = 0; i < 200; ++i) {
    const std::string id = kSeal.NewSessionID();
    ASSERT_TRUE(std::regex_match(id, kRandomGuid)) << id;
    EXPECT_TRUE(kSeal.IsIssued(id));
    EXPECT_TRUE(kSeal.IsIssued(LowerCase(id)));
    EXPECT_FALSE(kOtherSeal.IsIssued(id));
    issued.insert(id);
  }
  EXPECT_EQ(issued.size(), 200u);
}

TEST(SessionSeal, RefusesGuidsItDidNotIssue) {
  const std::string id = kSeal.NewSessionID();
  std::vector<std::string> forged = {"", "{}", id.substr(1, 36), id + " ", id.substr(0, 37)};
  // Every hexadecimal digit changed in turn.
  for (size_t i = 1; i < id.size() - 1; ++i) {
    if (id[i] == '-') continue;
    std::string changed = id;
    changed[i] = id[i] == '0' ? '1' : '0';
    forged.push_back(changed);
  }
  for (int i = 0; i < 200; ++i) forged.push_back(GUIDToString(CreateGUID()));
  for (const std::string& guid : forged) EXPECT_FALSE(kSeal.IsIssued(guid)) << guid;
}

TEST(SessionSeal, FormTokenBelongsToOneSessionUnderOneSecret) {
  const std::string session = kSeal.NewSessionID();
  const std::string token = kSeal.FormToken(session);
  EXPECT_TRUE(std::regex_match(token, std::regex("^[0-9a-f]{32}$"))) << token;
  EXPECT_EQ(kSeal.FormToken(session), token) << "stable for the session";
  EXPECT_TRUE(kSeal.IsFormToken(token, session));
  EXPECT_TRUE(kSeal.IsFormToken(token, LowerCase(session)));

  struct Case {
    const char* name;
    std::string token, session;
  } refused[] = {
      {"another session", token, kSeal.NewSessionID()},
      {"another session's token", kSeal.FormToken(kSeal.NewSessionID()), session},
      {"another secret", kOtherSeal.FormToken(session), session},
      {"no session", kSeal.FormToken(""), ""},
      {"empty", "", session},
      {"cut", token.substr(0, 31), session},
      {"longer", token + "0", session},
      {"upper case", UpperCase(token), session},
  };
  for (const Case& c : refused) EXPECT_FALSE(kSeal.IsFormToken(c.token, c.session)) << c.name;
}

}  // namespace
}  // namespace vorlin::testing

/*
 * Checks GUID conversion in both directions. StringToGUID and TryStringToGUID accept only the
 * 38-character brace form and split it into D1, D2, D3 and the eight D4 bytes. GUIDToString writes
 * the value back with upper-case hex digits. When the text is bad, TryStringToGUID returns false
 * and leaves its output untouched, while StringToGUID raises EConvertError. CreateGUID is checked
 * to produce distinct version 4 identifiers that survive a round trip through text.
 */
#include "platform/core/Guid.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/core/Persistent.h"

namespace vorlin {
namespace {

TEST(Guid, FormatsAndParsesTheBraceForm) {
  TGUID g = StringToGUID("{00112233-4455-6677-8899-aabbccddeeff}");
  EXPECT_EQ(g.D1, 0x00112233u);
  EXPECT_EQ(g.D2, 0x4455u);
  EXPECT_EQ(g.D3, 0x6677u);
  EXPECT_EQ(g.D4, (std::array<uint8_t, 8>{0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}));
  EXPECT_EQ(GUIDToString(g), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
}

TEST(Guid, RejectsEverythingButTheBraceForm) {
  const char* bad[] = {
      "",
      "00112233-4455-6677-8899-AABBCCDDEEFF",     // no braces
      "{00112233-4455-6677-8899-AABBCCDDEEF}",    // one digit short
      "{00112233-4455-6677-8899-AABBCCDDEEFF0}",  // one digit long
      "{00112233-4455-6677-88990AABBCCDDEEFF}",   // digit in place of the last hyphen
      "{0011223-34455-6677-8899-AABBCCDDEEFF}",   // hyphen moved
      "{00112233-4455-6677-8899-AABBCCDDEEFG}",   // not hex
      "(00112233-4455-6677-8899-AABBCCDDEEFF)",
  };
  for (const char* text : bad) {
    // D1 starts at 1 so that the check below can tell whether a failed parse wrote anything into
    // g.
    TGUID g{1, 2, 3, {}};
    EXPECT_FALSE(TryStringToGUID(text, g)) << text;
    EXPECT_EQ(g.D1, 1u) << "left unchanged: " << text;
  }
  try {
    StringToGUID("x");
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'x' is not a valid GUID value");
  }
}

TEST(Guid, CreatesDistinctVersion4Identifiers) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    TGUID g = CreateGUID();
    std::string s = GUIDToString(g);
    // Index 15 is the first digit of the third group: the brace, eight digits, a hyphen, four
    // digits and a hyphen come before it. That digit holds the version nibble. Index 20 is the
    // first digit of the fourth group, whose variant bits allow only 8, 9, A or B.
    EXPECT_EQ(s[15], '4') << s;
    EXPECT_NE(std::string("89AB").find(s[20]), std::string::npos) << s;
    TGUID back;
    ASSERT_TRUE(TryStringToGUID(s, back));
    EXPECT_EQ(back, g);
    seen.insert(s);
  }
  // A set drops duplicates, so a size of 200 means no identifier repeated.
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace vorlin

// The charter booking's small rules on their own: order numbers of every
// kind, the fiscal year, the line price's rounding and the text helpers.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/DateTime.h"
#include "plugins/charter/ck_Helpers.h"

namespace vorlin::testing {
namespace {

// Fixed instants for the number kinds: kind 3 turns these into the day and month digits, so 5 and
// 3 give "53", and 12 and 3 give "123".
const TDateTime kMarch5 = EncodeDateTime(2026, 3, 5);
const TDateTime kMarch12 = EncodeDateTime(2026, 3, 12);
const TDateTime kDecember25 = EncodeDateTime(2026, 12, 25);

TEST(CharterRulesTest, OrderNumberOfEachKind) {
  struct Case {
    int kind;
    std::string tripCode, birthNumber, extra;
    TDateTime from, to;
    std::string expected;
  };
  // Kind 0 drops every slash and the outer blanks of the birth number. Kind 1 takes at most four
  // characters of the trip code from its third on ("O-20"), then the start as DDMMYY. Kind 2 is
  // the extra text as it stands. Kind 3 joins day and month of both ends, unpadded.
  const std::vector<Case> cases = {
      {0, "CHO-2026", "806112/1234", "", kMarch5, kMarch12, "8061121234"},
      {0, "", " 80/61/12 ", "", kMarch5, kMarch12, "806112"},
      {1, "CHO-2026", "", "", kMarch5, kMarch12, "O-20050326"},
      {1, "CH", "", "", kMarch5, kMarch12, "050326"},
      {2, "CHO-2026", "806112/1234", "X17", kMarch5, kMarch12, "X17"},
      {2, "CHO-2026", "", "", kMarch5, kMarch12, ""},
      {3, "", "", "", kMarch5, kMarch12, "53123"},
      {3, "", "", "", kDecember25, kDecember25, "251251"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CreateCPobjednavky(c.kind, c.tripCode, c.birthNumber, c.extra, c.from, c.to), c.expected)
        << "kind " << c.kind << " " << c.tripCode << c.birthNumber;
  }
}

TEST(CharterRulesTest, OrderNumberRefusals) {
  struct Case {
    int kind;
    std::string birthNumber;
    TDateTime from;
    std::string message;
  };
  // A start of 0 or 0.5 counts as unset for kinds 0 and 1 alike. A birth number that is blank once
  // slashes and blanks are gone is refused. Kinds outside 0 to 3 are unknown.
  const std::vector<Case> cases = {
      {1, "806112", 0, "Zájezd nemá nastaven \"Termín od\""},
      {0, "806112", 0.5, "Zájezd nemá nastaven \"Termín od\""},
      {0, "", kMarch5, "Není uvedeno rodné číslo objednavatele"},
      {0, " // ", kMarch5, "Není uvedeno rodné číslo objednavatele"},
      {4, "806112", kMarch5, "Neznámý typ \"Generování var.symbolu\""},
      {-1, "806112", kMarch5, "Neznámý typ \"Generování var.symbolu\""},
  };
  for (const Case& c : cases) {
    try {
      CreateCPobjednavky(c.kind, "CHO-2026", c.birthNumber, "", c.from, kMarch12);
      // Reached only when no exception was thrown; any exception other than std::runtime_error
      // leaves the loop and fails the test.
      ADD_FAILURE() << "kind " << c.kind << " made a number";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), c.message) << "kind " << c.kind;
    }
  }
}

TEST(CharterRulesTest, FiscalYearOfAMonth) {
  struct Case {
    int year, month, firstMonth, expected;
  };
  // With a first month of 1, the fiscal year is the calendar year. Otherwise a month at or after
  // the first month belongs to the next year: month 10 from 10 gives 2027, while month 9 stays in
  // 2026.
  const std::vector<Case> cases = {
      {2026, 1, 1, 2026}, {2026, 12, 1, 2026}, {2026, 10, 10, 2027}, {2026, 12, 10, 2027},
      {2026, 9, 10, 2026}, {2026, 1, 10, 2026}, {2026, 4, 4, 2027},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Calc_GetMesicUcetRok(c.year, c.month, c.firstMonth), c.expected)
        << c.year << "/" << c.month << " from " << c.firstMonth;
  }
}

TEST(CharterRulesTest, LinePriceRoundsHalvesToTheEvenHundredth) {
  struct Case {
    double unitPrice, quantity, expected;
  };
  // Halves go to the even hundredth after multiplying: 1234.5678 x 2.5 = 3086.4195 gives 3086.42,
  // and 100 x 0.01 gives 1.00.
  const std::vector<Case> cases = {
      {33.335, 3, 100.00},     // 100.005: the even hundredth is below
      {33.345, 3, 100.04},     // 100.035: the even hundredth is above
      {0.0125, 1, 0.01},       // 0.0125 to hundredths: 1.25 -> 1
      {0.0375, 1, 0.04},       // 3.75 -> 4
      {1234.5678, 2.5, 3086.42},
      {100, 0.01, 1.00},
      {-10.005, 1, -10.00},
  };
  for (const Case& c : cases) {
    // EXPECT_DOUBLE_EQ allows a few units in the last place, so these cases check the rounding,
    // not the exact binary value.
    EXPECT_DOUBLE_EQ(LinePrice(c.unitPrice, c.quantity), c.expected) << c.unitPrice << " x " << c.quantity;
  }
}

TEST(CharterRulesTest, TextHelpers) {
  // ZnakLess removes every occurrence of the character, wherever it stands; a string made only of
  // it, or an empty one, gives "".
  EXPECT_EQ(ZnakLess("806112/1234", '/'), "8061121234");
  EXPECT_EQ(ZnakLess("//a/b//", '/'), "ab");
  EXPECT_EQ(ZnakLess("///", '/'), "");
  EXPECT_EQ(ZnakLess("", '/'), "");
  EXPECT_EQ(ZnakLess("bez lomítek", '/'), "bez lomítek");

  // ComponentCaption drops the first three characters (the number and its blank) and keeps at most
  // 20 of the rest; text shorter than that prefix gives "".
  EXPECT_EQ(ComponentCaption("12 Zájezd"), "Zájezd");
  EXPECT_EQ(ComponentCaption("05 Příplatek za jednolůžkový pokoj"), "Příplatek za jednolů") << "20 characters";
  EXPECT_EQ(ComponentCaption("ab"), "");
  // Position and count are in characters, 1-based, not bytes: each letter here takes two bytes in
  // UTF-8.
  EXPECT_EQ(CopyCharacters("ČŘÁŽ", 2, 2), "ŘÁ");
}

}  // namespace
}  // namespace vorlin::testing

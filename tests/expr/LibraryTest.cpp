/*
 * Checks the built-in operations one at a time through TInetExpression, comparing each value in
 * Show form. A further test walks the definitions of the built-in table to check their count and
 * help data, and another checks FloatToStrF under the current format settings.
 */
#include "common/model/ExpressionLibrary.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/model/ExprText.h"
#include "tests/expr/ExprTestUtil.h"

namespace vorlin::testing {
namespace {

// The thousands separator in the expected number texts.
#define NBSP "\xC2\xA0"

struct Case {
  const char* text;
  const char* want;
};

// Each case gets a fresh object. A compile error fails the case with its message and skips
// evaluation.
void ExpectLibrary(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    TInetExpression e;
    try {
      e.Compile(c.text);
    } catch (const EExprCompileError& err) {
      ADD_FAILURE() << c.text << ": " << err.what();
      continue;
    }
    EXPECT_EQ(EvalShow(e), c.want) << c.text;
  }
}

// 1 / x gives 0 for divisors down to 0.00001 in size, while 0.00002 divides normally. MOD keeps
// the sign of the dividend and DIV truncates, so -7 DIV 2 = -3. ROUND sends 2.5 to 2 and 3.5 to 4,
// and a negative digit count rounds to hundreds: 1250 gives 1200 and 1351 gives 1400. A third
// operand of 1 rounds up and -1 rounds down, so -2.01 gives -2 and -3.
TEST(Library, Arithmetic) {
  ExpectLibrary({
      {"1 + 2", "n:3"},
      {"1.1.2005 + 2", "d:3.1.2005"},
      {"2 + 1.1.2005", "d:3.1.2005"},
      {"\"a\" + \"b\"", "s:ab"},
      {"-(2)", "n:-2"},
      {"5 - 7", "n:-2"},
      {"3.1.2005 - 2", "d:1.1.2005"},
      {"3.1.2005 - 1.1.2005", "n:2"},
      {"3 * 4", "n:12"},
      {"7 / 2", "n:3.5"},
      {"1 / 0.00001", "n:0"},
      {"1 / -0.00001", "n:0"},
      {"1 / 0.00002", "n:50000"},
      {"MIN(3, -1)", "n:-1"},
      {"MAX(3, -1)", "n:3"},
      {"7 MOD 3", "n:1"},
      {"-7 MOD 3", "n:-1"},
      {"7.5 MOD 2", "n:1.5"},
      {"7 DIV 2", "n:3"},
      {"-7 DIV 2", "n:-3"},
      {"ROUND(3.5, 0)", "n:4"},
      {"ROUND(1234.5678, 2)", "n:1234.57"},
      {"ROUND(1250, -2)", "n:1200"},
      {"ROUND(1351, -2)", "n:1400"},
      {"ROUND(2.99, 0, -1)", "n:2"},
      {"ROUND(-2.01, 0, 1)", "n:-2"},
      {"ROUND(-2.01, 0, -1)", "n:-3"},
      {"ROUND(1.1, 1, 1)", "n:1.1"},
      {"ROUND(2.01, 2, -1)", "n:2.01"},
      {"ROUND(1234, -2, 1)", "n:1300"},
      {"ROUND(1.5, 400)", "n:1.5"},
      {"TRUNC(-2.7)", "n:-2"},
      {"SQR(3)", "n:9"},
      {"SQRT(16)", "n:4"},
      {"ABS(-3)", "n:3"},
      {"ODD(3)", "b:TRUE"},
      {"ODD(2.5)", "b:FALSE"},
      {"EVEN(3.5)", "b:TRUE"},
      {"EVEN(-3)", "b:FALSE"},
  });
}

// Booleans order FALSE before TRUE, and dates order by day.
TEST(Library, Comparisons) {
  ExpectLibrary({
      {"1 = 1", "b:TRUE"},
      {"1 < 2", "b:TRUE"},
      {"2 > 1", "b:TRUE"},
      {"2 <= 2", "b:TRUE"},
      {"3 >= 4", "b:FALSE"},
      {"1 <> 1", "b:FALSE"},
      {"TRUE > FALSE", "b:TRUE"},
      {"TRUE = TRUE", "b:TRUE"},
      {"1.1.2005 < 2.1.2005", "b:TRUE"},
      {"1.1.2005 = 1.1.2005", "b:TRUE"},
      // Strings: case-sensitive, in the Czech alphabetical order.
      {"\"a\" = \"A\"", "b:FALSE"},
      {"\"abc\" = \"abc\"", "b:TRUE"},
      {"\"a\" < \"B\"", "b:TRUE"},
      {"\"a\" < \"A\"", "b:TRUE"},
      {"\"cz\" < \"\xC4\x8D\"", "b:TRUE"},       // č is a letter after c
      {"\"h\" < \"ch\"", "b:TRUE"},              // ch follows h
      {"\"ch\" < \"i\"", "b:TRUE"},
      {"\"\xC3\xA1" "a\" < \"ab\"", "b:TRUE"},   // an accent weighs less than the next letter
      {"\"a\" < \"\xC3\xA1\"", "b:TRUE"},
      {"\"2\" < \"a\"", "b:TRUE"},
      {"\"ab\" < \"abc\"", "b:TRUE"},
      {"\"ab\" <> \"abc\"", "b:TRUE"},
  });
}

TEST(Library, Logic) {
  ExpectLibrary({
      {"NOT TRUE", "b:FALSE"},
      {"TRUE AND FALSE", "b:FALSE"},
      {"TRUE AND TRUE", "b:TRUE"},
      {"TRUE OR FALSE", "b:TRUE"},
      {"FALSE OR FALSE", "b:FALSE"},
  });
}

// NUM$ takes a form, a digit count and the value; forms are 0 fixed, 1 exponent, 2 grouped, 3
// currency and 4 percent. STR pads to a width in characters: 3 blanks plus the 7 characters of 1
// 234,5 make 10. For booleans the STR$ format holds the TRUE text before ; and the FALSE text
// after, empty without ;. LEN, POS and COPY count characters from 1, and COPY from 0 acts as from
// 1. JUSTIFY 0 puts the odd blank on the right.
TEST(Library, Text) {
  ExpectLibrary({
      {"NUM$(0, 2, 1234.567)", "s:1234,57"},
      {"NUM$(0, 0, -0.4)", "s:0"},
      {"NUM$(1, 2, 1234.5)", "s:1,23E+3"},
      {"NUM$(2, 1, 1234567.89)", "s:1" NBSP "234" NBSP "567,9"},
      {"NUM$(3, 2, -12.5)", "s:-12,50 K\xC4\x8D"},
      {"NUM$(4, 1, 0.125)", "s:12,5%"},
      {"STR(1234.5, 10, 1)", "s:   1" NBSP "234,5"},
      {"STR(5, 1, 0)", "s:5"},
      {"CHR(65)", "s:A"},
      {"CHR(138)", "s:\xC5\xA0"},  // Š in code page 1250
      {"STR$(2.5)", "s:2,5"},
      {"STR$(2.5, \"\")", "s:2,5"},
      {"STR$(1234.5, \"#,##0.00\")", "s:1" NBSP "234,50"},
      {"STR$(1234.5, \"#,##0.00\", \".\")", "s:1" NBSP "234.50"},
      {"STR$(1234.5, \"#,##0.00\", \".\", \",\")", "s:1,234.50"},
      {"STR$(\"x\")", "s:x"},
      {"STR$(24.12.2005)", "s:24.12.2005"},
      {"STR$(24.12.2005, \"yyyy-mm-dd\")", "s:2005-12-24"},
      {"STR$(TRUE)", "s:TRUE"},
      {"STR$(FALSE, \"ano;ne\")", "s:ne"},
      {"STR$(TRUE, \"ano;ne\")", "s:ano"},
      {"STR$(TRUE, \"ano\")", "s:ano"},
      {"STR$(FALSE, \"ano\")", "s:"},
      {"UPPER(\"\xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88\")",
       "s:\xC5\xBDLU\xC5\xA4OU\xC4\x8CK\xC3\x9D K\xC5\xAE\xC5\x87"},  // žluťoučký kůň
      {"LEN(\"k\xC5\xAF\xC5\x88\")", "n:3"},
      {"LEN(\"\")", "n:0"},
      {"POS(\"\xC5\x88\", \"k\xC5\xAF\xC5\x88\")", "n:3"},
      {"POS(\"x\", \"abc\")", "n:0"},
      {"POS(\"\", \"abc\")", "n:0"},
      {"COPY(\"k\xC5\xAF\xC5\x88sk\xC3\xBD\", 2, 3)", "s:\xC5\xAF\xC5\x88s"},
      {"COPY(\"abc\", 0, 2)", "s:ab"},
      {"COPY(\"abc\", 5, 2)", "s:"},
      {"COPY(\"abc\", 2, -1)", "s:"},
      {"JUSTIFY(\"ab\", 5, 0)", "s: ab  "},
      {"JUSTIFY(\"ab\", 5, -1)", "s:ab   "},
      {"JUSTIFY(\"ab\", 5, 1)", "s:   ab"},
      {"JUSTIFY(\"abcdef\", 3, 0)", "s:abcdef"},
      {"LTRIM(\"  a \")", "s:a "},
      {"RTRIM(\"  a \")", "s:  a"},
      {"TRIM(\"  a \")", "s:a"},
      {"PAD(\"ab\", 4)", "s:ab  "},
      {"PADL(\"\xC5\xAF\", 3)", "s:  \xC5\xAF"},
      {"PAD(\"abc\", 2)", "s:abc"},
  });
}

// DAYOFWEEK counts from Sunday = 1, so Saturday 24.12.2005 gives 7. MONTHTEXT and DAYTEXT give
// null when the number is out of range, and the two-digit year 05 reads as 2005.
TEST(Library, Dates) {
  ExpectLibrary({
      {"YEAR(24.12.2005)", "n:2005"},
      {"MONTH(24.12.2005)", "n:12"},
      {"DAY(24.12.2005)", "n:24"},
      {"DAYOFWEEK(24.12.2005)", "n:7"},
      {"DAYOFWEEK(25.12.2005)", "n:1"},
      {"DATE(24, 12, 2005)", "d:24.12.2005"},
      {"DATE(29, 2, 2004)", "d:29.2.2004"},
      {"MONTHTEXT(3)", "s:b\xC5\x99" "ezen"},
      {"MONTHTEXT(13)", "null"},
      {"DAYTEXT(1)", "s:ned\xC4\x9Ble"},
      {"DAYTEXT(0)", "null"},
      {"24.12.05", "d:24.12.2005"},
  });
}

// TODATE turns a day number into a date; the fraction .5 is noon, which Show prints with its time.
TEST(Library, Misc) {
  ExpectLibrary({
      {"IF(TRUE, 1, 2)", "n:1"},
      {"IF(FALSE, \"a\", \"b\")", "s:b"},
      {"IF(FALSE, 1.1.2005, 2.1.2005)", "d:2.1.2005"},
      {"IF(FALSE, TRUE, FALSE)", "b:FALSE"},
      {"ISNULL(\"a\")", "b:FALSE"},
      {"ISNULL(1.1.2005)", "b:FALSE"},
      {"ISNULL(TRUE)", "b:FALSE"},
      {"ISNULL(\"a\", \"b\")", "s:a"},
      {"TODATE(38710)", "d:24.12.2005"},
      {"TODATE(38710.5)", "d:24.12.2005 12:00:00"},
  });
}

// Names go into a set because overloads such as ROUND share one name, giving 49 distinct names.
// Help contexts run from 11001 to 11042, except ODD, EVEN, PAD and PADL, which have 0. Signature
// lists operand letters in parentheses and the result after a colon; an identifier such as TODAY
// has no parentheses.
TEST(Library, EveryOperationIsDescribed) {
  std::set<std::string> names;
  for (const TOperationDef& def : BuiltInOperations().Definitions()) {
    names.insert(def.Name);
    EXPECT_EQ(def.HelpFile, "BASEOP.HLP") << def.Name;
    EXPECT_FALSE(def.Group.empty()) << def.Name;
    EXPECT_TRUE(def.Routine) << def.Name;
    const bool unlisted = def.Name == "ODD" || def.Name == "EVEN" || def.Name == "PAD" || def.Name == "PADL";
    if (unlisted)
      EXPECT_EQ(def.HelpContext, 0) << def.Name;
    else
      EXPECT_TRUE(def.HelpContext >= 11001 && def.HelpContext <= 11042) << def.Name;
  }
  EXPECT_EQ(names.size(), 49u);
  const TOperationDef* round = nullptr;
  for (const TOperationDef& def : BuiltInOperations().Definitions())
    if (def.Name == "ROUND" && def.OperandCount == 2) round = &def;
  ASSERT_NE(round, nullptr);
  EXPECT_EQ(round->Signature(), "ROUND(n,n):n");
  EXPECT_EQ(round->Group, "Aritmetick\xC3\xA9 funkce");
  EXPECT_EQ(BuiltInOperations().FindIdentifier("TODAY")->Signature(), "TODAY:d");
}

// Precision counts significant digits, so 1234.5678 at precision 4 is 1235 before two decimals are
// added. ffNumber turns to exponent form when the value does not fit the precision. ffExponent
// pads the exponent to the given digits, giving 004 for 3.
TEST(ExprText, FloatToStrFForms) {
  const TFormatSettings& s = FormatSettings();
  EXPECT_EQ(FloatToStrF(1234.5678, TFloatFormat::ffFixed, 6, 2, s), "1234,57");
  EXPECT_EQ(FloatToStrF(1234.5678, TFloatFormat::ffFixed, 4, 2, s), "1235,00");
  EXPECT_EQ(FloatToStrF(123456, TFloatFormat::ffNumber, 4, 0, s), "1,235E+5");
  EXPECT_EQ(FloatToStrF(0.00012, TFloatFormat::ffExponent, 2, 3, s), "1,2E-004");
  EXPECT_EQ(FloatToStrF(-5, TFloatFormat::ffCurrency, 15, 0, s), "-5 K\xC4\x8D");
}

}  // namespace
}  // namespace vorlin::testing

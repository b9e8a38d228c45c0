/*
 * Pins the behaviour of the helpers in acgiLow.h with table-driven gtest cases: number checks and
 * parsing, field-type classes, quoting and path helpers, GUID text forms, the scrambled GUID
 * encoding, pattern-driven date reading and the running program's file names. Most tests loop over
 * a case array and stream the input into each failure message. The scrambled GUID tests share one
 * process-wide generator, so the expected draws hold only directly after InitEncCode.
 */
#include "common/html/acgiLow.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <set>

#include "platform/core/Guid.h"

namespace vorlin {
namespace {

// ---- numbers ----

TEST(StrIsNumber, AcceptsOnlyPlainDigitsWithin32Bits) {
  // 2147483647 passes and 2147483648 fails, so only digit strings within the signed 32-bit range
  // count; signs, spaces, a point and a non-ASCII digit all fail.
  struct Case {
    const char* text;
    bool want;
  } cases[] = {{"0", true},         {"007", true},  {"2147483647", true}, {"2147483648", false},
               {"99999999999", false}, {"-1", false}, {" 1", false},        {"1 ", false},
               {"", false},         {"+1", false},  {"1.0", false},       {"١", false}};
  for (const Case& c : cases) EXPECT_EQ(StrIsNumber(c.text), c.want) << "'" << c.text << "'";
}

struct NumberCase {
  const char* text;
  char decimalSeparator;
  bool ok;
  bool isInteger;
  double value;
};

TEST(NumberFromString, ReadsIntegersAndFloatsOfEitherSeparator) {
  // Spaces group digits, and either ',' or '.' serves as the decimal mark. A sign, an exponent or
  // a value above INT_MAX makes the result non-integer even when it is whole. A separator like ';'
  // works only when it is set, and mixing ',' and '.' fails.
  const NumberCase cases[] = {
      {"1 000", ',', true, true, 1000},      {"  42  ", '.', true, true, 42},
      {"1,5", ',', true, false, 1.5},        {"1,5", '.', true, false, 1.5},
      {"1.5", ',', true, false, 1.5},        {"1e3", ',', true, false, 1000},
      {"-2,25E-1", '.', true, false, -0.225}, {"2147483648", ',', true, false, 2147483648.0},
      {"-5", ',', true, false, -5},          {"+5", ',', true, false, 5},
      {"1 234,5", ',', true, false, 1234.5}, {"12a", ',', false, false, 0},
      {"", ',', false, false, 0},            {"   ", ',', false, false, 0},
      {"1,000.5", ',', false, false, 0},     {"1.2.3", ',', false, false, 0},
      {"e", ',', false, false, 0},           {"1e", ',', false, false, 0},
      {"1;5", ';', true, false, 1.5},        {"1;5", ',', false, false, 0},
  };
  for (const NumberCase& c : cases) {
    // Fresh settings each round, so one row's separator cannot leak into the next.
    TFormatSettings settings = TFormatSettings::Czech();
    settings.DecimalSeparator = c.decimalSeparator;
    TNumberValue v;
    ASSERT_EQ(NumberFromString(c.text, v, settings), c.ok) << "'" << c.text << "'";
    if (!c.ok) continue;
    EXPECT_EQ(v.IsInteger, c.isInteger) << c.text;
    EXPECT_DOUBLE_EQ(v.AsDouble(), c.value) << c.text;
    if (c.isInteger) {
      EXPECT_EQ(v.Integer, static_cast<int>(c.value));
    }
  }
}

// ---- field types ----

TEST(FieldTypeClasses, NumericAndTemporalSets) {
  // Every value from 0 to ftFMTBcd is tried: members of each set must be reported as such, and
  // every other value must not.
  const std::set<TFieldType> numeric = {TFieldType::ftSmallint, TFieldType::ftInteger, TFieldType::ftWord,
                                        TFieldType::ftFloat,    TFieldType::ftCurrency, TFieldType::ftBCD,
                                        TFieldType::ftAutoInc,  TFieldType::ftLargeint, TFieldType::ftFMTBcd};
  const std::set<TFieldType> temporal = {TFieldType::ftDate, TFieldType::ftTime, TFieldType::ftDateTime};
  for (int i = 0; i <= static_cast<int>(TFieldType::ftFMTBcd); ++i) {
    auto t = static_cast<TFieldType>(i);
    EXPECT_EQ(isNumericDataType(t), numeric.count(t) == 1) << i;
    EXPECT_EQ(IsTemporalDataType(t), temporal.count(t) == 1) << i;
  }
}

// ---- texts ----

TEST(TextHelpers, Table) {
  // A function pointer plus its printable name lets one loop cover four helpers. UnquoteString
  // strips only a pair that wraps the whole text. TrimQuotes trims outer spaces, drops one quote
  // at each end and then left-trims. QuoteIfText quotes trimmed text unless it is plain digits, so
  // '-1' is quoted.
  struct Case {
    std::string (*fn)(std::string_view);
    const char* name;
    const char* in;
    const char* want;
  } cases[] = {
      {AddTrailingBackslash, "AddTrailingBackslash", "/srv/app", "/srv/app/"},
      {AddTrailingBackslash, "AddTrailingBackslash", "/srv/app/", "/srv/app/"},
      {AddTrailingBackslash, "AddTrailingBackslash", "C:\\app\\", "C:\\app\\"},
      {AddTrailingBackslash, "AddTrailingBackslash", "", ""},
      {UnquoteString, "UnquoteString", "\"abc\"", "abc"},
      {UnquoteString, "UnquoteString", "\"\"", ""},
      {UnquoteString, "UnquoteString", "\"", "\""},
      {UnquoteString, "UnquoteString", "\"abc", "\"abc"},
      {UnquoteString, "UnquoteString", " \"abc\"", " \"abc\""},
      {TrimQuotes, "TrimQuotes", "  \" abc \"  ", "abc "},
      {TrimQuotes, "TrimQuotes", "\"\"abc\"\"", "\"abc\""},
      {TrimQuotes, "TrimQuotes", "abc", "abc"},
      {TrimQuotes, "TrimQuotes", " \" ", ""},
      {QuoteIfText, "QuoteIfText", " abc ", "\"abc\""},
      {QuoteIfText, "QuoteIfText", " 123 ", "123"},
      {QuoteIfText, "QuoteIfText", "-1", "\"-1\""},
      {QuoteIfText, "QuoteIfText", "\"x\" y", "\"x\" y"},
      {QuoteIfText, "QuoteIfText", "   ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.fn(c.in), c.want) << c.name << "('" << c.in << "')";
}

// ---- GUID texts ----

constexpr const char* kGuid = "{00112233-4455-6677-8899-AABBCCDDEEFF}";

TEST(GuidText, RecognisesAndRearranges) {
  // Braces and 32 hex digits, in either letter case, are required.
  EXPECT_TRUE(IsGUIDString(kGuid));
  EXPECT_TRUE(IsGUIDString("{00112233-4455-6677-8899-aabbccddeeff}"));
  EXPECT_FALSE(IsGUIDString("00112233-4455-6677-8899-AABBCCDDEEFF"));
  EXPECT_FALSE(IsGUIDString("{00112233-4455-6677-8899-AABBCCDDEEFX}"));
  EXPECT_FALSE(IsGUIDString(""));

  // GUIDToHex32 drops the braces and dashes and upper-cases the digits; other text passes through
  // unchanged.
  EXPECT_EQ(GUIDToHex32("{00112233-4455-6677-8899-aabbccddeeff}"), "00112233445566778899AABBCCDDEEFF");
  EXPECT_EQ(GUIDToHex32("not a guid"), "not a guid");

  // Hex32ToGUID uses the first 32 characters and ignores a tail; too few characters or a non-hex
  // digit returns the input as given.
  EXPECT_EQ(Hex32ToGUID("00112233445566778899AABBCCDDEEFF"), kGuid);
  EXPECT_EQ(Hex32ToGUID("00112233445566778899AABBCCDDEEFFtail"), kGuid);
  EXPECT_EQ(Hex32ToGUID("00112233445566778899AABBCCDDEEF"), "00112233445566778899AABBCCDDEEF");
  EXPECT_EQ(Hex32ToGUID("00112233445566778899AABBCCDDEEFG"), "00112233445566778899AABBCCDDEEFG");
}

// The code table, written out from a separate run of the documented shuffle
// (alphabet "ABCDEFGHJKLMNPQRSTUVWXYZ23456789", seed 0x5A17C3E9). Cookies
// already handed out decode only with exactly this table.
constexpr const char* kCodeTable = "N2HWKS6JVDAZGUR5FCTY483QXBEM7LP9";

TEST(ScrambledGuid, CodeTableIsTheSeededShuffleOfTheAlphabet) {
  // The shuffle again, written out here so a change of alphabet, seed,
  // generator or loop bounds shows.
  std::string table = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  uint32_t state = 0x5A17C3E9u;
  for (uint32_t i = 1; i <= 31; ++i) {
    state = state * 134775813u + 1u;
    // Multiplying by 32-i and keeping the high 32 bits maps state onto 0..31-i without a modulo;
    // at i=31 the range is only 0, so the last round never swaps.
    auto a = static_cast<uint32_t>((uint64_t{32 - i} * state) >> 32);
    if (a != 0) std::swap(table[i - 1], table[i - 1 + a]);
  }
  // Both the recomputed table and EncCodeTable must equal the literal.
  EXPECT_EQ(table, kCodeTable);
  EXPECT_EQ(EncCodeTable(), kCodeTable);
}

// InitEncCode resets the shared generator, which makes the draws fixed. A bound of 0 must give 0,
// and drawing must not disturb the table.
TEST(ScrambledGuid, GeneratorContinuesDeterministicallyAfterInit) {
  InitEncCode();
  EXPECT_EQ(CGIRandom(1000), 970u);
  EXPECT_EQ(CGIRandom(1000), 723u);
  EXPECT_EQ(CGIRandom(1000), 346u);
  EXPECT_EQ(CGIRandom(0xFFFFFFFFu), 3910609603u);
  EXPECT_EQ(CGIRandom(0), 0u);
  EXPECT_EQ(EncCodeTable(), kCodeTable);
}

// Entries v and v+16 of the table both stand for hex digit v.
TEST(ScrambledGuid, DecodesAKnownText) {
  // Digits of 00112233445566778899AABBCCDDEEFF, every third one taken from
  // the upper half of the table.
  EXPECT_EQ(DecodeGUIDText("FN2CHHYWK4SS36JQVVBDAEZZ7GULRR95"), kGuid);
}

TEST(ScrambledGuid, EncodingVariesAndAlwaysDecodesToTheGuid) {
  const std::string hex = "00112233445566778899AABBCCDDEEFF";
  std::set<std::string> texts;
  // Fifty encodings: every character must be one of the two table entries for its digit, and every
  // text must decode back.
  for (int n = 0; n < 50; ++n) {
    std::string text = EncodeGUIDText("{00112233-4455-6677-8899-aabbccddeeff}");
    ASSERT_EQ(text.size(), 32u);
    for (size_t i = 0; i < 32; ++i) {
      int v = std::stoi(hex.substr(i, 1), nullptr, 16);
      EXPECT_TRUE(text[i] == kCodeTable[v] || text[i] == kCodeTable[v + 16]) << text << " at " << i;
    }
    EXPECT_EQ(DecodeGUIDText(text), kGuid);
    texts.insert(text);
  }
  // More than 40 distinct texts out of 50 shows that the choice of half varies between calls.
  EXPECT_GT(texts.size(), 40u);
}

// Any length other than 32, or a character outside the table, decodes to an empty string.
TEST(ScrambledGuid, RejectsWhatIsNotAScrambledGuid) {
  EXPECT_EQ(DecodeGUIDText("FN2CHHYWK4SS36JQVVBDAEZZ7GULRR9"), "");    // 31 characters
  EXPECT_EQ(DecodeGUIDText("FN2CHHYWK4SS36JQVVBDAEZZ7GULRR955"), "");  // 33
  EXPECT_EQ(DecodeGUIDText("FN2CHHYWK4SS36JQVVBDAEZZ7GULRR9I"), "");   // I is not in the table
  EXPECT_EQ(DecodeGUIDText("fN2CHHYWK4SS36JQVVBDAEZZ7GULRR95"), "");   // nor are small letters
  EXPECT_EQ(DecodeGUIDText(""), "");
  EXPECT_EQ(EncodeGUIDText("not a guid"), "");
}

// ---- DateFromFormat ----

int CurrentCentury() {
  // Integer division rounds the local year down to its hundred, e.g. 1999 gives 1900.
  std::time_t t = std::time(nullptr);
  std::tm lt{};
  localtime_r(&t, &lt);
  return (lt.tm_year + 1900) / 100 * 100;
}

struct DateCase {
  const char* format;
  const char* text;
  int year, month, day, hour, minute, second, ms;  // year 0: the result is 0
};

TEST(DateFromFormat, WalksThePatternTokenByToken) {
  const int c = CurrentCentury();
  // Impossible values (31 February, 29 February of a non-leap year, hour 24, day 0) give 0, while
  // an empty text or format gives 1.1.1 at midnight. Czech month and day names match regardless of
  // case, and am/pm markers add 12 to afternoon hours. Text past the pattern is ignored, and with
  // 'yy' the year 12 lands in the current century but 99 in the previous one.
  const DateCase cases[] = {
      {"d.m.yyyy", "7.3.2012", 2012, 3, 7, 0, 0, 0, 0},
      {"d.m.yyyy", "17.12.1999", 1999, 12, 17, 0, 0, 0, 0},
      {"d.m.yyyy", "7.3", 3, 1, 7, 0, 0, 0, 0},  // the month finds no separator
      {"dd.mm.yy", "01.02.99", c - 100 + 99, 2, 1, 0, 0, 0, 0},
      {"dd.mm.yy", "01.02.12", c + 12, 2, 1, 0, 0, 0, 0},
      {"yyyy.m.d", "2012.3.7", 2012, 3, 1, 0, 0, 0, 0},  // the last character never starts a token
      {"DD.MM.YYYY HH:NN:SS", "07.03.2012 14:05:09", 2012, 3, 7, 14, 5, 9, 0},
      {"dd.mm.yyyy hh:nn:ss.zzz", "07.03.2012 14:05:09.045x", 2012, 3, 7, 14, 5, 9, 45},
      {"hh:nn ampm", "02:05 PM", 1, 1, 1, 14, 5, 0, 0},
      {"hh:nn am ", "02:05 AM", 1, 1, 1, 2, 5, 0, 0},
      {"hh ap ", "11 p", 1, 1, 1, 23, 0, 0, 0},
      {"d. mmmm yyyy", "7. březen 2012", 2012, 3, 7, 0, 0, 0, 0},
      {"d. mmmm yyyy", "7. ČERVENEC 2012", 2012, 7, 7, 0, 0, 0, 0},
      {"d. mmmm yyyy", "7. červen 2012", 2012, 6, 7, 0, 0, 0, 0},
      {"d. mmm yyyy", "7. čvc 2012", 2012, 7, 7, 0, 0, 0, 0},
      {"d. mmm yyyy", "7. Úno 2012", 2012, 2, 7, 0, 0, 0, 0},
      {"dddd d.m.yyyy", "Středa 7.3.2012", 2012, 3, 7, 0, 0, 0, 0},
      {"ddd dd.mm.yyyy", "st. 07.03.2012", 2012, 3, 7, 0, 0, 0, 0},
      {"d.m.yyyy", "31.2.2012", 0, 0, 0, 0, 0, 0, 0},
      {"d.m.yyyy", "29.2.2012", 2012, 2, 29, 0, 0, 0, 0},
      {"d.m.yyyy", "29.2.2013", 0, 0, 0, 0, 0, 0, 0},
      {"dd.mm.yyyy hh:nn", "07.03.2012 24:00", 0, 0, 0, 0, 0, 0, 0},
      {"d.m.yyyy", "x.3.2012", 0, 0, 0, 0, 0, 0, 0},  // day 0
      {"d.m.yyyy", "", 1, 1, 1, 0, 0, 0, 0},
      {"", "7.3.2012", 1, 1, 1, 0, 0, 0, 0},
  };
  for (const DateCase& k : cases) {
    TDateTime got = DateFromFormat(k.format, k.text, TFormatSettings::Czech());
    // Year 0 in a row means the result must be exactly 0.
    TDateTime want = k.year == 0 ? 0 : EncodeDateTime(k.year, k.month, k.day, k.hour, k.minute, k.second, k.ms);
    EXPECT_DOUBLE_EQ(got, want) << k.format << " / " << k.text;
  }
}

// ---- the program's files ----

TEST(ProgramFiles, NameTheRunningProgram) {
  char exe[PATH_MAX];
  // ModuleFileName must equal the fully resolved path of the test binary, and ModuleDirectory must
  // be a prefix of it that ends in '/'.
  ASSERT_NE(realpath("/proc/self/exe", exe), nullptr);
  EXPECT_EQ(ModuleFileName(), exe);
  std::string dir = ModuleDirectory();
  EXPECT_EQ(dir.back(), '/');
  // rfind from position 0 can only match at 0, which makes this a starts-with check.
  EXPECT_EQ(std::string(exe).rfind(dir, 0), 0u);
}

// The last extension of the file part becomes .ini, or .ini is appended when there is none, and a
// dot in a directory does not count. A path set by SetDefaultIniFileName wins over any module
// name. Clearing it before and after keeps this process-wide value out of other tests.
TEST(ProgramFiles, DefaultIniFileName) {
  SetDefaultIniFileName("");
  EXPECT_EQ(DefaultIniFileName("/srv/app/act_checkout.so"), "/srv/app/act_checkout.ini");
  EXPECT_EQ(DefaultIniFileName("/srv/app/vorlin_svc"), "/srv/app/vorlin_svc.ini");
  EXPECT_EQ(DefaultIniFileName("/srv/app.d/vorlin_svc"), "/srv/app.d/vorlin_svc.ini");
  // The test program's name has no extension.
  EXPECT_EQ(DefaultIniFileName(), ModuleFileName() + ".ini");
  SetDefaultIniFileName("/srv/app/vorlin.ini");
  EXPECT_EQ(DefaultIniFileName("/srv/app/act_checkout.so"), "/srv/app/vorlin.ini");
  EXPECT_EQ(DefaultIniFileName(), "/srv/app/vorlin.ini");
  SetDefaultIniFileName("");
}

}  // namespace
}  // namespace vorlin

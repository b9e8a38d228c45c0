/*
 * Checks the Czech TFormatSettings and the routines that read it: date and time formatting,
 * parsing of dates, times, integers and floats in Try and throwing forms, FloatToStr and
 * FormatFloat. One Czech object, built once, is shared read-only; tests that need other separators
 * or formats change a copy. Throwing forms go through ExpectConvertError, which demands an
 * EConvertError with an exact message. One test changes the process-wide FormatSettings() and
 * restores it.
 */
#include "platform/core/FormatSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/Persistent.h"

namespace vorlin {
namespace {

const TFormatSettings& Czech() {
  // A function-local static is built on first use, so every test reads the same object and must
  // copy it before changing anything.
  static const TFormatSettings settings = TFormatSettings::Czech();
  return settings;
}

// Returning normally records a failure; an exception of any other type is not caught here.
template <typename Fn>
void ExpectConvertError(Fn fn, const std::string& message) {
  try {
    fn();
    ADD_FAILURE() << "no error, expected " << message;
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.what(), message);
  }
}

// ---- FormatDateTime ----

struct FormatCase {
  const char* format;
  const char* want;
};

TEST(FormatDateTime, CzechTokens) {
  // Wednesday 7 March 2012, 14:05:09.045
  const TDateTime value = EncodeDateTime(2012, 3, 7, 14, 5, 9, 45);
  // All rows format one value. Tokens ignore case, and 'm' right after an hour token means
  // minutes. am/pm and a/p keep the pattern's letter case, while 'ampm' prints the settings'
  // afternoon text. Quoted text is copied literally and '/' prints the date separator.
  // 'ddddd'/'dddddd' and 't'/'tt' expand to the short and long formats, 'c' or an empty format
  // gives date and time, and unknown characters pass through.
  const FormatCase cases[] = {
      {"d.m.yyyy", "7.3.2012"},
      {"dd.mm.yy", "07.03.12"},
      {"dddd d. mmmm yyyy", "středa 7. březen 2012"},
      {"ddd mmm", "st bře"},
      {"DD.MM.YYYY", "07.03.2012"},
      {"h:nn:ss", "14:05:09"},
      {"hh:mm", "14:05"},  // m right after an hour is the minute
      {"h:mm am/pm", "2:05 pm"},
      {"h:mm AM/PM", "2:05 PM"},
      {"h a/p", "2 p"},
      {"hh ampm", "02 odp."},
      {"h \"h\" ampm", "2 h odp."},
      {"zzz|z", "045|45"},
      {"'d' d \"m\" m", "d 7 m 3"},
      {"yyyy/mm/dd", "2012.03.07"},
      {"hh:nn", "14:05"},
      {"ddddd", "7.3.2012"},
      {"dddddd", "7. březen 2012"},
      {"t|tt", "14:05|14:05:09"},
      {"c", "7.3.2012 14:05:09"},
      {"", "7.3.2012 14:05:09"},
      {"x#!", "x#!"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(FormatDateTime(c.format, value, Czech()), c.want) << c.format;
}

// Hour 0 prints as 12 am and noon as 12 pm, and 'c' leaves out a midnight time.
TEST(FormatDateTime, ClockEdges) {
  EXPECT_EQ(FormatDateTime("h:nn am/pm", EncodeDateTime(2012, 3, 7, 0, 30), Czech()), "12:30 am");
  EXPECT_EQ(FormatDateTime("h:nn am/pm", EncodeDateTime(2012, 3, 7, 12, 0), Czech()), "12:00 pm");
  EXPECT_EQ(FormatDateTime("c", EncodeDateTime(2012, 3, 7), Czech()), "7.3.2012");  // midnight: no time
  EXPECT_EQ(FormatDateTime("dddd", EncodeDateTime(2012, 3, 4), Czech()), "neděle");
  EXPECT_EQ(FormatDateTime("dd.mm.yyyy", EncodeDateTime(1850, 1, 2, 6, 0), Czech()), "02.01.1850");
}

// The ':' of LongTimeFormat prints as TimeSeparator, hence 2.05.09, and the wrappers follow the
// copy's formats.
TEST(FormatDateTime, FollowsTheGivenSettings) {
  TFormatSettings us = Czech();
  us.ShortDateFormat = "M/d/yyyy";
  us.DateSeparator = '/';
  us.LongTimeFormat = "h:mm:ss AM/PM";
  us.TimeSeparator = '.';
  const TDateTime value = EncodeDateTime(2012, 3, 7, 14, 5, 9);
  EXPECT_EQ(DateTimeToStr(value, us), "3/7/2012 2.05.09 PM");
  EXPECT_EQ(DateToStr(value, us), "3/7/2012");
  EXPECT_EQ(TimeToStr(value, us), "2.05.09 PM");
  EXPECT_EQ(TimeToStr(value, Czech()), "14:05:09");
}

// The short format names 'c' and 'ddddd', which expand back into itself, so expansion must stop
// somewhere; the size bound only checks that the output stays short.
TEST(FormatDateTime, FormatThatNamesItselfEnds) {
  TFormatSettings looping = Czech();
  looping.ShortDateFormat = "c ddddd";
  looping.LongTimeFormat = "tt";
  std::string s = FormatDateTime("c", EncodeDateTime(2012, 3, 7, 1, 0), looping);
  EXPECT_LT(s.size(), 100u);
}

TEST(FormatDateTime, ProcessSettingsByDefault) {
  TFormatSettings saved = FormatSettings();
  // FormatSettings() returns a mutable process-wide object that the overloads without settings
  // read; the saved copy is put back afterwards.
  FormatSettings().ShortDateFormat = "yyyy-mm-dd";
  EXPECT_EQ(DateToStr(EncodeDateTime(2012, 3, 7)), "2012-03-07");
  FormatSettings() = saved;
}

// ---- parsing dates and times ----

int CurrentYear() { return DecodeDateTime(Now()).year; }

struct DateParseCase {
  const char* shortFormat;
  char separator;
  const char* text;
  int year, month, day;  // year 0: rejected
};

TEST(StrToDate, ReadsByTheShortFormatsOrder) {
  const int y = CurrentYear();
  // Field order comes from ShortDateFormat and the separator from DateSeparator. Spaces and
  // leading zeros are allowed, and a missing year means the current one. A trailing separator
  // without a year, trailing junk, another separator, month 13, five-digit years and 29 February
  // of a non-leap year all fail.
  const DateParseCase cases[] = {
      {"d.M.yyyy", '.', "7.3.2012", 2012, 3, 7},
      {"d.M.yyyy", '.', " 7. 3. 2012 ", 2012, 3, 7},
      {"d.M.yyyy", '.', "07.03.2012", 2012, 3, 7},
      {"d.M.yyyy", '.', "7.3.", 0, 0, 0},
      {"d.M.yyyy", '.', "7.3", y, 3, 7},
      {"d.M.yyyy", '.', "29.2.2012", 2012, 2, 29},
      {"d.M.yyyy", '.', "29.2.2013", 0, 0, 0},
      {"d.M.yyyy", '.', "7/3/2012", 0, 0, 0},
      {"d.M.yyyy", '.', "7.3.2012x", 0, 0, 0},
      {"d.M.yyyy", '.', "", 0, 0, 0},
      {"d.M.yyyy", '.', "7.13.2012", 0, 0, 0},
      {"d.M.yyyy", '.', "7.3.10000", 0, 0, 0},
      {"M/d/yyyy", '/', "3/7/2012", 2012, 3, 7},
      {"yyyy-MM-dd", '-', "2012-03-07", 2012, 3, 7},
  };
  for (const DateParseCase& c : cases) {
    TFormatSettings s = Czech();
    s.ShortDateFormat = c.shortFormat;
    s.DateSeparator = c.separator;
    TDateTime v = -7;
    bool ok = TryStrToDate(c.text, v, s);
    EXPECT_EQ(ok, c.year != 0) << c.text;
    if (ok) {
      EXPECT_DOUBLE_EQ(v, EncodeDateTime(c.year, c.month, c.day)) << c.text;
    }
  }
}

TEST(StrToDate, TwoDigitYearsStayWithinTheWindow) {
  const int y = CurrentYear();
  TDateTime v;
  // Two-digit years land in a window from 50 years back to 49 years ahead: with y = 2030, '1.1.79'
  // gives 2079 and '1.1.80' gives 1980.
  ASSERT_TRUE(TryStrToDate("1.1." + std::to_string((y + 49) % 100), v, Czech()));
  EXPECT_EQ(DecodeDateTime(v).year, y + 49);
  ASSERT_TRUE(TryStrToDate("1.1." + std::to_string((y - 50) % 100), v, Czech()));
  EXPECT_EQ(DecodeDateTime(v).year, y - 50);
}

TEST(StrToTime, Table) {
  // Milliseconds follow ',' or '.' and count as written, so '.5' is 5 ms. A suffix in either
  // letter case, or the Czech afternoon text, shifts to 24-hour time, and a bare hour needs a
  // suffix ('3 PM'). Hour 24, minute 60, 13 PM and trailing text fail.
  struct Case {
    const char* text;
    bool ok;
    int h, n, s, ms;
  } cases[] = {
      {"14:05", true, 14, 5, 0, 0},      {"14:05:09", true, 14, 5, 9, 0}, {" 9:05:09,045 ", true, 9, 5, 9, 45},
      {"9:05:09.5", true, 9, 5, 9, 5},   {"2:05 odp.", true, 14, 5, 0, 0}, {"12:00 AM", true, 0, 0, 0, 0},
      {"12:00 pm", true, 12, 0, 0, 0},   {"3 PM", true, 15, 0, 0, 0},      {"24:00", false, 0, 0, 0, 0},
      {"14", false, 0, 0, 0, 0},         {"14:60", false, 0, 0, 0, 0},     {"13:00 PM", false, 0, 0, 0, 0},
      {"14:05:09x", false, 0, 0, 0, 0},  {"", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TDateTime v;
    ASSERT_EQ(TryStrToTime(c.text, v, Czech()), c.ok) << c.text;
    if (c.ok) {
      // Time-only results sit on 1899-12-30.
      EXPECT_DOUBLE_EQ(v, EncodeDateTime(1899, 12, 30, c.h, c.n, c.s, c.ms)) << c.text;
    }
  }
}

// A time alone also goes on 1899-12-30, and a bad hour or a trailing word fails the whole text.
TEST(StrToDateTime, DateWithOptionalTime) {
  EXPECT_DOUBLE_EQ(StrToDateTime("7.3.2012 14:05:09", Czech()), EncodeDateTime(2012, 3, 7, 14, 5, 9));
  EXPECT_DOUBLE_EQ(StrToDateTime("7.3.2012", Czech()), EncodeDateTime(2012, 3, 7));
  EXPECT_DOUBLE_EQ(StrToDateTime("14:05", Czech()), EncodeDateTime(1899, 12, 30, 14, 5));
  EXPECT_DOUBLE_EQ(StrToDateTime("1.1.1850 12:00", Czech()), EncodeDateTime(1850, 1, 1, 12, 0));
  TDateTime v;
  EXPECT_FALSE(TryStrToDateTime("7.3.2012 25:00", v, Czech()));
  EXPECT_FALSE(TryStrToDateTime("7.3.2012 14:05 x", v, Czech()));
}

// Each message quotes the rejected text, with its own wording for each kind.
TEST(DateTimeParsing, ErrorsNameTheText) {
  ExpectConvertError([] { StrToDate("abc", Czech()); }, "'abc' is not a valid date");
  ExpectConvertError([] { StrToTime("abc", Czech()); }, "'abc' is not a valid time");
  ExpectConvertError([] { StrToDateTime("abc", Czech()); }, "'abc' is not a valid date and time");
}

// DateToStr drops the time, so only the date comes back.
TEST(DateTimeParsing, RoundTripsItsOwnTexts) {
  const TDateTime value = EncodeDateTime(2031, 11, 30, 23, 59, 58);
  EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(value, Czech()), Czech()), value);
  EXPECT_DOUBLE_EQ(StrToDate(DateToStr(value, Czech()), Czech()), EncodeDateTime(2031, 11, 30));
}

// ---- integers ----

TEST(StrToInt, Table) {
  // Leading spaces, a sign, and hex with '$' or '0x' are accepted within int range. Trailing or
  // inner spaces, decimals, and a bare sign or '$' fail. StrToIntDef must give the default exactly
  // where TryStrToInt fails.
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"12", true, 12},          {"  12", true, 12},        {"-12", true, -12},       {"+12", true, 12},
      {"$1F", true, 31},         {"0x1f", true, 31},        {"-$10", true, -16},      {"2147483647", true, INT_MAX},
      {"-2147483648", true, INT_MIN}, {"2147483648", false, 0}, {"12 ", false, 0},     {"", false, 0},
      {"-", false, 0},           {"1.5", false, 0},         {"abc", false, 0},        {"$", false, 0},
      {"1 2", false, 0},
  };
  for (const Case& c : cases) {
    int v = 77;
    ASSERT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
    EXPECT_EQ(StrToIntDef(c.text, -99), c.ok ? c.value : -99) << c.text;
  }
  ExpectConvertError([] { StrToInt("abc"); }, "'abc' is not a valid integer value");
  ExpectConvertError([] { StrToInt("2147483648"); }, "'2147483648' is not a valid integer value");
}

TEST(StrToInt64, FullRange) {
  EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<int64_t>::min());
  ExpectConvertError([] { StrToInt64("9223372036854775808"); }, "'9223372036854775808' is not a valid integer value");
  // IntToStr must print the int64 minimum in full.
  EXPECT_EQ(IntToStr(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(IntToStr(42), "42");
}

// ---- floats ----

TEST(FloatToStr, FifteenDigitsAndExponentForms) {
  // At most fifteen significant digits, so 0.1+0.2 prints 0,3. Whole values up to 1e14 are written
  // out, while 1e15 and above, and magnitudes below 1e-4, use exponent form.
  struct Case {
    double value;
    const char* want;
  } cases[] = {
      {0, "0"},
      {1.5, "1,5"},
      {-1.5, "-1,5"},
      {100, "100"},
      {1e14, "100000000000000"},
      {1e15, "1E15"},
      {123456789012345678.0, "1,23456789012346E17"},
      {0.0001, "0,0001"},
      {0.00001, "1E-5"},
      {2.5e-7, "2,5E-7"},
      {1.0 / 3, "0,333333333333333"},
      {0.1 + 0.2, "0,3"},
      {-1234.5678, "-1234,5678"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.value, Czech()), c.want) << c.want;
  TFormatSettings dot = Czech();
  dot.DecimalSeparator = '.';
  EXPECT_EQ(FloatToStr(1.5, dot), "1.5");
}

TEST(FormatFloat, Table) {
  // '0' forces a digit and '#' prints one only when needed; a ',' before the point turns on
  // grouping with ThousandSeparator. Rounding works on the decimal value, half away from zero, so
  // 2.675 gives 2,68, and a result that rounds to zero loses its sign. 'E+' signs every exponent
  // and 'E-' only negative ones; rounding can raise the exponent (99999 gives 1,0E+5). ';' splits
  // positive, negative and zero sections, and the negative section prints without the minus.
  struct Case {
    const char* format;
    double value;
    const char* want;
  } cases[] = {
      {"#,##0.00", 1234.5, "1\xC2\xA0"
                           "234,50"},
      {"#,##0.00", -1234567.891, "-1\xC2\xA0"
                                 "234\xC2\xA0"
                                 "567,89"},
      {"#,##0", 999.5, "1\xC2\xA0"
                       "000"},
      {"#,##0.00", 0, "0,00"},
      {"0.00", 1.125, "1,13"},
      {"0.00", 2.675, "2,68"},
      {"0.00", -1.125, "-1,13"},
      {"0", 2.5, "3"},
      {"0.00", -0.001, "0,00"},
      {"#.##", 0.5, ",5"},
      {"0.##", 1, "1"},
      {"0.0#", 1.456, "1,46"},
      {"000", 7, "007"},
      {"0.000", 0.0005, "0,001"},
      {"0", 0.4, "0"},
      {"0.00E+00", 1234, "1,23E+03"},
      {"0.00E-00", 0.00123, "1,23E-03"},
      {"0.00E-00", 1230, "1,23E03"},
      {"0.0E+0", 99999, "1,0E+5"},
      {"0.00E+00", 9.999, "1,00E+01"},
      {"00.0E+0", 1234, "12,3E+2"},
      {"0.00E+00", 5e-320, "5,00E-320"},
      {"0.00E+00", 0, "0,00E+00"},
      {"0.00;(0.00)", -5, "(5,00)"},
      {"0.00;(0.00)", 5, "5,00"},
      {"0.00;;\"nula\"", 0, "nula"},
      {"\"Kč\" #,##0", 1500, "Kč 1\xC2\xA0"
                             "500"},
      {"0 'ks'", 3, "3 ks"},
      {"0 %", 15, "15 %"},
      {"", 1.5, "1,5"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.format, c.value, Czech()), c.want) << c.format << " " << c.value;
}

// Grouping and decimal marks come only from the settings.
TEST(FormatFloat, UsesTheGivenSeparators) {
  TFormatSettings us = Czech();
  us.DecimalSeparator = '.';
  us.ThousandSeparator = ",";
  EXPECT_EQ(FormatFloat("#,##0.00", 1234567.5, us), "1,234,567.50");
}

// Only the settings' decimal separator is accepted, so '1.5' fails. An exponent needs digits on
// both sides, and unlike NumberFromString a grouping space fails.
TEST(StrToFloat, Table) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1,5", true, 1.5},     {" -1,5 ", true, -1.5}, {"+2", true, 2},     {",5", true, 0.5},
      {"1,5E3", true, 1500},  {"1e-2", true, 0.01},   {"1.5", false, 0},   {"1,5,0", false, 0},
      {"1 000", false, 0},    {"", false, 0},         {"e3", false, 0},    {"1e", false, 0},
      {"abc", false, 0},      {",", false, 0},
  };
  for (const Case& c : cases) {
    double v = 0;
    ASSERT_EQ(TryStrToFloat(c.text, v, Czech()), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  ExpectConvertError([] { StrToFloat("x", Czech()); }, "'x' is not a valid floating point value");
}

// Name arrays start at 0, so LongMonthNames[6] holds month 7.
TEST(FormatSettings, CzechDefaults) {
  const TFormatSettings& s = Czech();
  EXPECT_EQ(s.ShortDateFormat, "d.M.yyyy");
  EXPECT_EQ(s.LongTimeFormat, "H:mm:ss");
  EXPECT_EQ(s.DecimalSeparator, ',');
  EXPECT_EQ(s.DateSeparator, '.');
  EXPECT_EQ(s.LongMonthNames[6], "červenec");
  EXPECT_EQ(s.LongDayNames[0], "neděle");
}

}  // namespace
}  // namespace vorlin

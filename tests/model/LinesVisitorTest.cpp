// Name=value lines: the 23-character float form, each property kind written
// and read, and the rules that keep values when a line is missing or empty.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/model/ZMVisited.h"
#include "platform/core/FormatSettings.h"

namespace vorlin {
namespace {
// Ordinals follow declaration order, so lmThird is 2, which is the number a written Mode line
// holds.
enum class TLineMode { lmFirst, lmSecond, lmThird };
}  // namespace

// The visitors turn an enumerated value into text and back through this name list. A name's
// position is its ordinal, so the list must keep the enum's order, and a name not in it reads as
// -1.
template <>
const TEnumTypeInfo& EnumTypeInfoOf<TLineMode>() {
  static const TEnumTypeInfo info{"TLineMode", {"lmFirst", "lmSecond", "lmThird"}};
  return info;
}

namespace {

// Carries one published property of each kind the line visitors handle: int, 64-bit int, bool,
// enumeration, string, wide string, float and string list, plus a null list pointer.
class TLineSample : public tZMQVisited {
 public:
  VORLIN_PUBLISHED_CLASS(TLineSample)
  int Port = 0;
  int64_t Big = 0;
  bool Secure = false;
  TLineMode Mode = TLineMode::lmFirst;
  std::string Name;
  std::string Wide;
  double Ratio = 0;
  TStringList Lines;
  std::unique_ptr<TStringList> NoList;  // a class property without an object
};

// Properties are listed here in declaration order, yet new lines are written in name order
// regardless of case, as the expected text in WritesOneLinePerPropertyInNameOrder shows.
VORLIN_PUBLISH(TLineSample, tZMQVisited,
               Published<&TLineSample::Port>("Port").Default(0),
               Published<&TLineSample::Big>("Big"),
               Published<&TLineSample::Secure>("Secure").Default(false),
               Published<&TLineSample::Mode>("Mode").Default(TLineMode::lmFirst),
               Published<&TLineSample::Name>("Name"),
               Published<&TLineSample::Wide>("Wide").AsWideString(),
               Published<&TLineSample::Ratio>("Ratio"),
               Published<&TLineSample::Lines>("Lines"),
               Published<&TLineSample::NoList>("NoList"))

TStringList LinesOf(std::initializer_list<std::string> lines) { return TStringList(std::vector<std::string>(lines)); }

// Each float becomes 23 characters: a space or minus sign, one digit, a point, 14 digits, then E
// and a signed four-digit exponent. For 1.5 that is 1+1+1+14 characters followed by E+0000, 23 in
// all. Infinity and NaN are right-aligned in the same width.
TEST(FloatText, FixedScientificFormOf23Characters) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, " 0.00000000000000E+0000"},
      {-0.0, "-0.00000000000000E+0000"},
      {1.5, " 1.50000000000000E+0000"},
      {-2.25e-10, "-2.25000000000000E-0010"},
      {1e300, " 1.00000000000000E+0300"},
      {0.1, " 1.00000000000000E-0001"},
      {9.9999999999999999, " 1.00000000000000E+0001"},  // rounding carries into the exponent
      {123456789012345678.0, " 1.23456789012346E+0017"},
      {5e-324, " 4.94065645841247E-0324"},
      {std::numeric_limits<double>::infinity(), "                    INF"},
      {std::numeric_limits<double>::quiet_NaN(), "                    NAN"},
  };
  FormatSettings().DecimalSeparator = ',';  // the form never uses the system separator
  for (const auto& c : cases) {
    EXPECT_EQ(Visited_FloatToText(c.value), c.text) << c.value;
    EXPECT_EQ(Visited_FloatToText(c.value).size(), 23u) << c.value;
  }
}

// Ratio starts at 7 in the reader so that a line that was not read shows up as a failure. The
// separator is set to a comma to show that the written form reads back whatever the system
// separator is.
TEST(LinesVisitor, FloatsReadBackFromTheirForm) {
  FormatSettings().DecimalSeparator = ',';
  for (double v : {0.0, -0.0, 1.5, -2.25e-10, 1e300, 0.1, 5e-324}) {
    TLineSample out, in;
    out.Ratio = v;
    in.Ratio = 7;
    TStringList lines;
    // The false argument leaves string lists out of both the written and the read lines.
    Visited_WriteToStrings(out, lines, false);
    Visited_ReadFromStrings(in, lines, false);
    EXPECT_EQ(in.Ratio, v) << lines.Values("Ratio");
    // EXPECT_EQ holds -0.0 equal to 0.0, so the sign bit is compared on its own to prove the minus
    // sign survives.
    EXPECT_EQ(std::signbit(in.Ratio), std::signbit(v)) << lines.Values("Ratio");
  }
}

TEST(LinesVisitor, WritesOneLinePerPropertyInNameOrder) {
  TLineSample s;
  s.Port = 8080;
  s.Big = -9000000000LL;
  s.Secure = true;
  s.Mode = TLineMode::lmThird;
  s.Name = "Jan Novák";
  s.Wide = "žluťoučký";
  s.Ratio = 1.5;
  s.Lines.Add("a");
  s.Lines.Add("b");
  // An existing line of a property's name is replaced, whatever its case;
  // other lines stay; an empty string removes its line.
  TStringList lines = LinesOf({"other=1", "PORT=1", "Wide=old"});
  // An empty string writes no line and deletes the existing Wide=old, which is why no Wide line
  // appears below.
  s.Wide.clear();
  Visited_WriteToStrings(s, lines, false);
  // PORT=1 is replaced in place as Port=8080 and other=1 stays first. The remaining properties are
  // appended in name order Big, Mode, Name, Ratio, Secure. Lines is absent because lists were not
  // asked for, and Mode is written as its ordinal 2.
  EXPECT_EQ(lines.Text(),
            "other=1\r\n"
            "Port=8080\r\n"
            "Big=-9000000000\r\n"
            "Mode=2\r\n"
            "Name=Jan Novák\r\n"
            "Ratio= 1.50000000000000E+0000\r\n"
            "Secure=1\r\n");

  TStringList withLists;
  Visited_WriteToStrings(s, withLists, true);
  // With lists included, the list's CRLF text is stored Base64-encoded on one line, and the null
  // NoList pointer gets no line at all.
  EXPECT_EQ(withLists.Values("Lines"), Base64Encode("a\r\nb\r\n"));
  EXPECT_EQ(withLists.IndexOfName("NoList"), -1);
}

// Booleans read from 0/1 or True/False in any case, with spaces around them. Enumerations read
// from a name or a number, and an unknown name gives ordinal -1. The line name matches the
// property whatever its case, as port= shows.
TEST(LinesVisitor, ReadsOrdinalsFromNumbersAndNames) {
  struct Case {
    const char* line;
    const char* name;
    int64_t expected;
  } cases[] = {
      {"Secure=1", "Secure", 1},         {"Secure=True", "Secure", 1},       {"Secure= true ", "Secure", 1},
      {"Secure=0", "Secure", 0},         {"Secure=FALSE", "Secure", 0},
      {"Mode=lmThird", "Mode", 2},       {"Mode=2", "Mode", 2},              {"Mode=lmFourth", "Mode", -1},
      {"Port=8080", "Port", 8080},       {"port=  -5 ", "Port", -5},         {"Big=9000000000", "Big", 9000000000LL},
  };
  for (const auto& c : cases) {
    TLineSample s;
    s.Secure = true;  // so that a false value must really change it
    s.Mode = TLineMode::lmSecond;
    s.Port = 1;
    Visited_ReadFromStrings(s, LinesOf({c.line}), false);
    EXPECT_EQ(s.ClassInfo().FindProp(c.name)->GetOrd(s), c.expected) << c.line;
  }
}

// Text with letters or trailing characters, or a value beyond the int range of Port such as
// 99999999999, raises EConvertError quoting the stored text.
TEST(LinesVisitor, NonNumberInIntegerRaisesConversionError) {
  for (const char* stored : {"abc", "12x", "99999999999"}) {
    TLineSample s;
    try {
      Visited_ReadFromStrings(s, LinesOf({std::string("Port=") + stored}), false);
      ADD_FAILURE() << stored;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.what(), "'" + std::string(stored) + "' is not a valid integer value");
    }
  }
}

TEST(LinesVisitor, EmptyMissingOrUnreadableValuesKeepCurrentValues) {
  FormatSettings().DecimalSeparator = ',';
  TLineSample s;
  s.Port = 443;
  s.Name = "web";
  s.Wide = "wide";
  s.Ratio = 2.5;
  s.Mode = TLineMode::lmThird;
  s.Lines.Add("kept");
  // Port= and Name= keep their values because empty or blank text is skipped. Ratio=abc keeps its
  // value because it does not parse, Lines= with lists on because it is empty, and Mode because
  // the line has no equals sign. Wide has no line at all.
  Visited_ReadFromStrings(s, LinesOf({"Port=", "Name=   ", "Ratio=abc", "Lines=", "Mode"}), true);
  EXPECT_EQ(s.Port, 443);
  EXPECT_EQ(s.Name, "web");
  EXPECT_EQ(s.Wide, "wide");
  EXPECT_EQ(s.Ratio, 2.5);
  EXPECT_EQ(s.Mode, TLineMode::lmThird);
  EXPECT_EQ(s.Lines.Text(), "kept\r\n");
}

// The point and the system comma are both accepted, but text holding both, as in 1.5,3, does not
// parse and leaves Ratio at 7.
TEST(LinesVisitor, ReadsTrimmedStringsAndFloatsWithEitherSeparator) {
  FormatSettings().DecimalSeparator = ',';
  struct Case {
    const char* stored;
    double expected;
  } floats[] = {{"2.5", 2.5}, {"2,5", 2.5}, {" -1.5E+0003 ", -1500}, {"1.5,3", 7}, {"x", 7}};
  for (const auto& c : floats) {
    TLineSample s;
    s.Ratio = 7;
    Visited_ReadFromStrings(s, LinesOf({std::string("Ratio=") + c.stored}), false);
    EXPECT_EQ(s.Ratio, c.expected) << c.stored;
  }
  TLineSample s;
  // Strings are trimmed and a NAME line matches Name. Only the first equals sign splits name from
  // value, so Wide reads a=b.
  Visited_ReadFromStrings(s, LinesOf({"NAME=  Jan Novák  ", "Wide=a=b"}), false);
  EXPECT_EQ(s.Name, "Jan Novák");
  EXPECT_EQ(s.Wide, "a=b");
}

// Reading with lists off leaves the existing list untouched. With lists on, the stored list
// replaces it entirely: mine is dropped, while the empty middle line and the non-ASCII text are
// kept.
TEST(LinesVisitor, StringListsOnlyWhenAsked) {
  TLineSample out;
  out.Lines.SetText("first\r\n\r\nthird ž\r\n");
  TStringList lines;
  Visited_WriteToStrings(out, lines, true);

  TLineSample ignoring;
  ignoring.Lines.Add("mine");
  Visited_ReadFromStrings(ignoring, lines, false);
  EXPECT_EQ(ignoring.Lines.Text(), "mine\r\n");

  TLineSample reading;
  reading.Lines.Add("mine");
  Visited_ReadFromStrings(reading, lines, true);
  EXPECT_EQ(reading.Lines, out.Lines);
}

// Every kind written with lists on reads back equal into a default object, including a negative
// port, a 64-bit value and a tiny negative float.
TEST(LinesVisitor, RoundTripOfEveryKind) {
  FormatSettings().DecimalSeparator = ',';
  TLineSample out;
  out.Port = -1;
  out.Big = 9000000000LL;
  out.Secure = true;
  out.Mode = TLineMode::lmSecond;
  out.Name = "D:\\www";
  out.Wide = "Příliš žluťoučký kůň";
  out.Ratio = -2.25e-10;
  out.Lines.SetText("a\r\nb\r\n");
  TStringList lines;
  Visited_WriteToStrings(out, lines, true);
  TLineSample in;
  Visited_ReadFromStrings(in, lines, true);
  EXPECT_EQ(in.Port, out.Port);
  EXPECT_EQ(in.Big, out.Big);
  EXPECT_EQ(in.Secure, out.Secure);
  EXPECT_EQ(in.Mode, out.Mode);
  EXPECT_EQ(in.Name, out.Name);
  EXPECT_EQ(in.Wide, out.Wide);
  EXPECT_EQ(in.Ratio, out.Ratio);
  EXPECT_EQ(in.Lines, out.Lines);
}

}  // namespace
}  // namespace vorlin

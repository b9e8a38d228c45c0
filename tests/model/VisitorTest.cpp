/*
 * Exercises the walk over published properties and the INI visitor built on it. AcceptVisitor
 * hands each published property of an object, sorted by name regardless of case, to a
 * tPublishedPropertyVisitor, whose VisitedKinds set can be widened to further kinds.
 * Visited_ReadFromIni and Visited_WriteToIni move values between an object and one section of a
 * TZMQIniFile. TSample holds one property of each kind plus a Title reached through a getter and a
 * setter that appends an exclamation mark, which shows each time the reader calls the setter. The
 * tests fix the text form of each kind, the handling of empty, missing and bad values, and the
 * name order rule.
 */
#include "common/model/ZMVisited.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/model/ZMQIni.h"
#include "platform/core/FormatSettings.h"

namespace vorlin {

enum class TSampleMode { smFirst, smSecond, smThird };

template <>
const TEnumTypeInfo& EnumTypeInfoOf<TSampleMode>() {
  // These names let Mode be read as smThird or SMSECOND; a name's index in this list is its
  // ordinal.
  static const TEnumTypeInfo info{"TSampleMode", {"smFirst", "smSecond", "smThird"}};
  return info;
}

namespace {

// Declared out of name order on purpose.
class TSample : public tZMQVisited {
 public:
  VORLIN_PUBLISHED_CLASS(TSample)
  int SSLPort = 0;
  std::string DOCROOT;
  bool LogRequests = false;
  TSampleMode Mode = TSampleMode::smFirst;
  int64_t Big = 0;
  double Ratio = 0;
  TStringList Lines;
  std::vector<uint8_t> Data;  // a dynamic array: not an INI property
  const std::string& GetTitle() const { return title_; }
  // Each call appends an exclamation mark, so the tests can count how often the reader set Title.
  // A written t! that is read back gives t!!.
  void SetTitle(const std::string& v) { title_ = v + "!"; }

 private:
  std::string title_;
};

// Data is published but, being a dynamic array, is skipped unless a visitor adds tkDynArray to its
// kinds. Title goes through the getter and setter pair.
VORLIN_PUBLISH(TSample, tZMQVisited,
               Published<&TSample::SSLPort>("SSLPort").Default(0),
               Published<&TSample::DOCROOT>("DOCROOT"),
               Published<&TSample::LogRequests>("LogRequests").Default(false),
               Published<&TSample::Mode>("Mode").Default(TSampleMode::smFirst),
               Published<&TSample::Big>("Big"),
               Published<&TSample::Ratio>("Ratio"),
               Published<&TSample::Lines>("Lines"),
               Published<&TSample::Data>("Data"),
               PublishedRW<&TSample::GetTitle, &TSample::SetTitle>("Title"))

class TNameRecorder : public tPublishedPropertyVisitor {
 public:
  // Records names in the order the walk reaches them.
  void VisitProperty(TPersistent&, const TPropInfo& prop) override { Names.emplace_back(prop.Name); }
  std::vector<std::string> Names;
};

// A plain persistent object: visited through a temporary walker.
class TPlain : public TPersistent {
 public:
  VORLIN_PUBLISHED_CLASS(TPlain)
  int b = 0, a = 0;
};
// b is published before a, yet the walk reports a first, showing that the sort applies to plain
// TPersistent objects too.
VORLIN_PUBLISH(TPlain, TPersistent, Published<&TPlain::b>("b"), Published<&TPlain::a>("a"))

TZMQIniFile IniOf(std::initializer_list<std::string> lines) {
  return TZMQIniFile::CreateFromStrings(TStringList(std::vector<std::string>(lines)));
}

// The default kinds leave out Data, giving eight names; adding tkDynArray brings nine. DOCROOT
// sorts before Lines, and Lines before LogRequests, because comparison ignores case: d comes
// before l, and i before o.
TEST(Visitor, WalksPropertiesInNameOrderSkippingDynamicArrays) {
  TSample s;
  TNameRecorder r;
  AcceptVisitor(s, r);
  EXPECT_EQ(r.Names, (std::vector<std::string>{"Big", "DOCROOT", "Lines", "LogRequests", "Mode", "Ratio",
                                               "SSLPort", "Title"}));
  TNameRecorder withArrays;
  withArrays.VisitedKinds.Add(TTypeKind::tkDynArray);
  AcceptVisitor(s, withArrays);
  EXPECT_EQ(withArrays.Names.size(), 9u);

  TPlain plain;
  TNameRecorder p;
  AcceptVisitor(plain, p);
  EXPECT_EQ(p.Names, (std::vector<std::string>{"a", "b"}));
}

// ComparePropNames is a strict less-than that ignores case. abc precedes ABD, and A1 precedes AB
// because the digit 1 sorts before the letter. A name precedes its own extensions, and two names
// differing only in case are neither less than the other.
TEST(Visitor, NameOrderRule) {
  struct Case {
    const char* a;
    const char* b;
  } ordered[] = {
      {"DOCROOT", "LogRequests"}, {"LogRequests", "SSLPort"}, {"FILES", "force_https"},
      {"abc", "ABD"},             {"A1", "AB"},               {"Port", "PortX"},
      {"LogRequests", "LogRequestsFolder"},
  };
  for (const auto& c : ordered) {
    EXPECT_TRUE(ComparePropNames(c.a, c.b)) << c.a << " < " << c.b;
    EXPECT_FALSE(ComparePropNames(c.b, c.a)) << c.b << " < " << c.a;
  }
  EXPECT_FALSE(ComparePropNames("port", "PORT"));
  EXPECT_FALSE(ComparePropNames("PORT", "port"));
}

// The copy's own field is written, 2 and not the original's 1, so visiting reaches the object
// passed in rather than the one it was copied from.
TEST(Visitor, CopiedSettingsObjectVisitsItself) {
  TSample original;
  original.SSLPort = 1;
  TSample copy = original;
  copy.SSLPort = 2;
  TZMQIniFile ini = IniOf({});
  Visited_WriteToIni(copy, ini, "S");
  EXPECT_EQ(ini.ReadString("S", "SSLPort", ""), "2");
}

// Mode starts as smSecond and LogRequests as true so that each stored value must change them.
// Names match in any case, and unknown ones give -1.
TEST(IniVisitor, ReadsOrdinalsFromNumbersAndNames) {
  struct Case {
    const char* key;
    const char* stored;
    int64_t expected;
  } cases[] = {
      {"LogRequests", "1", 1},     {"LogRequests", "True", 1},    {"LogRequests", "true", 1},
      {"LogRequests", " TRUE ", 1}, {"LogRequests", "0", 0},      {"LogRequests", "False", 0},
      {"Mode", "smThird", 2},      {"Mode", "SMSECOND", 1},       {"Mode", "2", 2},
      {"Mode", "smFourth", -1},    {"SSLPort", "8443", 8443},     {"SSLPort", "-1", -1},
      {"Big", "9000000000", 9000000000LL},
  };
  for (const auto& c : cases) {
    TSample s;
    s.LogRequests = true;  // so that "False" must really change it
    s.Mode = TSampleMode::smSecond;
    TZMQIniFile ini = IniOf({"[S]", std::string(c.key) + "=" + c.stored});
    Visited_ReadFromIni(s, ini, "S");
    const TPropInfo* p = s.ClassInfo().FindProp(c.key);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetOrd(s), c.expected) << c.key << "=" << c.stored;
  }
}

// SSLPort is an int, so 99999999999 fails, as do letters and trailing text. The message quotes the
// stored value.
TEST(IniVisitor, IntegerThatIsNoNumberRaisesConversionError) {
  for (const char* stored : {"abc", "12x", "99999999999"}) {
    TSample s;
    TZMQIniFile ini = IniOf({"[S]", std::string("SSLPort=") + stored});
    try {
      Visited_ReadFromIni(s, ini, "S");
      ADD_FAILURE() << stored;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.what(), "'" + std::string(stored) + "' is not a valid integer value");
    }
  }
}

TEST(IniVisitor, MissingOrEmptyKeysKeepCurrentValues) {
  TSample s;
  s.SSLPort = 443;
  s.DOCROOT = "web";
  s.Ratio = 2.5;
  s.Lines.Add("kept");
  // SSLPort holds only spaces, which counts as empty, so no integer conversion error is raised.
  // Ratio has no key at all and keeps 2.5.
  TZMQIniFile ini = IniOf({"[S]", "DOCROOT=", "SSLPort=  ", "Lines="});
  Visited_ReadFromIni(s, ini, "S");
  EXPECT_EQ(s.SSLPort, 443);
  EXPECT_EQ(s.DOCROOT, "web");
  EXPECT_EQ(s.Ratio, 2.5);
  EXPECT_EQ(s.Lines.Text(), "kept\r\n");
  EXPECT_EQ(s.GetTitle(), "!");  // the setter runs even for a kept value
}

// DOCROOT is empty, so its old key is removed. Data is not a visited kind and stays first, and the
// other keys follow in name order. Unlike the line form, Ratio is written in its shortest form
// with the system separator, 1,5, and Lines as Base64 of its CRLF text.
TEST(IniVisitor, WritesEachKindAsSettingsText) {
  FormatSettings().DecimalSeparator = ',';
  TSample s;
  s.SSLPort = 8443;
  s.LogRequests = true;
  s.Mode = TSampleMode::smThird;
  s.Ratio = 1.5;
  s.Lines.Add("a");
  s.Lines.Add("b");
  s.Data = {1, 2};
  TZMQIniFile ini = IniOf({"[S]", "DOCROOT=old", "Data=x"});
  Visited_WriteToIni(s, ini, "S");
  TStringList values;
  ini.ReadSectionValues("S", values);
  EXPECT_EQ(values.Text(),
            "Data=x\r\n"  // not a visited kind: untouched
            "Big=0\r\nLines=YQ0KYg0K\r\nLogRequests=1\r\nMode=2\r\nRatio=1,5\r\nSSLPort=8443\r\n");
  EXPECT_EQ(Base64Decode("YQ0KYg0K"), "a\r\nb\r\n");

  // Empty strings and empty lists remove their keys; reading keeps the values.
  s.Lines.Clear();
  // False is not empty: LogRequests stays, written as 0, while the cleared Lines key disappears
  // from the key list below.
  s.LogRequests = false;
  Visited_WriteToIni(s, ini, "S");
  ini.ReadSection("S", values);
  EXPECT_EQ(values.CommaText(), "Data,Big,LogRequests,Mode,Ratio,SSLPort");
  EXPECT_EQ(ini.ReadString("S", "LogRequests", ""), "0");
}

TEST(IniVisitor, RoundTrip) {
  FormatSettings().DecimalSeparator = ',';
  TSample out;
  out.SSLPort = 8443;
  out.DOCROOT = "D:\\www";
  out.LogRequests = true;
  out.Mode = TSampleMode::smSecond;
  out.Big = -9000000000LL;
  out.Ratio = 0.1;
  out.Lines.SetText("first\r\n\r\nthird ž\r\n");
  // SetTitle stores t!, which is what gets written. The reader's call to the setter then appends
  // another mark, hence t!! below.
  out.SetTitle("t");
  TZMQIniFile ini = IniOf({});
  Visited_WriteToIni(out, ini, "S");
  TSample in;
  Visited_ReadFromIni(in, ini, "S");
  EXPECT_EQ(in.SSLPort, out.SSLPort);
  EXPECT_EQ(in.DOCROOT, out.DOCROOT);
  EXPECT_EQ(in.LogRequests, out.LogRequests);
  EXPECT_EQ(in.Mode, out.Mode);
  EXPECT_EQ(in.Big, out.Big);
  EXPECT_EQ(in.Ratio, out.Ratio);
  EXPECT_EQ(in.Lines, out.Lines);
  EXPECT_EQ(in.GetTitle(), "t!!");
}

// The point or the system comma is accepted, but not both in one value. Exponent notation such as
// -2e3 reads, and any failure keeps 7. FloatToSettingsText writes the shortest text, using E with
// no plus sign or padding in the exponent.
TEST(IniVisitor, FloatsReadWithPointOrSystemSeparator) {
  FormatSettings().DecimalSeparator = ',';
  struct Case {
    const char* stored;
    double expected;
  } cases[] = {{"1.5", 1.5}, {"1,5", 1.5}, {"-2e3", -2000}, {"abc", 7}, {"1.5,3", 7}, {"1,5.3", 7}};
  for (const auto& c : cases) {
    TSample s;
    s.Ratio = 7;
    TZMQIniFile ini = IniOf({"[S]", std::string("Ratio=") + c.stored});
    Visited_ReadFromIni(s, ini, "S");
    EXPECT_EQ(s.Ratio, c.expected) << c.stored;
  }
  EXPECT_EQ(FloatToSettingsText(1e20), "1E20");
  EXPECT_EQ(FloatToSettingsText(1.5e-7), "1,5E-7");
  EXPECT_EQ(FloatToSettingsText(-0.25), "-0,25");
}

// Only plain decimal digits count: no sign, no space, not empty. The value must also fit in int64,
// so 9223372036854775807 passes and one more fails.
TEST(IniVisitor, StrIsIntNumber) {
  EXPECT_TRUE(Visited_StrIsIntNumber("0"));
  EXPECT_TRUE(Visited_StrIsIntNumber("9223372036854775807"));
  EXPECT_FALSE(Visited_StrIsIntNumber("9223372036854775808"));
  EXPECT_FALSE(Visited_StrIsIntNumber(""));
  EXPECT_FALSE(Visited_StrIsIntNumber("-1"));
  EXPECT_FALSE(Visited_StrIsIntNumber("+1"));
  EXPECT_FALSE(Visited_StrIsIntNumber(" 1"));
}

// The wrapper objects publish Text and Lines, so each writes one key of that name in its own
// section. The list comes back equal through the reader.
TEST(IniVisitor, WrapperObjects) {
  TZMQVisitedAnsiString text;
  text.Text = "hello";
  TZMQVisitedStrings strings;
  strings.Lines.Add("x");
  TZMQIniFile ini = IniOf({});
  Visited_WriteToIni(text, ini, "T");
  Visited_WriteToIni(strings, ini, "L");
  EXPECT_EQ(ini.ReadString("T", "Text", ""), "hello");
  EXPECT_EQ(ini.ReadString("L", "Lines", ""), Base64Encode("x\r\n"));
  TZMQVisitedStrings back;
  Visited_ReadFromIni(back, ini, "L");
  EXPECT_EQ(back.Lines, strings.Lines);
}

}  // namespace
}  // namespace vorlin

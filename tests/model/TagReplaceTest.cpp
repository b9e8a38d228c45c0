// Replacing property tags in a text: the tag format, the replace flags and
// the text each property kind is replaced by.
#include <gtest/gtest.h>

#include "common/model/ZMVisited.h"

namespace vorlin {
namespace {
// Gives the tmOn name as the tag text of Mode; an ordinal outside this list has no name.
enum class TTagMode { tmOff, tmOn };
}  // namespace

// The replaced text of an enumerated property is its name from this list, found by ordinal.
template <>
const TEnumTypeInfo& EnumTypeInfoOf<TTagMode>() {
  static const TEnumTypeInfo info{"TTagMode", {"tmOff", "tmOn"}};
  return info;
}

namespace {

// A persistent class property that is not a string list, used to show that such tags are left in
// the text.
class TRoleSample : public TPersistent {
 public:
  VORLIN_PUBLISHED_CLASS(TRoleSample)
  std::string RoleName = "role";
};
VORLIN_PUBLISH(TRoleSample, TPersistent, Published<&TRoleSample::RoleName>("RoleName"))

class TAccountSample : public tZMQVisited {
 public:
  VORLIN_PUBLISHED_CLASS(TAccountSample)
  std::string UserName = "jan";
  std::string Password = "tajné";
  std::string Wide = "široký";
  int Port = 8080;
  bool Active = true;
  TTagMode Mode = TTagMode::tmOn;
  double Ratio = 1.5;
  TStringList Body{{"a", "b"}};
  TRoleSample Other;  // a class that is no list: its tag stays
};
VORLIN_PUBLISH(TAccountSample, tZMQVisited,
               Published<&TAccountSample::UserName>("UserName"),
               Published<&TAccountSample::Password>("Password"),
               Published<&TAccountSample::Wide>("Wide").AsWideString(),
               Published<&TAccountSample::Port>("Port"),
               Published<&TAccountSample::Active>("Active"),
               Published<&TAccountSample::Mode>("Mode"),
               Published<&TAccountSample::Ratio>("Ratio"),
               Published<&TAccountSample::Body>("Body"),
               Published<&TAccountSample::Other>("Other"))

constexpr TReplaceFlags kAllIgnoringCase = rfReplaceAll | rfIgnoreCase;

// rfReplaceAll replaces every occurrence of a tag instead of only the first, and rfIgnoreCase lets
// a tag match in any case. With neither flag, only the first exact match is replaced. An unclosed
// tag, or empty text, comes back unchanged.
TEST(TagReplace, FlagsDecideWhichOccurrencesAreReplaced) {
  struct Case {
    const char* text;
    TReplaceFlags flags;
    const char* expected;
  } cases[] = {
      {"<#username>/<#UserName>/<#USERNAME>", kAllIgnoringCase, "jan/jan/jan"},
      {"<#username>/<#UserName>/<#UserName>", rfReplaceAll, "<#username>/jan/jan"},
      {"<#username>/<#UserName>", rfIgnoreCase, "jan/<#UserName>"},
      {"<#UserName>/<#UserName>", 0, "jan/<#UserName>"},
      {"Vážený <#USERNAME>, heslo: <#password>.", kAllIgnoringCase, "Vážený jan, heslo: tajné."},
      {"<#UserName", kAllIgnoringCase, "<#UserName"},
      {"", kAllIgnoringCase, ""},
  };
  TAccountSample account;
  for (const auto& c : cases)
    EXPECT_EQ(Visited_ReplaceTags(account, c.text, "<#%s>", c.flags), c.expected) << c.text;
}

// A boolean becomes True or False, an enumeration its name, a float the 23-character form used for
// lines, a wide string its text and a string list its CRLF text.
TEST(TagReplace, EachKindHasItsText) {
  TAccountSample account;
  struct Case {
    const char* tag;
    const char* value;
  } cases[] = {
      {"<#Port>", "8080"},
      {"<#Active>", "True"},
      {"<#Mode>", "tmOn"},
      {"<#Ratio>", " 1.50000000000000E+0000"},
      {"<#Wide>", "široký"},
      {"<#Body>", "a\r\nb\r\n"},
      {"<#Other>", "<#Other>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Visited_ReplaceTags(account, c.tag, "<#%s>", kAllIgnoringCase), c.value);

  account.Active = false;
  account.Mode = static_cast<TTagMode>(-1);  // as an unknown name reads
  // An ordinal with no name in the enumeration list becomes empty text, so the brackets close
  // around nothing.
  EXPECT_EQ(Visited_ReplaceTags(account, "[<#Active>|<#Mode>]", "<#%s>", kAllIgnoringCase), "[False|]");
}

// The format must hold one string argument, as %s or %0:s, which the property name fills. %%
// stands for a literal percent sign, and a bare %s makes the name itself the tag. Any other
// specifier, a second argument, an unclosed % or a width raises EConvertError naming the format.
TEST(TagReplace, TagFormats) {
  TAccountSample account;
  struct Case {
    const char* format;
    const char* text;
    const char* expected;
  } cases[] = {
      {"{{%s}}", "{{UserName}} <#UserName>", "jan <#UserName>"},
      {"%%%s%%", "%USERNAME%", "jan"},
      {"#%0:s", "#Port", "8080"},
      {"%s", "Port UserName", "8080 jan"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Visited_ReplaceTags(account, c.text, c.format, kAllIgnoringCase), c.expected) << c.format;

  for (const char* bad : {"<#%d>", "%s%s", "<#%", "%10s"}) {
    try {
      Visited_ReplaceTags(account, "x", bad, kAllIgnoringCase);
      ADD_FAILURE() << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.what(), "Format '" + std::string(bad) + "' invalid or incompatible with argument");
    }
  }
}

// Searching resumes after each inserted text, so a replacement is never matched again. In aaa, the
// first aa becomes b and the lone a left over cannot match. An empty search string replaces
// nothing, and case is ignored only with rfIgnoreCase.
TEST(TagReplace, StringReplaceDoesNotRescanReplacedText) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    TReplaceFlags flags;
    const char* expected;
  } cases[] = {
      {"aXa", "a", "aa", rfReplaceAll, "aaXaa"},
      {"aaa", "aa", "b", rfReplaceAll, "ba"},
      {"AbAB", "ab", "-", kAllIgnoringCase, "--"},
      {"AbAB", "ab", "-", rfReplaceAll, "AbAB"},
      {"ŽAb", "ab", "-", rfIgnoreCase, "Ž-"},
      {"abc", "", "x", rfReplaceAll, "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(StringReplace(c.text, c.from, c.to, c.flags), c.expected) << c.text;
}

TEST(TagReplace, AValueIsNeverScannedForTagsAgain) {
  // A value typed by a visitor of a form may look like the tag of a property
  // that is replaced after it; it must stay text.
  TAccountSample account;
  account.UserName = "<#Wide>";
  EXPECT_EQ(Visited_ReplaceTags(account, "Jméno: <#UserName>, <#Wide>", "<#%s>", kAllIgnoringCase),
            "Jméno: <#Wide>, široký");
  // Here the Port tag comes first in the text, and the value <#Port> inserted later for UserName
  // still stays literal. So neither text order nor property order lets a value be replaced.
  account.UserName = "<#Port>";
  EXPECT_EQ(Visited_ReplaceTags(account, "<#Port> <#UserName>", "<#%s>", kAllIgnoringCase), "8080 <#Port>");
}

}  // namespace
}  // namespace vorlin

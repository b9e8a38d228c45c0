// Searching a list of objects for a property value: match modes, case rules
// (accented letters included), truth words and numbers for ordinals, the
// float tolerance, the text-form fallback, start and direction.
#include "common/model/ZMSearchVisited.h"

#include <gtest/gtest.h>

#include "platform/core/FormatSettings.h"

namespace vorlin {

// The search uses these names as the text form of Mode, so the ordinal 2 reads as "fdClosed".
enum class TFindMode { fdDraft, fdActive, fdClosed };

template <>
const TEnumTypeInfo& EnumTypeInfoOf<TFindMode>() {
  static const TEnumTypeInfo info{"TFindMode", {"fdDraft", "fdActive", "fdClosed"}};
  return info;
}

namespace {

class TFindSample : public tZMQVisited {
 public:
  VORLIN_PUBLISHED_CLASS(TFindSample)
  TFindSample(std::string name, int code, bool active, TFindMode mode, double price)
      : Name(std::move(name)), Code(code), Active(active), Mode(mode), Price(price) {}
  TFindSample() = default;
  std::string Name;
  int Code = 0;
  bool Active = false;
  TFindMode Mode = TFindMode::fdDraft;
  double Price = 0;
  TStringList Notes;  // never matches
};

VORLIN_PUBLISH(TFindSample, tZMQVisited,
               Published<&TFindSample::Name>("Name"),
               Published<&TFindSample::Code>("Code"),
               Published<&TFindSample::Active>("Active"),
               Published<&TFindSample::Mode>("Mode"),
               Published<&TFindSample::Price>("Price"),
               Published<&TFindSample::Notes>("Notes"))

class FindInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    // With a comma separator, "2,5" parses as a number in the float cases, and "2.5" does not.
    FormatSettings().DecimalSeparator = ',';
    // The string list holds text that the Name search also finds, which shows that lists never
    // match.
    items_[0].Notes.Add("Novák");
  }
  TFindSample items_[4] = {
      {"Jan Novák", 42, true, TFindMode::fdActive, 2.5},
      {"ŽLUŤOUČKÝ KŮŇ", 7, false, TFindMode::fdClosed, 100},
      {"Petr Nový", 420, true, TFindMode::fdDraft, -1.25e-7},
      {"jan novák", 0, false, TFindMode::fdDraft, 2.5000001},
  };
  // Slot 2 is null, so results are indexes into objects_; for items after the gap this is one
  // above their items_ index.
  TPersistent* objects_[5] = {&items_[0], &items_[1], nullptr, &items_[2], &items_[3]};

  int Find(TFindInstanceQuery query, int start = 0, bool forward = true) {
    // A query with no names searches all six properties, and OnlyPropName, when set, narrows that
    // list to one.
    if (query.PropNames.empty()) query.PropNames = {"Name", "Code", "Active", "Mode", "Price", "Notes"};
    return Visited_FindInstance(objects_, query, start, forward);
  }
};

// "nov" with case sensitivity skips "Jan Novák" and matches "jan novák" in slot 4, while "Nov"
// still matches slot 0 first; "nový" fails as a prefix because "Petr Nový" starts with "Petr".
TEST_F(FindInstance, MatchesStringsByModeAndCase) {
  struct Case {
    const char* text;
    TFindMatchMode mode;
    bool caseSensitive;
    int expected;  // index in objects_ (2 is the empty slot)
  } cases[] = {
      {"nov", fmContains, false, 0},
      {"nov", fmContains, true, 4},
      {"Nov", fmContains, true, 0},
      {"jan novák", fmWholeValue, false, 0},
      {"jan novák", fmWholeValue, true, 4},
      {"jan", fmWholeValue, false, -1},
      {"žluťoučký kůň", fmWholeValue, false, 1},  // accented letters compare regardless of case
      {"žluťoučký kůň", fmWholeValue, true, -1},
      {"petr", fmStartsWith, false, 3},
      {"nový", fmStartsWith, false, -1},
      {"ový", fmContains, false, 3},
  };
  for (const auto& c : cases) {
    TFindInstanceQuery q;
    q.PropNames = {"name"};  // names of properties in any letter case
    q.Text = c.text;
    q.Mode = c.mode;
    q.CaseSensitive = c.caseSensitive;
    EXPECT_EQ(Find(q), c.expected) << c.text << " mode " << c.mode << " case " << c.caseSensitive;
  }
}

// Truth words work for integers too: "a" matches code 42 in slot 0 and "n" matches code 0 in slot
// 4, and "t" finds slot 0 through the text form "True".
TEST_F(FindInstance, MatchesOrdinalsByTruthWordsNumbersOrTheirTextForm) {
  struct Case {
    const char* prop;
    const char* text;
    TFindMatchMode mode;
    int expected;
  } cases[] = {
      {"Active", "ano", fmWholeValue, 0},  {"Active", "NE", fmWholeValue, 1},   {"Active", "t", fmContains, 0},
      {"Active", "False", fmWholeValue, 1}, {"Code", "a", fmWholeValue, 0},     {"Code", "n", fmWholeValue, 4},
      {"Code", "420", fmContains, 3},       {"Code", "4", fmContains, -1},      // a number compares as a number
      {"Code", " 7", fmWholeValue, 1},      {"Mode", "2", fmWholeValue, 1},
      {"Mode", "closed", fmContains, 1},    {"Mode", "fdDr", fmStartsWith, 3},  {"Mode", "closed", fmWholeValue, -1},
  };
  // Mode "2" matches fdClosed by number; "closed" matches fdClosed only by containment, not as the
  // whole value; "fdDr" first hits items_[2], in slot 3, because items 0 and 1 are not drafts.
  for (const auto& c : cases) {
    TFindInstanceQuery q;
    q.OnlyPropName = c.prop;
    q.Text = c.text;
    q.Mode = c.mode;
    EXPECT_EQ(Find(q), c.expected) << c.prop << " " << c.text;
  }
}

// "2,500002" differs from 2.5 by 2E-6 and from 2.5000001 by 1.9E-6, both beyond the tolerance, so
// it matches nothing; "2,5" from start 1 skips slot 0 and matches 2.5000001 in slot 4.
TEST_F(FindInstance, MatchesFloatsWithinTolerance) {
  struct Case {
    const char* text;
    TFindMatchMode mode;
    int start;
    int expected;
  } cases[] = {
      {"2,5", fmWholeValue, 0, 0},
      {"2,5", fmWholeValue, 1, 4},          // 2.5000001 lies within 0.000001
      {"2,500002", fmWholeValue, 0, -1},
      {"0", fmWholeValue, 0, 3},            // -1.25E-7 lies within the tolerance of 0
      {"1E2", fmWholeValue, 0, 1},
      {"e-7", fmContains, 0, 3},            // no number: the text form "-1,25E-7" contains it
      {"2.5", fmContains, 0, -1},           // "." is no decimal separator here, and no text form has it
  };
  for (const auto& c : cases) {
    TFindInstanceQuery q;
    q.PropNames = {"Price"};
    q.Text = c.text;
    q.Mode = c.mode;
    EXPECT_EQ(Find(q, c.start), c.expected) << c.text;
  }
}

TEST_F(FindInstance, SearchesOnlyTheChosenProperties) {
  TFindInstanceQuery q;
  q.Text = "42";
  q.PropNames = {"Name"};
  // 42 is only a code, so searching Name alone misses; adding Code finds slot 0, and OnlyPropName
  // then limits the search to Name again.
  EXPECT_EQ(Find(q), -1);
  q.PropNames = {"Name", "Code"};
  EXPECT_EQ(Find(q), 0);
  q.OnlyPropName = "Name";
  EXPECT_EQ(Find(q), -1);
  // String lists and other objects never match, even when named.
  q = {};
  q.PropNames = {"Notes"};
  q.Text = "Novák";
  EXPECT_EQ(Find(q), -1);
}

TEST_F(FindInstance, StartsWhereToldAndMovesInTheDirection) {
  TFindInstanceQuery q;
  q.PropNames = {"Name"};
  q.Text = "novák";
  struct Case {
    int start;
    bool forward;
    int expected;
  } cases[] = {
      {0, true, 0}, {1, true, 4}, {4, false, 4}, {3, false, 0}, {4, true, 4}, {5, true, -1}, {-1, false, -1},
      {2, true, 4},  // the empty slot is skipped
  };
  // Searching backward from 3 passes "Petr Nový" and the null slot 2 and reaches slot 0; a start
  // of 5 or -1 lies outside the five slots and gives -1.
  for (const auto& c : cases)
    EXPECT_EQ(Find(q, c.start, c.forward), c.expected) << c.start << " " << c.forward;
}

TEST_F(FindInstance, ReachesObjectsThroughAnAccessor) {
  TFindInstanceQuery q;
  q.PropNames = {"Code"};
  q.Text = "7";
  std::vector<int> asked;
  // The accessor form takes a count and a function in place of an array; here the function indexes
  // items_ directly, so there is no null slot.
  int found = Visited_FindInstance(
      4, [&](int i) -> TPersistent* { asked.push_back(i); return &items_[i]; }, q, 3, false);
  EXPECT_EQ(found, 1);
  // Searching backward from 3 calls the accessor only for 3, 2 and 1 and stops at the match, code
  // 7 in items_[1].
  EXPECT_EQ(asked, (std::vector<int>{3, 2, 1}));
}

}  // namespace
}  // namespace vorlin

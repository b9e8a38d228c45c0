// Searching a list of objects for a property value (the list search of the
// editors). Each object is visited and its chosen properties are compared
// with the search text:
//  - ordinals: the words "A", "ANO", "T", "TRUE" match a non-zero value and
//    "N", "NE", "F", "FALSE" a zero value (the words in any letter case);
//    otherwise the text as an integer must equal the value;
//  - floats: the text as a number (system format settings) must lie within
//    0.000001 of the value;
//  - strings: compared by the match mode;
// and when the text is no number for an ordinal or float property, the
// property's text form (enumeration value name or decimal number; the
// float as FloatToStr writes it) is compared by the match mode instead.
// Ignoring case compares upper-cased forms (ASCII letters and the accented
// Latin letters of Czech and its neighbours). Other classes never match.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/model/ZMVisited.h"

namespace vorlin {

enum TFindMatchMode : int { fmWholeValue = 0, fmContains = 1, fmStartsWith = 2 };

struct TFindInstanceQuery {
  std::vector<std::string> PropNames;  // the properties that are searched (any letter case)
  std::string OnlyPropName;            // when not empty, only this property is searched
  std::string Text;
  TFindMatchMode Mode = fmContains;
  bool CaseSensitive = false;
};

// Tests the visited object; Found() tells whether one of its properties matched.
class tFindInstanceVisitor : public tPublishedPropertyVisitor {
 public:
  explicit tFindInstanceVisitor(const TFindInstanceQuery& query);
  void VisitProperty(TPersistent& instance, const TPropInfo& prop) override;
  bool Found() const { return Found_; }
  void Reset() { Found_ = false; }

 private:
  bool IsSearched(std::string_view name) const;
  bool TextMatches(std::string_view value) const;
  bool OrdinalMatches(const TPropInfo& prop, int64_t value) const;
  bool FloatMatches(double value) const;

  const TFindInstanceQuery& Query;
  std::string Needle;     // the search text, upper-cased when case is ignored
  std::string UpperText;  // the search text upper-cased, for the truth words
  bool Found_ = false;
};

// The object at an index of the searched list; nullptr is skipped.
using TInstanceAt = std::function<TPersistent*(int index)>;

// Tests the objects one by one from index start (itself included), moving
// forward (towards higher indexes) or backward, and returns the index of the
// first that matches, or -1 when none does (also for a start outside the list).
int Visited_FindInstance(int count, const TInstanceAt& instanceAt, const TFindInstanceQuery& query, int start,
                         bool forward);
int Visited_FindInstance(std::span<TPersistent* const> objects, const TFindInstanceQuery& query, int start,
                         bool forward);

}  // namespace vorlin

/*
 * Implements the property-value search: each object in turn gets a reset tFindInstanceVisitor
 * through AcceptVisitor, and VisitProperty compares each searched property by its kind until one
 * matches, after which Found_ makes it skip the rest. The search text is upper-cased once in the
 * constructor, while string values are upper-cased on each comparison when case is ignored. Both
 * go through the same length-keeping routine, so the two forms line up byte for byte.
 */
#include "common/model/ZMSearchVisited.h"

#include <cmath>

#include "platform/core/FormatSettings.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

namespace {

// Upper case of a Latin-1 Supplement or Latin Extended-A letter (the letters
// that code page 1250 holds, and their neighbours); other code points as
// they are.
char32_t UpperLatin(char32_t c) {
  // Latin-1 lower-case letters lie 0x20 above their capitals, and 0xF7, the division sign, is no
  // letter; U+00E9 gives U+00C9.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  // In Latin Extended-A each capital directly precedes its lower case, which is odd in some runs
  // and even in others: U+010D becomes U+010C and U+017E becomes U+017D. U+0131 has no such
  // capital.
  bool lowerOfPair = (c >= 0x100 && c <= 0x137 && c != 0x131 && (c & 1)) ||  // ā ... ķ
                     (c >= 0x139 && c <= 0x148 && !(c & 1)) ||               // ĺ ... ň
                     (c >= 0x14A && c <= 0x177 && (c & 1)) ||                // ŋ ... ŷ
                     (c >= 0x179 && c <= 0x17E && !(c & 1));                 // ź ż ž
  return lowerOfPair ? c - 1 : c;
}

// Letters upper-cased for comparing without regard to case. Only two-byte
// UTF-8 sequences hold the accented letters above, and their upper cases
// are two-byte sequences again, so the text keeps its length.
std::string UpperCaseForSearch(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(out[i]);
    if (b >= 'a' && b <= 'z') {
      out[i] = static_cast<char>(b - 0x20);
    } else if ((b == 0xC3 || b == 0xC4 || b == 0xC5) && i + 1 < out.size() &&
               (static_cast<unsigned char>(out[i + 1]) & 0xC0) == 0x80) {
      // Decode, map and re-encode in place: C3 A9 decodes to 0xE9, maps to 0xC9 and is written
      // back as C3 89. Lead bytes C3 to C5 cover U+00C0 to U+017F, and every result still needs
      // two bytes.
      char32_t c = (static_cast<char32_t>(b & 0x1F) << 6) | (static_cast<unsigned char>(out[i + 1]) & 0x3F);
      char32_t upper = UpperLatin(c);
      out[i] = static_cast<char>(0xC0 | (upper >> 6));
      out[i + 1] = static_cast<char>(0x80 | (upper & 0x3F));
      ++i;
    }
  }
  return out;
}

bool IsOneOf(std::string_view upperText, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (upperText == w) return true;
  return false;
}

std::string OrdinalTextForm(const TPropInfo& prop, int64_t value) {
  if (prop.Kind == TTypeKind::tkEnumeration && prop.EnumType) return std::string(prop.EnumType->NameOf(value));
  return std::to_string(value);
}

}  // namespace

tFindInstanceVisitor::tFindInstanceVisitor(const TFindInstanceQuery& query)
    : Query(query),
      Needle(query.CaseSensitive ? query.Text : UpperCaseForSearch(query.Text)),
      UpperText(UpperCaseForSearch(query.Text)) {}

bool tFindInstanceVisitor::IsSearched(std::string_view name) const {
  // A non-empty OnlyPropName replaces the PropNames list rather than adding to it.
  if (!Query.OnlyPropName.empty()) return SameText(name, Query.OnlyPropName);
  for (const std::string& searched : Query.PropNames)
    if (SameText(name, searched)) return true;
  return false;
}

bool tFindInstanceVisitor::TextMatches(std::string_view value) const {
  // Declared outside the branch because value then views it.
  std::string upper;
  if (!Query.CaseSensitive) {
    upper = UpperCaseForSearch(value);
    value = upper;
  }
  switch (Query.Mode) {
    case fmWholeValue: return value == Needle;
    case fmStartsWith: return value.starts_with(Needle);
    case fmContains:
    // A mode outside the enumeration searches as fmContains.
    default: return value.find(Needle) != std::string_view::npos;
  }
}

bool tFindInstanceVisitor::OrdinalMatches(const TPropInfo& prop, int64_t value) const {
  // Truth words are tested before numbers and names, so searching "ne" matches every zero-valued
  // ordinal, whatever its enumeration name.
  if (IsOneOf(UpperText, {"A", "ANO", "T", "TRUE"})) return value != 0;
  if (IsOneOf(UpperText, {"N", "NE", "F", "FALSE"})) return value == 0;
  int64_t number = 0;
  if (TryStrToInt64(Query.Text, number)) return number == value;
  return TextMatches(OrdinalTextForm(prop, value));
}

bool tFindInstanceVisitor::FloatMatches(double value) const {
  double number = 0;
  // The tolerance is absolute: with text "2", 2.0000004 matches but 2.00001 does not.
  if (TryStrToFloat(Query.Text, number)) return std::fabs(value - number) < 0.000001;
  return TextMatches(FloatToStr(value));
}

void tFindInstanceVisitor::VisitProperty(TPersistent& instance, const TPropInfo& prop) {
  if (Found_ || !IsSearched(prop.Name)) return;
  if (prop.IsOrdinal())
    Found_ = OrdinalMatches(prop, prop.GetOrd(instance));
  else if (prop.IsFloat())
    Found_ = FloatMatches(prop.GetFloat(instance));
  else if (prop.IsString() || prop.IsWideString())
    Found_ = TextMatches(prop.GetStr(instance));
}

int Visited_FindInstance(int count, const TInstanceAt& instanceAt, const TFindInstanceQuery& query, int start,
                         bool forward) {
  tFindInstanceVisitor visitor(query);
  // The loop ends as soon as i leaves 0..count-1, so a start outside the list returns -1 at once;
  // count 5, start 4, backward visits 4, 3, 2, 1, 0.
  for (int i = start; i >= 0 && i < count; i += forward ? 1 : -1) {
    TPersistent* object = instanceAt(i);
    if (!object) continue;
    // Found_ carries over between objects, so it is cleared before each one.
    visitor.Reset();
    AcceptVisitor(*object, visitor);
    if (visitor.Found()) return i;
  }
  return -1;
}

int Visited_FindInstance(std::span<TPersistent* const> objects, const TFindInstanceQuery& query, int start,
                         bool forward) {
  return Visited_FindInstance(
      static_cast<int>(objects.size()), [&](int i) { return objects[static_cast<size_t>(i)]; }, query, start,
      forward);
}

}  // namespace vorlin

/*
 * Drives the published-property visitors: AcceptVisitor lets an object implementing IZMVisited
 * decide how it is visited and otherwise walks its class's sorted published properties, passing
 * those whose kind is in VisitedKinds to VisitProperty. The visitors on that walk store properties
 * in a TZMQIniFile section or in name=value lines and read them back, copy like-named properties
 * between objects, or collect property values as tag replacements for a text. Ordinals read back
 * accept a number or an enumeration value name, string lists travel as Base64 of their text, and
 * Visited_FloatToText gives floats a fixed-width form.
 */
#include "common/model/ZMVisited.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/model/ZMQIni.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

VORLIN_PUBLISH(tZMQVisited, TPersistent)

VORLIN_PUBLISH(TZMQVisitedAnsiString, tZMQVisited, Published<&TZMQVisitedAnsiString::Text>("Text"))

VORLIN_PUBLISH(TZMQVisitedStrings, tZMQVisited, Published<&TZMQVisitedStrings::Lines>("Lines"))

tPublishedPropertyVisitor::tPublishedPropertyVisitor()
    : VisitedKinds{TTypeKind::tkInteger, TTypeKind::tkChar,    TTypeKind::tkEnumeration, TTypeKind::tkWChar,
                   TTypeKind::tkInt64,   TTypeKind::tkString,  TTypeKind::tkLString,     TTypeKind::tkClass,
                   TTypeKind::tkFloat,   TTypeKind::tkWString, TTypeKind::tkVariant} {}

// Properties arrive in SortedProps order, and kinds missing from VisitedKinds are skipped.
void tZMImplementsVisited::Accept(tPublishedPropertyVisitor& visitor) {
  for (const TPropInfo* p : VisitedObject.ClassInfo().SortedProps())
    if (visitor.VisitedKinds.Has(p->Kind)) visitor.VisitProperty(VisitedObject, *p);
}

void DefaultAcceptPublishedPropertyVisitor(TPersistent& obj, tPublishedPropertyVisitor& visitor) {
  tZMImplementsVisited impl(obj);
  impl.Accept(visitor);
}

void AcceptVisitor(TPersistent& obj, tPublishedPropertyVisitor& visitor) {
  if (auto* visited = dynamic_cast<IZMVisited*>(&obj))
    visited->Accept(visitor);
  else
    DefaultAcceptPublishedPropertyVisitor(obj, visitor);
}

// Only digits count, so a sign or a blank gives false; the ParseInt64 check also rejects digit
// strings too large for int64.
bool Visited_StrIsIntNumber(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return ParseInt64(s).has_value();
}

int64_t Visited_OrdinalFromText(const TPropInfo& prop, const std::string& text) {
  bool integerKind = prop.Kind == TTypeKind::tkInteger || prop.Kind == TTypeKind::tkInt64;
  // For non-integer ordinals, text that is not all digits is taken as a value name and goes to
  // OrdinalOf. "-1" goes there too, since its sign is no digit. Without EnumType the result is -1.
  if (!integerKind && !Visited_StrIsIntNumber(text)) return prop.EnumType ? prop.EnumType->OrdinalOf(text) : -1;
  std::optional<int64_t> v = ParseInt64(text);
  // Integer kinds reach this point with any text, so "abc" throws here; the range test below runs
  // only when MinValue < MaxValue, so with 0..255 the text "300" throws.
  if (!v) throw EConvertError("'" + text + "' is not a valid integer value");
  // A number that the property cannot hold would be stored cut to its width,
  // silently becoming another number.
  if (integerKind && prop.MinValue < prop.MaxValue && (*v < prop.MinValue || *v > prop.MaxValue))
    throw EConvertError("'" + text + "' is not a valid integer value");
  return *v;
}

namespace {

// Visited_OrdinalFromText for a stored key: the error names the property.
int64_t OrdinalOfKey(const TPropInfo& prop, const std::string& text) {
  try {
    return Visited_OrdinalFromText(prop, text);
  } catch (const EConvertError& e) {
    // Rethrown with the property's name, so a bad stored value can be traced to its key.
    throw EPropertyValueError(std::string(prop.Name), e.what());
  }
}

}  // namespace

namespace {
TStringList* StringListOf(TPersistent& instance, const TPropInfo& prop) {
  // Null when the property has no getter or its object is no TStringList; callers then skip the
  // property.
  return prop.GetObject ? dynamic_cast<TStringList*>(prop.GetObject(instance)) : nullptr;
}
}  // namespace

void tWriteIniVisitor::VisitProperty(TPersistent& instance, const TPropInfo& prop) {
  if (prop.IsOrdinal()) {
    // Ordinals are stored as numbers, so an enumeration key holds its ordinal and not its name. An
    // empty string value removes its key through WriteString, and reading it back then keeps the
    // property's current value.
    Ini.WriteInteger(Section, prop.Name, prop.GetOrd(instance));
  } else if (prop.IsString() || prop.IsWideString()) {
    Ini.WriteString(Section, prop.Name, prop.GetStr(instance));
  } else if (prop.IsFloat()) {
    Ini.WriteFloat(Section, prop.Name, prop.GetFloat(instance));
  } else if (prop.IsClass()) {
    if (TStringList* list = StringListOf(instance, prop))
      Ini.WriteString(Section, prop.Name, Base64Encode(list->Text()));
  }
}

void tReadIniVisitor::VisitProperty(TPersistent& instance, const TPropInfo& prop) {
  if (prop.IsOrdinal()) {
    // The current value is the default, so a missing key leaves the property unchanged.
    std::string text = Trim(Ini.ReadString(Section, prop.Name, std::to_string(prop.GetOrd(instance))));
    prop.SetOrd(instance, OrdinalOfKey(prop, text));
  } else if (prop.IsString() || prop.IsWideString()) {
    prop.SetStr(instance, Ini.ReadString(Section, prop.Name, prop.GetStr(instance)));
  } else if (prop.IsFloat()) {
    prop.SetFloat(instance, Ini.ReadFloat(Section, prop.Name, prop.GetFloat(instance)));
  } else if (prop.IsClass()) {
    // A missing or empty key keeps the list as it is.
    if (TStringList* list = StringListOf(instance, prop)) {
      std::string stored = Ini.ReadString(Section, prop.Name, {});
      if (!stored.empty()) list->SetText(Base64Decode(stored));
    }
  }
}

void Visited_WriteToIni(TPersistent& obj, TZMQIniFile& ini, const std::string& section) {
  tWriteIniVisitor visitor(ini, section);
  AcceptVisitor(obj, visitor);
}

void Visited_ReadFromIni(TPersistent& obj, TZMQIniFile& ini, const std::string& section) {
  tReadIniVisitor visitor(ini, section);
  AcceptVisitor(obj, visitor);
}

// ---- float text ------------------------------------------------------------

std::string Visited_FloatToText(double value) {
  // Every result is 23 characters: a sign position, 16 mantissa characters, "E", the exponent sign
  // and four exponent digits. Non-finite values are words right-aligned to that width.
  constexpr int kWidth = 23;
  if (!std::isfinite(value)) {
    std::string word = std::isnan(value) ? "NAN" : value > 0 ? "INF" : "-INF";
    return std::string(kWidth - word.size(), ' ') + word;
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.14E", value);  // "1.50000000000000E+00"
  std::string_view s(buf);
  size_t e = s.find('E');
  int exponent = 0;
  // The exponent digits after the sign are re-read and rewritten as four digits, with the sign
  // kept: "1.50000000000000E+00" becomes "1.50000000000000E+0000", and 1E300 gets "+0300".
  std::from_chars(s.data() + e + 2, s.data() + s.size(), exponent);
  std::snprintf(buf + e + 2, sizeof buf - e - 2, "%04d", exponent);
  std::string result(buf);
  // Positive values take a blank in the sign position, so 1.5 gives " 1.50000000000000E+0000".
  if (result[0] != '-') result.insert(result.begin(), ' ');
  return result;
}

// ---- name=value lines --------------------------------------------------------

void tWriteStringsVisitor::VisitProperty(TPersistent& instance, const TPropInfo& prop) {
  if (prop.IsOrdinal()) {
    // Unlike the INI writer, floats here use the fixed-width form, and lists are written only when
    // ProcessTStrings is set.
    Strings.SetValue(prop.Name, std::to_string(prop.GetOrd(instance)));
  } else if (prop.IsString() || prop.IsWideString()) {
    Strings.SetValue(prop.Name, prop.GetStr(instance));
  } else if (prop.IsFloat()) {
    Strings.SetValue(prop.Name, Visited_FloatToText(prop.GetFloat(instance)));
  } else if (prop.IsClass() && ProcessTStrings) {
    if (TStringList* list = StringListOf(instance, prop)) Strings.SetValue(prop.Name, Base64Encode(list->Text()));
  }
}

void tReadStringsVisitor::VisitProperty(TPersistent& instance, const TPropInfo& prop) {
  // Lists stay untouched unless ProcessTStrings is set; for every kind, a missing or blank value
  // keeps the current value.
  if (prop.IsClass() && !ProcessTStrings) return;
  std::string text = Trim(Strings.Values(prop.Name));
  if (text.empty()) return;
  if (prop.IsOrdinal()) {
    prop.SetOrd(instance, OrdinalOfKey(prop, text));
  } else if (prop.IsString() || prop.IsWideString()) {
    prop.SetStr(instance, text);
  } else if (prop.IsFloat()) {
    // Text that is no float leaves the property unchanged instead of throwing.
    if (std::optional<double> v = SettingsTextToFloat(text)) prop.SetFloat(instance, *v);
  } else if (prop.IsClass()) {
    if (TStringList* list = StringListOf(instance, prop)) list->SetText(Base64Decode(text));
  }
}

void Visited_WriteToStrings(TPersistent& obj, TStringList& strings, bool processTStrings) {
  tWriteStringsVisitor visitor(strings, processTStrings);
  AcceptVisitor(obj, visitor);
}

void Visited_ReadFromStrings(TPersistent& obj, const TStringList& strings, bool processTStrings) {
  tReadStringsVisitor visitor(strings, processTStrings);
  AcceptVisitor(obj, visitor);
}

// ---- assigning ---------------------------------------------------------------

namespace {
// Process-wide and atomic, so it can be swapped while other threads copy.
std::atomic<TCopyByStreamFunc> copyByStream{nullptr};
}  // namespace

// Returns the previous copier, so a caller can restore it; nullptr removes the fallback.
TCopyByStreamFunc Visited_SetCopyByStream(TCopyByStreamFunc copier) { return copyByStream.exchange(copier); }

bool Visited_CopyByStream(TPersistent& dest, const TPersistent& source) {
  TCopyByStreamFunc copier = copyByStream.load();
  if (!copier) return false;
  copier(dest, source);
  return true;
}

const TPropInfo* tAssignVisitor::SourcePropFor(const TPropInfo& prop) const {
  const TPropInfo* p = Source.ClassInfo().FindProp(prop.Name);
  if (!p) return nullptr;
  bool stringGroup = prop.IsString() || prop.IsWideString();
  // Strings and wide strings accept each other; other kinds must match exactly, so an Int64 source
  // is not copied into an Integer property.
  bool accepted = stringGroup ? (p->IsString() || p->IsWideString()) : p->Kind == prop.Kind;
  return accepted ? p : nullptr;
}

void tAssignVisitor::AssignObject(TPersistent& dest, const TPersistent& source) {
  try {
    dest.Assign(source);
  } catch (const EConvertError&) {
    // With no registered copier the original conversion error propagates.
    if (!Visited_CopyByStream(dest, source)) throw;
  }
}

void tAssignVisitor::VisitProperty(TPersistent& instance, const TPropInfo& prop) {
  const TPropInfo* from = SourcePropFor(prop);
  if (!from) return;
  if (prop.IsOrdinal()) {
    prop.SetOrd(instance, from->GetOrd(Source));
  } else if (prop.IsString() || prop.IsWideString()) {
    prop.SetStr(instance, from->GetStr(Source));
  } else if (prop.IsFloat()) {
    prop.SetFloat(instance, from->GetFloat(Source));
  } else if (prop.IsClass()) {
    // An empty owning pointer on either side has nothing to assign from or into.
    TPersistent* dest = prop.GetObject ? prop.GetObject(instance) : nullptr;
    const TPersistent* source = from->GetObject ? from->GetObject(Source) : nullptr;
    if (dest && source) AssignObject(*dest, *source);
  }
}

void Visited_AssignFrom(TPersistent& dest, const TPersistent& source) {
  tAssignVisitor visitor(source);
  AcceptVisitor(dest, visitor);
}

// ---- tag replacement -----------------------------------------------------------

TTagReplacePublishedValuesVisitor::TTagReplacePublishedValuesVisitor(std::string text, std::string_view tagFormat,
                                                                     TReplaceFlags flags)
    : Text_(std::move(text)), Flags(flags) {
  // The format splits into a prefix, at most one placeholder (%s, %S, %0:s or %0:S) and a suffix,
  // and "%%" adds a literal percent: "<%s>" gives prefix "<" and suffix ">". Text after the
  // placeholder goes to the suffix.
  auto invalid = [&] {
    return EConvertError("Format '" + std::string(tagFormat) + "' invalid or incompatible with argument");
  };
  for (size_t i = 0; i < tagFormat.size(); ++i) {
    std::string& piece = HasPlaceholder ? TagSuffix : TagPrefix;
    if (tagFormat[i] != '%') {
      piece += tagFormat[i];
      continue;
    }
    std::string_view rest = tagFormat.substr(i + 1);
    if (rest.starts_with('%')) {
      piece += '%';
      i += 1;
    } else if (!HasPlaceholder && (rest.starts_with('s') || rest.starts_with('S'))) {
      HasPlaceholder = true;
      i += 1;
    } else if (!HasPlaceholder && (rest.starts_with("0:s") || rest.starts_with("0:S"))) {
      HasPlaceholder = true;
      i += 3;
    } else {
      // A second placeholder, a trailing lone "%" or any other "%" sequence makes the format
      // invalid.
      throw invalid();
    }
  }
}

namespace {
std::string OrdinalTagText(const TPropInfo& prop, int64_t value) {
  if (prop.Kind == TTypeKind::tkEnumeration && prop.EnumType) return std::string(prop.EnumType->NameOf(value));
  return std::to_string(value);
}
}  // namespace

void TTagReplacePublishedValuesVisitor::VisitProperty(TPersistent& instance, const TPropInfo& prop) {
  if (Text_.empty()) return;
  std::string value;
  if (prop.IsOrdinal()) {
    value = OrdinalTagText(prop, prop.GetOrd(instance));
  } else if (prop.IsString() || prop.IsWideString()) {
    value = prop.GetStr(instance);
  } else if (prop.IsFloat()) {
    value = Visited_FloatToText(prop.GetFloat(instance));
  } else if (TStringList* list = prop.IsClass() ? StringListOf(instance, prop) : nullptr) {
    value = list->Text();
  } else {
    return;
  }
  std::string tag = TagPrefix;
  // Without a placeholder every property gets the same tag, the prefix alone; an empty format
  // gives empty tags, which are dropped.
  if (HasPlaceholder) tag.append(prop.Name).append(TagSuffix);
  if (!tag.empty()) Replacements_.push_back({std::move(tag), std::move(value)});
}

std::string TTagReplacePublishedValuesVisitor::Text() const {
  if (Replacements_.empty()) return Text_;
  const bool all = (Flags & rfReplaceAll) != 0;
  const bool ignoreCase = (Flags & rfIgnoreCase) != 0;
  auto matchesAt = [&](size_t pos, const std::string& tag) {
    if (Text_.size() - pos < tag.size()) return false;
    std::string_view here(Text_.data() + pos, tag.size());
    return ignoreCase ? SameText(here, tag) : here == tag;
  };
  // Without rfReplaceAll each entry replaces one occurrence only, so when entries share a tag,
  // successive occurrences take successive values.
  std::vector<bool> done(Replacements_.size(), false);
  std::string out;
  out.reserve(Text_.size());
  size_t pos = 0;
  // A single left-to-right scan: at each position the earliest-collected tag that matches wins,
  // and inserted values are never scanned again.
  while (pos < Text_.size()) {
    bool replaced = false;
    for (size_t k = 0; k < Replacements_.size(); ++k) {
      if (done[k] || !matchesAt(pos, Replacements_[k].tag)) continue;
      out += Replacements_[k].value;
      pos += Replacements_[k].tag.size();
      if (!all) done[k] = true;
      replaced = true;
      break;
    }
    if (!replaced) out += Text_[pos++];
  }
  return out;
}

std::string Visited_ReplaceTags(TPersistent& obj, std::string_view text, std::string_view tagFormat,
                                TReplaceFlags flags) {
  TTagReplacePublishedValuesVisitor visitor(std::string(text), tagFormat, flags);
  // A bad format throws EConvertError from the constructor before any property is read.
  AcceptVisitor(obj, visitor);
  return visitor.Text();
}

}  // namespace vorlin

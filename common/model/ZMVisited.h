// Visiting published properties: the walk over a class's property table, the
// base class of all settings objects, and the INI section target.
//
// A visitor is called once per published property of the kinds it wants, in
// name order (ComparePropNames). Every persistence target (INI sections here;
// name=value lines, XML, component streams and forms elsewhere) is one
// visitor, so a class only declares its table and never persistence code.
//
// Visitors hold no shared state; use one from one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

#include "platform/core/Persistent.h"
#include "platform/core/StringList.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

class TZMQIniFile;

class tPublishedPropertyVisitor {
 public:
  tPublishedPropertyVisitor();
  virtual ~tPublishedPropertyVisitor() = default;

  // The kinds this visitor wants. By default every group below except the
  // dynamic array: ordinal, string, wide string, float, class and variant.
  TTypeKinds VisitedKinds;

  virtual void VisitProperty(TPersistent& instance, const TPropInfo& prop) = 0;

  // The groups in which visitors treat property kinds.
  static bool IsOrdinalProperty(const TPropInfo& p) { return p.IsOrdinal(); }  // integer, char, enum, wide char, int64
  static bool IsStringProperty(const TPropInfo& p) { return p.IsString(); }    // short and long string
  static bool IsWideStringProperty(const TPropInfo& p) { return p.IsWideString(); }
  static bool IsFloatProperty(const TPropInfo& p) { return p.IsFloat(); }
  static bool IsClassProperty(const TPropInfo& p) { return p.IsClass(); }
  static bool IsVariantProperty(const TPropInfo& p) { return p.IsVariant(); }
  static bool IsDynArrayProperty(const TPropInfo& p) { return p.IsDynArray(); }
};

// Interface identifier {32A82185-6CA2-4FDE-AE44-C569E3F3D9F6}.
class IZMVisited {
 public:
  virtual ~IZMVisited() = default;
  virtual void Accept(tPublishedPropertyVisitor& visitor) = 0;
};

// Walks the visited object's published properties of the visitor's kinds,
// sorted by name. Does not own the object.
class tZMImplementsVisited : public IZMVisited {
 public:
  explicit tZMImplementsVisited(TPersistent& visited) : VisitedObject(visited) {}
  void Accept(tPublishedPropertyVisitor& visitor) override;
  TPersistent& VisitedObject;
};

// Base class of settings objects. Copying copies the published state of the
// derived class (its fields); the walker always stays bound to its own object.
class tZMQVisited : public TPersistent, public IZMVisited {
 public:
  VORLIN_PUBLISHED_CLASS(tZMQVisited)
  tZMQVisited() : ImplVisited(*this) {}
  tZMQVisited(const tZMQVisited& other) : TPersistent(other), ImplVisited(*this) {}
  tZMQVisited& operator=(const tZMQVisited&) { return *this; }

  void Accept(tPublishedPropertyVisitor& visitor) override { ImplVisited.Accept(visitor); }

 private:
  tZMImplementsVisited ImplVisited;
};

// Visits obj through a temporary walker.
void DefaultAcceptPublishedPropertyVisitor(TPersistent& obj, tPublishedPropertyVisitor& visitor);
// Visits obj through its own IZMVisited when it has one, else as above.
void AcceptVisitor(TPersistent& obj, tPublishedPropertyVisitor& visitor);

// True when s is not empty, holds only the digits 0-9 and fits a 64-bit integer.
bool Visited_StrIsIntNumber(std::string_view s);

// The ordinal that a stored text (already trimmed) gives an ordinal property:
// a number as it stands; otherwise an enumeration value name ("False"/"True"
// for Booleans, any letter case), -1 when the name is unknown. Integer
// properties accept a signed number too; any other text, or a number outside
// the property's range, raises EConvertError "'<text>' is not a valid integer
// value".
int64_t Visited_OrdinalFromText(const TPropInfo& prop, const std::string& text);

// The error of a reading visitor (INI sections, name=value lines) for a
// stored value that its property cannot take: what() is the conversion's
// message as above, Key() the property's name, so that whoever read the
// file can say which line of it is wrong.
class EPropertyValueError : public EConvertError {
 public:
  EPropertyValueError(std::string key, const std::string& message) : EConvertError(message), key_(std::move(key)) {}
  const std::string& Key() const { return key_; }

 private:
  std::string key_;
};

// ---- INI sections ----------------------------------------------------------

// One key per property in [Section]: ordinals as integers (Booleans 0 and 1),
// strings as they are (an empty one removes the key), floats with the system
// decimal separator, string lists as Base64 of their text (lines each
// followed by CR LF). Other classes and variants are not written.
class tWriteIniVisitor : public tPublishedPropertyVisitor {
 public:
  tWriteIniVisitor(TZMQIniFile& ini, std::string section) : Ini(ini), Section(std::move(section)) {}
  void VisitProperty(TPersistent& instance, const TPropInfo& prop) override;

 private:
  TZMQIniFile& Ini;
  std::string Section;
};

// The reverse. A missing key or an empty value keeps the property's current
// value; see Visited_OrdinalFromText for ordinals. Floats are read with "."
// first, then with the system decimal separator.
class tReadIniVisitor : public tPublishedPropertyVisitor {
 public:
  tReadIniVisitor(TZMQIniFile& ini, std::string section) : Ini(ini), Section(std::move(section)) {}
  void VisitProperty(TPersistent& instance, const TPropInfo& prop) override;

 private:
  TZMQIniFile& Ini;
  std::string Section;
};

void Visited_WriteToIni(TPersistent& obj, TZMQIniFile& ini, const std::string& section);
void Visited_ReadFromIni(TPersistent& obj, TZMQIniFile& ini, const std::string& section);

// ---- float text of lines, tags and XML -------------------------------------

// The fixed scientific form of 23 characters: a blank or "-", one digit, ".",
// 14 digits, "E", the exponent's sign and four exponent digits, always with
// "." as decimal point: 1.5 -> " 1.50000000000000E+0000". Fifteen significant
// digits, so not every double reads back bit for bit; negative zero keeps its
// sign. Infinities and NaN are written as "INF", "-INF" and "NAN",
// right-aligned to the same width; they do not read back.
std::string Visited_FloatToText(double value);

// ---- name=value lines ------------------------------------------------------

// One name=value line per property, set by name in the list (an existing
// line of that name, compared regardless of ASCII case, is replaced; a new one
// appended; an empty value removes the line): ordinals as decimal numbers
// (Booleans 0 and 1, enumerations their ordinal), strings as they are,
// floats in the 23-character form, string lists only when processTStrings is
// set, as Base64 of their text. Other classes and variants are not written.
class tWriteStringsVisitor : public tPublishedPropertyVisitor {
 public:
  tWriteStringsVisitor(TStringList& strings, bool processTStrings)
      : Strings(strings), ProcessTStrings(processTStrings) {}
  void VisitProperty(TPersistent& instance, const TPropInfo& prop) override;

 private:
  TStringList& Strings;
  bool ProcessTStrings;
};

// The reverse: the value of the property's name, trimmed; an empty or missing
// value keeps the current value. Ordinals as Visited_OrdinalFromText (a
// non-number in an integer property raises EConvertError); floats read with
// "." and then with the system decimal separator, keeping the current value
// when neither parses; string lists only when processTStrings is set, from
// Base64.
class tReadStringsVisitor : public tPublishedPropertyVisitor {
 public:
  tReadStringsVisitor(const TStringList& strings, bool processTStrings)
      : Strings(strings), ProcessTStrings(processTStrings) {}
  void VisitProperty(TPersistent& instance, const TPropInfo& prop) override;

 private:
  const TStringList& Strings;
  bool ProcessTStrings;
};

void Visited_WriteToStrings(TPersistent& obj, TStringList& strings, bool processTStrings);
void Visited_ReadFromStrings(TPersistent& obj, const TStringList& strings, bool processTStrings);

// ---- assigning between objects ---------------------------------------------

// Copies the published state of source into dest through one component
// record (written from source, read back into dest). The component stream
// module provides it; see Visited_SetCopyByStream.
using TCopyByStreamFunc = void (*)(TPersistent& dest, const TPersistent& source);

// Installs the copier used when a class property's own Assign cannot take its
// source; nullptr removes it. Returns the previous one. Install it during
// start-up, before objects are assigned from other threads.
TCopyByStreamFunc Visited_SetCopyByStream(TCopyByStreamFunc copier);
// Runs the installed copier; false (and nothing copied) when none is installed.
bool Visited_CopyByStream(TPersistent& dest, const TPersistent& source);

// Copies the source's values into the same-named properties of the visited
// object (names compared regardless of ASCII case). A string or wide string
// property takes a source property of either string group; every other
// property only one of its own kind (an integer does not take an int64);
// a property without such a source property is skipped.
//  - ordinals, strings and floats: the value;
//  - class: when both objects exist, the destination object's Assign with
//    the source object; when that raises EConvertError, Visited_CopyByStream,
//    and without a copier the EConvertError propagates. A property whose
//    source or destination object is missing is skipped. Any other error of
//    Assign propagates.
class tAssignVisitor : public tPublishedPropertyVisitor {
 public:
  explicit tAssignVisitor(const TPersistent& source) : Source(source) {}
  void VisitProperty(TPersistent& instance, const TPropInfo& prop) override;

 private:
  const TPropInfo* SourcePropFor(const TPropInfo& prop) const;
  void AssignObject(TPersistent& dest, const TPersistent& source);

  const TPersistent& Source;
};

void Visited_AssignFrom(TPersistent& dest, const TPersistent& source);

// ---- tag replacement -------------------------------------------------------

// Replaces each property's tag (tagFormat with its one "%s" filled with the
// property name) by the value, with the given flags (every occurrence or
// the first; letters regardless of case): ordinals as their enumeration
// value name (integers and characters as decimal numbers, an enumeration
// value out of range as empty text), strings as they are, floats in the
// 23-character form, string lists as their text. Tags of other classes stay
// in the text.
//
// All tags are replaced in one pass over the original text, so a value is
// never scanned for tags again: a user-supplied value that looks like the
// tag of another property (a name "<#Password>" in a mail template) stays
// text instead of pulling that property's value into the result. Where two
// tags could match at the same place, the one visited first wins.
class TTagReplacePublishedValuesVisitor : public tPublishedPropertyVisitor {
 public:
  // Raises EConvertError ("Format '<tagFormat>' invalid or incompatible with
  // argument") when tagFormat holds any directive but "%s", "%0:s" and "%%".
  TTagReplacePublishedValuesVisitor(std::string text, std::string_view tagFormat, TReplaceFlags flags);
  void VisitProperty(TPersistent& instance, const TPropInfo& prop) override;
  // The text with every visited property's tag replaced.
  std::string Text() const;

 private:
  struct Replacement {
    std::string tag;
    std::string value;
  };
  std::string Text_;
  std::vector<Replacement> Replacements_;  // in visiting order
  std::string TagPrefix, TagSuffix;  // the format around its placeholder
  bool HasPlaceholder = false;
  TReplaceFlags Flags;
};

std::string Visited_ReplaceTags(TPersistent& obj, std::string_view text, std::string_view tagFormat,
                                TReplaceFlags flags);

// ---- wrappers ----------------------------------------------------------------

// One text, persisted as the property "Text".
class TZMQVisitedAnsiString : public tZMQVisited {
 public:
  VORLIN_PUBLISHED_CLASS(TZMQVisitedAnsiString)
  std::string Text;
};

// One list of lines, persisted as the property "Lines".
class TZMQVisitedStrings : public tZMQVisited {
 public:
  VORLIN_PUBLISHED_CLASS(TZMQVisitedStrings)
  TStringList Lines;
};

}  // namespace vorlin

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
#include <string_view>

#include "platform/core/Persistent.h"
#include "platform/core/StringList.h"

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

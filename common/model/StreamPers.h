// Component records: the binary form in which components and, through a
// TCarrier, any published object are written to and read from streams (the
// model files are made of them).
//
// A record is: the signature "TPF0"; an optional prefix byte 0xF0 + flags
// (1 inherited, 2 child position, 4 inline; with flag 2 an integer value
// follows), never written here; the class name and the component name, each
// a length byte and characters; the properties, each its name (a length byte
// and characters) and its value (StreamPersValues.h), ended by a Null; the
// children, each a record without signature, ended by a Null.
//
// Properties are written in declaration order, inherited ones first, and
// only when stored and different from their default:
//   ordinal   when it has no declared default or differs from it; Booleans as
//             False/True, enumerations as the value's name (Ident), a number
//             outside the enumeration as an integer, characters as a
//             one-character string, integers in the smallest integer form;
//   string    when not empty (code page 1250, or UTF-16 when that cannot hold
//             it); wide string properties always as UTF-16;
//   set       when it has no declared default or differs from it, as a Set
//             of its members' names;
//   float     when not 0, as Extended;
//   byte array when not empty, as Binary;
//   class     a string list as "<name>.Strings", a List of strings, when it
//             has lines; a collection as a Collection value, when it has
//             items (each item a List of its properties); a component as an
//             Ident with its name, when it has one; any other object as its
//             own properties named "<name>.<property>"; a missing object is
//             not written.
// Variant properties have no accessors in the property tables and are not
// written.
//
// Reading takes the properties by name (any order, names regardless of
// ASCII case) into an existing object; a string list or a collection is
// cleared before its values are added. An Ident or Nil for a component
// property is accepted and skipped: records name other components, which a
// reader over one object cannot resolve. Reading raises EReadError for
// anything malformed and never reads past the stream's end; the object stays
// usable, with the properties read so far set.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/model/StreamPersStream.h"
#include "common/model/StreamPersValues.h"
#include "platform/core/Persistent.h"

namespace vorlin {

// A component: a persistent object with a name that is written as a
// component record of its own. Publishes Name (written in the record's
// header, not as a property; empty or an identifier of ASCII letters,
// digits and underscores not beginning with a digit) and Tag (integer,
// default 0). Owns the
// components inserted into it; they are written as the record's children.
class TComponent : public TPersistent {
 public:
  VORLIN_PUBLISHED_CLASS(TComponent)
  TComponent() = default;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  std::string FName;
  int FTag = 0;

  const std::string& GetName() const { return FName; }
  // Raises EConvertError ("\"<name>\" is not a valid component name") for a
  // name that is neither empty nor an identifier.
  void SetName(const std::string& name);

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  // Throws std::out_of_range for an index outside 0..ComponentCount-1.
  TComponent& Components(int index) const { return *components_.at(static_cast<size_t>(index)); }
  // Takes ownership; returns the inserted component.
  TComponent& InsertComponent(std::unique_ptr<TComponent> component);

 private:
  TComponent* owner_ = nullptr;
  std::vector<std::unique_ptr<TComponent>> components_;
};

// Carries an object that is not a component through a component record: its
// one published property of its own, "Persistent", holds the object (not
// owned), whose properties appear in the record as "Persistent.<name>".
class TCarrier : public TComponent {
 public:
  VORLIN_PUBLISHED_CLASS(TCarrier)
  TCarrier() = default;
  explicit TCarrier(TPersistent* persistent) : FPersistent(persistent) {}
  TPersistent* FPersistent = nullptr;
};

// Messages of records that do not fit the objects read into (beside those of
// StreamPersValues.h):
//   "Invalid value for property <name>"      wrong value type or out of range
//   "Property <name> does not exist in <class>"
//   "Class <name> not found"                 no registered class of that name
//   "Class <name> is not a component"        or cannot be created
//   "Invalid component record: unknown prefix flags <n>"
//   "Invalid component record: invalid component name \"<name>\""
//   "Invalid component record: nested too deeply"
// Collections and child records may nest up to kMaxRecordNesting levels.
constexpr int kMaxRecordNesting = 64;

// Writes component records.
class TComponentRecordWriter {
 public:
  // writeDefaults: write every property, default or not (an exact copy
  // between objects needs the defaults to overwrite what the target holds).
  explicit TComponentRecordWriter(TStream& stream, bool writeDefaults = false)
      : values_(stream), writeDefaults_(writeDefaults) {}

  // Signature and record.
  void WriteRootComponent(const TComponent& component);
  // The property list of obj ended by a Null: the body of a collection item.
  void WriteProperties(const TPersistent& obj);

 private:
  void WriteComponent(const TComponent& component);
  void WritePropertiesOf(const TPersistent& obj, const std::string& prefix);
  void WriteProperty(const TPersistent& obj, const TPropInfo& prop, const std::string& prefix);
  void WriteOrdinal(const TPropInfo& prop, int64_t value);
  void WriteObject(const TPersistent& object, const std::string& name);

  TValueWriter values_;
  bool writeDefaults_;
};

// Reads component records.
class TComponentRecordReader {
 public:
  explicit TComponentRecordReader(TStream& stream) : values_(stream) {}

  // Signature and record into an existing component; the record's class name
  // is not compared with the component's class (older layouts are read into
  // objects of their own classes), the component name is taken.
  void ReadRootComponent(TComponent& component);
  // The same for an object whose record holds properties only: a record
  // with child components raises EReadError "Invalid component record:
  // <class> takes no child components" before any child is made (an object
  // that is read again in place would gather the children of every read).
  void ReadRootComponentWithoutChildren(TComponent& component);
  // Signature and record into a new component of the record's class.
  std::unique_ptr<TComponent> ReadRootComponent();
  // A property list ended by a Null into obj.
  void ReadProperties(TPersistent& obj);

 private:
  struct Header {
    std::string className;
    std::string name;
  };
  Header ReadHeader();
  std::unique_ptr<TComponent> CreateComponent(const std::string& className);
  void ReadBody(TComponent& component, const Header& header);
  void ReadPropertiesInto(TPersistent& obj);
  void ReadProperty(TPersistent& root, const std::string& name);
  void ReadValue(TPersistent& obj, const TPropInfo& prop, const std::string& name);
  int64_t ReadOrdinal(const TPropInfo& prop, const std::string& name);
  // A scalar value of any type as the text of a variant (Null and Nil empty,
  // Booleans "False"/"True", numbers in the shortest exact decimal form with
  // a point, dates in ISO 8601); other types raise.
  std::string ReadVariantText(TValueType type, const std::string& name);
  void ReadStrings(TPersistent& list, const std::string& name);
  void ReadCollection(TPersistent& collection, const std::string& name);

  TValueReader values_;
  int depth_ = 0;  // records being read inside one another
};

// ---- operations for other modules ------------------------------------------------

// One component record of obj: directly when it is a component, else through
// a TCarrier.
void Visited_SaveToStream(TStream& stream, const TPersistent& obj);
// The reverse: one record into the existing obj (directly or through a carrier).
void Visited_LoadFromStream(TStream& stream, TPersistent& obj);

// A component's own record / a record into an existing component.
void WriteComponentRecord(TStream& stream, const TComponent& component);
void ReadComponentRecord(TStream& stream, TComponent& component);
// A new component of the class the record names (FindPersistentClass).
std::unique_ptr<TComponent> ReadComponentRecord(TStream& stream);

// Copies the published state of source into dest through one record in a
// scratch stream, written with every property so that defaults overwrite
// too. Directly when both are components, else through carriers. This is
// the fallback of Visited_AssignFrom for class properties whose Assign
// cannot take the source.
void StreamPers_CopyByStream(TPersistent& dest, const TPersistent& source);
// Installs StreamPers_CopyByStream as that fallback (Visited_SetCopyByStream).
// Runs by itself during static initialisation of any program that links this
// module's object file; a program that assigns objects without otherwise
// using component records calls it during start-up. Idempotent.
void StreamPers_InstallCopyByStream();

// Counts of list sections: 32-bit little-endian. Reading raises EReadError
// for a negative count or one larger than the bytes left could hold (each
// item takes at least minItemSize bytes).
void WriteListCount(TStream& stream, int32_t count);
int32_t ReadListCount(TStream& stream, size_t minItemSize = 1);

}  // namespace vorlin

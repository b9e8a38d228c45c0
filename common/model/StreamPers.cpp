/*
 * Writes and reads component records. A record is a signature, then for each component its class
 * name, its name, its stored properties closed by a list end, its child components, and a closing
 * list end. The writer walks each class's published properties and skips values equal to their
 * default unless writeDefaults is set. The reader resolves dotted property names through
 * class-valued properties, checks each value's type and range, and turns a setter's EConvertError
 * into an EReadError. Objects that are not components travel inside a TCarrier, whose Persistent
 * property holds them, so their properties are written under a "Persistent" prefix. Copy-by-stream
 * and four-byte list counts build on the same record format.
 */
#include "common/model/StreamPers.h"

#include <charconv>
#include <cmath>

#include "common/model/ZMVisited.h"
#include "platform/core/Collection.h"
#include "platform/core/DateTime.h"
#include "platform/core/StringList.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

// Name is not stored as a property because the writer puts FName in the record header. Tag is left
// out when it is 0, unless defaults are written.
VORLIN_PUBLISH(TComponent, TPersistent, PublishedRW<&TComponent::GetName, &TComponent::SetName>("Name").NotStored(),
               Published<&TComponent::FTag>("Tag").Default(0))

namespace {
// A component name is empty or an identifier: an ASCII letter or underscore,
// then letters, digits and underscores. Other names would not survive a
// write and a read (nor could other records refer to them).
bool IsValidComponentName(std::string_view name) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  // An empty name is allowed and means an unnamed component. For example, "_a1" passes, while "1a"
  // fails at its first character and "a-b" fails at the hyphen. Bytes above 127 are never letters.
  if (name.empty()) return true;
  if (!letter(name[0])) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}
}  // namespace

// The name is left unchanged when it is refused. The EConvertError lets a property reader's
// SetChecked report the name as an invalid value.
void TComponent::SetName(const std::string& name) {
  if (!IsValidComponentName(name)) throw EConvertError("\"" + name + "\" is not a valid component name");
  FName = name;
}

// The component takes ownership of the child and points the child's owner_ back at itself.
// Children keep their insertion order, and WriteComponent writes them in that order.
TComponent& TComponent::InsertComponent(std::unique_ptr<TComponent> component) {
  component->owner_ = this;
  components_.push_back(std::move(component));
  return *components_.back();
}

namespace {
// This property has a getter but no setter. Reading "Persistent.X" therefore goes through
// GetObject into the object already carried. A null pointer makes the writer skip the property.
TPropInfo CarrierPersistentProp() {
  TPropInfo p;
  p.Name = "Persistent";
  p.Kind = TTypeKind::tkClass;
  p.PropClassFn = [] { return &TPersistent::StaticClassInfo(); };
  p.GetObject = [](const TPersistent& o) { return static_cast<const TCarrier&>(o).FPersistent; };
  return p;
}
}  // namespace

// Described by hand: the carried object is held by a plain pointer, which the
// declaration helpers do not publish.
const TClassInfo& TCarrier::StaticClassInfo() {
  // The class info is built once, on the first call. It inherits TComponent's Name and Tag. Its
  // factory makes a carrier with nothing carried.
  static const TClassInfo info("TCarrier", &TComponent::StaticClassInfo(), {CarrierPersistentProp()},
                               []() -> std::unique_ptr<TPersistent> { return std::make_unique<TCarrier>(); });
  return info;
}

namespace {
// Registration runs during static initialization, so a record naming "TCarrier" can be created by
// CreateComponent.
[[maybe_unused]] const bool carrierRegistered =
    (RegisterPersistentClass("TCarrier", &TCarrier::StaticClassInfo), true);

std::string InvalidValueMessage(const std::string& name) { return "Invalid value for property " + name; }

// A property counts as boolean when its enumeration type is the boolean type, whatever its kind.
bool IsBooleanProp(const TPropInfo& prop) { return prop.EnumType == &BooleanTypeInfo(); }

// Names and class names come from the stream; messages stay valid UTF-8.
std::string Printable(const std::string& bytes) { return Cp1250ToUtf8(bytes); }

// Every guard shares one depth counter. The constructor undoes its own increment before throwing,
// because the destructor does not run when a constructor throws. With a limit of N, the guard for
// level N+1 raises.
class NestingGuard {
 public:
  explicit NestingGuard(int& depth) : depth_(depth) {
    if (++depth_ > kMaxRecordNesting) {
      --depth_;
      throw EReadError("Invalid component record: nested too deeply");
    }
  }
  ~NestingGuard() { --depth_; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

 private:
  int& depth_;
};
}  // namespace

// ---- writing ---------------------------------------------------------------------

void TComponentRecordWriter::WriteRootComponent(const TComponent& component) {
  // The signature is written only for the root; child components do not repeat it.
  values_.WriteSignature();
  WriteComponent(component);
}

// The closing list end is written here, so component properties and collection items end the same
// way.
void TComponentRecordWriter::WriteProperties(const TPersistent& obj) {
  WritePropertiesOf(obj, "");
  values_.WriteListEnd();
}

void TComponentRecordWriter::WriteComponent(const TComponent& component) {
  // A name that ReadHeader would refuse is refused here, before this component's header is
  // written.
  if (!IsValidComponentName(component.FName))
    throw EWriteError("Invalid component name \"" + component.FName + "\"");
  values_.WriteShortStr(component.ClassInfo().Name);
  values_.WriteShortStr(component.FName);
  WriteProperties(component);
  // Children follow their parent's property list, and a second list end closes the parent.
  for (int i = 0; i < component.ComponentCount(); ++i) WriteComponent(component.Components(i));
  values_.WriteListEnd();
}

void TComponentRecordWriter::WritePropertiesOf(const TPersistent& obj, const std::string& prefix) {
  // Properties marked NotStored, such as Name, are skipped.
  for (const TPropInfo& prop : obj.ClassInfo().AllProps())
    if (prop.Stored) WriteProperty(obj, prop, prefix);
}

void TComponentRecordWriter::WriteProperty(const TPersistent& obj, const TPropInfo& prop,
                                           const std::string& prefix) {
  std::string name = prefix + std::string(prop.Name);
  if (prop.IsOrdinal() && prop.GetOrd) {
    int64_t value = prop.GetOrd(obj);
    // An omitted value is never read back; the target keeps whatever it already holds.
    if (!writeDefaults_ && prop.DefaultValue && value == *prop.DefaultValue) return;
    values_.WriteShortStr(name);
    WriteOrdinal(prop, value);
  } else if (prop.IsSet() && prop.GetOrd && prop.EnumType) {
    int64_t bits = prop.GetOrd(obj);
    if (!writeDefaults_ && prop.DefaultValue && bits == *prop.DefaultValue) return;
    // Set bits map to enumeration names by position. For example, bits 0b101 with names {a, b, c}
    // write [a, c]. Bits past the last name are not written.
    std::vector<std::string> members;
    for (size_t i = 0; i < prop.EnumType->Names.size(); ++i)
      if ((bits >> i) & 1) members.emplace_back(prop.EnumType->Names[i]);
    values_.WriteShortStr(name);
    values_.WriteSet(members);
  } else if ((prop.IsString() || prop.IsWideString()) && prop.GetStr) {
    std::string value = prop.GetStr(obj);
    // An empty string counts as the default whatever DefaultValue says.
    if (!writeDefaults_ && value.empty()) return;
    values_.WriteShortStr(name);
    if (prop.IsWideString())
      values_.WriteWideString(value);
    else
      values_.WriteString(value);
  } else if (prop.IsFloat() && prop.GetFloat) {
    double value = prop.GetFloat(obj);
    if (!writeDefaults_ && value == 0) return;
    values_.WriteShortStr(name);
    values_.WriteFloat(value);
  } else if (prop.IsDynArray() && prop.GetBytes) {
    std::vector<uint8_t> value = prop.GetBytes(obj);
    if (!writeDefaults_ && value.empty()) return;
    values_.WriteShortStr(name);
    values_.WriteBinary(value);
  } else if (prop.IsClass() && prop.GetObject) {
    // A null object writes nothing at all.
    if (const TPersistent* object = prop.GetObject(obj)) WriteObject(*object, name);
  }
}

void TComponentRecordWriter::WriteOrdinal(const TPropInfo& prop, int64_t value) {
  // Booleans are written as the True or False value types. An enumeration value without a name,
  // such as -1, falls through to the integer branch.
  if (IsBooleanProp(prop)) {
    values_.WriteBoolean(value != 0);
  } else if (prop.Kind == TTypeKind::tkEnumeration && prop.EnumType && !prop.EnumType->NameOf(value).empty()) {
    values_.WriteIdent(prop.EnumType->NameOf(value));
  } else if (prop.Kind == TTypeKind::tkChar) {
    // The character's byte as it stands, not converted: a char property
    // holds one code page byte.
    values_.WriteValueType(TValueType::String);
    // The String value type comes first, then a one-byte short string, so the reader's tkChar
    // branch can accept it.
    values_.WriteShortStr(std::string(1, static_cast<char>(value)));
  } else if (prop.Kind == TTypeKind::tkWChar) {
    values_.WriteWideString(std::u16string(1, static_cast<char16_t>(value)));
  } else {
    values_.WriteInteger(value);
  }
}

void TComponentRecordWriter::WriteObject(const TPersistent& object, const std::string& name) {
  // Writes "<name>.Strings" followed by a list of strings. ReadProperty expects this "Strings"
  // segment for a string list.
  if (const auto* list = dynamic_cast<const TStringList*>(&object)) {
    if (!writeDefaults_ && list->Empty()) return;
    values_.WriteShortStr(name + ".Strings");
    values_.WriteListBegin();
    for (const std::string& line : *list) values_.WriteString(line);
    values_.WriteListEnd();
  } else if (const auto* collection = dynamic_cast<const TCollection*>(&object)) {
    if (!writeDefaults_ && collection->Count() == 0) return;
    values_.WriteShortStr(name);
    // Each item is a list begin followed by its properties, and WriteProperties closes the item.
    // No item index is written.
    values_.WriteCollectionBegin();
    for (int i = 0; i < collection->Count(); ++i) {
      values_.WriteListBegin();
      WriteProperties(collection->Items(i));
    }
    values_.WriteListEnd();
  } else if (const auto* component = dynamic_cast<const TComponent*>(&object)) {
    // A reference to another component, by name; an unnamed one cannot be
    // referred to.
    if (component->FName.empty()) return;
    values_.WriteShortStr(name);
    values_.WriteIdent(component->FName);
  } else {
    // Nested objects are flattened under a dotted prefix, recursively. For example, a Size
    // property inside a Font property is written as "Font.Size".
    WritePropertiesOf(object, name + ".");
  }
}

// ---- reading ---------------------------------------------------------------------

void TComponentRecordReader::ReadRootComponent(TComponent& component) {
  values_.ReadSignature();
  // Neither ReadBody nor ReadRootComponentWithoutChildren compares the header's class name with
  // the target's class.
  ReadBody(component, ReadHeader());
}

void TComponentRecordReader::ReadRootComponentWithoutChildren(TComponent& component) {
  values_.ReadSignature();
  component.FName = ReadHeader().name;
  ReadPropertiesInto(component);
  // A record that has children is refused rather than skipped.
  if (!values_.EndOfList())
    throw EReadError("Invalid component record: " + std::string(component.ClassInfo().Name) +
                     " takes no child components");
  values_.ReadListEnd();
}

std::unique_ptr<TComponent> TComponentRecordReader::ReadRootComponent() {
  values_.ReadSignature();
  Header header = ReadHeader();
  // The component is created from the class name in the header, so its class must be registered.
  std::unique_ptr<TComponent> component = CreateComponent(header.className);
  ReadBody(*component, header);
  return component;
}

void TComponentRecordReader::ReadProperties(TPersistent& obj) { ReadPropertiesInto(obj); }

TComponentRecordReader::Header TComponentRecordReader::ReadHeader() {
  TStream& stream = values_.Stream();
  uint8_t first = values_.ReadByte();
  // A first byte with high nibble F is a prefix: its low nibble holds flags, and only bits 1, 2
  // and 4 are known. For example, 0xF2 is followed by a child position, which is read and dropped,
  // while 0xF8 is refused. Any other byte already begins the class name, so the stream steps back
  // one byte.
  if ((first & 0xF0) == 0xF0) {
    unsigned flags = first & 0x0F;
    if (flags & ~7u) throw EReadError("Invalid component record: unknown prefix flags " + std::to_string(flags));
    if (flags & 2u) values_.ReadInteger();  // the child position; order is kept as read
  } else {
    stream.SetPosition(stream.Position() - 1);
  }
  Header header;
  header.className = values_.ReadShortStr();
  header.name = values_.ReadShortStr();
  if (!IsValidComponentName(header.name))
    throw EReadError("Invalid component record: invalid component name \"" + Printable(header.name) + "\"");
  return header;
}

std::unique_ptr<TComponent> TComponentRecordReader::CreateComponent(const std::string& className) {
  const TClassInfo* info = FindPersistentClass(className);
  if (!info) throw EReadError("Class " + Printable(className) + " not found");
  // The class needs a factory and must derive from TComponent. The dynamic_cast below checks what
  // the factory actually returned.
  if (!info->Create || !info->InheritsFrom(TComponent::StaticClassInfo()))
    throw EReadError("Class " + Printable(className) + " is not a component");
  std::unique_ptr<TPersistent> created = info->Create();
  auto* component = dynamic_cast<TComponent*>(created.get());
  if (!component) throw EReadError("Class " + Printable(className) + " is not a component");
  // The pointer is released before it is wrapped, so the object has one owner and is never deleted
  // twice.
  created.release();
  return std::unique_ptr<TComponent>(component);
}

void TComponentRecordReader::ReadBody(TComponent& component, const Header& header) {
  component.FName = header.name;
  ReadPropertiesInto(component);
  while (!values_.EndOfList()) {
    // Each guard lasts for one child's whole recursive read, so the depth equals the length of the
    // chain of nested children.
    NestingGuard guard(depth_);
    Header childHeader = ReadHeader();
    std::unique_ptr<TComponent> child = CreateComponent(childHeader.className);
    ReadBody(*child, childHeader);
    component.InsertComponent(std::move(child));
  }
  values_.ReadListEnd();
}

void TComponentRecordReader::ReadPropertiesInto(TPersistent& obj) {
  while (!values_.EndOfList()) ReadProperty(obj, values_.ReadShortStr());
  values_.ReadListEnd();
}

void TComponentRecordReader::ReadProperty(TPersistent& root, const std::string& name) {
  auto missing = [&name](const TPersistent& where) {
    return EReadError("Property " + Printable(name) + " does not exist in " + std::string(where.ClassInfo().Name));
  };
  // "A.B.C": A and B are class properties whose objects hold C.
  TPersistent* obj = &root;
  size_t start = 0;
  // Each dotted segment has to be a class property whose object exists. For example,
  // "Persistent.Strings" on a carrier holding a string list follows Persistent to the list. A
  // missing segment or a null object raises "does not exist".
  for (size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', start)) {
    const TPropInfo* prop = obj->ClassInfo().FindProp(std::string_view(name).substr(start, dot - start));
    TPersistent* next = prop && prop->IsClass() && prop->GetObject ? prop->GetObject(*obj) : nullptr;
    if (!next) throw missing(*obj);
    obj = next;
    start = dot + 1;
  }
  std::string_view last = std::string_view(name).substr(start);
  if (dynamic_cast<TStringList*>(obj)) {
    // Only the "Strings" segment is valid on a string list, compared case-insensitively.
    if (!SameText(last, "Strings")) throw missing(*obj);
    ReadStrings(*obj, name);
    return;
  }
  const TPropInfo* prop = obj->ClassInfo().FindProp(last);
  if (!prop) throw missing(*obj);
  ReadValue(*obj, *prop, name);
}

namespace {
// Runs a property setter; a value that the setter refuses is an invalid
// value of the record.
template <typename Set>
void SetChecked(const std::string& name, Set set) {
  // Only EConvertError is translated into an EReadError; any other exception passes through
  // unchanged.
  try {
    set();
  } catch (const EConvertError&) {
    throw EReadError(InvalidValueMessage(name));
  }
}
}  // namespace

void TComponentRecordReader::ReadValue(TPersistent& obj, const TPropInfo& prop, const std::string& name) {
  // The property's kind decides which value types are accepted. A property without a matching
  // setter ends at the final throw.
  if (prop.IsOrdinal() && prop.SetOrd) {
    int64_t value = ReadOrdinal(prop, name);
    SetChecked(name, [&] { prop.SetOrd(obj, value); });
    return;
  }
  if (prop.IsSet() && prop.SetOrd && prop.EnumType) {
    if (values_.ReadValueType() != TValueType::Set) throw EReadError(InvalidValueMessage(name));
    int64_t bits = 0;
    // Each member name maps to its ordinal. For example, [a, c] over {a, b, c} gives 1 | 4 = 5. An
    // unknown name is an invalid value.
    for (const std::string& member : values_.ReadSetData()) {
      int64_t ordinal = prop.EnumType->OrdinalOf(member);
      if (ordinal < 0) throw EReadError(InvalidValueMessage(name));
      bits |= int64_t{1} << ordinal;
    }
    SetChecked(name, [&] { prop.SetOrd(obj, bits); });
    return;
  }
  if ((prop.IsString() || prop.IsWideString()) && prop.SetStr) {
    TValueType type = values_.ReadValueType();
    std::string value;
    // Any string value type is accepted. Properties marked VariantText also take numbers,
    // booleans, dates and null, converted to text.
    if (IsStringValueType(type))
      value = values_.ReadStringData(type);
    else if (prop.VariantText)
      value = ReadVariantText(type, name);
    else
      throw EReadError(InvalidValueMessage(name));
    SetChecked(name, [&] { prop.SetStr(obj, value); });
    return;
  }
  if (prop.IsFloat() && prop.SetFloat) {
    // The type is only peeked here, because ReadFloat consumes it. Integer values are accepted as
    // floats.
    TValueType type = values_.NextValueType();
    bool number = IsIntegerValueType(type) || type == TValueType::Extended || type == TValueType::Single ||
                  type == TValueType::Currency || type == TValueType::Date;
    if (!number) throw EReadError(InvalidValueMessage(name));
    double value = values_.ReadFloat();
    SetChecked(name, [&] { prop.SetFloat(obj, value); });
    return;
  }
  if (prop.IsDynArray() && prop.SetBytes) {
    if (values_.ReadValueType() != TValueType::Binary) throw EReadError(InvalidValueMessage(name));
    std::vector<uint8_t> value = values_.ReadBinaryData();
    SetChecked(name, [&] { prop.SetBytes(obj, value); });
    return;
  }
  if (prop.IsClass() && prop.GetObject) {
    TPersistent* object = prop.GetObject(obj);
    // A collection is read into the object the property already holds.
    if (object && dynamic_cast<TCollection*>(object)) {
      ReadCollection(*object, name);
      return;
    }
    const TClassInfo* propClass = prop.PropClass();
    // Whether the property refers to a component is decided by its current object when there is
    // one, otherwise by its declared class. The identifier is read and discarded, Nil is accepted,
    // and the property stays as it was.
    bool componentValued = object ? dynamic_cast<TComponent*>(object) != nullptr
                                  : propClass && propClass->InheritsFrom(TComponent::StaticClassInfo());
    if (componentValued) {
      // A reference to another component by name: nothing here resolves it.
      TValueType type = values_.ReadValueType();
      if (type == TValueType::Ident)
        values_.ReadShortStr();
      else if (type != TValueType::Nil)
        throw EReadError(InvalidValueMessage(name));
      return;
    }
  }
  // A read-only property, or a kind with no branch above, makes the record invalid.
  throw EReadError(InvalidValueMessage(name));
}

std::string TComponentRecordReader::ReadVariantText(TValueType type, const std::string& name) {
  // Non-finite values are refused. to_chars gives the shortest text that reads back to the same
  // value, for example 2.5 becomes "2.5". If to_chars fails, the text is empty.
  auto number = [&](double value) {
    if (!std::isfinite(value)) throw EReadError(InvalidValueMessage(name));
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return std::string(text, ec == std::errc() ? end : text);
  };
  switch (type) {
    case TValueType::Null:
    case TValueType::Nil: return {};
    case TValueType::False: return "False";
    case TValueType::True: return "True";
    case TValueType::Int8:
    case TValueType::Int16:
    case TValueType::Int32:
    case TValueType::Int64: return std::to_string(values_.ReadIntegerData(type));
    case TValueType::Extended: return number(values_.ReadExtendedData());
    case TValueType::Single: return number(values_.ReadSingleData());
    // Currency is an integer scaled by 10000, so 12345 becomes 1.2345 and is written as "1.2345".
    case TValueType::Currency: return number(static_cast<double>(values_.ReadCurrencyData()) / 10000.0);
    case TValueType::Date: {
      double date = values_.ReadDateData();
      // The negated comparison also rejects NaN, not just dates out of range.
      if (!(date >= kFirstDateTime && date < kEndOfDateTime)) throw EReadError(InvalidValueMessage(name));
      return IsoText(date);
    }
    default: throw EReadError(InvalidValueMessage(name));
  }
}

int64_t TComponentRecordReader::ReadOrdinal(const TPropInfo& prop, const std::string& name) {
  TValueType type = values_.ReadValueType();
  bool boolean = IsBooleanProp(prop);
  int64_t value;
  if (IsIntegerValueType(type)) {
    value = values_.ReadIntegerData(type);
  } else if (boolean && (type == TValueType::False || type == TValueType::True)) {
    // True reads as 1 and False as 0, but only for boolean properties; other enumerations need an
    // identifier or an integer.
    value = type == TValueType::True;
  } else if (type == TValueType::Ident && prop.EnumType) {
    value = prop.EnumType->OrdinalOf(values_.ReadShortStr());
    if (value < 0) throw EReadError(InvalidValueMessage(name));
  } else if (prop.Kind == TTypeKind::tkChar && (type == TValueType::String || type == TValueType::LString)) {
    std::string raw = values_.ReadRawStringData(type);
    if (raw.size() != 1) throw EReadError(InvalidValueMessage(name));
    // The byte is converted through char, so where char is signed a byte above 127 gives a
    // negative value.
    value = static_cast<char>(raw[0]);
  } else if (prop.Kind == TTypeKind::tkWChar && type == TValueType::WString) {
    std::u16string wide = values_.ReadWideStringData();
    if (wide.size() != 1) throw EReadError(InvalidValueMessage(name));
    value = wide[0];
  } else {
    throw EReadError(InvalidValueMessage(name));
  }
  // A number the property cannot hold would be cut to its width. -1 is the
  // "unknown value" that other targets store in an enumeration.
  bool unknownEnum = prop.Kind == TTypeKind::tkEnumeration && !boolean && value == -1;
  // A range is checked only when MinValue < MaxValue. For example, with 0..255 the value 300 is
  // refused. An enumeration's -1 passes even outside its range.
  if (prop.MinValue < prop.MaxValue && !unknownEnum && (value < prop.MinValue || value > prop.MaxValue))
    throw EReadError(InvalidValueMessage(name));
  return value;
}

void TComponentRecordReader::ReadStrings(TPersistent& list, const std::string& name) {
  auto& lines = static_cast<TStringList&>(list);
  if (values_.ReadValueType() != TValueType::List) throw EReadError(InvalidValueMessage(name));
  // The list is cleared only after the type is checked, so its old lines are replaced, not
  // appended to. An error partway through leaves the lines read so far.
  lines.Clear();
  while (!values_.EndOfList()) {
    TValueType type = values_.ReadValueType();
    if (!IsStringValueType(type)) throw EReadError(InvalidValueMessage(name));
    lines.Add(values_.ReadStringData(type));
  }
  values_.ReadListEnd();
}

void TComponentRecordReader::ReadCollection(TPersistent& collection, const std::string& name) {
  auto& items = static_cast<TCollection&>(collection);
  if (values_.ReadValueType() != TValueType::Collection) throw EReadError(InvalidValueMessage(name));
  // The collection is cleared after the type check. Each item may be preceded by an integer index,
  // which is dropped, and is read into a freshly added item.
  NestingGuard guard(depth_);
  items.Clear();
  while (!values_.EndOfList()) {
    TValueType type = values_.ReadValueType();
    if (IsIntegerValueType(type)) {
      values_.ReadIntegerData(type);  // the item's index; items are kept in the order read
      type = values_.ReadValueType();
    }
    if (type != TValueType::List) throw EReadError(InvalidValueMessage(name));
    ReadPropertiesInto(items.Add());
  }
  values_.ReadListEnd();
}

// ---- operations --------------------------------------------------------------------

void WriteComponentRecord(TStream& stream, const TComponent& component) {
  // A temporary writer or reader is used for each call, with defaults omitted.
  TComponentRecordWriter(stream).WriteRootComponent(component);
}

void ReadComponentRecord(TStream& stream, TComponent& component) {
  TComponentRecordReader(stream).ReadRootComponent(component);
}

std::unique_ptr<TComponent> ReadComponentRecord(TStream& stream) {
  return TComponentRecordReader(stream).ReadRootComponent();
}

void Visited_SaveToStream(TStream& stream, const TPersistent& obj) {
  if (const auto* component = dynamic_cast<const TComponent*>(&obj)) {
    WriteComponentRecord(stream, *component);
    return;
  }
  // The carrier only reads the object while writing it.
  TCarrier carrier(const_cast<TPersistent*>(&obj));
  WriteComponentRecord(stream, carrier);
}

void Visited_LoadFromStream(TStream& stream, TPersistent& obj) {
  if (auto* component = dynamic_cast<TComponent*>(&obj)) {
    ReadComponentRecord(stream, *component);
    return;
  }
  TCarrier carrier(&obj);
  ReadComponentRecord(stream, carrier);
}

void StreamPers_CopyByStream(TPersistent& dest, const TPersistent& source) {
  TMemoryStream stream;
  // Defaults are written so that dest receives every stored value, including values equal to their
  // defaults. When either side is not a component, both sides go through carriers.
  TComponentRecordWriter writer(stream, /*writeDefaults=*/true);
  auto* destComponent = dynamic_cast<TComponent*>(&dest);
  const auto* sourceComponent = dynamic_cast<const TComponent*>(&source);
  if (destComponent && sourceComponent) {
    writer.WriteRootComponent(*sourceComponent);
    // The stream is rewound so the reader starts at the signature.
    stream.SetPosition(0);
    TComponentRecordReader(stream).ReadRootComponent(*destComponent);
    return;
  }
  TCarrier from(const_cast<TPersistent*>(&source));
  writer.WriteRootComponent(from);
  stream.SetPosition(0);
  TCarrier to(&dest);
  TComponentRecordReader(stream).ReadRootComponent(to);
}

void StreamPers_InstallCopyByStream() { Visited_SetCopyByStream(&StreamPers_CopyByStream); }

namespace {
// The hook is installed during this unit's static initialization. Its order relative to other
// units' initializers is not fixed.
[[maybe_unused]] const bool copyByStreamInstalled = (StreamPers_InstallCopyByStream(), true);
}  // namespace

void WriteListCount(TStream& stream, int32_t count) {
  uint8_t bytes[4];
  // Four bytes, little-endian, in two's complement. For example, 258 is written as 02 01 00 00 and
  // -1 as FF FF FF FF.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(count) >> (8 * i));
  stream.WriteBuffer(bytes, sizeof bytes);
}

int32_t ReadListCount(TStream& stream, size_t minItemSize) {
  uint8_t bytes[4];
  stream.ReadBuffer(bytes, sizeof bytes);
  uint32_t raw = 0;
  for (int i = 0; i < 4; ++i) raw |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  auto count = static_cast<int32_t>(raw);
  if (count < 0) throw EReadError(NegativeLengthMessage(count));
  // The count must fit in the bytes left, with the product computed in 64 bits. For example, a
  // count of 1000 with minItemSize 8 needs 8000 bytes. A minItemSize of 0 skips this check.
  if (static_cast<uint64_t>(count) * minItemSize > stream.Remaining()) throw EReadError(kStreamReadError);
  return count;
}

}  // namespace vorlin

/*
 * Stores published properties as child elements of an XML node and reads them back through the
 * visitor walk. tWriteXMLVisitor turns each visited property into an element named after it, and
 * tReadXMLVisitor looks the same-named element up again, falling back to ReadMissing when it is
 * absent. For a class property, each side starts a fresh visitor bound to that property's element,
 * so nesting in the document follows nesting of objects. Reader copies carry a depth that
 * NestedDepth raises by one per level and caps at kMaxDepth. The helpers skip non-element children
 * such as whitespace text and comments whenever they count or walk elements.
 */
#include "common/model/ZMXMLVisited.h"

#include <optional>
#include <string_view>
#include <vector>

#include "common/model/ZMQIni.h"
#include "platform/core/Collection.h"
#include "platform/core/StringList.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

namespace {

// Shared by writer, reader and ReadMissing for byte-array entries whose table entry lacks the
// matching byte accessor.
constexpr const char* kDynArrayError = "ZMXmlVisited: unexpected data type in dynamic array conversion";

// The text directly inside an element (its text and CDATA children), without
// the texts of nested elements.
std::string ElementText(pugi::xml_node element) {
  // Joins only direct text and CDATA children, so "a<x>b</x>c" gives "ac".
  std::string text;
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  return text;
}

// Names are compared exactly, case included; the returned empty node tests false when nothing
// matches.
pugi::xml_node FindChildElement(pugi::xml_node parent, std::string_view name) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && name == child.name()) return child;
  return {};
}

// Only element children count, so ItemCountOf ignores whitespace text between Item elements.
int CountChildElements(pugi::xml_node element) {
  int count = 0;
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) ++count;
  return count;
}

// The default namespace that an element added under node would inherit.
std::string InScopeNamespace(pugi::xml_node node) {
  // Starts at node itself and climbs, so the nearest xmlns wins; the document node is skipped, and
  // with no declaration the result is empty, matching an empty NamespaceURI.
  for (pugi::xml_node n = node; n; n = n.parent())
    if (n.type() == pugi::node_element)
      if (pugi::xml_attribute xmlns = n.attribute("xmlns")) return xmlns.value();
  return {};
}

pugi::xml_node AppendElement(pugi::xml_node parent, const std::string& name) {
  pugi::xml_node element = parent.append_child(pugi::node_element);
  element.set_name(name.c_str());
  return element;
}

std::string OrdinalText(const TPropInfo& prop, int64_t value) {
  // An enumeration without an EnumType falls through and is written as its number.
  if (prop.Kind == TTypeKind::tkEnumeration && prop.EnumType) {
    std::string_view name = prop.EnumType->NameOf(value);
    // A value outside the enumeration (an unknown name read earlier) has no
    // name; its number keeps it from turning into another value.
    if (!name.empty()) return std::string(name);
  }
  // A character is its code unit: a byte above 127 is written as 128..255,
  // not as the negative number of a signed char.
  if (prop.Kind == TTypeKind::tkChar) return std::to_string(value & 0xFF);
  return std::to_string(value);
}

// Characters are numbers like integers, within the width of their code unit
// (a byte also as the negative number of a signed char); a number outside it
// would be cut to another character.
int64_t OrdinalFromText(const TPropInfo& prop, const std::string& text) {
  if (prop.Kind == TTypeKind::tkEnumeration && prop.EnumType) {
    // A number names a value only within the enumeration; any other is as
    // unknown as a wrong name, rather than a value no name stands for.
    int64_t value = Visited_OrdinalFromText(prop, text);
    // With three names, "5" gives -1, just as an unknown name does.
    return value >= 0 && value < static_cast<int64_t>(prop.EnumType->Names.size()) ? value : -1;
  }
  if (prop.Kind != TTypeKind::tkChar && prop.Kind != TTypeKind::tkWChar) return Visited_OrdinalFromText(prop, text);
  // A char accepts -128..255, so both the signed and the unsigned reading of a byte pass; "256"
  // raises EConvertError.
  const int64_t lowest = prop.Kind == TTypeKind::tkChar ? -128 : 0;
  const int64_t highest = prop.Kind == TTypeKind::tkChar ? 0xFF : 0xFFFF;
  std::optional<int64_t> value = ParseInt64(text);
  if (!value || *value < lowest || *value > highest) throw EConvertError("'" + text + "' is not a valid integer value");
  return *value;
}

std::string BytesToBase64(const std::vector<uint8_t>& bytes) {
  return Base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<uint8_t> Base64ToBytes(std::string_view text) {
  std::string decoded = Base64Decode(text);
  return std::vector<uint8_t>(decoded.begin(), decoded.end());
}

// The validated Count of a string list or collection element.
int ItemCountOf(pugi::xml_node element) {
  std::optional<int> count;
  // A missing or non-numeric Count leaves count empty and throws; the text is trimmed first, so "
  // 3 " is accepted.
  if (pugi::xml_attribute attr = element.attribute("Count")) count = ParseInt(TrimView(attr.value()));
  // Count may not exceed the element children, so the reading loops never step past the last
  // element and never use a null item.
  if (!count || *count < 0 || *count > CountChildElements(element))
    throw EZMXmlVisitedError(std::string("ZMXmlVisited: invalid Count in element ") + element.name());
  return *count;
}

pugi::xml_node FirstChildElement(pugi::xml_node element) {
  pugi::xml_node child = element.first_child();
  while (child && child.type() != pugi::node_element) child = child.next_sibling();
  return child;
}

pugi::xml_node NextSiblingElement(pugi::xml_node element) {
  pugi::xml_node next = element.next_sibling();
  while (next && next.type() != pugi::node_element) next = next.next_sibling();
  return next;
}

TPersistent* ObjectOf(TPersistent& instance, const TPropInfo& prop) {
  // An entry without a GetObject accessor counts as having no object, and the property is skipped.
  return prop.GetObject ? prop.GetObject(instance) : nullptr;
}

}  // namespace

// ---- writing -------------------------------------------------------------------

tWriteXMLVisitor::tWriteXMLVisitor(pugi::xml_node node, std::string namespaceURI)
    : Node(node), NamespaceURI(std::move(namespaceURI)) {
  // A null node or any other node type has nowhere to append elements.
  if (node.type() != pugi::node_element && node.type() != pugi::node_document)
    throw EZMXmlVisitedError("ZMXmlVisited: no XML element to write into");
  // Decided once at the top; nested writers use the private constructor with false, since their
  // elements inherit the declaration.
  DeclareNamespace = InScopeNamespace(node) != NamespaceURI;
  // The base class leaves byte arrays out of VisitedKinds; both XML visitors add them.
  VisitedKinds.Add(TTypeKind::tkDynArray);
}

tWriteXMLVisitor::tWriteXMLVisitor(pugi::xml_node node, const std::string& namespaceURI, bool declareNamespace)
    : Node(node), NamespaceURI(namespaceURI), DeclareNamespace(declareNamespace) {
  VisitedKinds.Add(TTypeKind::tkDynArray);
}

pugi::xml_node tWriteXMLVisitor::AddElement(std::string_view name) {
  pugi::xml_node element = AppendElement(Node, std::string(name));
  if (DeclareNamespace) element.append_attribute("xmlns").set_value(NamespaceURI.c_str());
  return element;
}

void tWriteXMLVisitor::VisitProperty(TPersistent& instance, const TPropInfo& prop) {
  // An element name cannot be empty, so nameless entries are skipped.
  if (prop.Name.empty()) return;
  if (prop.IsDynArray()) {
    if (!prop.GetBytes) throw EZMXmlVisitedError(kDynArrayError);
    std::vector<uint8_t> bytes = prop.GetBytes(instance);
    // An empty array writes nothing; reading then finds no element and empties the array, so the
    // value round-trips.
    if (!bytes.empty()) AddElement(prop.Name).text().set(BytesToBase64(bytes).c_str());
  } else if (prop.IsOrdinal()) {
    int64_t value = prop.GetOrd(instance);
    // With default 0 and value 0 nothing is written, and ReadMissing restores the 0.
    if (!prop.DefaultValue || *prop.DefaultValue != value)
      AddElement(prop.Name).text().set(OrdinalText(prop, value).c_str());
  } else if (prop.IsString() || prop.IsWideString()) {
    std::string value = prop.GetStr(instance);
    // Passing the length keeps the whole string as stored rather than stopping at a terminator.
    if (!value.empty()) AddElement(prop.Name).text().set(value.data(), value.size());
  } else if (prop.IsFloat()) {
    // Floats are written even when zero, since ReadMissing leaves floats unchanged.
    AddElement(prop.Name).text().set(Visited_FloatToText(prop.GetFloat(instance)).c_str());
  } else if (prop.IsClass()) {
    // The element is added before the object writes into it, so an object with nothing to write
    // still leaves an empty element behind.
    if (TPersistent* object = ObjectOf(instance, prop)) WriteObject(*object, AddElement(prop.Name));
  }
}

void tWriteXMLVisitor::WriteObject(TPersistent& object, pugi::xml_node element) {
  if (auto* list = dynamic_cast<TStringList*>(&object)) {
    element.append_attribute("Count").set_value(list->Count());
    for (int i = 0; i < list->Count(); ++i) {
      const std::string& line = (*list)[i];
      AppendElement(element, "Item" + std::to_string(i)).text().set(line.data(), line.size());
    }
  } else if (auto* collection = dynamic_cast<TCollection*>(&object)) {
    element.append_attribute("Count").set_value(collection->Count());
    for (int i = 0; i < collection->Count(); ++i) {
      // Each item gets its own writer bound to its ItemN element; the reader later ignores these
      // names and takes elements by position.
      tWriteXMLVisitor itemVisitor(AppendElement(element, "Item" + std::to_string(i)), NamespaceURI, false);
      AcceptVisitor(collection->Items(i), itemVisitor);
    }
  } else {
    tWriteXMLVisitor nested(element, NamespaceURI, false);
    AcceptVisitor(object, nested);
  }
}

void Visited_WriteToXML(TPersistent& obj, pugi::xml_node node) {
  tWriteXMLVisitor visitor(node);
  AcceptVisitor(obj, visitor);
}

// ---- reading -------------------------------------------------------------------

tReadXMLVisitor::tReadXMLVisitor(pugi::xml_node node, int depth) : Node(node), Depth(depth) {
  VisitedKinds.Add(TTypeKind::tkDynArray);
}

void tReadXMLVisitor::VisitProperty(TPersistent& instance, const TPropInfo& prop) {
  if (prop.Name.empty()) return;
  pugi::xml_node element = FindChildElement(Node, prop.Name);
  if (!element) {
    ReadMissing(instance, prop);
    return;
  }
  if (prop.IsDynArray()) {
    if (!prop.SetBytes) throw EZMXmlVisitedError(kDynArrayError);
    prop.SetBytes(instance, Base64ToBytes(ElementText(element)));
  } else if (prop.IsOrdinal()) {
    // EConvertError from a bad text propagates out of the whole read.
    prop.SetOrd(instance, OrdinalFromText(prop, Trim(ElementText(element))));
  } else if (prop.IsString() || prop.IsWideString()) {
    // Strings are not trimmed, unlike ordinals and floats.
    prop.SetStr(instance, ElementText(element));
  } else if (prop.IsFloat()) {
    std::string text = Trim(ElementText(element));
    // An empty or unparseable text keeps the current value.
    if (!text.empty())
      if (std::optional<double> value = SettingsTextToFloat(text)) prop.SetFloat(instance, *value);
  } else if (prop.IsClass()) {
    // With no destination object, the element is ignored.
    if (TPersistent* object = ObjectOf(instance, prop)) ReadObject(*object, element);
  }
}

// Only byte arrays, ordinals and strings are reset; floats and class properties keep their values.
void tReadXMLVisitor::ReadMissing(TPersistent& instance, const TPropInfo& prop) const {
  if (prop.IsDynArray()) {
    if (!prop.SetBytes) throw EZMXmlVisitedError(kDynArrayError);
    prop.SetBytes(instance, {});
  } else if (prop.IsOrdinal()) {
    // Without a declared default there is no value to restore.
    if (prop.DefaultValue) prop.SetOrd(instance, *prop.DefaultValue);
  } else if (prop.IsString() || prop.IsWideString()) {
    prop.SetStr(instance, {});
  }
}

int tReadXMLVisitor::NestedDepth() const {
  // Objects nest only as deep as their classes do, unless a class holds
  // itself through a collection; then the document decides, and a hostile
  // one must not run the stack out.
  if (Depth >= kMaxDepth) throw EZMXmlVisitedError("ZMXmlVisited: elements nested too deeply");
  // The top-level reader starts at 0, so nesting fails when a 65th level is about to be created.
  return Depth + 1;
}

void tReadXMLVisitor::ReadObject(TPersistent& object, pugi::xml_node element) const {
  if (auto* list = dynamic_cast<TStringList*>(&object)) {
    int count = ItemCountOf(element);
    pugi::xml_node item = FirstChildElement(element);
    // Lines are appended; the list is not cleared first.
    for (int i = 0; i < count; ++i, item = NextSiblingElement(item)) list->Add(ElementText(item));
    return;
  }
  if (auto* collection = dynamic_cast<TCollection*>(&object)) {
    int count = ItemCountOf(element);
    pugi::xml_node itemElement = FirstChildElement(element);
    for (int i = 0; i < count; ++i, itemElement = NextSiblingElement(itemElement)) {
      // The item has to exist before its properties can be read into it; on any failure the last
      // item, the one just added, is deleted before rethrowing.
      TCollectionItem& item = collection->Add();
      try {
        tReadXMLVisitor itemVisitor(itemElement, NestedDepth());
        AcceptVisitor(item, itemVisitor);
      } catch (...) {
        collection->Delete(collection->Count() - 1);
        throw;
      }
    }
  } else {
    tReadXMLVisitor nested(element, NestedDepth());
    AcceptVisitor(object, nested);
  }
}

void Visited_ReadFromXML(TPersistent& obj, pugi::xml_node node) {
  // Public readers always start at depth 0.
  tReadXMLVisitor visitor(node);
  AcceptVisitor(obj, visitor);
}

}  // namespace vorlin

// Published properties as the child elements of an XML node.
//
// Writing adds one child element per property, named after it; reading looks
// the same elements up again. Model elements and their exchange documents are
// built from these elements, so the texts below are a file format:
//
//   ordinal       enumeration value name ("True", "lmThird"), integers as
//                 decimal numbers, characters as the decimal number of their
//                 code unit (0..255, 0..65535); written only when the value
//                 differs from the declared default (always when the
//                 property has none)
//   string        the text; written only when not empty
//   float, date   the 23-character form of Visited_FloatToText; always
//   byte array    Base64 without line breaks; written only when not empty
//   string list   attribute Count and one child "Item0", "Item1", ... per line
//   collection    attribute Count and one child "Item0", ... per item, holding
//                 the item's own properties
//   other object  its own properties, nested in the property's element
//
// Class properties without an object are neither written nor read. Unknown
// elements are ignored on reading. A missing element empties a string or a
// byte array and gives an ordinal its declared default (an ordinal without
// one keeps its value); floats, lists and objects keep theirs. Lists and
// collections are appended to, not cleared first.
//
// Element texts are taken as they stand: strings keep their blanks and line
// breaks, provided that the document was parsed with kVisitedXmlParseOptions
// (pugixml's defaults drop an element text made only of blanks and turn
// CR LF into LF).
#pragma once

#include <stdexcept>
#include <string>

#include <pugixml.hpp>

#include "common/model/ZMVisited.h"

namespace vorlin {

// Parse options under which every written text reads back as it was:
// blank-only element texts are kept and CR characters are not normalised.
constexpr unsigned int kVisitedXmlParseOptions =
    (pugi::parse_default | pugi::parse_ws_pcdata_single) & ~pugi::parse_eol;

// Raised for documents that the reader cannot take (see tReadXMLVisitor) and
// for property tables the writer cannot express.
class EZMXmlVisitedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes one child element of Node per property, in the visiting order.
// The elements belong to NamespaceURI: when that differs from the default
// namespace in scope at Node, each written element declares it with an
// "xmlns" attribute (nested elements inherit it).
// A byte-array property whose table entry has no byte accessors raises
// EZMXmlVisitedError "ZMXmlVisited: unexpected data type in dynamic array
// conversion".
class tWriteXMLVisitor : public tPublishedPropertyVisitor {
 public:
  explicit tWriteXMLVisitor(pugi::xml_node node, std::string namespaceURI = {});
  void VisitProperty(TPersistent& instance, const TPropInfo& prop) override;

 private:
  tWriteXMLVisitor(pugi::xml_node node, const std::string& namespaceURI, bool declareNamespace);
  pugi::xml_node AddElement(std::string_view name);
  void WriteObject(TPersistent& object, pugi::xml_node element);

  pugi::xml_node Node;
  std::string NamespaceURI;
  bool DeclareNamespace;
};

// Reads each property from the child element of Node named after it (first
// one of that name, names compared exactly). Ordinal texts are trimmed and
// taken as Visited_OrdinalFromText does: an unknown enumeration name, or a
// number outside the enumeration, gives -1; a non-number or out-of-range number in an integer or character
// property raises EConvertError "'<text>' is not a valid integer value" (a
// character takes -128..255 or 0..65535 by its width). Float texts are
// trimmed and read with "." and then with the system decimal separator,
// keeping the current value when neither parses.
//
// A string list or collection element must carry a Count from 0 to the
// number of its child elements, else EZMXmlVisitedError "ZMXmlVisited:
// invalid Count in element <name>"; the first Count child elements are read
// whatever their names. A collection item whose reading fails is removed
// again, so the collection holds only items read whole. Objects nested more
// than kMaxDepth levels (possible only with classes that contain themselves)
// raise EZMXmlVisitedError "ZMXmlVisited: elements nested too deeply".
class tReadXMLVisitor : public tPublishedPropertyVisitor {
 public:
  static constexpr int kMaxDepth = 64;

  explicit tReadXMLVisitor(pugi::xml_node node) : tReadXMLVisitor(node, 0) {}
  void VisitProperty(TPersistent& instance, const TPropInfo& prop) override;

 private:
  tReadXMLVisitor(pugi::xml_node node, int depth);
  void ReadObject(TPersistent& object, pugi::xml_node element) const;
  void ReadMissing(TPersistent& instance, const TPropInfo& prop) const;
  int NestedDepth() const;

  pugi::xml_node Node;
  int Depth;
};

void Visited_WriteToXML(TPersistent& obj, pugi::xml_node node);
void Visited_ReadFromXML(TPersistent& obj, pugi::xml_node node);

}  // namespace vorlin

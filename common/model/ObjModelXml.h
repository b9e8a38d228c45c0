// The model's XML exchange documents: the whole model, one element or one
// list, written to and read from a pugixml document.
//
// Usage:
//   pugi::xml_document doc;
//   SaveToXMLDocument(model, doc);                  // the whole model
//   SaveToXMLDocument(model, doc, &account);        // one element ("List", Count 1)
//   SaveToXMLDocument(model, doc, &importList);     // a list, under its class name
//   SaveXMLDocumentToFile(doc, "/path/export.xml"); // atomic replace
//
//   pugi::xml_document in;
//   LoadXMLDocumentFromFile(in, "/path/export.xml");   // or LoadXMLDocumentFromString
//   LoadFromXMLDocument(model, in);                  // whole model
//   LoadFromXMLDocument(model, in, &importList);     // a list (or an element)
//
// Document. Root "Vorlin" with the attributes ModelEditMode (the mode's name,
// "mdmLXR" or "mdmEndUser"), PersistenceVersion (18) and Partial. The
// content is
//   - the whole model (Partial false): in mdmLXR an element "Connection"
//     with the definition connection manager's CommandTimeout,
//     RW_ConnectionString and R_ConnectionString attributes, and
//     "ApplicationTypes", the list node of the application types (their
//     roles, parameter types, evidence items, parameters, detail pages,
//     actions and switches nested inside); in mdmEndUser nothing else;
//   - one element (Partial true): "List", a list node of the element's
//     class with Count 1 and the element as its child;
//   - a list (Partial true): an element named after the list's C++ class
//     ("TUserAccountImportList") that is the list's node.
// List nodes are those of T_V_AbstractDataList::SaveToXML.
//
// A faulty document never leaves a model half-loaded: a whole model is first
// read into a scratch model of the same mode (its connection values into a
// scratch manager) and only then into the real one; an element is first read
// into a fresh element of its class; a list reads all items before it
// changes. (Errors raised by the model's own event handlers during the real
// load are not covered; the model installs none that raise during imports.)
//
// Errors raise EModelXmlError with the texts below (a broken list node
// raises EZMXmlVisitedError from the list reader; a property conversion
// error, EConvertError); the model is left as it was.
//
// Reading an element into an existing one follows the property reader:
// string lists and collections are appended to, so load elements into new
// elements.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace vorlin {

class TInetMgrModel;
class TPersistent;

inline constexpr const char* kXmlDocumentRoot = "Vorlin";

// Messages.
extern const char* const kXmlEditorMismatch;       // "XML editor mismatch"
extern const char* const kXmlNotSupported;         // "XML persistence of %s not supported"
extern const char* const kXmlNoRoot;               // "XML document has no \"Vorlin\" root element"
extern const char* const kXmlParseError;           // "Invalid XML document: %s at offset %d"

class EModelXmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Replaces the document's content by the declaration
// <?xml version="1.0" encoding="UTF-8" standalone="no"?> and the root for
// target: none or the model itself for the whole model, a model element
// (of a class with a top-level list in the model), or a list
// (T_V_AbstractDataList). Any other target, or an element whose class has
// no top-level list, raises kXmlNotSupported with the class name and leaves
// the document empty.
void SaveToXMLDocument(const TInetMgrModel& model, pugi::xml_document& document,
                       const TPersistent* target = nullptr);

// Reads the document into target (as for SaveToXMLDocument). The root must
// be "Vorlin" (kXmlNoRoot) and its ModelEditMode the model's mode
// (kXmlEditorMismatch); its PersistenceVersion becomes the model's once the
// import succeeded.
//   - Whole model: when not partial the persisted lists are cleared first;
//     "Connection" sets the definition connection manager's three values;
//     every other child with an ElementClass attribute is read into the
//     model's top-level list of that class (an item whose identity is
//     present replaces it), nested list nodes of each item into the
//     top-level lists of their classes; children naming a class without a
//     top-level list are ignored. Then LinkAll and AfterLoad on every
//     element.
//   - An element: loaded from the first item of the root's "List" when its
//     ElementClass is the element's class name; otherwise nothing changes.
//   - A list: the child named after the list's class is read into the list
//     (items with present identities replace them); nothing when absent.
void LoadFromXMLDocument(TInetMgrModel& model, const pugi::xml_document& document,
                         TPersistent* target = nullptr);

// The document as UTF-8 text, indented with two spaces, the declaration
// first.
std::string XMLDocumentText(const pugi::xml_document& document);

// Writes XMLDocumentText to fileName atomically: a new file beside it, synced
// and renamed over it; on failure the old file stays and no temporary file
// is left; raises std::runtime_error "Cannot create file \"<name>\". <reason>".
// An existing file keeps its permissions; a new one is readable by its owner
// only (account exports hold passwords).
void SaveXMLDocumentToFile(const pugi::xml_document& document, const std::string& fileName);

// Parse with kVisitedXmlParseOptions (texts read back exactly as written),
// keeping the declaration.
// Malformed XML raises kXmlParseError; a missing file std::runtime_error
// "Cannot open file \"<name>\". <reason>". The document is empty after an
// error.
void LoadXMLDocumentFromString(pugi::xml_document& document, std::string_view text);
void LoadXMLDocumentFromFile(pugi::xml_document& document, const std::string& fileName);

}  // namespace vorlin

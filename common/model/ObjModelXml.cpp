#include "common/model/ObjModelXml.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cxxabi.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>

#include "common/model/ObjModel.h"
#include "common/model/ZMXMLVisited.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

const char* const kXmlEditorMismatch = "XML editor mismatch";
const char* const kXmlNotSupported = "XML persistence of %s not supported";
const char* const kXmlNoRoot = "XML document has no \"Vorlin\" root element";
const char* const kXmlParseError = "Invalid XML document: %s at offset %d";

namespace {

namespace fs = std::filesystem;

// Nested list nodes deeper than this can only come from a hostile document
// (the model nests four levels).
constexpr int kMaxListDepth = 64;

std::string FormatOne(const char* format, std::string_view value) {
  std::string text(format);
  if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

[[noreturn]] void NotSupported(const TPersistent& target) {
  throw EModelXmlError(FormatOne(kXmlNotSupported, target.ClassInfo().Name));
}

// The C++ class name of a list ("TUserAccountImportList"): model lists are
// told apart by their type, not by a published class of their own. A list
// of a bare template type is named after its items.
std::string ListClassName(const T_V_AbstractDataList& list) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(typeid(list).name(), nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : std::string();
  if (name.empty() || name.find('<') != std::string::npos) return list.ListName() + "List";
  if (size_t colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

std::string_view ModeName(tModelEditMode mode) {
  return EnumTypeInfoOf<tModelEditMode>().NameOf(static_cast<int64_t>(mode));
}

pugi::xml_node ResetDocument(const TInetMgrModel& model, pugi::xml_document& document, bool partial) {
  document.reset();
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("UTF-8");
  declaration.append_attribute("standalone").set_value("no");
  pugi::xml_node root = document.append_child(kXmlDocumentRoot);
  root.append_attribute("ModelEditMode").set_value(std::string(ModeName(model.ModelEditMode)).c_str());
  root.append_attribute("PersistenceVersion").set_value(kModelPersistenceVersion);
  root.append_attribute("Partial").set_value(partial ? "True" : "False");
  return root;
}

bool ReadBoolean(pugi::xml_attribute attribute) {
  std::string_view text = TrimView(attribute.value());
  return SameText(text, "True") || text == "1";
}

// The model's top-level list of the item class named className; none.
T_V_AbstractDataList* TopLevelListNamed(const TInetMgrModel& model, std::string_view className) {
  for (int i = 0; i < model.ChildListCount(); ++i) {
    T_V_AbstractDataList& list = model.ChildLists(i);
    if (list.ItemClass() && list.ItemClass()->Name == className) return &list;
  }
  return nullptr;
}

std::vector<pugi::xml_node> ElementChildren(pugi::xml_node node) {
  std::vector<pugi::xml_node> children;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) children.push_back(child);
  return children;
}

void ImportListNode(TInetMgrModel& model, pugi::xml_node listNode, int depth);

// Each child of node that is a list node goes into its top-level list.
void ImportNestedLists(TInetMgrModel& model, pugi::xml_node node, int depth) {
  for (pugi::xml_node child : ElementChildren(node))
    if (child.attribute("ElementClass")) ImportListNode(model, child, depth);
}

// Reads a list node into the model's top-level list of its class, then the
// list nodes nested in its items. Lists of classes the model does not
// persist (the built-in editors) or does not have are skipped.
void ImportListNode(TInetMgrModel& model, pugi::xml_node listNode, int depth) {
  if (depth > kMaxListDepth) throw EZMXmlVisitedError("ZMXmlVisited: elements nested too deeply");
  T_V_AbstractDataList* list = TopLevelListNamed(model, TrimView(listNode.attribute("ElementClass").value()));
  if (!list || !list->Persisted()) return;
  list->LoadFromXML(listNode);  // checks Count against the children
  int count = ParseInt(TrimView(listNode.attribute("Count").value())).value_or(0);
  std::vector<pugi::xml_node> items = ElementChildren(listNode);
  for (int i = 0; i < count; ++i) ImportNestedLists(model, items[static_cast<size_t>(i)], depth + 1);
}

// Clearing for an import is no user's deletion: nobody is asked whether a
// parameter type in use may go (an answer of No would stop it half-way).
void ClearListsUnasked(TInetMgrModel& model) {
  auto confirm = std::move(model.OnConfirm);
  model.OnConfirm = nullptr;
  try {
    model.ClearLists();
  } catch (...) {
    model.OnConfirm = std::move(confirm);
    throw;
  }
  model.OnConfirm = std::move(confirm);
}

void ImportWholeModel(TInetMgrModel& model, pugi::xml_node root, bool partial, TConnectionManager& connection) {
  {
    T_V_ModelStateScope loading(model, T_V_ModelStateScope::Flag::Loading);
    if (!partial) ClearListsUnasked(model);
    for (pugi::xml_node child : ElementChildren(root)) {
      if (std::string_view(child.name()) == "Connection")
        connection.LoadFromXML(nullptr, child);
      else if (child.attribute("ElementClass"))
        ImportListNode(model, child, 0);
    }
  }
  model.LinkAll();
  model.AfterLoadAll();
}

// A whole model is first read into a scratch model of the same mode, so a
// document that fails part-way never reaches the real one.
void LoadWholeModel(TInetMgrModel& model, pugi::xml_node root, bool partial) {
  {
    TInetMgrModel scratch;
    scratch.ModelEditMode = model.ModelEditMode;
    TConnectionManager scratchConnection;
    ImportWholeModel(scratch, root, partial, scratchConnection);
  }
  TConnectionManager connection;
  {
    auto lock = model.GlobalSettings()->ReadLock();
    Visited_AssignFrom(connection, model.DefinitionConnection());
  }
  ImportWholeModel(model, root, partial, connection);
  auto lock = model.GlobalSettings()->WriteLock();
  TConnectionManager& target = model.DefinitionConnection();
  target.CommandTimeout = connection.CommandTimeout;
  target.RW_ConnectionString = connection.RW_ConnectionString;
  target.R_ConnectionString = connection.R_ConnectionString;
}

// The element is read from the first item of "List" when that list is of
// the element's class. A fresh element of the class reads it first, so a
// faulty item leaves the real one untouched.
void LoadElement(TInetMgrModel& model, pugi::xml_node root, T_V_DataElement& element) {
  pugi::xml_node list = root.child("List");
  if (!list || TrimView(list.attribute("ElementClass").value()) != element.ClassInfo().Name) return;
  std::vector<pugi::xml_node> items = ElementChildren(list);
  if (items.empty()) return;
  std::unique_ptr<TPersistent> probe = element.ClassInfo().Create ? element.ClassInfo().Create() : nullptr;
  if (auto* fresh = dynamic_cast<T_V_DataElement*>(probe.get())) fresh->LoadFromXML(nullptr, items.front());
  element.LoadFromXML(&model, items.front());
}

}  // namespace

void SaveToXMLDocument(const TInetMgrModel& model, pugi::xml_document& document, const TPersistent* target) {
  document.reset();
  if (!target || target == &model) {
    pugi::xml_node root = ResetDocument(model, document, false);
    if (model.ModelEditMode != tModelEditMode::mdmLXR) return;
    {
      auto lock = model.GlobalSettings()->ReadLock();
      model.DefinitionConnection().SaveToXML(root.append_child("Connection"));
    }
    model.ApplicationTypes().SaveToXML(root.append_child("ApplicationTypes"));
    return;
  }
  if (auto* list = dynamic_cast<const T_V_AbstractDataList*>(target)) {
    pugi::xml_node root = ResetDocument(model, document, true);
    std::string name = ListClassName(*list);
    list->SaveToXML(root.append_child(name.c_str()));
    return;
  }
  auto* element = dynamic_cast<const T_V_DataElement*>(target);
  if (!element) NotSupported(*target);
  T_V_AbstractDataList* list = model.TopLevelListFor(element->ClassInfo());
  if (!list) NotSupported(*target);
  pugi::xml_node root = ResetDocument(model, document, true);
  list->SaveToXML(root.append_child("List"), element);
}

void LoadFromXMLDocument(TInetMgrModel& model, const pugi::xml_document& document, TPersistent* target) {
  pugi::xml_node root = document.child(kXmlDocumentRoot);
  if (!root) throw EModelXmlError(kXmlNoRoot);
  if (TrimView(root.attribute("ModelEditMode").value()) != ModeName(model.ModelEditMode))
    throw EModelXmlError(kXmlEditorMismatch);
  std::optional<int> version = ParseInt(TrimView(root.attribute("PersistenceVersion").value()));
  bool partial = ReadBoolean(root.attribute("Partial"));

  if (!target || target == &model) {
    LoadWholeModel(model, root, partial);
  } else if (auto* list = dynamic_cast<T_V_AbstractDataList*>(target)) {
    std::string name = ListClassName(*list);
    if (pugi::xml_node node = root.child(name.c_str())) list->LoadFromXML(node);
  } else if (auto* element = dynamic_cast<T_V_DataElement*>(target)) {
    if (!model.TopLevelListFor(element->ClassInfo())) NotSupported(*target);
    LoadElement(model, root, *element);
  } else {
    NotSupported(*target);
  }
  if (version) model.PersistenceVersion = *version;
}

std::string XMLDocumentText(const pugi::xml_document& document) {
  std::ostringstream out;
  document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return std::move(out).str();
}

void SaveXMLDocumentToFile(const pugi::xml_document& document, const std::string& fileName) {
  // A new document is readable by its owner only: account exports carry
  // passwords.
  WriteFileAtomically(fileName, XMLDocumentText(document), 0600);
}

void LoadXMLDocumentFromString(pugi::xml_document& document, std::string_view text) {
  pugi::xml_parse_result result =
      document.load_buffer(text.data(), text.size(), kVisitedXmlParseOptions | pugi::parse_declaration,
                           pugi::encoding_auto);
  if (!result) {
    document.reset();
    std::string message = FormatOne(kXmlParseError, result.description());
    if (size_t at = message.find("%d"); at != std::string::npos)
      message.replace(at, 2, std::to_string(result.offset));
    throw EModelXmlError(message);
  }
}

void LoadXMLDocumentFromFile(pugi::xml_document& document, const std::string& fileName) {
  document.reset();
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  std::ostringstream content;
  content << in.rdbuf();
  LoadXMLDocumentFromString(document, content.str());
}

}  // namespace vorlin

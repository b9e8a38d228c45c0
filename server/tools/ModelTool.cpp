/*
 * Implements the model-folder commands. Each loads a fresh TInetMgrModel, through LoadModelFolder
 * in mdmEndUser for the account and override commands, or in mdmLXR for the definition commands.
 * It then converts between that model and a pugixml exchange document and writes the result. The
 * import commands raise their validation errors before any save. ExportDefinition also checks the
 * document it wrote against the model's persisted lists to report the elements left out.
 */
#include "server/tools/ModelTool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>

#include "admin/settings/AccountImport.h"
#include "common/model/ObjModel.h"
#include "common/model/ObjModelFiles.h"
#include "common/model/ObjModelXml.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/TextUtil.h"
#include "server/tools/ModelSummary.h"

namespace vorlin {

namespace fs = std::filesystem;

// Message templates; WithFileName puts the exchange document's name in place of the %s.
const char* const kImportNoAccounts = "Soubor %s neobsahuje definice uživ.účtů";
const char* const kImportNoValidAccounts = "Soubor %s neobsahuje platné definice uživ.účtů";
const char* const kImportNoRoleOverrides = "Soubor %s neobsahuje předefinování rolí";

namespace {

constexpr const char* kImportLogFileName = "import.log";

std::string WithFileName(const char* message, const std::string& fileName) {
  std::string text = message;
  size_t at = text.find("%s");
  // Only the first %s is replaced; a template without one comes back unchanged.
  if (at != std::string::npos) text.replace(at, 2, fileName);
  return text;
}

// Raises the file layer's "Cannot open file" error when fileName cannot be
// read: a missing definition would otherwise read as an empty model.
void RequireReadableFile(const std::string& fileName) {
  // The open proves read permission. A directory also opens read-only, which is why it is tested
  // separately below.
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  ::close(fd);
  if (fs::is_directory(fileName)) throw std::runtime_error("Cannot open file \"" + fileName + "\". Is a directory");
}

bool HasPassword(const std::string& connectionString) {
  // Masking changes the string only when a Password or Pwd item has a non-blank value, so any
  // difference means such a value is present.
  return MaskConnectionPasswords(connectionString) != connectionString;
}

// Adds the identities written below node, upper-cased (identities compare
// regardless of case).
void CollectIdentities(pugi::xml_node node, std::set<std::string>& ids) {
  for (pugi::xml_node child : node.children()) {
    // Every InstanceID element at any depth counts, trimmed and upper-cased, wherever it is
    // nested.
    if (std::string_view(child.name()) == "InstanceID") ids.insert(UpperCase(TrimView(child.text().get())));
    CollectIdentities(child, ids);
  }
}

// The elements of the model's persisted lists whose identity the document
// does not hold. Asking the document, not the nesting rules, catches every
// way an element can miss its place.
std::vector<TLeftOutElement> ElementsMissingFrom(const pugi::xml_document& document, const TInetMgrModel& model) {
  std::set<std::string> written;
  CollectIdentities(document, written);
  std::vector<TLeftOutElement> missing;
  for (int l = 0; l < model.ChildListCount(); ++l) {
    const T_V_AbstractDataList& list = model.ChildLists(l);
    // Lists that are not persisted are not checked, so their elements are never reported as
    // missing.
    if (!list.Persisted()) continue;
    for (int i = 0; i < list.Count(); ++i) {
      const T_V_DataElement& element = list.Items(i);
      if (!written.contains(UpperCase(element.InstanceID())))
        missing.push_back({std::string(element.ClassInfo().Name), element.DisplayName(), element.InstanceID()});
    }
  }
  return missing;
}

}  // namespace

std::string FolderDefinitionFile(const std::string& folder) { return (fs::path(folder) / kDefinitionFileName).string(); }

std::string FolderUserFile(const std::string& folder) { return (fs::path(folder) / kDefaultUserFileName).string(); }

void LoadModelFolder(TInetMgrModel& model, const std::string& folder) {
  RequireReadableFile(FolderDefinitionFile(folder));
  model.ModelEditMode = tModelEditMode::mdmEndUser;
  LoadModelFromFile(model, FolderUserFile(folder));
}

int ExportAccounts(const std::string& folder, const std::string& xmlFile) {
  TInetMgrModel model;
  LoadModelFolder(model, folder);
  TUserAccountImportList records;
  const auto& accounts = model.UserAccounts();
  for (int i = 0; i < accounts.Count(); ++i) {
    auto record = std::make_unique<TUserAccountImport>();
    // Each record is filled from its account and handed to records, which owns it from then on.
    accounts.Items(i).ExportTo(*record);
    records.Add(std::move(record));
  }
  pugi::xml_document document;
  SaveToXMLDocument(model, document, &records);
  SaveXMLDocumentToFile(document, xmlFile);
  return records.Count();
}

TAccountImportResult ImportAccountsFromFile(const std::string& xmlFile, const std::string& folder) {
  TInetMgrModel model;
  LoadModelFolder(model, folder);
  pugi::xml_document document;
  LoadXMLDocumentFromFile(document, xmlFile);
  TUserAccountImportList records;
  LoadFromXMLDocument(model, document, &records);
  // Raised before anything is classified or written.
  if (records.Count() == 0) throw std::runtime_error(WithFileName(kImportNoAccounts, xmlFile));

  TAccountImportResult result;
  ClassifyImport(model, records, result.added, result.updated, result.rejected);
  // When every record would be rejected the import stops here, before any save.
  if (result.added + result.updated == 0) throw std::runtime_error(WithFileName(kImportNoValidAccounts, xmlFile));

  TStringList log;
  result.imported = ImportAccounts(model, records, log);
  // The user file is saved only when something was imported. The log below is written in every
  // case that gets this far, so it also records an import of zero accounts.
  if (result.imported > 0) SaveModelToFile(model, FolderUserFile(folder));
  std::string text;
  for (const std::string& line : log.Lines()) text += line + "\n";
  // The log always goes to import.log in the model folder and replaces any earlier one.
  result.logFile = (fs::path(folder) / kImportLogFileName).string();
  // The log names accounts: readable by the owner only, like the user file.
  WriteFileAtomically(result.logFile, text, 0600);
  return result;
}

int ImportRoleOverrides(const std::string& xmlFile, const std::string& folder) {
  TInetMgrModel model;
  LoadModelFolder(model, folder);
  pugi::xml_document document;
  LoadXMLDocumentFromFile(document, xmlFile);
  TUserOverrides_ApplicationRoleList& overrides = model.UserOverrides_ApplicationRole();
  // Reading into the model's own list changes it in memory only; the checks below decide whether
  // it gets saved.
  LoadFromXMLDocument(model, document, &overrides);
  // The document's list node is the one of the overrides' element class.
  const std::string elementClass(TUserOverride_ApplicationRole::StaticClassInfo().Name);
  // When no child carries that ElementClass, list is an empty node. The loop then reads nothing
  // and the no-overrides error follows.
  const pugi::xml_node list =
      document.child("Vorlin").find_child([&](const pugi::xml_node node) {
        return elementClass == node.attribute("ElementClass").value();
      });
  int read = 0;
  for (const pugi::xml_node item : list.children()) {
    // Text, comments and other children that are not elements are not counted.
    if (item.type() != pugi::node_element) continue;
    ++read;
    const auto* roleOverride = static_cast<const TUserOverride_ApplicationRole*>(
        overrides.FindByInstanceID(item.child("InstanceID").text().get()));
    // Each element of the document must resolve both to a loaded override and to a role of the
    // definition. The first one that does not stops the import before the save.
    if (!roleOverride || !model.ApplicationRoles().FindByInstanceID(roleOverride->detApplicationRoleID))
      throw std::runtime_error(kImportUnknownRole);
  }
  if (read == 0) throw std::runtime_error(WithFileName(kImportNoRoleOverrides, xmlFile));
  SaveModelToFile(model, FolderUserFile(folder));
  return read;
}

TDefinitionExport ExportDefinition(const std::string& folder, const std::string& xmlFile) {
  std::string definitionFile = FolderDefinitionFile(folder);
  RequireReadableFile(definitionFile);
  TInetMgrModel model;
  model.ModelEditMode = tModelEditMode::mdmLXR;
  // Loaded directly in mdmLXR rather than through LoadModelFolder's mdmEndUser.
  LoadModelFromFile(model, definitionFile);
  pugi::xml_document document;
  SaveToXMLDocument(model, document);
  SaveXMLDocumentToFile(document, xmlFile);
  TDefinitionExport result;
  const TConnectionManager& connection = model.DefinitionConnection();
  // Only the two strings of the definition connection are checked; the user connection plays no
  // part.
  result.HoldsPassword = HasPassword(connection.RW_ConnectionString) || HasPassword(connection.R_ConnectionString);
  // Computed from the document just built and saved, so it reports what the written file lacks.
  result.LeftOut = ElementsMissingFrom(document, model);
  return result;
}

// There is no readability check here: a load failure surfaces as the XML layer's own error. The
// definition file is written only after the whole document has loaded.
void BuildDefinition(const std::string& xmlFile, const std::string& definitionFile) {
  pugi::xml_document document;
  LoadXMLDocumentFromFile(document, xmlFile);
  TInetMgrModel model;
  model.ModelEditMode = tModelEditMode::mdmLXR;
  LoadFromXMLDocument(model, document);
  SaveModelToFile(model, definitionFile);
}

}  // namespace vorlin

/*
 * Merges extended role definitions from the XML documents of the "role" folder beside a definition
 * file into that file, and records in "vorlin0.ini" beside it that the merge ran. It also writes
 * and reads XML exchange documents of account records. ImportExtendedRoles loads the definition,
 * merges each role document in name order, saves only when some role was reported, and then sets
 * the mark that ExtendedRolesImported reads. The account functions pass a TUserAccountImportList
 * through the model's XML load and save.
 */
#include "admin/editor/EndUserExchange.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "admin/editor/MessageText.h"
#include "common/model/ObjModelFiles.h"
#include "common/model/ObjModelXml.h"
#include "common/model/ZMQIni.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

// LoadAccountRecords fills the %s with the document's file name through FillPlaceholders.
const char* const kNoAccountsInFile = "Soubor %s neobsahuje definice uživ.účtů";

namespace {

const char* const kUpgradeSection = "UPGRADE";
const char* const kRolesImportedKey = "xmlrole";

// A bare file name has an empty parent path, so the INI file and the "role" folder are then taken
// relative to the working directory.
std::filesystem::path FolderOf(const std::string& file) { return std::filesystem::path(file).parent_path(); }

std::string UpgradeIniFile(const std::string& definitionFile) { return (FolderOf(definitionFile) / "vorlin0.ini").string(); }

std::vector<std::string> RoleDocuments(const std::string& definitionFile) {
  std::vector<std::string> documents;
  std::error_code error;
  // The error_code overload makes a missing or unreadable "role" folder yield no entries instead
  // of throwing at construction.
  for (const auto& entry : std::filesystem::directory_iterator(FolderOf(definitionFile) / "role", error))
    if (entry.is_regular_file() && SameText(entry.path().extension().string(), ".xml"))
      documents.push_back(entry.path().string());
  // Sorting by path makes the merge order independent of the order in which the directory is
  // enumerated.
  std::sort(documents.begin(), documents.end());
  return documents;
}

// The first list of a partial document, when it holds roles.
bool IsRoleDocument(const pugi::xml_document& document) {
  // An empty or unparsed document has a null root; its attributes read as "", so the test fails.
  const pugi::xml_node root = document.document_element();
  // "Partial" goes through SameText, but "ElementClass" must equal "TApplicationRole" exactly.
  return SameText(root.attribute("Partial").value(), "True") &&
         std::string_view(root.first_child().attribute("ElementClass").value()) == "TApplicationRole";
}

void ReportRoles(const pugi::xml_document& document, TStringList& report) {
  // A role without a RoleName child is reported as "" with its quotes.
  for (pugi::xml_node role : document.document_element().first_child().children())
    report.Add('"' + std::string(role.child_value("RoleName")) + '"');
}

void MarkRolesImported(const std::string& definitionFile) {
  TZMQIniFile ini(UpgradeIniFile(definitionFile));
  ini.WriteString(kUpgradeSection, kRolesImportedKey, "1");
  // Without UpdateFile the written value would not reach the file.
  ini.UpdateFile();
}

}  // namespace

bool ExtendedRolesImported(const std::string& definitionFile) {
  TZMQIniFile ini(UpgradeIniFile(definitionFile));
  const std::string value = ini.ReadString(kUpgradeSection, kRolesImportedKey, "");
  // "1" or any other text counts as imported; an empty value (no key), "0" and "False" under
  // SameText do not.
  return !value.empty() && value != "0" && !SameText(value, "False");
}

TStringList ImportExtendedRoles(const std::string& definitionFile) {
  TStringList report;
  const std::vector<std::string> documents = RoleDocuments(definitionFile);
  // With no "*.xml" documents, the definition is neither loaded nor saved, but the import is still
  // marked below.
  if (!documents.empty()) {
    TInetMgrModel definition;
    definition.ModelEditMode = tModelEditMode::mdmLXR;
    LoadModelFromFile(definition, definitionFile);
    for (const std::string& file : documents) {
      pugi::xml_document document;
      LoadXMLDocumentFromFile(document, file);
      // Documents that are not partial role lists are skipped without being merged or reported.
      if (!IsRoleDocument(document)) continue;
      LoadFromXMLDocument(definition, document);
      ReportRoles(document, report);
    }
    // A role document whose list is empty merges nothing reportable, so it alone does not cause a
    // save.
    if (!report.Empty()) SaveModelToFile(definition, definitionFile);
  }
  // This is reached only when no load or merge threw, so a failed import leaves the mark unset and
  // it is tried again.
  MarkRolesImported(definitionFile);
  return report;
}

void ExportAccountToXML(const TInetMgrModel& model, const TUserAccount& account, const std::string& fileName) {
  TUserAccountImportList records;
  auto record = std::make_unique<TUserAccountImport>();
  account.ExportTo(*record);
  records.Add(std::move(record));
  pugi::xml_document document;
  SaveToXMLDocument(model, document, &records);
  SaveXMLDocumentToFile(document, fileName);
}

void LoadAccountRecords(TInetMgrModel& model, const std::string& fileName, TUserAccountImportList& records) {
  try {
    pugi::xml_document document;
    LoadXMLDocumentFromFile(document, fileName);
    LoadFromXMLDocument(model, document, &records);
  } catch (const std::exception&) {
    // Records read before a failure are discarded, so an unreadable document ends in the same
    // error as an empty one; the original exception's text is lost.
    records.DeleteAll();
  }
  if (records.Count() == 0) throw std::runtime_error(FillPlaceholders(kNoAccountsInFile, {fileName}));
}

}  // namespace vorlin

#include "server/tools/ModelTool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "admin/settings/AccountImport.h"
#include "common/model/ObjModel.h"
#include "common/model/ObjModelFiles.h"
#include "common/model/ObjModelXml.h"
#include "platform/core/AtomicFile.h"
#include "server/tools/ModelSummary.h"

namespace vorlin {

namespace fs = std::filesystem;

const char* const kImportNoAccounts = "Soubor %s neobsahuje definice uživ.účtů";
const char* const kImportNoValidAccounts = "Soubor %s neobsahuje platné definice uživ.účtů";

namespace {

constexpr const char* kImportLogFileName = "import.log";

std::string WithFileName(const char* message, const std::string& fileName) {
  std::string text = message;
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, fileName);
  return text;
}

// Raises the file layer's "Cannot open file" error when fileName cannot be
// read: a missing definition would otherwise read as an empty model.
void RequireReadableFile(const std::string& fileName) {
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  ::close(fd);
  if (fs::is_directory(fileName)) throw std::runtime_error("Cannot open file \"" + fileName + "\". Is a directory");
}

bool HasPassword(const std::string& connectionString) {
  return MaskConnectionPasswords(connectionString) != connectionString;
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
  if (records.Count() == 0) throw std::runtime_error(WithFileName(kImportNoAccounts, xmlFile));

  TAccountImportResult result;
  ClassifyImport(model, records, result.added, result.updated, result.rejected);
  if (result.added + result.updated == 0) throw std::runtime_error(WithFileName(kImportNoValidAccounts, xmlFile));

  TStringList log;
  result.imported = ImportAccounts(model, records, log);
  if (result.imported > 0) SaveModelToFile(model, FolderUserFile(folder));
  std::string text;
  for (const std::string& line : log.Lines()) text += line + "\n";
  result.logFile = (fs::path(folder) / kImportLogFileName).string();
  // The log names accounts: readable by the owner only, like the user file.
  WriteFileAtomically(result.logFile, text, 0600);
  return result;
}

bool ExportDefinition(const std::string& folder, const std::string& xmlFile) {
  std::string definitionFile = FolderDefinitionFile(folder);
  RequireReadableFile(definitionFile);
  TInetMgrModel model;
  model.ModelEditMode = tModelEditMode::mdmLXR;
  LoadModelFromFile(model, definitionFile);
  pugi::xml_document document;
  SaveToXMLDocument(model, document);
  SaveXMLDocumentToFile(document, xmlFile);
  const TConnectionManager& connection = model.DefinitionConnection();
  return HasPassword(connection.RW_ConnectionString) || HasPassword(connection.R_ConnectionString);
}

void BuildDefinition(const std::string& xmlFile, const std::string& definitionFile) {
  pugi::xml_document document;
  LoadXMLDocumentFromFile(document, xmlFile);
  TInetMgrModel model;
  model.ModelEditMode = tModelEditMode::mdmLXR;
  LoadFromXMLDocument(model, document);
  SaveModelToFile(model, definitionFile);
}

}  // namespace vorlin

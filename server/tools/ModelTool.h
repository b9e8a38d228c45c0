// The commands of the vorlin_model tool over a model folder (a folder
// holding "lxrdef.idt", the definition, and "user.idt", the user half).
//
// Every command reads whole files and writes whole files: a model file
// through SaveModelToFile, an XML document and the import log through a
// temporary file renamed over the target, so a failure never leaves a
// half-written file. Errors propagate as the exceptions of the layers that
// raise them (model files, XML documents, the file system).
#pragma once

#include <string>
#include <vector>

namespace vorlin {

class TInetMgrModel;

// The folder's definition file name ("<folder>/lxrdef.idt") and user file
// name ("<folder>/user.idt").
std::string FolderDefinitionFile(const std::string& folder);
std::string FolderUserFile(const std::string& folder);

// Loads both halves of the folder's model in mdmEndUser. A missing user file
// reads as an empty user half; a definition that cannot be opened raises
// "Cannot open file \"<folder>/lxrdef.idt\". <reason>" (a model needs one).
void LoadModelFolder(TInetMgrModel& model, const std::string& folder);

// Writes every account of the folder's model, in list order, as a
// TUserAccountImportList exchange document (mdmEndUser). Returns the number
// of accounts written.
int ExportAccounts(const std::string& folder, const std::string& xmlFile);

extern const char* const kImportNoAccounts;       // "Soubor %s neobsahuje definice uživ.účtů"
extern const char* const kImportNoValidAccounts;  // "Soubor %s neobsahuje platné definice uživ.účtů"

struct TAccountImportResult {
  int added = 0;
  int updated = 0;
  int rejected = 0;
  int imported = 0;
  std::string logFile;
};

// Imports the accounts of an exchange document into the folder's model:
// the records are classified (added, updated, rejected), imported, the user
// file is saved when any record was imported, and the import log is written
// to "import.log" in the folder, one line per log entry. A document without
// records raises kImportNoAccounts, one whose records would all be rejected
// kImportNoValidAccounts (with the document's name); nothing is written then.
TAccountImportResult ImportAccountsFromFile(const std::string& xmlFile, const std::string& folder);

extern const char* const kImportNoRoleOverrides;  // "Soubor %s neobsahuje předefinování rolí"

// Reads the role overrides (the end user's role names and notice boards) of
// a TUserOverrides_ApplicationRoleList exchange document (mdmEndUser) into
// the folder's user file; an override whose identity is already there is
// replaced. Returns the number read. A document without overrides raises
// kImportNoRoleOverrides (with the document's name), one naming a role that
// the definition lacks kImportUnknownRole; nothing is written then.
int ImportRoleOverrides(const std::string& xmlFile, const std::string& folder);

// An element of a definition that its exchange document leaves out.
struct TLeftOutElement {
  std::string ClassName;
  std::string Name;  // the element's display name
  std::string InstanceID;
};

struct TDefinitionExport {
  // A definition connection string holds a password (the document then holds it too).
  bool HoldsPassword = false;
  // Elements that hang under no application type (their owner is missing),
  // in the order of the model's lists: the document nests every element
  // under its application type, so these are not in it.
  std::vector<TLeftOutElement> LeftOut;
};

// Writes the folder's definition (read in mdmLXR) as a whole-model exchange
// document.
TDefinitionExport ExportDefinition(const std::string& folder, const std::string& xmlFile);

// Reads a whole-model exchange document of mdmLXR and writes it as a
// definition file.
void BuildDefinition(const std::string& xmlFile, const std::string& definitionFile);

}  // namespace vorlin

// What the account editor's window exchanges with files: the extended role
// definitions that the maker ships as XML documents in the "role" folder
// beside the definition file, and accounts written to or read from XML
// exchange documents.
#pragma once

#include <string>

#include "common/model/ObjModel.h"
#include "platform/core/StringList.h"

namespace vorlin {

extern const char* const kNoAccountsInFile;  // "Soubor %s neobsahuje definice uživ.účtů"

// Whether "xmlrole" in section "UPGRADE" of "vorlin0.ini" beside the
// definition file says that the roles were imported.
bool ExtendedRolesImported(const std::string& definitionFile);

// Imports every "*.xml" document of the "role" folder beside definitionFile
// that is a partial document whose first list holds roles into the
// definition (roles of the same identity are replaced with what they bring)
// and saves the definition. Marks the import as done in "vorlin0.ini", also
// when there was nothing to import. Returns the imported roles' names, each
// quoted, one per line. A document that cannot be read raises and leaves
// the definition file as it was.
TStringList ImportExtendedRoles(const std::string& definitionFile);

// Writes account as an exchange document of one account record.
void ExportAccountToXML(const TInetMgrModel& model, const TUserAccount& account, const std::string& fileName);

// Reads the account records of an exchange document; raises
// kNoAccountsInFile (with fileName) for anything else or an empty list.
void LoadAccountRecords(TInetMgrModel& model, const std::string& fileName, TUserAccountImportList& records);

}  // namespace vorlin

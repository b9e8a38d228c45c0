// Import of user accounts from exchange records (the records of an XML
// account document) into a loaded model: a dry-run classification for the
// confirmation question, the import itself with its per-record log, and the
// conversion of an exchanged parameter value text to an account parameter.
//
// Each record succeeds or fails on its own: a failing record leaves the model
// as it was before that record and only adds its lines to the log. The model
// is changed from one thread (the administration program's main thread).
#pragma once

#include <string_view>

#include "common/model/ObjModel.h"
#include "platform/core/StringList.h"
#include "platform/db/DbValue.h"
#include "platform/db/FieldTypes.h"

namespace vorlin {

extern const char* const kImportDuplicateIDs;  // "Import vytvořil duplictní IDy instancí"

enum class TImportRecordKind { irkAdded, irkUpdated, irkRejected };

// What importing record would do: irkUpdated when an account of the same
// AccountName exists (exact, non-empty name) and the record validates;
// irkRejected when it does not validate, or when no account has its name but
// one has its Username and Password (exact, non-empty user name); otherwise
// irkAdded when it validates.
TImportRecordKind ClassifyImportRecord(const TInetMgrModel& model, const TUserAccountImport& record);

// Counts the records of each kind (ClassifyImportRecord). Changes nothing.
void ClassifyImport(const TInetMgrModel& model, const TUserAccountImportList& records, int& added, int& updated,
                    int& rejected);

// Imports the records in order, appending to log for record k (from 1)
// "%.4d ------------ Import účtu <AccountName>" and then its outcome lines.
// A record whose name exists replaces that account by a new one (the
// record's values, moved to the end of the accounts) that keeps the
// replaced account's identity, so that its logins stay valid; a new
// name whose user name and password are taken is refused; any other record
// becomes a new account of the record's role with its parameter values set
// from the record's entries. Returns the number of records imported.
int ImportAccounts(TInetMgrModel& model, const TUserAccountImportList& records, TStringList& log);

// The value that text gives a parameter of dataType:
//   ftSmallint, ftInteger, ftWord, ftAutoInc: a decimal integer (StrToInt);
//   ftBoolean: true when the first character, upper-cased, is 1-9, A, T or Y;
//   ftFloat, ftCurrency, ftBCD: the trimmed text with "." as decimal
//     separator, else with the system's separator;
//   ftDate, ftDateTime: a date and time in the system format (an ISO 8601
//     text, the form account values are kept in, is accepted as well);
//   any other type: the text itself.
// An empty text gives false for ftBoolean and Null otherwise. A text that
// does not convert raises EConvertError with the conversion's message.
TDbValue ParamValueFromText(TFieldType dataType, std::string_view text);

// param takes dataType and the value of ParamValueFromText, kept as its
// locale-free text (TDbValue::AsString; Null as the empty text). On error
// param is left unchanged.
void SetParamValueFromText(TAccountParameter& param, TFieldType dataType, std::string_view text);

}  // namespace vorlin

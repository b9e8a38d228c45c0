#include "admin/settings/AccountImport.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "platform/core/FormatSettings.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

const char* const kImportDuplicateIDs = "Import vytvořil duplictní IDy instancí";

namespace {

const char* const kLogAccountExists = "Účet již existuje";
const char* const kLogLoginTaken =
    "Účet obsahuje již existující kombinaci uživ.jména a hesla. Import se nezdařil.";
const char* const kLogUpdated = "Účet byl aktualizován";
const char* const kLogImported = "Účet byl naimportován";
const char* const kLogUpdateFailed = "Účet se nepodařilo aktualizovat: ";
const char* const kLogImportFailed = "Účet se nepodařilo naimportovat: ";

// The first account named name, compared exactly; none for an empty name.
TUserAccount* FindAccountByName(const TInetMgrModel& model, const std::string& name) {
  if (name.empty()) return nullptr;
  const TUserAccountsList& accounts = model.UserAccounts();
  for (int i = 0; i < accounts.Count(); ++i)
    if (accounts.Items(i).AccountName == name) return &accounts.Items(i);
  return nullptr;
}

bool Validates(const TInetMgrModel& model, const TUserAccountImport& record) {
  try {
    record.Validate(model);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string RecordHeader(int number, const std::string& accountName) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%.4d", number);
  return std::string(prefix) + " ------------ Import účtu " + accountName;
}

// Sets the account's values of the parameters of its role from the record's
// entries, by parameter type; values without an entry keep what
// RebuildParameterValues gave them.
void SetParamValuesFromRecord(TUserAccount& account, const TApplicationRole& role, const TUserAccountImport& record) {
  const TEvidenceItemsList& items = role.EvidenceItems();
  for (int i = 0; i < items.Count(); ++i) {
    const TParamDefsList& defs = items.Items(i).ParamDefs();
    for (int d = 0; d < defs.Count(); ++d) {
      const TParamDef& def = defs.Items(d);
      const TParamTypeDef* type = def.ParamType();
      if (!type) continue;
      TAccountParameter* value = account.ParameterValues.FindParam(def.ParamName);
      const TUserAccountParamInfo* entry = record.ParamsInfo().FindByParamType(type->InstanceID());
      if (value && entry) SetParamValueFromText(*value, type->ParamDataType, entry->ValueAsString);
    }
  }
}

// Fills account (already in the model's accounts) from record and links it
// under the record's role. On error the caller deletes the account, which
// also takes it out of the role again.
void FillAccount(TInetMgrModel& model, TUserAccount& account, const TUserAccountImport& record) {
  record.Validate(model);
  const std::string ownID = account.InstanceID();
  Visited_AssignFrom(account, record);
  account.SetInstanceID(ownID);
  auto* role = static_cast<TApplicationRole*>(model.ApplicationRoles().FindByInstanceID(record.detApplicationRoleID));
  if (!role) throw std::runtime_error(kImportUnknownRole);  // Validate saw it; guards a handler that removed it
  role->UserAccounts().Add(account);
  account.RebuildParameterValues();
  SetParamValuesFromRecord(account, *role, record);
  if (model.HasDuplicateIDs()) throw std::runtime_error(kImportDuplicateIDs);
}

// Imports one record; returns whether it succeeded. Appends the outcome to log.
bool ImportRecord(TInetMgrModel& model, const TUserAccountImport& record, TStringList& log) {
  TUserAccount* existing = FindAccountByName(model, record.AccountName);
  if (existing) {
    log.Add(kLogAccountExists);
  } else if (model.FindAccountByLogin(record.Username, record.Password)) {
    log.Add(kLogLoginTaken);
    return false;
  }
  const bool wasModified = model.Modified();
  TUserAccount* account = nullptr;
  try {
    auto created = std::make_unique<TUserAccount>();
    created->CreateInstanceID(true);
    account = &static_cast<TUserAccount&>(model.UserAccounts().Add(std::move(created)));
    FillAccount(model, *account, record);
  } catch (const std::exception& e) {
    // Delete unlinks the account from every list that still holds it (its
    // role's accounts included) and frees it.
    if (account) account->Delete();
    model.SetModified(wasModified);
    log.Add((existing ? kLogUpdateFailed : kLogImportFailed) + std::string(e.what()));
    return false;
  }
  if (existing) {
    // The account stays the same account: its identity is what the user
    // cookies of its logins and the other installations' copies name.
    std::string identity = existing->InstanceID();
    existing->Delete();
    account->SetInstanceID(std::move(identity));
    log.Add(kLogUpdated);
  } else {
    log.Add(kLogImported);
  }
  return true;
}

bool IsIntegerType(TFieldType t) {
  return t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftWord ||
         t == TFieldType::ftAutoInc;
}

bool IsFloatType(TFieldType t) {
  return t == TFieldType::ftFloat || t == TFieldType::ftCurrency || t == TFieldType::ftBCD;
}

bool IsTrueText(std::string_view text) {
  const char first = UpperCase(text.substr(0, 1))[0];
  return (first >= '1' && first <= '9') || first == 'A' || first == 'T' || first == 'Y';
}

double FloatFromText(std::string_view text) {
  double value;
  if (TryTextToFloat(TrimView(text), value, '.')) return value;
  return StrToFloat(text);
}

// Exchanged documents carry dates as the system shows them; accounts keep
// them as ISO 8601, so an exported value comes back in that form too.
TDateTime DateTimeFromText(std::string_view text) {
  TDateTime value;
  if (TryStrToDateTime(text, value)) return value;
  if (ParseIsoDateTime(TrimView(text), value)) return value;
  return StrToDateTime(text);
}

}  // namespace

TImportRecordKind ClassifyImportRecord(const TInetMgrModel& model, const TUserAccountImport& record) {
  if (FindAccountByName(model, record.AccountName))
    return Validates(model, record) ? TImportRecordKind::irkUpdated : TImportRecordKind::irkRejected;
  if (model.FindAccountByLogin(record.Username, record.Password)) return TImportRecordKind::irkRejected;
  return Validates(model, record) ? TImportRecordKind::irkAdded : TImportRecordKind::irkRejected;
}

void ClassifyImport(const TInetMgrModel& model, const TUserAccountImportList& records, int& added, int& updated,
                    int& rejected) {
  added = updated = rejected = 0;
  for (int i = 0; i < records.Count(); ++i) {
    switch (ClassifyImportRecord(model, records.Items(i))) {
      case TImportRecordKind::irkAdded: ++added; break;
      case TImportRecordKind::irkUpdated: ++updated; break;
      case TImportRecordKind::irkRejected: ++rejected; break;
    }
  }
}

int ImportAccounts(TInetMgrModel& model, const TUserAccountImportList& records, TStringList& log) {
  int imported = 0;
  for (int i = 0; i < records.Count(); ++i) {
    const TUserAccountImport& record = records.Items(i);
    log.Add(RecordHeader(i + 1, record.AccountName));
    if (ImportRecord(model, record, log)) ++imported;
  }
  return imported;
}

TDbValue ParamValueFromText(TFieldType dataType, std::string_view text) {
  if (dataType == TFieldType::ftBoolean) return TDbValue(!text.empty() && IsTrueText(text));
  if (text.empty()) return TDbValue();
  if (IsIntegerType(dataType)) return TDbValue(StrToInt(text));
  if (IsFloatType(dataType)) return TDbValue(FloatFromText(text));
  if (dataType == TFieldType::ftDate || dataType == TFieldType::ftDateTime)
    return TDbValue(TDateValue{DateTimeFromText(text)});
  return TDbValue(std::string(text));
}

void SetParamValueFromText(TAccountParameter& param, TFieldType dataType, std::string_view text) {
  std::string value = ParamValueFromText(dataType, text).AsString();
  param.DataType = dataType;
  param.Value = std::move(value);
}

}  // namespace vorlin

// The user half of the application model: user accounts with their
// per-account parameter values, the end user's overrides of roles and
// evidence items, and the exchange form of accounts (export and import).
#pragma once

#include <string>
#include <string_view>

#include "common/model/ObjModelBase.h"
#include "platform/core/Collection.h"
#include "platform/core/StringList.h"
#include "platform/db/Command.h"
#include "platform/db/FieldTypes.h"

namespace vorlin {

class TUserAccountImport;

extern const char* const kImportUnknownRole;       // "Import obsahuje referenci na neexistující roli"
extern const char* const kImportUnknownParamType;  // "Import obsahuje referenci na neexistující typ parametru"
extern const char* const kImportMissingParamType;  // "Import neobsahuje referenci na v3echnz pot5ebn0 tzpz parametru"

// The attributes of a database parameter, as parameter records carry them.
enum class TParameterAttribute { paSigned, paNullable, paLong };
using TParameterAttributes = TEnumSet<TParameterAttribute>;

template <>
const TEnumTypeInfo& EnumTypeInfoOf<TParameterAttribute>();
template <>
const TEnumTypeInfo& EnumTypeInfoOf<TParameterDirection>();

// One per-account parameter value: name, data type, size, precision and the
// value as text (empty: no value). The record is that of a database
// parameter: it also carries the parameter's attributes, direction and
// numeric scale (kept, never used), and records written by the data layer
// hold the value as a variant of any scalar type, which is read as text.
class TAccountParameter : public TCollectionItem {
 public:
  VORLIN_PUBLISHED_CLASS(TAccountParameter)
  void Assign(const TPersistent& source) override;

  TParameterAttributes Attributes;
  TFieldType DataType = TFieldType::ftUnknown;
  TParameterDirection Direction = TParameterDirection::pdInput;
  std::string Name;
  int NumericScale = 0;
  int Precision = 0;
  int Size = 0;
  std::string Value;
};

class TAccountParameters : public TCollectionOf<TAccountParameter> {
 public:
  // By name, ASCII case ignored; none.
  TAccountParameter* FindParam(std::string_view name);
  const TAccountParameter* FindParam(std::string_view name) const;
};

// A registered user.
class TUserAccount : public TInetMgrBase {
 public:
  VORLIN_PUBLISHED_CLASS(TUserAccount)

  std::string AccountE_mail;
  std::string AccountName;
  std::string CatalogName;
  std::string detApplicationRoleID;
  TAccountParameters ParameterValues;
  std::string Password;
  std::string Username;

  // The linked role; none.
  TApplicationRole* Role() const;
  // Reconciles ParameterValues with the parameters of all evidence items of
  // the role (by ParamName): missing values are added with the definition's
  // name, data type, precision and size, values without a definition are
  // removed; an account without role loses all values.
  void RebuildParameterValues();
  // Fills the exchange record: the published properties, a new identity,
  // and one entry per per-account parameter type (existing, not a filter
  // type) of the role's parameters for which the account has a value.
  void ExportTo(TUserAccountImport& record) const;

  std::string DefaultName() const override { return "Nový uživatelský účet"; }
  std::string_view EditorFormName() const override { return "Tfrm_edUserAccount"; }
  // 0 AccountName, 1 CatalogName, 2 the role's name.
  std::string GetColumnText(int column) const override;

 protected:
  std::string* ForeignKey(const TClassInfo& target) override;
};

// The end user's version of a role.
class TUserOverride_ApplicationRole : public TInetMgrBase {
 public:
  VORLIN_PUBLISHED_CLASS(TUserOverride_ApplicationRole)

  TStringList BlackBoard;
  std::string detApplicationRoleID;
  std::string RoleName;

  TApplicationRole* Role() const;

  std::string DefaultName() const override { return "Nové uživatelské předefinování role"; }
  std::string_view EditorFormName() const override { return "Tfrm_edOverrideApplicationRole"; }
  // 0 RoleName, 1 the role's name.
  std::string GetColumnText(int column) const override;

 protected:
  std::string* ForeignKey(const TClassInfo& target) override;
};

// The end user's version of an evidence item.
class TUserOverride_EvidenceItem : public TInetMgrBase {
 public:
  VORLIN_PUBLISHED_CLASS(TUserOverride_EvidenceItem)

  std::string detEvidenceItemID;
  std::string EvidenceName;
  bool ForceSecureAccess = false;
  bool Visible = true;

  TEvidenceItem* EvidenceItem() const;

  std::string DefaultName() const override { return "Nové uživatelské předefinování evidence"; }
  std::string_view EditorFormName() const override { return "Tfrm_edOverrideEvidenceItem"; }
  // 0 EvidenceName, 1 the item's name.
  std::string GetColumnText(int column) const override;

 protected:
  std::string* ForeignKey(const TClassInfo& target) override;
};

// One parameter value of an exchanged account, by parameter type.
class TUserAccountParamInfo : public TInetMgrBase {
 public:
  VORLIN_PUBLISHED_CLASS(TUserAccountParamInfo)
  std::string detParamTypeDefID;
  std::string ParamTypeName;
  std::string ValueAsString;
};

class TUserAccountParamInfoList : public TInetMgrListOf<TUserAccountParamInfo> {
 public:
  // Sorted by detParamTypeDefID and owning its entries.
  explicit TUserAccountParamInfoList(T_V_DataElement* owner);
  // The entry of that parameter type (ASCII case ignored); none.
  TUserAccountParamInfo* FindByParamType(std::string_view paramTypeID) const;
};

// The exchange form of one account.
class TUserAccountImport : public TInetMgrBase {
 public:
  VORLIN_PUBLISHED_CLASS(TUserAccountImport)
  TUserAccountImport();

  std::string AccountE_mail;
  std::string AccountName;
  std::string CatalogName;
  std::string detApplicationRoleID;
  std::string Password;
  std::string Username;

  TUserAccountParamInfoList& ParamsInfo() const { return *params_; }
  // Adds an entry (owned by the record's list).
  TUserAccountParamInfo& AddParamInfo(std::string paramTypeID, std::string paramTypeName, std::string value);

  // Checks the record against model; raises kImportUnknownRole when the role
  // is not in the model, kImportUnknownParamType when an entry names a
  // parameter type the model lacks, kImportMissingParamType when a
  // per-account parameter type used by the role's evidence items has no
  // entry.
  void Validate(const TInetMgrModel& model) const;

 protected:
  // The entries as the list element "AccountParamsInfo".
  void SaveNestedXML(pugi::xml_node node) const override;
  void LoadNestedXML(pugi::xml_node node) override;

 private:
  TUserAccountParamInfoList* params_;
};

// ---- lists --------------------------------------------------------------------------

class TUserAccountsList : public TInetMgrListOf<TUserAccount> { public: using ListOf::ListOf; };
class TUserOverrides_ApplicationRoleList : public TInetMgrListOf<TUserOverride_ApplicationRole> {
 public:
  using ListOf::ListOf;
};
class TUserOverrides_EvidenceItemList : public TInetMgrListOf<TUserOverride_EvidenceItem> {
 public:
  using ListOf::ListOf;
};
// Exchange records; a free-standing list owns them.
class TUserAccountImportList : public TInetMgrListOf<TUserAccountImport> {
 public:
  explicit TUserAccountImportList(T_V_DataElement* owner = nullptr) : ListOf(owner) { SetOwnsObjects(true); }
};

}  // namespace vorlin

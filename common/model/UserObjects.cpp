/*
 * Implements the user side of the model: accounts with per-account parameter values, the end
 * user's overrides of roles and evidence items, and the exchange record used to export and import
 * accounts. An account reaches its role through detApplicationRoleID, and Role() looks the role up
 * through FindReferrer. The role's evidence items supply parameter definitions.
 * RebuildParameterValues reconciles ParameterValues with those definitions, and ExportTo copies
 * the matching values into a TUserAccountImport. The import record owns a sorted
 * TUserAccountParamInfoList, checks it against a model in Validate, and stores it as a nested XML
 * list element.
 */
#include "common/model/UserObjects.h"

#include <stdexcept>
#include <vector>

#include "common/model/ObjModel.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

// Messages of the exceptions Validate throws, one per check it makes.
const char* const kImportUnknownRole = "Import obsahuje referenci na neexistující roli";
const char* const kImportUnknownParamType = "Import obsahuje referenci na neexistující typ parametru";
const char* const kImportMissingParamType = "Import neobsahuje referenci na v3echnz pot5ebn0 tzpz parametru";

// ---- per-account parameter values ----------------------------------------------------

template <>
const TEnumTypeInfo& EnumTypeInfoOf<TParameterAttribute>() {
  // The enumerator names are listed in the declaration order of TParameterAttribute.
  static const TEnumTypeInfo info{"TParameterAttribute", {"paSigned", "paNullable", "paLong"}};
  return info;
}

template <>
const TEnumTypeInfo& EnumTypeInfoOf<TParameterDirection>() {
  static const TEnumTypeInfo info{"TParameterDirection",
                                  {"pdUnknown", "pdInput", "pdOutput", "pdInputOutput", "pdReturnValue"}};
  return info;
}

// The first five in the order records have always had them; the rest are
// written only when they differ from their defaults.
VORLIN_PUBLISH(TAccountParameter, TCollectionItem,
               Published<&TAccountParameter::Name>("Name"),
               Published<&TAccountParameter::DataType>("DataType"),
               Published<&TAccountParameter::Precision>("Precision"),
               Published<&TAccountParameter::Size>("Size"),
               Published<&TAccountParameter::Value>("Value").AsVariantText(),
               Published<&TAccountParameter::Attributes>("Attributes").Default(0),
               Published<&TAccountParameter::Direction>("Direction").Default(TParameterDirection::pdInput),
               Published<&TAccountParameter::NumericScale>("NumericScale").Default(0))

void TAccountParameter::Assign(const TPersistent& source) {
  // Only another TAccountParameter is copied field by field; any other source is handed to the
  // base class Assign.
  const auto* s = dynamic_cast<const TAccountParameter*>(&source);
  if (!s) return TCollectionItem::Assign(source);
  Attributes = s->Attributes;
  DataType = s->DataType;
  Direction = s->Direction;
  Name = s->Name;
  NumericScale = s->NumericScale;
  Precision = s->Precision;
  Size = s->Size;
  Value = s->Value;
}

// Linear scan with SameText, so when two entries differ only in ASCII case the first one wins.
TAccountParameter* TAccountParameters::FindParam(std::string_view name) {
  for (int i = 0; i < Count(); ++i)
    if (SameText((*this)[i].Name, name)) return &(*this)[i];
  return nullptr;
}

const TAccountParameter* TAccountParameters::FindParam(std::string_view name) const {
  // Reuses the non-const search; the cast only makes the call possible, and the result goes back
  // as a const pointer.
  return const_cast<TAccountParameters*>(this)->FindParam(name);
}

namespace {

// Every parameter definition of the role's evidence items, in list order.
std::vector<const TParamDef*> RoleParamDefs(const TApplicationRole& role) {
  // The pointers point into the role's own lists, so they stay valid only while those lists are
  // not changed. A name defined by two items appears twice.
  std::vector<const TParamDef*> defs;
  const TEvidenceItemsList& items = role.EvidenceItems();
  for (int i = 0; i < items.Count(); ++i) {
    const TParamDefsList& params = items.Items(i).ParamDefs();
    for (int p = 0; p < params.Count(); ++p) defs.push_back(&params.Items(p));
  }
  return defs;
}

// The per-account parameter type of a definition: existing and not a filter type.
const TParamTypeDef* AccountParamType(const TParamDef& def) {
  // Definitions without a type and filter-type definitions yield nullptr, so both export and
  // validation skip them.
  const TParamTypeDef* type = def.ParamType();
  return type && !type->IsHtmlFilterParam ? type : nullptr;
}

}  // namespace

// ---- TUserAccount --------------------------------------------------------------------

VORLIN_PUBLISH(TUserAccount, TInetMgrBase,
               Published<&TUserAccount::AccountE_mail>("AccountE_mail"),
               Published<&TUserAccount::AccountName>("AccountName"),
               Published<&TUserAccount::CatalogName>("CatalogName"),
               Published<&TUserAccount::detApplicationRoleID>("detApplicationRoleID"),
               Published<&TUserAccount::ParameterValues>("ParameterValues"),
               Published<&TUserAccount::Password>("Password"),
               Published<&TUserAccount::Username>("Username"))

std::string* TUserAccount::ForeignKey(const TClassInfo& target) {
  // Only TApplicationRole or a subclass gets the role id field; any other target gets nullptr, so
  // the account links to nothing else.
  return target.InheritsFrom(TApplicationRole::StaticClassInfo()) ? &detApplicationRoleID : nullptr;
}

TApplicationRole* TUserAccount::Role() const {
  // Gives nullptr when no role refers to this account.
  return static_cast<TApplicationRole*>(FindReferrer(TApplicationRole::StaticClassInfo(), 0));
}

void TUserAccount::RebuildParameterValues() {
  const TApplicationRole* role = Role();
  if (!role) {
    ParameterValues.Clear();
    return;
  }
  std::vector<const TParamDef*> defs = RoleParamDefs(*role);
  // Walks backwards so that Delete(i) cannot shift entries that are still to be checked.
  for (int i = ParameterValues.Count() - 1; i >= 0; --i) {
    bool defined = false;
    // Example: with definitions A and B and values a and C, a is kept because the match ignores
    // case, and C is deleted. The next loop then adds B, giving a and B.
    for (const TParamDef* def : defs) defined = defined || SameText(def->ParamName, ParameterValues[i].Name);
    if (!defined) ParameterValues.Delete(i);
  }
  for (const TParamDef* def : defs) {
    // Only missing names are added, so an existing value keeps its Value and its stored type
    // fields even if the definition changed. When two definitions share a name, only the first
    // adds an entry.
    if (ParameterValues.FindParam(def->ParamName)) continue;
    // Fields not set below (Value, Attributes, Direction, NumericScale) stay as Add creates them.
    TAccountParameter& value = ParameterValues.Add();
    value.Name = def->ParamName;
    value.DataType = def->ParamDataType;
    value.Precision = def->ParamPrecision;
    value.Size = def->ParamSize;
  }
}

void TUserAccount::ExportTo(TUserAccountImport& record) const {
  // The published properties are copied first, then the record gets its own new identity. Entries
  // already in the record are not cleared, and the duplicate check below also skips them.
  Visited_AssignFrom(record, *this);
  record.CreateInstanceID(true);
  const TApplicationRole* role = Role();
  // Without a role the record gets no parameter entries.
  if (!role) return;
  for (const TParamDef* def : RoleParamDefs(*role)) {
    const TParamTypeDef* type = AccountParamType(*def);
    if (!type) continue;
    const TAccountParameter* value = ParameterValues.FindParam(def->ParamName);
    // Skips definitions the account has no value for, and types already in the record. Two
    // definitions of one type therefore give a single entry carrying the first definition's value.
    if (!value || record.ParamsInfo().FindByParamType(type->InstanceID())) continue;
    // The entry is keyed by the type's InstanceID, while the account's value was found by the
    // definition's name.
    record.AddParamInfo(type->InstanceID(), type->ParamTypeName, value->Value);
  }
}

std::string TUserAccount::GetColumnText(int column) const {
  switch (column) {
    case 0: return AccountName;
    case 1: return CatalogName;
    case 2: {
      const TApplicationRole* role = Role();
      return role ? role->RoleName : std::string();
    }
    // Any column outside 0 to 2 gives an empty string.
    default: return {};
  }
}

// ---- overrides -----------------------------------------------------------------------

VORLIN_PUBLISH(TUserOverride_ApplicationRole, TInetMgrBase,
               Published<&TUserOverride_ApplicationRole::BlackBoard>("BlackBoard"),
               Published<&TUserOverride_ApplicationRole::detApplicationRoleID>("detApplicationRoleID"),
               Published<&TUserOverride_ApplicationRole::RoleName>("RoleName"))

std::string* TUserOverride_ApplicationRole::ForeignKey(const TClassInfo& target) {
  // Only TApplicationRole or a subclass gets the role id field; any other target gets nullptr.
  return target.InheritsFrom(TApplicationRole::StaticClassInfo()) ? &detApplicationRoleID : nullptr;
}

TApplicationRole* TUserOverride_ApplicationRole::Role() const {
  return static_cast<TApplicationRole*>(FindReferrer(TApplicationRole::StaticClassInfo(), 0));
}

std::string TUserOverride_ApplicationRole::GetColumnText(int column) const {
  if (column == 0) return RoleName;
  // Role() is looked up only for column 1. Other columns, or a missing role, give an empty string.
  const TApplicationRole* role = column == 1 ? Role() : nullptr;
  return role ? role->RoleName : std::string();
}

VORLIN_PUBLISH(TUserOverride_EvidenceItem, TInetMgrBase,
               Published<&TUserOverride_EvidenceItem::detEvidenceItemID>("detEvidenceItemID"),
               Published<&TUserOverride_EvidenceItem::EvidenceName>("EvidenceName"),
               Published<&TUserOverride_EvidenceItem::ForceSecureAccess>("ForceSecureAccess").Default(false),
               Published<&TUserOverride_EvidenceItem::Visible>("Visible").Default(true))

std::string* TUserOverride_EvidenceItem::ForeignKey(const TClassInfo& target) {
  // Only TEvidenceItem or a subclass gets the item id field; any other target gets nullptr.
  return target.InheritsFrom(TEvidenceItem::StaticClassInfo()) ? &detEvidenceItemID : nullptr;
}

TEvidenceItem* TUserOverride_EvidenceItem::EvidenceItem() const {
  return static_cast<TEvidenceItem*>(FindReferrer(TEvidenceItem::StaticClassInfo(), 0));
}

std::string TUserOverride_EvidenceItem::GetColumnText(int column) const {
  if (column == 0) return EvidenceName;
  // The linked item is looked up only for column 1. Other columns, or a missing item, give an
  // empty string.
  const TEvidenceItem* item = column == 1 ? EvidenceItem() : nullptr;
  return item ? item->EvidenceName : std::string();
}

// ---- account exchange ----------------------------------------------------------------

VORLIN_PUBLISH(TUserAccountParamInfo, TInetMgrBase,
               Published<&TUserAccountParamInfo::detParamTypeDefID>("detParamTypeDefID"),
               Published<&TUserAccountParamInfo::ParamTypeName>("ParamTypeName"),
               Published<&TUserAccountParamInfo::ValueAsString>("ValueAsString"))

TUserAccountParamInfoList::TUserAccountParamInfoList(T_V_DataElement* owner) : ListOf(owner) {
  // The list deletes its own entries. The comparison orders them by detParamTypeDefID and is
  // case-sensitive, while FindByParamType matches ignoring ASCII case.
  SetOwnsObjects(true);
  SetCompare([](const T_V_DataElement& a, const T_V_DataElement& b) {
    return static_cast<const TUserAccountParamInfo&>(a).detParamTypeDefID.compare(
        static_cast<const TUserAccountParamInfo&>(b).detParamTypeDefID);
  });
  SetSorted(true);
}

TUserAccountParamInfo* TUserAccountParamInfoList::FindByParamType(std::string_view paramTypeID) const {
  // FirstThat scans in list order instead of using the sort, because the match ignores case and
  // the sort does not. Returns nullptr when no entry matches.
  return static_cast<TUserAccountParamInfo*>(FirstThat([paramTypeID](const T_V_DataElement& e) {
    return SameText(static_cast<const TUserAccountParamInfo&>(e).detParamTypeDefID, paramTypeID);
  }));
}

VORLIN_PUBLISH(TUserAccountImport, TInetMgrBase,
               Published<&TUserAccountImport::AccountE_mail>("AccountE_mail"),
               Published<&TUserAccountImport::AccountName>("AccountName"),
               Published<&TUserAccountImport::CatalogName>("CatalogName"),
               Published<&TUserAccountImport::detApplicationRoleID>("detApplicationRoleID"),
               Published<&TUserAccountImport::Password>("Password"),
               Published<&TUserAccountImport::Username>("Username"))

TUserAccountImport::TUserAccountImport() {
  // AddChildList takes over the list; params_ keeps a raw pointer to it for the record's lifetime.
  params_ = &static_cast<TUserAccountParamInfoList&>(AddChildList(std::make_unique<TUserAccountParamInfoList>(this)));
}

TUserAccountParamInfo& TUserAccountImport::AddParamInfo(std::string paramTypeID, std::string paramTypeName,
                                                        std::string value) {
  auto info = std::make_unique<TUserAccountParamInfo>();
  // Each entry gets a new identity of its own.
  info->CreateInstanceID(true);
  info->detParamTypeDefID = std::move(paramTypeID);
  info->ParamTypeName = std::move(paramTypeName);
  info->ValueAsString = std::move(value);
  // Add takes ownership of the entry; the returned reference points to it inside the list.
  return static_cast<TUserAccountParamInfo&>(params_->Add(std::move(info)));
}

void TUserAccountImport::Validate(const TInetMgrModel& model) const {
  // An empty role id counts as an unknown role without any lookup.
  const auto* role = detApplicationRoleID.empty()
                         ? nullptr
                         : static_cast<TApplicationRole*>(model.ApplicationRoles().FindByInstanceID(detApplicationRoleID));
  if (!role) throw std::runtime_error(kImportUnknownRole);
  // Every entry must name a type that exists in the model; an empty id fails the same way.
  for (int i = 0; i < params_->Count(); ++i) {
    const std::string& typeID = params_->Items(i).detParamTypeDefID;
    if (typeID.empty() || !model.ParamTypeDefs().FindByInstanceID(typeID))
      throw std::runtime_error(kImportUnknownParamType);
  }
  // Each non-filter type used by the role needs an entry; extra entries for unused types pass.
  // Because the checks run in this order, an unknown role is the only error reported.
  for (const TParamDef* def : RoleParamDefs(*role)) {
    const TParamTypeDef* type = AccountParamType(*def);
    if (type && !params_->FindByParamType(type->InstanceID())) throw std::runtime_error(kImportMissingParamType);
  }
}

void TUserAccountImport::SaveNestedXML(pugi::xml_node node) const { SaveListXML(node, "AccountParamsInfo", *params_); }

void TUserAccountImport::LoadNestedXML(pugi::xml_node node) {
  // A missing AccountParamsInfo element leaves the current entries as they are.
  if (pugi::xml_node list = node.child("AccountParamsInfo")) params_->LoadFromXML(list);
}

}  // namespace vorlin

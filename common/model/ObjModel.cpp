/*
 * Implements the shared behaviour of the model's elements, the application type and role elements,
 * and the model itself. TInetMgrBase derives display names and reference keys from each subclass's
 * column text and ForeignKey, and saves or loads XML as its published properties followed by the
 * nested lists a subclass writes. Editor form classes live in one process-wide registry, keyed by
 * name and guarded by a mutex. Types and roles create their child lists in their constructors and
 * keep pointers into them. The model builds its twelve top-level lists in a fixed order, adds
 * built-in editors and application types, installs its event handlers, and then starts unmodified.
 */
#include "common/model/ObjModel.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>

#include "common/model/ZMXMLVisited.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

// Each %s is filled by FormatOne, which passes the message to StringReplace.
const char* const kNoDefaultCatalogForType = "Pro typ katalogu %s není nastaven výchozí katalog";
const char* const kNoConnectionString = "Není nastaven připojovací řetězec";
const char* const kNoDefaultCatalogForRole = "pro roli %s není definován výchozí katalog";
const char* const kParamTypeInUseQuestion =
    "Zvolený typ parametru je v evidencích používán. Opravdu ho mám odstranit?";

// The names are listed in enumerator order, because the reflection info maps each name to its
// position.
template <>
const TEnumTypeInfo& EnumTypeInfoOf<tModelEditMode>() {
  // A function-local static is built once, on the first call, and C++ makes that initialisation
  // thread-safe.
  static const TEnumTypeInfo info{"tModelEditMode", {"mdmLXR", "mdmEndUser"}};
  return info;
}

template <>
const TEnumTypeInfo& EnumTypeInfoOf<tAccessProtocolType>() {
  static const TEnumTypeInfo info{"tAccessProtocolType", {"apDefault", "apHttp", "apHttps"}};
  return info;
}

template <>
const TEnumTypeInfo& EnumTypeInfoOf<tEvidenceActionResultURLField>() {
  static const TEnumTypeInfo info{"tEvidenceActionResultURLField", {"eariFIELDTEXT", "eariACTIONRESULT"}};
  return info;
}

// apDefault, and any value not listed, gives an empty text.
std::string_view AccessProtocolText(tAccessProtocolType protocol) {
  switch (protocol) {
    case tAccessProtocolType::apHttp: return "http";
    case tAccessProtocolType::apHttps: return "https";
    default: return "";
  }
}

// "od.DateTime" gives "od". A name without a point gives npos, so substr returns the whole name.
std::string_view ParamBaseName(std::string_view name) { return name.substr(0, name.find('.')); }

// For "od.DateTime", point is 2 and the lookup is of "ftDateTime". For "a.b.c" it is "ftb.c",
// which is not found, so the result is ftUnknown. A name without a point is also ftUnknown.
TFieldType ParamNameDataType(std::string_view name) {
  size_t point = name.find('.');
  if (point == std::string_view::npos) return TFieldType::ftUnknown;
  int64_t ordinal = EnumTypeInfoOf<TFieldType>().OrdinalOf("ft" + std::string(name.substr(point + 1)));
  return ordinal < 0 ? TFieldType::ftUnknown : static_cast<TFieldType>(ordinal);
}

// ---- TInetMgrBase --------------------------------------------------------------------

VORLIN_PUBLISH_ABSTRACT(TInetMgrBase, T_V_DataElement)

std::string TInetMgrBase::DisplayName() const {
  // Falls back to the registered class name when column 0 is empty.
  std::string text = GetColumnText(0);
  return text.empty() ? std::string(ClassInfo().Name) : text;
}

// With no target class the element's own identity is the key. Otherwise the key is the foreign-key
// property for that class, or empty when the element has none for it.
std::string TInetMgrBase::GetReferenceKey(const TClassInfo* targetClass) const {
  if (!targetClass) return InstanceID();
  const std::string* key = ForeignKey(*targetClass);
  return key ? *key : std::string();
}

void TInetMgrBase::ReferrerChanged(T_V_DataElement& referrer, bool removed) {
  // Linking stores the referrer's identity in the matching key and unlinking clears it. Classes
  // whose ForeignKey gives null ignore the change.
  if (std::string* key = ForeignKey(referrer.ClassInfo())) *key = removed ? std::string() : referrer.InstanceID();
}

void TInetMgrBase::SaveToXML(pugi::xml_node node) const {
  // The visitor takes a non-const element. The published properties are written first, then
  // whatever nested lists the subclass adds in SaveNestedXML.
  Visited_WriteToXML(const_cast<TInetMgrBase&>(*this), node);
  SaveNestedXML(node);
}

void TInetMgrBase::LoadFromXML(T_V_Model* model, pugi::xml_node node) {
  // Loading follows the base element first, then the published properties, then the subclass's
  // nested lists, mirroring SaveToXML.
  T_V_DataElement::LoadFromXML(model, node);
  Visited_ReadFromXML(*this, node);
  LoadNestedXML(node);
}

void TInetMgrBase::SaveListXML(pugi::xml_node node, const char* name, const T_V_AbstractDataList& list) {
  // Each list gets its own child element, named name, under node.
  list.SaveToXML(node.append_child(name));
}

namespace {

struct TEditorFormRegistry {
  std::mutex lock;
  // std::less<> allows find with a string_view, as EditorFormClass does, without building a
  // std::string.
  std::map<std::string, T_V_EditorFormClass, std::less<>> forms;
};

TEditorFormRegistry& EditorForms() {
  // Created on first use, so a registration from another static initialiser still finds the
  // registry ready.
  static TEditorFormRegistry registry;
  return registry;
}

}  // namespace

void TInetMgrBase::RegisterEditorForm(std::string_view formName, T_V_EditorFormClass formClass) {
  TEditorFormRegistry& registry = EditorForms();
  std::lock_guard guard(registry.lock);
  // A null class removes the name. Registering a name again replaces the earlier class.
  if (formClass)
    registry.forms[std::string(formName)] = formClass;
  else
    registry.forms.erase(std::string(formName));
}

T_V_EditorFormClass TInetMgrBase::EditorFormClass() const {
  std::string_view name = EditorFormName();
  // An element without a form name gets none without taking the lock. A name that was never
  // registered also gives null.
  if (name.empty()) return nullptr;
  TEditorFormRegistry& registry = EditorForms();
  std::lock_guard guard(registry.lock);
  auto it = registry.forms.find(name);
  return it == registry.forms.end() ? nullptr : it->second;
}

// Null when the element has no model or its model is not a TInetMgrModel.
TInetMgrModel* TInetMgrBase::InetModel() const { return dynamic_cast<TInetMgrModel*>(Model()); }

tModelEditMode TInetMgrBase::EditMode() const {
  TInetMgrModel* model = InetModel();
  // Elements outside an TInetMgrModel behave as in mdmLXR.
  return model ? model->ModelEditMode : tModelEditMode::mdmLXR;
}

// ---- TApplicationType ----------------------------------------------------------------

VORLIN_PUBLISH(TApplicationType, TInetMgrBase,
               Published<&TApplicationType::DefaultCatalog>("DefaultCatalog"),
               Published<&TApplicationType::DisplayLabel>("DisplayLabel"),
               Published<&TApplicationType::TypeName>("TypeName"))

TApplicationType::TApplicationType() {
  // AddChildList owns the lists. roles_ and paramTypes_ only point into them, for as long as the
  // element lives.
  roles_ = &static_cast<TApplicationRolesList&>(AddChildList(std::make_unique<TApplicationRolesList>(this)));
  paramTypes_ = &static_cast<TParamTypeDefsList&>(AddChildList(std::make_unique<TParamTypeDefsList>(this)));
}

// Column 0 is also what DisplayName shows; columns other than 0 and 1 are empty.
std::string TApplicationType::GetColumnText(int column) const {
  switch (column) {
    case 0: return TypeName;
    case 1: return DefaultCatalog;
    default: return {};
  }
}

void TApplicationType::DeleteChildren() {
  roles_->DeleteAll();
  paramTypes_->DeleteAll();
}

void TApplicationType::SaveNestedXML(pugi::xml_node node) const {
  // Parameter types are written before roles, each under its own element.
  SaveListXML(node, "ParamTypeDefs", *paramTypes_);
  SaveListXML(node, "ApplicationRoles", *roles_);
}

namespace {

std::string FormatOne(const char* format, const std::string& value) {
  // Used for messages with one %s, such as kNoDefaultCatalogForType.
  return StringReplace(format, "%s", value, 0);
}

}  // namespace

std::unique_ptr<TModelDataSet> TApplicationType::CreateDataSet(TADOConnection* connection) const {
  // A caller's connection is used as it is, with no catalog check.
  if (connection) return std::make_unique<TModelDataSet>(*connection);
  TInetMgrModel* model = InetModel();
  // The model's own settings take precedence; only an element outside a model uses the process
  // instance.
  std::shared_ptr<T_GlobalSettings> settings = model ? model->GlobalSettings() : T_GlobalSettings::Instance();
  TPooledConnection pooled;
  {
    // The read lock is held only while the manager is read and the connection is made. It is
    // released on exit from the block, including when the throw below leaves it.
    auto lock = settings->ReadLock();
    const TConnectionManager& manager = settings->DefinitionConnection();
    // An empty DefaultCatalog is accepted when the manager does not support catalogs.
    if (manager.SupportsCatalogs && DefaultCatalog.empty())
      throw std::runtime_error(FormatOne(kNoDefaultCatalogForType, TypeName));
    pooled = manager.CreateConnection(true, DefaultCatalog);
  }
  // An empty pooled connection, for example one with no connection string set, ends here.
  if (!pooled) throw std::runtime_error(kNoConnectionString);
  return std::make_unique<TModelDataSet>(std::move(pooled));
}

// ---- TApplicationRole ----------------------------------------------------------------

VORLIN_PUBLISH(TApplicationRole, TInetMgrBase,
               Published<&TApplicationRole::detApplicationTypeID>("detApplicationTypeID"),
               Published<&TApplicationRole::RoleName>("RoleName"))

TApplicationRole::TApplicationRole() {
  items_ = &static_cast<TEvidenceItemsList&>(AddChildList(std::make_unique<TEvidenceItemsList>(this)));
  accounts_ = &static_cast<TUserAccountsList&>(AddChildList(std::make_unique<TUserAccountsList>(this)));
  overrides_ = &static_cast<TUserOverrides_ApplicationRoleList&>(
      AddChildList(std::make_unique<TUserOverrides_ApplicationRoleList>(this)));
}

// Only an application type, or a class derived from it, links a role through detApplicationTypeID.
std::string* TApplicationRole::ForeignKey(const TClassInfo& target) {
  return target.InheritsFrom(TApplicationType::StaticClassInfo()) ? &detApplicationTypeID : nullptr;
}

TUserOverride_ApplicationRole* TApplicationRole::UserOverride(bool create) {
  // An existing override is returned whether or not create is set.
  if (overrides_->Count() > 0) return &overrides_->Items(0);
  if (!create) return nullptr;
  auto made = std::make_unique<TUserOverride_ApplicationRole>();
  made->CreateInstanceID(true);
  // This key ties the new override to this role.
  made->detApplicationRoleID = InstanceID();
  made->RoleName = RoleName;
  // Linked here; the model's override list takes it (added there first).
  return &static_cast<TUserOverride_ApplicationRole&>(overrides_->Add(std::move(made)));
}

std::string TApplicationRole::ShownName() const {
  // An override's RoleName is shown even when it is empty.
  if (overrides_->Count() > 0) return overrides_->Items(0).RoleName;
  return RoleName;
}

TApplicationType* TApplicationRole::ApplicationType() const {
  // The first referrer of the application type class. The cast holds because the lookup is by that
  // class.
  return static_cast<TApplicationType*>(FindReferrer(TApplicationType::StaticClassInfo(), 0));
}

std::string TApplicationRole::GetColumnText(int column) const {
  if (column != 0) return {};
  return EditMode() == tModelEditMode::mdmEndUser ? ShownName() : RoleName;
}

void TApplicationRole::SetColumnText(int column, const std::string& text) {
  if (column == 0) {
    // In end-user mode the edit goes to the override, so the designed RoleName stays as it was.
    if (EditMode() == tModelEditMode::mdmEndUser)
      UserOverride(true)->RoleName = text;
    else
      RoleName = text;
  }
  // The base is called for every column, including column 0.
  TInetMgrBase::SetColumnText(column, text);
}

void TApplicationRole::DeleteChildren() { items_->DeleteAll(); }

// Only evidence items are nested. Accounts and overrides are also held in the model's top-level
// lists.
void TApplicationRole::SaveNestedXML(pugi::xml_node node) const { SaveListXML(node, "EvidenceItems", *items_); }

// ---- TInetMgrModel -------------------------------------------------------------------

VORLIN_PUBLISH(TInetMgrModel, T_V_Model)

namespace {

// These indices must follow the order of the list classes passed to T_V_Model below. Each
// accessor's static_cast depends on that order.
enum TopLevelList {
  kEditors, kRoles, kTypes, kItems, kPages, kSwitches, kActions, kParams, kParamTypes, kAccounts,
  kRoleOverrides, kItemOverrides
};

}  // namespace

TInetMgrModel::TInetMgrModel() : TInetMgrModel(T_GlobalSettings::Instance()) {}

TInetMgrModel::TInetMgrModel(std::shared_ptr<T_GlobalSettings> settings)
    : T_V_Model({&T_V_ListClassOf<TParamEditorsList>, &T_V_ListClassOf<TApplicationRolesList>,
                 &T_V_ListClassOf<TApplicationTypesList>, &T_V_ListClassOf<TEvidenceItemsList>,
                 &T_V_ListClassOf<TEvidenceItemDetailPagesList>,
                 &T_V_ListClassOf<TEvidenceItemDetailPageSwitchesList>, &T_V_ListClassOf<TEvidenceItemActionsList>,
                 &T_V_ListClassOf<TParamDefsList>, &T_V_ListClassOf<TParamTypeDefsList>,
                 &T_V_ListClassOf<TUserAccountsList>, &T_V_ListClassOf<TUserOverrides_ApplicationRoleList>,
                 &T_V_ListClassOf<TUserOverrides_EvidenceItemList>}),
      settings_(std::move(settings)) {
  // Editors are not written to files; AddBuiltIns recreates them in every model.
  ParamEditors().SetPersisted(false);
  // Built-ins are added before the handlers exist, and SetModified(false) comes last, so a new
  // model starts unmodified despite them.
  AddBuiltIns();
  InstallHandlers();
  SetModified(false);
}

TInetMgrModel::~TInetMgrModel() {
  // The handlers refer to this model; nothing may call them while it goes.
  OnBeforeAdd = nullptr;
  OnAfterAdd = nullptr;
  OnBeforeDelete = nullptr;
  OnAfterDelete = nullptr;
  OnBeforeDeleteElement = nullptr;
  OnBeforeEdit = nullptr;
  OnAfterEdit = nullptr;
}

TParamEditorsList& TInetMgrModel::ParamEditors() const {
  // Every typed accessor casts the list at its TopLevelList index.
  return static_cast<TParamEditorsList&>(ChildLists(kEditors));
}
TApplicationRolesList& TInetMgrModel::ApplicationRoles() const {
  return static_cast<TApplicationRolesList&>(ChildLists(kRoles));
}
TApplicationTypesList& TInetMgrModel::ApplicationTypes() const {
  return static_cast<TApplicationTypesList&>(ChildLists(kTypes));
}
TEvidenceItemsList& TInetMgrModel::EvidenceItems() const {
  return static_cast<TEvidenceItemsList&>(ChildLists(kItems));
}
TEvidenceItemDetailPagesList& TInetMgrModel::EvidenceItemDetailPages() const {
  return static_cast<TEvidenceItemDetailPagesList&>(ChildLists(kPages));
}
TEvidenceItemDetailPageSwitchesList& TInetMgrModel::EvidenceItemDetailPageSwitches() const {
  return static_cast<TEvidenceItemDetailPageSwitchesList&>(ChildLists(kSwitches));
}
TEvidenceItemActionsList& TInetMgrModel::EvidenceItemActions() const {
  return static_cast<TEvidenceItemActionsList&>(ChildLists(kActions));
}
TParamDefsList& TInetMgrModel::ParamDefs() const { return static_cast<TParamDefsList&>(ChildLists(kParams)); }
TParamTypeDefsList& TInetMgrModel::ParamTypeDefs() const {
  return static_cast<TParamTypeDefsList&>(ChildLists(kParamTypes));
}
TUserAccountsList& TInetMgrModel::UserAccounts() const {
  return static_cast<TUserAccountsList&>(ChildLists(kAccounts));
}
TUserOverrides_ApplicationRoleList& TInetMgrModel::UserOverrides_ApplicationRole() const {
  return static_cast<TUserOverrides_ApplicationRoleList&>(ChildLists(kRoleOverrides));
}
TUserOverrides_EvidenceItemList& TInetMgrModel::UserOverrides_EvidenceItem() const {
  return static_cast<TUserOverrides_EvidenceItemList&>(ChildLists(kItemOverrides));
}

// Five editors and three application types, each under a fixed identity that is the same in every
// model.
void TInetMgrModel::AddBuiltIns() {
  for (std::string_view id : {kParamEditorDatumID, kParamEditorLookupID, kParamEditorPlainID, kParamEditorSelectID,
                              kParamEditorBooleanID})
    ParamEditors().Add(TParamEditor::CreateBuiltIn(id));
  const std::pair<std::string_view, const char*> types[] = {
      {kApplicationTypeVelanID, "Velan"},
      {kApplicationTypePemrakID, "Pemrák"},
      {kApplicationTypeBorkanekID, "Borkanek"},
  };
  for (const auto& [id, name] : types) {
    auto type = std::make_unique<TApplicationType>();
    type->SetInstanceID(std::string(id));
    type->TypeName = name;
    ApplicationTypes().Add(std::move(type));
  }
}

void TInetMgrModel::InstallHandlers() {
  // The handlers capture this, which is why the destructor clears them.
  OnAfterAdd = [this](T_V_AbstractDataList&, T_V_DataElement&) { SetModified(true); };
  OnAfterDelete = [this](T_V_AbstractDataList&) { SetModified(true); };
  OnAfterEdit = [this](T_V_EditorForm&, T_V_DataElement& element) {
    SetModified(true);
    // Editing an evidence item refreshes its parameter definitions from its SQL; other elements
    // are only marked modified.
    if (auto* item = dynamic_cast<TEvidenceItem*>(&element)) item->RefreshParamDefs();
  };
  OnBeforeDeleteElement = [this](T_V_DataElement& element) {
    auto* type = dynamic_cast<TParamTypeDef*>(&element);
    // EAbort stops the deletion when the user declines. A type not in use, or a model with no
    // OnConfirm, is deleted without asking.
    if (type && type->IsUsed() && OnConfirm && !OnConfirm(kParamTypeInUseQuestion)) throw EAbort();
  };
}

void TInetMgrModel::ClearUserLists() {
  // This clears only the user half; the definition lists are kept.
  UserAccounts().DeleteAll();
  UserOverrides_ApplicationRole().DeleteAll();
  UserOverrides_EvidenceItem().DeleteAll();
}

namespace {

// Compares without stopping at the first difference, so the time taken does
// not tell how much of a guessed password was right.
bool SameSecret(std::string_view a, std::string_view b) {
  // A length difference sets diff from the start, and the shorter text is padded with zeros. For
  // "ab" against "abc" the loop runs three times and still returns false, so a padding zero never
  // makes two texts match.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned char>(x ^ y);
  }
  return diff == 0;
}

}  // namespace

TUserAccount* TInetMgrModel::FindAccountByLogin(std::string_view username, std::string_view password) const {
  if (username.empty()) return nullptr;
  TUserAccountsList& accounts = UserAccounts();
  for (int i = 0; i < accounts.Count(); ++i) {
    TUserAccount& account = accounts.Items(i);
    // The user name is compared plainly and the password through SameSecret. The first match in
    // list order wins.
    if (account.Username == username && SameSecret(account.Password, password)) return &account;
  }
  return nullptr;
}

// Both go to the settings this model was built with, which need not be the process instance.
TConnectionManager& TInetMgrModel::DefinitionConnection() const { return settings_->DefinitionConnection(); }
TConnectionManager& TInetMgrModel::UserConnection() const { return settings_->UserConnection(); }

}  // namespace vorlin

// The application model: which lists of records (evidence items) are
// published for which roles of which application, with their SQL, columns,
// parameters, detail pages, switches and actions; the built-in parameter
// editors; and the model (TInetMgrModel) that holds every element in its
// top-level lists. User accounts and the end user's overrides are declared
// in UserObjects.h, the base of every element in ObjModelBase.h; both come
// with this header.
//
// Relations are identities in the referring element's properties
// (detApplicationRoleID and the like, see ForeignKey); T_V_Model::LinkAll
// rebuilds the child lists from them after loading, and linking or
// unlinking an element under an owner sets or clears the key. Links inside
// an evidence item (IDAction, IDDetailPage..., IDSuccessDetailPage) are not
// relations; deleting an action, detail page or switch clears every
// reference to it in its item.
//
// A model is changed on one thread; a loaded model may be read by many.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/model/ObjModelBase.h"
#include "common/model/ObjModelColumns.h"
#include "common/model/ObjModelConnection.h"
#include "common/model/ObjModelProducer.h"
#include "common/model/UserObjects.h"
#include "common/model/V_Objects.h"
#include "common/model/ZMVisited.h"
#include "platform/core/StringList.h"
#include "platform/db/Command.h"
#include "platform/db/FieldTypes.h"

namespace vorlin {

// ---- enumerations --------------------------------------------------------------------

enum class tAccessProtocolType { apDefault, apHttp, apHttps };
enum class tEvidenceActionResultURLField { eariFIELDTEXT, eariACTIONRESULT };

template <>
const TEnumTypeInfo& EnumTypeInfoOf<tAccessProtocolType>();
template <>
const TEnumTypeInfo& EnumTypeInfoOf<tEvidenceActionResultURLField>();

// "", "http" or "https".
std::string_view AccessProtocolText(tAccessProtocolType protocol);

// ---- fixed identities and messages ----------------------------------------------------

inline constexpr std::string_view kParamEditorDatumID = "{4A73EC23-6DAB-41FC-8A39-15099BFBB2A7}";
inline constexpr std::string_view kParamEditorLookupID = "{A43571D9-5341-4C1F-9E4F-AA182B342A77}";
inline constexpr std::string_view kParamEditorPlainID = "{FBCD7C44-BF53-41C5-BB45-666E395FAC2D}";
inline constexpr std::string_view kParamEditorSelectID = "{D6A511EA-0A7C-4FF4-8569-81C34FFC585D}";
inline constexpr std::string_view kParamEditorBooleanID = "{2F4AD180-6D62-4329-A7CB-E10E5C5E9CB1}";
inline constexpr std::string_view kApplicationTypeVelanID = "{68E4042B-FDF9-478B-A67F-905BC420474C}";
inline constexpr std::string_view kApplicationTypePemrakID = "{FAD3BE82-A190-45C3-8F57-A6B78C3A7096}";
inline constexpr std::string_view kApplicationTypeBorkanekID = "{20BF4977-E67C-4BA9-B882-61095FC878FB}";

// The version of the model files this code writes.
inline constexpr int kModelPersistenceVersion = 18;

extern const char* const kNoDefaultCatalogForType;   // "Pro typ katalogu %s není nastaven výchozí katalog"
extern const char* const kNoConnectionString;        // "Není nastaven připojovací řetězec"
extern const char* const kNoDefaultCatalogForRole;   // "pro roli %s není definován výchozí katalog"
extern const char* const kParamTypeInUseQuestion;    // "Zvolený typ parametru je v evidencích používán. ..."

// ---- parameter names -----------------------------------------------------------------

// A parameter name may carry a type after a point: "od.DateTime" is the
// parameter "od" of type ftDateTime ("ft" + suffix among the field type
// names, ASCII case ignored; an unknown suffix means ftUnknown).
std::string_view ParamBaseName(std::string_view name);
TFieldType ParamNameDataType(std::string_view name);

// ---- classes ------------------------------------------------------------------------

// One application (product) whose databases are published.
class TApplicationType : public TInetMgrBase {
 public:
  VORLIN_PUBLISHED_CLASS(TApplicationType)
  TApplicationType();

  std::string DefaultCatalog;
  std::string DisplayLabel;
  std::string TypeName;

  TApplicationRolesList& ApplicationRoles() const { return *roles_; }
  TParamTypeDefsList& ParamTypeDefs() const { return *paramTypes_; }

  // A data set for design-time queries. Without a connection: a read-only
  // connection of the definition connection manager to DefaultCatalog;
  // raises kNoDefaultCatalogForType (with TypeName) when the manager
  // supports catalogs and DefaultCatalog is empty, kNoConnectionString when
  // no connection can be made.
  std::unique_ptr<TModelDataSet> CreateDataSet(TADOConnection* connection = nullptr) const;

  std::string DefaultName() const override { return "Nový typ katalogu"; }
  std::string_view EditorFormName() const override { return "Tfrm_edCatalogType"; }
  std::string GetColumnText(int column) const override;
  void DeleteChildren() override;

 protected:
  void SaveNestedXML(pugi::xml_node node) const override;

 private:
  TApplicationRolesList* roles_;
  TParamTypeDefsList* paramTypes_;
};

// A role of users within an application.
class TApplicationRole : public TInetMgrBase {
 public:
  VORLIN_PUBLISHED_CLASS(TApplicationRole)
  TApplicationRole();

  std::string detApplicationTypeID;
  std::string RoleName;

  TEvidenceItemsList& EvidenceItems() const { return *items_; }
  TUserAccountsList& UserAccounts() const { return *accounts_; }
  TUserOverrides_ApplicationRoleList& Overrides() const { return *overrides_; }

  // The first override; with create, a new one (new identity, RoleName
  // copied) when there is none, added to the model and linked here.
  TUserOverride_ApplicationRole* UserOverride(bool create);
  // The override's name when there is an override, else RoleName.
  std::string ShownName() const;
  // The linked application type; none.
  TApplicationType* ApplicationType() const;

  std::string DefaultName() const override { return "Nová role"; }
  std::string_view EditorFormName() const override { return "Tfrm_edCatalogRole"; }
  // Column 0: ShownName() in mdmEndUser, else RoleName.
  std::string GetColumnText(int column) const override;
  // Column 0: the override's name in mdmEndUser (created when needed), else RoleName.
  void SetColumnText(int column, const std::string& text) override;
  void DeleteChildren() override;

 protected:
  std::string* ForeignKey(const TClassInfo& target) override;
  void SaveNestedXML(pugi::xml_node node) const override;

 private:
  TEvidenceItemsList* items_;
  TUserAccountsList* accounts_;
  TUserOverrides_ApplicationRoleList* overrides_;
};

// One published database list.
class TEvidenceItem : public TInetMgrBase {
 public:
  VORLIN_PUBLISHED_CLASS(TEvidenceItem)
  TEvidenceItem();

  tAccessProtocolType AccessProtocol = tAccessProtocolType::apHttp;
  TStringList BlobSelectClause;
  TZMQHTMLTableColumnAttributes BodyColumnAttributes;
  TStringList BodySelectClause;
  TZMQHTMLTableColumnAttributes ColumnAttributes;
  std::string detApplicationRoleID;
  std::string EvidenceName;
  std::string Expr_BodyTemplate;
  std::string Expr_CustomRecordTemplate;
  std::string IDAction;
  int OrderInList = 0;
  TStringList ParametrizedSelectClause;
  std::unique_ptr<TDataSetTableProducer> ProducerTemplate;
  TStringList SummaryRowSelectClause;

  TParamDefsList& ParamDefs() const { return *params_; }
  TUserOverrides_EvidenceItemList& Overrides() const { return *overrides_; }
  TEvidenceItemDetailPagesList& DetailPages() const { return *pages_; }
  TEvidenceItemActionsList& Actions() const { return *actions_; }
  TEvidenceItemDetailPageSwitchesList& DetailPageSwitches() const { return *switches_; }

  TApplicationRole* Role() const;
  // The parameter whose name, before its first point, equals that of name
  // (ASCII case ignored); none.
  TParamDef* FindParamDef(std::string_view name) const;

  // Adds to params every parameter of ParametrizedSelectClause that it
  // lacks (name, data type). A data set of the role's application type is
  // created for it (kNoDefaultCatalogForRole with the type's name when that
  // fails); on any error params is restored and the error propagates.
  void GetParametrizedSelectParams(TParameters& params, TADOConnection* connection = nullptr) const;
  // Brings the parameter definitions in line with the SQL: all deleted when
  // it is empty; otherwise definitions the SQL no longer has are deleted and
  // new ones ("Parameter: <name>") are made for SQL parameters without one.
  void RefreshParamDefs(TADOConnection* connection = nullptr);
  // Loads columns from sql (the item's or a detail page's). A blank sql
  // clears the producer's columns and the attributes. Otherwise the query
  // runs on a data set of the role's application type with every parameter
  // bound to null (typed by its name's suffix, else by its definition);
  // then, unless attributesOnly (or without a producer), the producer gets
  // one column per field, keeping the layout of columns of the same field
  // name, and the attributes are synchronised with the fields
  // (SyncWithDataSet). A failure leaves the columns as rebuilt so far.
  void RefreshColumns(const TStringList& sql, TDataSetTableProducer* producer, bool attributesOnly,
                      TZMQHTMLTableColumnAttributes& attributes, TADOConnection* connection = nullptr) const;

  // The first override; with create, a new one (EvidenceName copied,
  // Visible) when there is none.
  TUserOverride_EvidenceItem* UserOverride(bool create);
  TUserOverride_EvidenceItem* FirstOverride() const;
  std::string ShownName() const;
  // The override's Visible; true without one.
  bool IsShown() const;

  // apHttps when the override forces secure access, else AccessProtocol.
  tAccessProtocolType EffectiveProtocol() const;
  std::string_view ProtocolText() const { return AccessProtocolText(EffectiveProtocol()); }
  // FieldName of the last ColumnAttributes entry marked RowIdentifier.
  std::string RowIdentifierField() const { return ColumnAttributes.RowIdentifierField(); }

  // Replaces every inner link to from (the item's IDAction and column
  // attributes, each page's IDAction and attributes, each switch's pages,
  // each action's IDSuccessDetailPage) by to; to empty clears them.
  void ReplaceInnerLink(const std::string& from, const std::string& to);

  std::string DefaultName() const override { return "Nová evidence"; }
  std::string_view EditorFormName() const override { return "Tfrm_edEvidenceItem"; }
  // 0: name (ShownName in mdmEndUser), 1: OrderInList.
  std::string GetColumnText(int column) const override;
  void SetColumnText(int column, const std::string& text) override;
  bool GetChecked() const override { return IsShown(); }
  void SetChecked(bool value) override;
  void DeleteChildren() override;

  // The element record, then the producer template's record. Reading for a
  // model whose PersistenceVersion is 4 or less takes the older layout and
  // converts it (ObjMod_4.h), adding a "Default detail" page to the model.
  void SaveToStream(TStream& stream) const override;
  void LoadFromStream(T_V_Model* model, TStream& stream) override;

 protected:
  std::string* ForeignKey(const TClassInfo& target) override;
  void SaveNestedXML(pugi::xml_node node) const override;

 private:
  TParamDefsList* params_;
  TUserOverrides_EvidenceItemList* overrides_;
  TEvidenceItemDetailPagesList* pages_;
  TEvidenceItemActionsList* actions_;
  TEvidenceItemDetailPageSwitchesList* switches_;
};

// Base of the detail pages, switches and actions of an evidence item.
class TEvidenceItemPart : public TInetMgrBase {
 public:
  VORLIN_PUBLISHED_CLASS(TEvidenceItemPart)
  std::string detEvidenceItemID;  // published by each class, in its own order
  // The linked evidence item; none.
  TEvidenceItem* EvidenceItem() const;

 protected:
  std::string* ForeignKey(const TClassInfo& target) override;
  // Deleting the part clears every link to it in its item.
  void DeleteChildren() override;
};

// A detail page opened from a list row.
class TEvidenceItemDetailPage : public TEvidenceItemPart {
 public:
  VORLIN_PUBLISHED_CLASS(TEvidenceItemDetailPage)
  TEvidenceItemDetailPage();

  tAccessProtocolType AccessProtocol = tAccessProtocolType::apDefault;
  TZMQHTMLTableColumnAttributes DetailColumnAttributes;
  TZMQHTMLTableColumnAttributes DetailListColumnAttributes;
  std::unique_ptr<TDataSetTableProducer> DetailListProducerTemplate;
  TStringList DetailListSelectClause;
  TStringList DetailSelectClause;
  std::string DetailTarget;
  std::string EvidenceDetailName;
  std::string Expr_DetailTemplate;
  std::string IDAction;
  TStringList ListSummaryRowSelectClause;

  // Empty when the item's effective protocol is https, else the own one's text.
  std::string_view ProtocolText() const;
  std::string RowIdentifierField() const { return DetailListColumnAttributes.RowIdentifierField(); }

  std::string DefaultName() const override { return "Nová stránka s podrobnostmi"; }
  std::string_view EditorFormName() const override { return "Tfrm_edEvidenceDetail"; }
  // 0: name; 1: DetailTarget, or "(default)" when empty unless IDAction is set.
  std::string GetColumnText(int column) const override;
  // A page that carries its item's identity (data of old versions) gets a
  // new one; the item's links follow it.
  void AfterLoad() override;

  void SaveToStream(TStream& stream) const override;
  void LoadFromStream(T_V_Model* model, TStream& stream) override;
};

// Chooses one of up to ten detail pages by a field value.
class TEvidenceItemDetailPageSwitch : public TEvidenceItemPart {
 public:
  VORLIN_PUBLISHED_CLASS(TEvidenceItemDetailPageSwitch)
  static constexpr int kCases = 10;

  std::string EvidenceDetailSwitchName;
  std::string fld_value[kCases];      // fld_value_01 .. fld_value_10
  std::string IDDetailPage[kCases];   // IDDetailPage_01 .. IDDetailPage_10
  std::string IDDetailPage_default;

  // The page of the first fld_value_NN equal to value (ASCII case ignored),
  // else IDDetailPage_default. Cases without a page are unused and skipped.
  const std::string& DetailPageFor(std::string_view value) const;

  std::string DefaultName() const override { return "Nová stránka s podrobnostmi"; }
  std::string_view EditorFormName() const override { return "Tfrm_edEvidenceDetailPageSwitch"; }
  std::string GetColumnText(int column) const override;

  template <int I> const std::string& GetValue() const { return fld_value[I]; }
  template <int I> void SetValue(const std::string& v) { fld_value[I] = v; }
  template <int I> const std::string& GetPage() const { return IDDetailPage[I]; }
  template <int I> void SetPage(const std::string& v) { IDDetailPage[I] = v; }
};

// An action link of a list.
class TEvidenceItemAction : public TEvidenceItemPart {
 public:
  VORLIN_PUBLISHED_CLASS(TEvidenceItemAction)

  tAccessProtocolType AccessProtocol = tAccessProtocolType::apDefault;
  TStringList ActionSQL;
  std::string ClickPromptText;
  bool DefaultReturnToFormPage = false;
  std::string EvidenceActionName;
  std::string IDSuccessDetailPage;
  std::string ResultTarget;
  tEvidenceActionResultURLField ResultURLField = tEvidenceActionResultURLField::eariFIELDTEXT;

  std::string_view ProtocolText() const;

  std::string DefaultName() const override { return "Nový akční odkaz"; }
  std::string_view EditorFormName() const override { return "Tfrm_edEvidenceAction"; }
  std::string GetColumnText(int column) const override;
};

// Creates the options object of a parameter editor; none for editors without options.
using TParamEditorOptionsFactory = std::unique_ptr<tZMQVisited> (*)();

// A kind of input control for a parameter. The five editors are built in
// (the model's constructor adds them) and never stored.
class TParamEditor : public TInetMgrBase {
 public:
  VORLIN_PUBLISHED_CLASS(TParamEditor)
  TParamEditor();

  std::string EditorDescr;
  bool PlainFilterText = false;

  TParamTypeDefsList& ParamTypeDefs() const { return *paramTypes_; }

  // The run-time editing form of the editor layer, by class name.
  std::string FormClassName;
  // None for editors without options.
  TParamEditorOptionsFactory CreateOptions = nullptr;

  // The built-in editor of that identity (ASCII case ignored); none.
  static const TParamEditor* BuiltIn(std::string_view id);
  // A new editor as built in under that identity; none for another identity.
  static std::unique_ptr<TParamEditor> CreateBuiltIn(std::string_view id);

  std::string DefaultName() const override { return "Nový editor parametru"; }
  std::string GetColumnText(int column) const override { return column == 0 ? EditorDescr : std::string(); }

 private:
  TParamTypeDefsList* paramTypes_;
};

// A reusable parameter type of an application.
class TParamTypeDef : public TInetMgrBase {
 public:
  VORLIN_PUBLISHED_CLASS(TParamTypeDef)
  TParamTypeDef();

  std::string detApplicationTypeID;
  std::string HtmlFilterCustom;
  std::string HtmlFilterDefaultExpression;
  bool IsHtmlFilterParam = false;
  TFieldType ParamDataType = TFieldType::ftUnknown;
  std::string ParamTypeName;

  // Changing the editor makes a new options object with the editor's
  // factory, unless the new editor's object is of the class already held.
  const std::string& detParamEditorID() const { return paramEditorID_; }
  void SetdetParamEditorID(const std::string& id);
  // The options object (TZMQVisitedStrings for "Lookup" and "Výběr v
  // komboboxu"); none for the other editors.
  tZMQVisited* Options() const { return options_.get(); }

  TParamDefsList& ParamDefs() const { return *params_; }
  // Whether a parameter uses the type.
  bool IsUsed() const;
  // values' value of name when it has a line of that name; otherwise the
  // HtmlFilterDefaultExpression's value as text (dates as dates; an error,
  // null or empty result: empty); empty without an expression.
  std::string DefaultFilterValue(std::string_view name, const TStringList& values) const;

  std::string DefaultName() const override { return "Nový typ parametru"; }
  std::string_view EditorFormName() const override { return "Tfrm_edParamTypeDef"; }
  std::string GetColumnText(int column) const override { return column == 0 ? ParamTypeName : std::string(); }
  // Linking under an editor goes through SetdetParamEditorID (options follow).
  void ReferrerChanged(T_V_DataElement& referrer, bool removed) override;

  // The element record, then the options object's record (TCarrier) when
  // there is an options object. Reading into a model whose
  // PersistenceVersion is 6 or less takes the "Lookup" editor's options
  // record as one text (TZMQVisitedAnsiString) that becomes the lines.
  void SaveToStream(TStream& stream) const override;
  void LoadFromStream(T_V_Model* model, TStream& stream) override;

 protected:
  std::string* ForeignKey(const TClassInfo& target) override;
  // The options object's properties as the element "ParamEditorOptions".
  void SaveNestedXML(pugi::xml_node node) const override;
  void LoadNestedXML(pugi::xml_node node) override;

 private:
  std::string paramEditorID_;
  std::unique_ptr<tZMQVisited> options_;
  TParamDefsList* params_;
};

// One SQL parameter of an evidence item.
class TParamDef : public TInetMgrBase {
 public:
  VORLIN_PUBLISHED_CLASS(TParamDef)

  bool ApplyOnChange = false;
  std::string detEvidenceItemID;
  std::string detParamTypeDefID;
  int HtmlFilterColSpan = 1;
  int HtmlFilterGroupIndex = 0;
  int HtmlFilterTabIndex = 0;
  TFieldType ParamDataType = TFieldType::ftUnknown;
  std::string ParamDisplayName;
  std::string ParamName;
  int ParamPrecision = 0;
  int ParamSize = 0;

  TEvidenceItem* EvidenceItem() const;
  // The linked parameter type, else the model's type of detParamTypeDefID; none.
  TParamTypeDef* ParamType() const;
  bool IsFilterParam() const;

  std::string DefaultName() const override { return "Nový parametr"; }
  std::string_view EditorFormName() const override { return "Tfrm_edParamDef"; }
  // 0 display name, 1 name, 2 type name, 3-5 group, tab index and column
  // span (filter parameters only).
  std::string GetColumnText(int column) const override;

 protected:
  std::string* ForeignKey(const TClassInfo& target) override;
};

// ---- lists --------------------------------------------------------------------------

class TApplicationTypesList : public TInetMgrListOf<TApplicationType> { public: using ListOf::ListOf; };
class TApplicationRolesList : public TInetMgrListOf<TApplicationRole> { public: using ListOf::ListOf; };
class TEvidenceItemsList : public TInetMgrListOf<TEvidenceItem> { public: using ListOf::ListOf; };
class TEvidenceItemDetailPagesList : public TInetMgrListOf<TEvidenceItemDetailPage> { public: using ListOf::ListOf; };
class TEvidenceItemDetailPageSwitchesList : public TInetMgrListOf<TEvidenceItemDetailPageSwitch> {
 public:
  using ListOf::ListOf;
};
class TEvidenceItemActionsList : public TInetMgrListOf<TEvidenceItemAction> { public: using ListOf::ListOf; };
class TParamEditorsList : public TInetMgrListOf<TParamEditor> { public: using ListOf::ListOf; };
class TParamTypeDefsList : public TInetMgrListOf<TParamTypeDef> { public: using ListOf::ListOf; };
class TParamDefsList : public TInetMgrListOf<TParamDef> { public: using ListOf::ListOf; };

// ---- the model ----------------------------------------------------------------------

// The model: twelve owning top-level lists (in this order: parameter
// editors (not persisted), roles, application types, evidence items,
// detail pages, detail switches, actions, parameters, parameter types, user
// accounts, role overrides, evidence overrides), the built-in elements, and
// handlers that keep Modified and the parameters of edited items current.
class TInetMgrModel : public T_V_Model {
 public:
  VORLIN_PUBLISHED_CLASS(TInetMgrModel)
  // Shares the process's connection settings (T_GlobalSettings::Instance()).
  TInetMgrModel();
  // Keeps its connection settings in settings: a model that is built beside
  // the one in use (the server's next options) changes nothing of the other.
  explicit TInetMgrModel(std::shared_ptr<T_GlobalSettings> settings);
  ~TInetMgrModel() override;

  tModelEditMode ModelEditMode = tModelEditMode::mdmLXR;
  // The version of the last file read; kModelPersistenceVersion after a save.
  int PersistenceVersion = kModelPersistenceVersion;
  // The in-memory images of the two halves (the model files step fills them).
  TMemoryStream DefinitionStream;
  TMemoryStream UserStream;

  // Asked before a parameter type in use is deleted (kParamTypeInUseQuestion);
  // false stops the deletion silently (EAbort). Without a handler the
  // deletion goes on.
  std::function<bool(const std::string& question)> OnConfirm;

  TParamEditorsList& ParamEditors() const;
  TApplicationRolesList& ApplicationRoles() const;
  TApplicationTypesList& ApplicationTypes() const;
  TEvidenceItemsList& EvidenceItems() const;
  TEvidenceItemDetailPagesList& EvidenceItemDetailPages() const;
  TEvidenceItemDetailPageSwitchesList& EvidenceItemDetailPageSwitches() const;
  TEvidenceItemActionsList& EvidenceItemActions() const;
  TParamDefsList& ParamDefs() const;
  TParamTypeDefsList& ParamTypeDefs() const;
  TUserAccountsList& UserAccounts() const;
  TUserOverrides_ApplicationRoleList& UserOverrides_ApplicationRole() const;
  TUserOverrides_EvidenceItemList& UserOverrides_EvidenceItem() const;

  // Deletes every user account, role override and evidence override.
  void ClearUserLists();
  // The first account (list order) whose Username equals username and whose
  // Password equals password, both exactly; none for an empty user name.
  TUserAccount* FindAccountByLogin(std::string_view username, std::string_view password) const;

  // The connection managers of the process (T_GlobalSettings), read and
  // written under its lock by whoever shares them between threads.
  TConnectionManager& DefinitionConnection() const;
  TConnectionManager& UserConnection() const;
  // The process settings this model was created with.
  const std::shared_ptr<T_GlobalSettings>& GlobalSettings() const { return settings_; }

 private:
  void AddBuiltIns();
  void InstallHandlers();

  std::shared_ptr<T_GlobalSettings> settings_;
};

}  // namespace vorlin

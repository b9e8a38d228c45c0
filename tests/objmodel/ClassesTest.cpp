// Published properties, defaults, built-in elements and persistence of each
// model class.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "common/model/ObjModel.h"
#include "common/model/ZMXMLVisited.h"
#include "tests/objmodel/ObjModelFixtures.h"

namespace vorlin::testing {
namespace {

// Joins every property name the class info reports with commas and no spaces, in the order
// AllProps gives them. The rows below show inherited properties such as Name, Tag and InstanceID
// listed first. For example, props Name and Tag give "Name,Tag", and a class with no properties
// gives "".
std::string PropNames(const TClassInfo& info) {
  std::string names;
  for (const TPropInfo& p : info.AllProps()) names += (names.empty() ? "" : ",") + std::string(p.Name);
  return names;
}

// Each row pins a class's complete published list, so any added, removed, renamed or reordered
// property breaks the string match. Component classes start with Name,Tag (and InstanceID for
// model elements). Nested attribute classes such as THTMLTableColumn have no such prefix and start
// straight with their own properties.
TEST(ModelClasses, PublishTheirPropertiesInDeclarationOrder) {
  const std::pair<const char*, const char*> cases[] = {
      {"TApplicationType", "Name,Tag,InstanceID,DefaultCatalog,DisplayLabel,TypeName"},
      {"TApplicationRole", "Name,Tag,InstanceID,detApplicationTypeID,RoleName"},
      {"TEvidenceItem",
       "Name,Tag,InstanceID,AccessProtocol,BlobSelectClause,BodyColumnAttributes,BodySelectClause,ColumnAttributes,"
       "detApplicationRoleID,EvidenceName,Expr_BodyTemplate,Expr_CustomRecordTemplate,IDAction,OrderInList,"
       "ParametrizedSelectClause,ProducerTemplate,SummaryRowSelectClause"},
      {"TEvidenceItemDetailPage",
       "Name,Tag,InstanceID,AccessProtocol,DetailColumnAttributes,DetailListColumnAttributes,"
       "DetailListProducerTemplate,DetailListSelectClause,DetailSelectClause,DetailTarget,detEvidenceItemID,"
       "EvidenceDetailName,Expr_DetailTemplate,IDAction,ListSummaryRowSelectClause"},
      {"TEvidenceItemDetailPageSwitch",
       "Name,Tag,InstanceID,detEvidenceItemID,EvidenceDetailSwitchName,fld_value_01,fld_value_02,fld_value_03,"
       "fld_value_04,fld_value_05,fld_value_06,fld_value_07,fld_value_08,fld_value_09,fld_value_10,"
       "IDDetailPage_01,IDDetailPage_02,IDDetailPage_03,IDDetailPage_04,IDDetailPage_05,IDDetailPage_06,"
       "IDDetailPage_07,IDDetailPage_08,IDDetailPage_09,IDDetailPage_10,IDDetailPage_default"},
      {"TEvidenceItemAction",
       "Name,Tag,InstanceID,AccessProtocol,ActionSQL,ClickPromptText,DefaultReturnToFormPage,detEvidenceItemID,"
       "EvidenceActionName,IDSuccessDetailPage,ResultTarget,ResultURLField"},
      {"TParamEditor", "Name,Tag,InstanceID,EditorDescr,PlainFilterText"},
      {"TParamTypeDef",
       "Name,Tag,InstanceID,detApplicationTypeID,detParamEditorID,HtmlFilterCustom,HtmlFilterDefaultExpression,"
       "IsHtmlFilterParam,ParamDataType,ParamTypeName"},
      {"TParamDef",
       "Name,Tag,InstanceID,ApplyOnChange,detEvidenceItemID,detParamTypeDefID,HtmlFilterColSpan,"
       "HtmlFilterGroupIndex,HtmlFilterTabIndex,ParamDataType,ParamDisplayName,ParamName,ParamPrecision,ParamSize"},
      {"TUserAccount",
       "Name,Tag,InstanceID,AccountE_mail,AccountName,CatalogName,detApplicationRoleID,ParameterValues,Password,"
       "Username"},
      {"TUserOverride_ApplicationRole", "Name,Tag,InstanceID,BlackBoard,detApplicationRoleID,RoleName"},
      {"TUserOverride_EvidenceItem", "Name,Tag,InstanceID,detEvidenceItemID,EvidenceName,ForceSecureAccess,Visible"},
      {"TConnectionManager", "Name,Tag,InstanceID,CommandTimeout,RW_ConnectionString,R_ConnectionString,SupportsCatalogs"},
      {"TUserAccountImport",
       "Name,Tag,InstanceID,AccountE_mail,AccountName,CatalogName,detApplicationRoleID,Password,Username"},
      {"TUserAccountParamInfo", "Name,Tag,InstanceID,detParamTypeDefID,ParamTypeName,ValueAsString"},
      {"TZMQHTMLTableColumnAttribute",
       "BlobFileExtFieldName,BlobType,Custom,DisplayFormat,FieldName,IDAction,IDDetailPage,IDDetailPageSwitch,"
       "InputType,IsDocumentURL,isLinkParam,IsVisible,javaFuncName,javaFuncTarget,Precision,RowIdentifier,"
       "Transliterate"},
      {"TDataSetTableProducer",
       "Name,Tag,Caption,CaptionAlignment,Columns,Footer,Header,MaxRows,RowAttributes,TableAttributes"},
      {"THTMLTableColumn", "Align,BgColor,Custom,FieldName,Title,VAlign"},
      {"THTMLTableColumnTitle", "Custom,Align,BgColor,VAlign,Caption"},
      {"TTableProducerAttributes", "Custom,Align,BgColor,Border,CellSpacing,CellPadding,Width"},
  };
  for (const auto& [cls, names] : cases) {
    // The class is looked up by name in the persistent-class registry. ASSERT ends the test at the
    // first unknown class, because the next line dereferences the result. The class name is
    // streamed into the message so the failing row can be identified.
    const TClassInfo* info = FindPersistentClass(cls);
    ASSERT_NE(info, nullptr) << cls;
    EXPECT_EQ(PropNames(*info), names) << cls;
  }
}

// A new object's value of an ordinal property, and its declared default.
TEST(ModelClasses, NewObjectsHoldTheirDefaults) {
  // value is what GetOrd reads from a freshly created object, and declared is the property's
  // DefaultValue, nullopt when none is declared. The two can differ: CommandTimeout starts at 500
  // but declares no default, while MaxRows both starts at and declares 20.
  struct Case {
    const char* cls;
    const char* prop;
    int64_t value;
    std::optional<int64_t> declared;
  };
  const Case cases[] = {
      {"TEvidenceItem", "AccessProtocol", 1, 1},
      {"TEvidenceItem", "OrderInList", 0, std::nullopt},
      {"TEvidenceItemDetailPage", "AccessProtocol", 0, std::nullopt},
      {"TEvidenceItemAction", "AccessProtocol", 0, std::nullopt},
      {"TEvidenceItemAction", "DefaultReturnToFormPage", 0, 0},
      {"TEvidenceItemAction", "ResultURLField", 0, std::nullopt},
      {"TParamDef", "ApplyOnChange", 0, 0},
      {"TParamDef", "HtmlFilterColSpan", 1, 1},
      {"TParamDef", "HtmlFilterGroupIndex", 0, std::nullopt},
      {"TParamDef", "ParamDataType", 0, std::nullopt},
      {"TUserOverride_EvidenceItem", "ForceSecureAccess", 0, 0},
      {"TUserOverride_EvidenceItem", "Visible", 1, 1},
      {"TParamEditor", "PlainFilterText", 0, 0},
      {"TParamTypeDef", "IsHtmlFilterParam", 0, 0},
      {"TConnectionManager", "SupportsCatalogs", 1, 1},
      {"TConnectionManager", "CommandTimeout", 500, std::nullopt},
      {"TZMQHTMLTableColumnAttribute", "IsDocumentURL", 0, 0},
      {"TZMQHTMLTableColumnAttribute", "isLinkParam", 0, 0},
      {"TZMQHTMLTableColumnAttribute", "IsVisible", 1, 1},
      {"TZMQHTMLTableColumnAttribute", "Precision", 2, 2},
      {"TZMQHTMLTableColumnAttribute", "RowIdentifier", 0, 0},
      {"TZMQHTMLTableColumnAttribute", "Transliterate", 1, 1},
      {"TDataSetTableProducer", "MaxRows", 20, 20},
      {"TTableProducerAttributes", "Border", -1, -1},
      {"TTableProducerAttributes", "Width", 100, 100},
  };
  for (const Case& c : cases) {
    const TClassInfo* info = FindPersistentClass(c.cls);
    ASSERT_NE(info, nullptr) << c.cls;
    const TPropInfo* prop = info->FindProp(c.prop);
    ASSERT_NE(prop, nullptr) << c.cls << "." << c.prop;
    // The object is built through the registry's Create, so the test checks the value the
    // constructor actually sets, not just the declaration.
    std::unique_ptr<TPersistent> obj = info->Create();
    EXPECT_EQ(prop->GetOrd(*obj), c.value) << c.cls << "." << c.prop;
    EXPECT_EQ(prop->DefaultValue, c.declared) << c.cls << "." << c.prop;
  }
}

TEST(ModelClasses, NamesEditorsAndColumnsOfNewElements) {
  // DisplayName shows EvidenceName once it is set. Column 1 is OrderInList as decimal text.
  // SetColumnText trims the spaces around " 7 " to store 7 and throws EConvertError for text that
  // is not a number.
  TEvidenceItem item;
  EXPECT_EQ(item.DefaultName(), "Nová evidence");
  EXPECT_EQ(item.EditorFormName(), "Tfrm_edEvidenceItem");
  EXPECT_EQ(item.DisplayName(), "TEvidenceItem");  // column 0 empty: the class name
  item.EvidenceName = "Faktury";
  item.OrderInList = 3;
  EXPECT_EQ(item.DisplayName(), "Faktury");
  EXPECT_EQ(item.GetColumnText(1), "3");
  item.SetColumnText(1, " 7 ");
  EXPECT_EQ(item.OrderInList, 7);
  EXPECT_THROW(item.SetColumnText(1, "seven"), EConvertError);

  // Column 1 of a detail page shows "(default)" only while IDAction is unset. Once an action is
  // set, it shows DetailTarget, which stays empty until assigned.
  TEvidenceItemDetailPage page;
  EXPECT_EQ(page.GetColumnText(1), "(default)");
  page.IDAction = Id(1);
  EXPECT_EQ(page.GetColumnText(1), "");
  page.DetailTarget = "_blank";
  EXPECT_EQ(page.GetColumnText(1), "_blank");
}

TEST(BuiltIns, EditorsAndApplicationTypesHaveFixedIdentities) {
  // The model's constructor creates five parameter editors and three application types with fixed
  // instance IDs. The loops index them by position, so reordering the built-ins breaks this test.
  TInetMgrModel model;
  struct Editor {
    std::string_view id;
    const char* name;
    bool plain;
    const char* form;
    bool hasOptions;
  };
  const Editor editors[] = {
      {kParamEditorDatumID, "Datum", true, "TfrmInetMgrParamEd_Datum", false},
      {kParamEditorLookupID, "Lookup", false, "TfrmInetMgrParamEd_Lookup", true},
      {kParamEditorPlainID, "Plain text", true, "TfrmInetMgrParamEd_Plain", false},
      {kParamEditorSelectID, "Výběr v komboboxu", false, "TfrmInetMgrParamEd_Select", true},
      {kParamEditorBooleanID, "Checkbox", false, "TfrmInetMgrParamEd_Boolean", false},
  };
  // ASSERT guards the loop below, which reads five entries by index.
  ASSERT_EQ(model.ParamEditors().Count(), 5);
  for (int i = 0; i < 5; ++i) {
    const TParamEditor& e = model.ParamEditors().Items(i);
    EXPECT_EQ(e.InstanceID(), editors[i].id);
    EXPECT_EQ(e.EditorDescr, editors[i].name);
    EXPECT_EQ(e.PlainFilterText, editors[i].plain) << e.EditorDescr;
    EXPECT_EQ(e.FormClassName, editors[i].form);
    // Only the lookup and combo-box editors have a CreateOptions factory. The others give a
    // parameter type no options object, as the next test shows.
    EXPECT_EQ(e.CreateOptions != nullptr, editors[i].hasOptions) << e.EditorDescr;
  }
  const std::pair<std::string_view, const char*> types[] = {
      {kApplicationTypeVelanID, "Velan"}, {kApplicationTypePemrakID, "Pemrák"}, {kApplicationTypeBorkanekID, "Borkanek"}};
  ASSERT_EQ(model.ApplicationTypes().Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(model.ApplicationTypes().Items(i).InstanceID(), types[i].first);
    EXPECT_EQ(model.ApplicationTypes().Items(i).TypeName, types[i].second);
  }
  // Creating the built-ins must not mark the model modified. A new model is expected in the mdmLXR
  // edit mode at persistence version 18.
  EXPECT_FALSE(model.Modified());
  EXPECT_EQ(model.ModelEditMode, tModelEditMode::mdmLXR);
  EXPECT_EQ(model.PersistenceVersion, 18);

  // The editors are never stored nor cleared; the application types are.
  EXPECT_FALSE(model.ParamEditors().Persisted());
  // ClearLists empties the stored lists but leaves the non-persisted editors alone. So 5 editors
  // remain while the application types drop to 0.
  model.ClearLists();
  EXPECT_EQ(model.ParamEditors().Count(), 5);
  EXPECT_EQ(model.ApplicationTypes().Count(), 0);
}

TEST(BuiltIns, ParameterTypeOptionsFollowTheEditor) {
  // A new type has no options. Choosing an editor through SetdetParamEditorID builds the options
  // from that editor's factory, here a TZMQVisitedStrings for lookup.
  TParamTypeDef type;
  EXPECT_EQ(type.Options(), nullptr);
  type.SetdetParamEditorID(std::string(kParamEditorLookupID));
  auto* lines = dynamic_cast<TZMQVisitedStrings*>(type.Options());
  ASSERT_NE(lines, nullptr);
  lines->Lines.Add("select id, name from branches");
  // Lookup and combo box share the options class: the lines stay.
  type.SetdetParamEditorID(std::string(kParamEditorSelectID));
  // Same pointer, so the existing object is kept rather than rebuilt, and the line added before
  // the switch is still there.
  EXPECT_EQ(type.Options(), lines);
  EXPECT_EQ(lines->Lines.Count(), 1);
  // Switching to an editor without options discards the object, so Options() returns null.
  type.SetdetParamEditorID(std::string(kParamEditorPlainID));
  EXPECT_EQ(type.Options(), nullptr);
  type.SetdetParamEditorID("{a43571d9-5341-4c1f-9e4f-aa182b342a77}");  // any letter case
  // After the plain editor dropped the options, selecting an editor with options again yields a
  // fresh, empty list.
  ASSERT_NE(type.Options(), nullptr);
  EXPECT_EQ(static_cast<TZMQVisitedStrings*>(type.Options())->Lines.Count(), 0);
}

// ---- persistence -------------------------------------------------------------------

// The published state of an object as XML text, for comparisons.
std::string XmlOf(TPersistent& obj) {
  // Writes the object's published properties under a root element named "x" and serializes the
  // document. Two objects compare equal exactly when they produce identical XML text, which lets
  // the tests compare whole objects at once.
  pugi::xml_document doc;
  Visited_WriteToXML(obj, doc.append_child("x"));
  std::ostringstream out;
  doc.save(out);
  return out.str();
}

using Filler = std::function<std::unique_ptr<T_V_DataElement>()>;

// Values are chosen to differ from the declared defaults, so they must be written: OrderInList -4,
// Precision 0 instead of 2, IsVisible false instead of true. The item also fills CRLF text, nested
// column lists and the producer template, so sub-objects take part in the round trip.
std::unique_ptr<T_V_DataElement> FilledItem() {
  auto item = std::make_unique<TEvidenceItem>();
  // Gives the element an instance ID, so the published InstanceID is part of the compared state.
  item->CreateInstanceID(true);
  item->AccessProtocol = tAccessProtocolType::apHttps;
  item->EvidenceName = "Faktury vydané";
  item->OrderInList = -4;
  item->ParametrizedSelectClause.SetText("select *\r\nfrom faktury where datum >= :od.DateTime");
  item->BlobSelectClause.Add("Select F.%s from faktury F where F.GUID=:PID");
  auto& a = item->ColumnAttributes.Add();
  a.FieldName = "CISLO";
  a.RowIdentifier = true;
  a.IsVisible = false;
  a.Precision = 0;
  a.IDDetailPage = Id(9);
  item->BodyColumnAttributes.Add().BlobType = "image";
  item->Expr_BodyTemplate = "\"body.htm\"";
  auto& column = item->ProducerTemplate->Columns.Add();
  column.FieldName = "CISLO";
  column.Align = THTMLAlign::haRight;
  column.Title.Caption = "Číslo";
  column.Title.VAlign = THTMLVAlign::haBaseline;
  item->ProducerTemplate->MaxRows = 50;
  item->ProducerTemplate->TableAttributes.Border = 0;
  item->ProducerTemplate->Header.Add("<h1>Faktury</h1>");
  return item;
}

std::unique_ptr<T_V_DataElement> FilledPage() {
  // Fills the page's nested detail-list columns and its own producer template, including a caption
  // alignment other than the starting one.
  auto page = std::make_unique<TEvidenceItemDetailPage>();
  page->CreateInstanceID(true);
  page->AccessProtocol = tAccessProtocolType::apHttp;
  page->DetailSelectClause.Add("select * from faktury where GUID=:PID");
  page->DetailListColumnAttributes.Add().FieldName = "POLOZKA";
  page->DetailListProducerTemplate->Caption = "Položky";
  page->DetailListProducerTemplate->CaptionAlignment = THTMLCaptionAlignment::caBottom;
  page->IDAction = Id(3);
  return page;
}

std::unique_ptr<T_V_DataElement> FilledSwitch() {
  // fld_value and IDDetailPage are published as numbered properties _01 to _10. Indices 0 and 9
  // therefore hit fld_value_01 and fld_value_10, the two ends of the range.
  auto sw = std::make_unique<TEvidenceItemDetailPageSwitch>();
  sw->CreateInstanceID(true);
  sw->fld_value[0] = "A";
  sw->fld_value[9] = "Z";
  sw->IDDetailPage[9] = Id(10);
  sw->IDDetailPage_default = Id(11);
  return sw;
}

std::unique_ptr<T_V_DataElement> FilledAction() {
  auto action = std::make_unique<TEvidenceItemAction>();
  action->CreateInstanceID(true);
  action->ActionSQL.Add("{12345678-1234-1234-1234-123456789012}");
  // DefaultReturnToFormPage declares default 0, so true has to be written and read back.
  action->DefaultReturnToFormPage = true;
  action->ResultURLField = tEvidenceActionResultURLField::eariACTIONRESULT;
  return action;
}

std::unique_ptr<T_V_DataElement> FilledParamType() {
  auto type = std::make_unique<TParamTypeDef>();
  type->CreateInstanceID(true);
  // The editor must be chosen before the cast, because Options() is null until then. With the
  // combo-box editor it is a TZMQVisitedStrings, which is saved after the type's record.
  type->SetdetParamEditorID(std::string(kParamEditorSelectID));
  static_cast<TZMQVisitedStrings*>(type->Options())->Lines.SetText("1=jedna\r\n2=dvě");
  type->IsHtmlFilterParam = true;
  type->ParamDataType = TFieldType::ftInteger;
  type->HtmlFilterDefaultExpression = "1+1";
  return type;
}

std::unique_ptr<T_V_DataElement> FilledParamDef() {
  auto def = std::make_unique<TParamDef>();
  def->CreateInstanceID(true);
  def->ParamName = "od.DateTime";
  def->ParamDataType = TFieldType::ftDateTime;
  // Both values differ from the declared defaults (HtmlFilterColSpan 1, ApplyOnChange 0), so both
  // are written.
  def->HtmlFilterColSpan = 3;
  def->ApplyOnChange = true;
  return def;
}

std::unique_ptr<T_V_DataElement> FilledAccount() {
  auto account = std::make_unique<TUserAccount>();
  account->CreateInstanceID(true);
  account->Username = "jan";
  account->Password = "tajné";
  // ParameterValues is a nested list, and each entry carries its name, data type, size and value
  // through the round trip.
  auto& p = account->ParameterValues.Add();
  p.Name = "branch";
  p.DataType = TFieldType::ftString;
  p.Size = 10;
  p.Value = "Brno";
  return account;
}

std::unique_ptr<T_V_DataElement> FilledOverrides() {
  auto o = std::make_unique<TUserOverride_ApplicationRole>();
  o->CreateInstanceID(true);
  o->BlackBoard.SetText("Zítra\r\nzavřeno");
  o->RoleName = "šéf";
  return o;
}

std::unique_ptr<T_V_DataElement> FilledItemOverride() {
  auto o = std::make_unique<TUserOverride_EvidenceItem>();
  o->CreateInstanceID(true);
  o->ForceSecureAccess = true;
  o->Visible = false;
  return o;
}

std::unique_ptr<T_V_DataElement> FilledConnection() {
  // No instance ID is created here. CommandTimeout 0 and SupportsCatalogs false differ from the
  // starting 500 and true, so both must be written.
  auto c = std::make_unique<TConnectionManager>();
  c->CommandTimeout = 0;
  c->SupportsCatalogs = false;
  c->R_ConnectionString = "Provider=SQLite;Data Source=/tmp/x.db";
  return c;
}

std::unique_ptr<T_V_DataElement> FilledRole() {
  auto r = std::make_unique<TApplicationRole>();
  r->CreateInstanceID(true);
  r->RoleName = "účetní";
  r->detApplicationTypeID = Id(1);
  return r;
}

std::unique_ptr<T_V_DataElement> FilledType() {
  auto t = std::make_unique<TApplicationType>();
  t->CreateInstanceID(true);
  t->DefaultCatalog = "shop";
  t->DisplayLabel = "Obchod";
  return t;
}

std::unique_ptr<T_V_DataElement> FilledImport() {
  auto record = std::make_unique<TUserAccountImport>();
  record->CreateInstanceID(true);
  record->AccountName = "Jan Novák";
  record->detApplicationRoleID = Id(2);
  return record;
}

std::unique_ptr<T_V_DataElement> FilledParamInfo() {
  auto info = std::make_unique<TUserAccountParamInfo>();
  info->detParamTypeDefID = Id(3);
  info->ValueAsString = "Brno";
  return info;
}

TEST(ModelPersistence, EveryClassSurvivesAStreamRoundTrip) {
  // For each class the element is saved, the stream rewound, and a fresh instance of the same
  // class created through its class info and loaded with no model. Remaining() of 0 shows the
  // loader read exactly what was written, trailing sub-records included. Equal XML shows every
  // published property came back.
  const Filler fillers[] = {FilledType,     FilledRole,       FilledItem,      FilledPage,
                            FilledSwitch,   FilledAction,     FilledParamType, FilledParamDef,
                            FilledAccount,  FilledOverrides,  FilledItemOverride, FilledConnection,
                            FilledImport,   FilledParamInfo};
  for (const Filler& fill : fillers) {
    std::unique_ptr<T_V_DataElement> original = fill();
    TMemoryStream stream;
    original->SaveToStream(stream);
    // Without rewinding, loading would start at the end of the written data.
    stream.SetPosition(0);
    std::unique_ptr<TPersistent> copy = original->ClassInfo().Create();
    auto& element = static_cast<T_V_DataElement&>(*copy);
    element.LoadFromStream(nullptr, stream);
    EXPECT_EQ(stream.Remaining(), 0u) << original->ClassInfo().Name;
    EXPECT_EQ(XmlOf(element), XmlOf(*original)) << original->ClassInfo().Name;
  }
}

// SaveToStream writes the item's own record, then the producer template as a second, unnamed
// component record. Read back separately, the first record gives an item whose template is still
// empty, and the second holds the 50 rows and the column.
TEST(ModelPersistence, ProducerTemplateIsASeparateRecord) {
  std::unique_ptr<T_V_DataElement> item = FilledItem();
  TMemoryStream stream;
  item->SaveToStream(stream);
  stream.SetPosition(0);
  std::unique_ptr<TComponent> first = ReadComponentRecord(stream);
  EXPECT_EQ(first->ClassInfo().Name, "TEvidenceItem");
  std::unique_ptr<TComponent> second = ReadComponentRecord(stream);
  ASSERT_EQ(second->ClassInfo().Name, "TDataSetTableProducer");
  EXPECT_EQ(second->GetName(), "");
  const auto& producer = static_cast<TDataSetTableProducer&>(*second);
  EXPECT_EQ(producer.MaxRows, 50);
  ASSERT_EQ(producer.Columns.Count(), 1);
  EXPECT_EQ(producer.Columns[0].Title.Caption, "Číslo");
  // The first record holds only the item's own properties.
  EXPECT_EQ(static_cast<TEvidenceItem&>(*first).ProducerTemplate->Columns.Count(), 0);
}

// The options are not part of the type's component record. They follow it as a separate block,
// read here into a standalone TZMQVisitedStrings. Text() ends every line with CRLF, so the
// expected string ends in "\r\n".
TEST(ModelPersistence, ParameterTypeOptionsFollowItsRecord) {
  std::unique_ptr<T_V_DataElement> type = FilledParamType();
  TMemoryStream stream;
  type->SaveToStream(stream);
  stream.SetPosition(0);
  ReadComponentRecord(stream);  // the type
  TZMQVisitedStrings options;
  Visited_LoadFromStream(stream, options);  // then the options, through a carrier
  EXPECT_EQ(options.Lines.Text(), "1=jedna\r\n2=dvě\r\n");
}

TEST(ModelPersistence, OldLookupOptionsAreOneText) {
  // Builds an older-layout stream by hand: the component record, then the lookup query as a single
  // TZMQVisitedAnsiString.
  TParamTypeDef written;
  written.SetdetParamEditorID(std::string(kParamEditorLookupID));
  TMemoryStream stream;
  WriteComponentRecord(stream, written);
  TZMQVisitedAnsiString text;
  text.Text = "select id from branches\r\norder by id";
  Visited_SaveToStream(stream, text);

  TInetMgrModel model;
  model.PersistenceVersion = 6;
  stream.SetPosition(0);
  TParamTypeDef read;
  // The model's PersistenceVersion decides the layout. At 6 the loader takes one text and splits
  // it into 2 lines, consuming the whole stream.
  read.LoadFromStream(&model, stream);
  ASSERT_NE(read.Options(), nullptr);
  EXPECT_EQ(static_cast<TZMQVisitedStrings*>(read.Options())->Lines.Count(), 2);
  EXPECT_EQ(stream.Remaining(), 0u);

  model.PersistenceVersion = 7;  // from version 7 on the record holds the lines
  stream.SetPosition(0);
  TParamTypeDef current;
  // At version 7 the loader expects a line list after the record, so the single-text layout fails
  // with EReadError.
  EXPECT_THROW(current.LoadFromStream(&model, stream), EReadError);
}

TEST(ModelPersistence, DefaultsAreNotWrittenAndComeBackOnReading) {
  // A fresh override holds only declared defaults (Visible 1, ForceSecureAccess 0), so neither
  // property name occurs anywhere in the saved bytes. On reading, such properties keep the values
  // the constructor set.
  TUserOverride_EvidenceItem fresh;
  TMemoryStream stream;
  fresh.SaveToStream(stream);
  std::string bytes(reinterpret_cast<const char*>(stream.Bytes().data()), stream.Bytes().size());
  EXPECT_EQ(bytes.find("Visible"), std::string::npos);
  EXPECT_EQ(bytes.find("ForceSecureAccess"), std::string::npos);
  TEvidenceItem item;  // apHttp is its declared default, not written
  TMemoryStream itemStream;
  item.SaveToStream(itemStream);
  std::string itemBytes(reinterpret_cast<const char*>(itemStream.Bytes().data()), itemStream.Bytes().size());
  EXPECT_EQ(itemBytes.find("AccessProtocol"), std::string::npos);
  TEvidenceItemDetailPage page;  // no declared default: always written
  TMemoryStream pageStream;
  page.SaveToStream(pageStream);
  std::string pageBytes(reinterpret_cast<const char*>(pageStream.Bytes().data()), pageStream.Bytes().size());
  // AccessProtocol on a detail page declares no default, so its name appears even though the value
  // is the starting 0.
  EXPECT_NE(pageBytes.find("AccessProtocol"), std::string::npos);
}

TEST(ModelXml, ItemsWriteTheirNestedLists) {
  // The items in TSampleModel's invoices list become child elements, each tagged with ElementClass
  // and Count attributes. The expected counts (2 parameters, one page, action and switch) come
  // from how the fixture fills the sample.
  TSampleModel s;
  pugi::xml_document doc;
  pugi::xml_node node = doc.append_child("EvidenceItem");
  s.invoices->SaveToXML(node);
  EXPECT_STREQ(node.child_value("EvidenceName"), "Invoices");
  pugi::xml_node params = node.child("ParamDefs");
  EXPECT_STREQ(params.attribute("ElementClass").value(), "TParamDef");
  EXPECT_EQ(params.attribute("Count").as_int(), 2);
  EXPECT_EQ(node.child("EvidenceDetailPages").attribute("Count").as_int(), 1);
  EXPECT_EQ(node.child("EvidenceActions").attribute("Count").as_int(), 1);
  EXPECT_EQ(node.child("EvidenceDetailSwitches").attribute("Count").as_int(), 1);

  pugi::xml_node typeNode = doc.append_child("ParamTypeDef");
  // The options must exist before the cast, so this relies on the fixture's accountType already
  // having an editor with options.
  static_cast<TZMQVisitedStrings*>(s.accountType->Options())->Lines.Add("select 1");
  s.accountType->SaveToXML(typeNode);
  pugi::xml_node options = typeNode.child("ParamEditorOptions");
  // The options are written under ParamEditorOptions, with each line stored in a numbered ItemN
  // element under Lines.
  EXPECT_STREQ(options.child("Lines").child_value("Item0"), "select 1");
  TParamTypeDef loaded;
  // Loading with no model still restores the options and their single line.
  loaded.LoadFromXML(nullptr, typeNode);
  ASSERT_NE(loaded.Options(), nullptr);
  EXPECT_EQ(static_cast<TZMQVisitedStrings*>(loaded.Options())->Lines.Text(), "select 1\r\n");
}

TEST(ModelXml, ConnectionManagerUsesAttributes) {
  // TConnectionManager writes every property as an attribute, with no child elements. An empty
  // R_ConnectionString is still present as an empty attribute.
  TConnectionManager manager;
  manager.CommandTimeout = 30;
  manager.RW_ConnectionString = "Provider=SQLite;Data Source=a.db";
  pugi::xml_document doc;
  pugi::xml_node node = doc.append_child("Connection");
  manager.SaveToXML(node);
  EXPECT_EQ(node.attribute("CommandTimeout").as_int(), 30);
  EXPECT_STREQ(node.attribute("RW_ConnectionString").value(), "Provider=SQLite;Data Source=a.db");
  EXPECT_STREQ(node.attribute("R_ConnectionString").value(), "");
  EXPECT_FALSE(node.first_child());
  TConnectionManager loaded;
  loaded.LoadFromXML(nullptr, node);
  EXPECT_EQ(loaded.CommandTimeout, 30);
  EXPECT_EQ(loaded.RW_ConnectionString, manager.RW_ConnectionString);
  // A CommandTimeout attribute that is not a number makes LoadFromXML throw EConvertError.
  node.attribute("CommandTimeout").set_value("soon");
  EXPECT_THROW(loaded.LoadFromXML(nullptr, node), EConvertError);
}

TEST(ColumnAttributes, KindFollowsTheFirstSetLink) {
  // Kind goes by the first link set, in this priority: blob type, then detail page or page switch,
  // then action, then script. With none set it is cakValue. A BlobType of only spaces counts as
  // unset, while " image " counts as set.
  struct Case {
    const char* blob;
    const char* page;
    const char* pageSwitch;
    const char* action;
    const char* script;
    TColumnAttributeKind kind;
  };
  const Case cases[] = {
      {"", "", "", "", "", TColumnAttributeKind::cakValue},
      {" image ", "p", "", "a", "f", TColumnAttributeKind::cakBlob},
      {"  ", "p", "", "a", "f", TColumnAttributeKind::cakDetailLink},
      {"", "", "s", "a", "f", TColumnAttributeKind::cakDetailLink},
      {"", "", "", "a", "f", TColumnAttributeKind::cakAction},
      {"", "", "", "", "f", TColumnAttributeKind::cakScript},
  };
  for (const Case& c : cases) {
    TZMQHTMLTableColumnAttribute a;
    a.BlobType = c.blob;
    a.IDDetailPage = c.page;
    a.IDDetailPageSwitch = c.pageSwitch;
    a.IDAction = c.action;
    a.javaFuncName = c.script;
    EXPECT_EQ(a.Kind(), c.kind) << c.blob << "|" << c.page << "|" << c.pageSwitch << "|" << c.action;
  }
  // FindByFieldName ignores letter case ("name" finds "Name") and returns null when nothing
  // matches. RowIdentifierField gives "" while no column is marked and the last marked column when
  // several are.
  TZMQHTMLTableColumnAttributes list;
  list.Add().FieldName = "ID";
  list.Add().FieldName = "Name";
  EXPECT_EQ(list.FindByFieldName("name"), &list[1]);
  EXPECT_EQ(list.FindByFieldName("nope"), nullptr);
  EXPECT_EQ(list.RowIdentifierField(), "");
  list[0].RowIdentifier = true;
  list[1].RowIdentifier = true;
  EXPECT_EQ(list.RowIdentifierField(), "Name");  // the last one marked
  // Assigning copies every published property.
  list[0].Transliterate = false;
  list[0].Custom = "class=\"x\"";
  TZMQHTMLTableColumnAttribute copy;
  // Changed, non-default values such as Transliterate false and a quoted Custom attribute must
  // carry over. The XML comparison then covers every published property of the copy.
  copy.Assign(list[0]);
  EXPECT_EQ(XmlOf(copy), XmlOf(list[0]));
}

}  // namespace
}  // namespace vorlin::testing

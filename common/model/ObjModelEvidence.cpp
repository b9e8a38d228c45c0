// Evidence items and the parts that belong to them: detail pages, detail
// page switches and actions.
#include <stdexcept>
#include <vector>

#include "common/model/ObjMod_4.h"
#include "common/model/ObjModel.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

// ---- TEvidenceItem -------------------------------------------------------------------

VORLIN_PUBLISH(TEvidenceItem, TInetMgrBase,
               Published<&TEvidenceItem::AccessProtocol>("AccessProtocol").Default(tAccessProtocolType::apHttp),
               Published<&TEvidenceItem::BlobSelectClause>("BlobSelectClause"),
               Published<&TEvidenceItem::BodyColumnAttributes>("BodyColumnAttributes"),
               Published<&TEvidenceItem::BodySelectClause>("BodySelectClause"),
               Published<&TEvidenceItem::ColumnAttributes>("ColumnAttributes"),
               Published<&TEvidenceItem::detApplicationRoleID>("detApplicationRoleID"),
               Published<&TEvidenceItem::EvidenceName>("EvidenceName"),
               Published<&TEvidenceItem::Expr_BodyTemplate>("Expr_BodyTemplate"),
               Published<&TEvidenceItem::Expr_CustomRecordTemplate>("Expr_CustomRecordTemplate"),
               Published<&TEvidenceItem::IDAction>("IDAction"),
               Published<&TEvidenceItem::OrderInList>("OrderInList"),
               Published<&TEvidenceItem::ParametrizedSelectClause>("ParametrizedSelectClause"),
               Published<&TEvidenceItem::ProducerTemplate>("ProducerTemplate"),
               Published<&TEvidenceItem::SummaryRowSelectClause>("SummaryRowSelectClause"))

TEvidenceItem::TEvidenceItem() : ProducerTemplate(std::make_unique<TDataSetTableProducer>()) {
  // The typed pointers kept here reach the child lists handed to AddChildList; every later method
  // goes through them, and they are set only here.
  params_ = &static_cast<TParamDefsList&>(AddChildList(std::make_unique<TParamDefsList>(this)));
  overrides_ = &static_cast<TUserOverrides_EvidenceItemList&>(
      AddChildList(std::make_unique<TUserOverrides_EvidenceItemList>(this)));
  pages_ = &static_cast<TEvidenceItemDetailPagesList&>(
      AddChildList(std::make_unique<TEvidenceItemDetailPagesList>(this)));
  actions_ = &static_cast<TEvidenceItemActionsList&>(AddChildList(std::make_unique<TEvidenceItemActionsList>(this)));
  switches_ = &static_cast<TEvidenceItemDetailPageSwitchesList&>(
      AddChildList(std::make_unique<TEvidenceItemDetailPageSwitchesList>(this)));
}

// Only the role class or a descendant maps to detApplicationRoleID; any other target has no key.
std::string* TEvidenceItem::ForeignKey(const TClassInfo& target) {
  return target.InheritsFrom(TApplicationRole::StaticClassInfo()) ? &detApplicationRoleID : nullptr;
}

// Can be null; DataSetForItem checks for that.
TApplicationRole* TEvidenceItem::Role() const {
  return static_cast<TApplicationRole*>(FindReferrer(TApplicationRole::StaticClassInfo(), 0));
}

// Both names go through ParamBaseName before a compare that ignores ASCII case; the first match
// wins.
TParamDef* TEvidenceItem::FindParamDef(std::string_view name) const {
  std::string_view base = ParamBaseName(name);
  for (int i = 0; i < params_->Count(); ++i)
    if (SameText(ParamBaseName(params_->Items(i).ParamName), base)) return &params_->Items(i);
  return nullptr;
}

namespace {

// A data set of the item's application type; any failure becomes the
// role's "no default catalog" error.
std::unique_ptr<TModelDataSet> DataSetForItem(const TEvidenceItem& item, TADOConnection* connection) {
  // A missing role or type throws inside the try. So both that case and any failure of
  // CreateDataSet surface as the same message, carrying the type's name, or an empty name when
  // there is no type. The original message is not kept.
  TApplicationRole* role = item.Role();
  TApplicationType* type = role ? role->ApplicationType() : nullptr;
  try {
    if (!type) throw std::runtime_error("no application type");
    return type->CreateDataSet(connection);
  } catch (const std::exception&) {
    throw std::runtime_error(
        StringReplace(kNoDefaultCatalogForRole, "%s", type ? type->TypeName : std::string(), 0));
  }
}

// The parameter's name as written in the SQL, type suffix included.
std::string WrittenName(const TParameter& p) {
  // A parameter of unknown type keeps its bare name. Otherwise the enum name loses its first two
  // characters: ID with ftInteger becomes ID.Integer.
  if (p.DataType == TFieldType::ftUnknown) return p.Name;
  std::string_view typeName = EnumTypeInfoOf<TFieldType>().NameOf(static_cast<int64_t>(p.DataType));
  return p.Name + "." + std::string(typeName.substr(2));
}

// The same base-name match as FindParamDef, run over a TParameters list.
bool HasParamOfBaseName(TParameters& params, std::string_view name) {
  std::string_view base = ParamBaseName(name);
  for (const TParameter& p : params.Items())
    if (SameText(ParamBaseName(p.Name), base)) return true;
  return false;
}

}  // namespace

void TEvidenceItem::GetParametrizedSelectParams(TParameters& params, TADOConnection* connection) const {
  // The snapshot lets the caller's list be restored unchanged if anything below throws.
  std::vector<TParameter> before = params.Items();
  try {
    std::unique_ptr<TModelDataSet> dataSet = DataSetForItem(*this, connection);
    dataSet->SetCommandText(ParametrizedSelectClause.Text());
    for (const TParameter& found : dataSet->Parameters().Items()) {
      std::string name = WrittenName(found);
      // A parameter already present by base name is not added again, whether it came from the
      // caller or from an earlier occurrence in the SQL.
      if (HasParamOfBaseName(params, name)) continue;
      TParameter& added = params.Add(name, found.DataType, TParameterDirection::pdInput);
      added.Size = found.Size;
      added.Precision = found.Precision;
    }
  } catch (...) {
    // The list is restored and the original error is rethrown to the caller.
    params.Items() = std::move(before);
    throw;
  }
}

void TEvidenceItem::RefreshParamDefs(TADOConnection* connection) {
  // A blank clause means no parameters, so every definition is removed without running a query.
  if (Trim(ParametrizedSelectClause.Text()).empty()) {
    params_->DeleteAll();
    return;
  }
  TParameters sqlParams;
  // Runs before any definition is touched, so a failing query leaves the definitions as they were.
  GetParametrizedSelectParams(sqlParams, connection);
  // The loop runs backward so that deleting an item does not shift the ones still to be visited.
  for (int i = params_->Count() - 1; i >= 0; --i)
    if (!HasParamOfBaseName(sqlParams, params_->Items(i).ParamName)) params_->Items(i).Delete();
  for (const TParameter& p : sqlParams.Items()) {
    // Existing definitions keep their display name, type and sizes; only new names get the values
    // below, with a type suffix when WrittenName added one.
    if (FindParamDef(p.Name)) continue;
    auto def = std::make_unique<TParamDef>();
    def->CreateInstanceID(true);
    def->ParamName = p.Name;
    def->ParamDisplayName = "Parameter: " + p.Name;
    def->ParamDataType = p.DataType;
    def->ParamPrecision = p.Precision;
    def->ParamSize = p.Size;
    params_->Add(std::move(def));
  }
}

void TEvidenceItem::RefreshColumns(const TStringList& sql, TDataSetTableProducer* producer, bool attributesOnly,
                                   TZMQHTMLTableColumnAttributes& attributes, TADOConnection* connection) const {
  std::string text = Trim(sql.Text());
  // Blank SQL clears the producer's columns and the attributes without running a query.
  if (text.empty()) {
    if (producer) producer->Columns.Clear();
    attributes.Clear();
    return;
  }
  std::unique_ptr<TModelDataSet> dataSet = DataSetForItem(*this, connection);
  dataSet->SetCommandText(text);
  // Parameters of unknown type take the type of the matching definition. Every value is emptied,
  // since the query runs only to learn its field list.
  for (TParameter& p : dataSet->Parameters().Items()) {
    if (p.DataType == TFieldType::ftUnknown)
      if (const TParamDef* def = FindParamDef(p.Name)) p.DataType = def->ParamDataType;
    p.Value = TDbValue();
  }
  // If opening throws, nothing has been cleared yet, so the producer's columns and the attributes
  // stay as they were.
  std::unique_ptr<TDataSet> rows = dataSet->Open();
  // With attributesOnly set or no producer, the producer's columns are left alone; the attributes
  // are synced in every case.
  if (producer && !attributesOnly) {
    THTMLTableColumns previous;
    previous.Assign(producer->Columns);
    producer->Columns.Clear();
    for (int f = 0; f < rows->FieldCount(); ++f) {
      THTMLTableColumn& column = producer->Columns.Add();
      column.FieldName = rows->Fields(f).FieldName();
      // Same carry-over as SyncWithDataSet: the first earlier column with the field name gives its
      // settings to the new one, and columns of vanished fields are dropped.
      for (int i = 0; i < previous.Count(); ++i)
        if (SameText(previous[i].FieldName, column.FieldName)) {
          column.Assign(previous[i]);
          break;
        }
    }
  }
  attributes.SyncWithDataSet(*rows);
}

// Only the first override counts; every reader below ignores any later ones.
TUserOverride_EvidenceItem* TEvidenceItem::FirstOverride() const {
  return overrides_->Count() > 0 ? &overrides_->Items(0) : nullptr;
}

// A new override gets its own identity, points at this item, starts with the item's name and is
// visible, so creating it changes nothing shown until it is edited.
TUserOverride_EvidenceItem* TEvidenceItem::UserOverride(bool create) {
  if (TUserOverride_EvidenceItem* first = FirstOverride()) return first;
  if (!create) return nullptr;
  auto made = std::make_unique<TUserOverride_EvidenceItem>();
  made->CreateInstanceID(true);
  made->detEvidenceItemID = InstanceID();
  made->EvidenceName = EvidenceName;
  made->Visible = true;
  return &static_cast<TUserOverride_EvidenceItem&>(overrides_->Add(std::move(made)));
}

std::string TEvidenceItem::ShownName() const {
  const TUserOverride_EvidenceItem* o = FirstOverride();
  return o ? o->EvidenceName : EvidenceName;
}

bool TEvidenceItem::IsShown() const {
  const TUserOverride_EvidenceItem* o = FirstOverride();
  return o ? o->Visible : true;
}

// ForceSecureAccess can only raise the protocol to HTTPS; without an override the item's own
// protocol applies.
tAccessProtocolType TEvidenceItem::EffectiveProtocol() const {
  const TUserOverride_EvidenceItem* o = FirstOverride();
  return o && o->ForceSecureAccess ? tAccessProtocolType::apHttps : AccessProtocol;
}

void TEvidenceItem::ReplaceInnerLink(const std::string& from, const std::string& to) {
  // An empty from would match every unset link. With an empty to, as DeleteChildren of a part
  // passes, this clears every link to that part.
  if (from.empty()) return;
  auto replace = [&](std::string& link) {
    if (SameText(link, from)) link = to;
  };
  replace(IDAction);
  ColumnAttributes.ReplaceLink(from, to);
  BodyColumnAttributes.ReplaceLink(from, to);
  // Walks every link field in the item, its pages, switches and actions; links held elsewhere in
  // the model are not touched.
  for (int i = 0; i < pages_->Count(); ++i) {
    TEvidenceItemDetailPage& page = pages_->Items(i);
    replace(page.IDAction);
    page.DetailColumnAttributes.ReplaceLink(from, to);
    page.DetailListColumnAttributes.ReplaceLink(from, to);
  }
  for (int i = 0; i < switches_->Count(); ++i) {
    TEvidenceItemDetailPageSwitch& sw = switches_->Items(i);
    for (std::string& page : sw.IDDetailPage) replace(page);
    replace(sw.IDDetailPage_default);
  }
  for (int i = 0; i < actions_->Count(); ++i) replace(actions_->Items(i).IDSuccessDetailPage);
}

std::string TEvidenceItem::GetColumnText(int column) const {
  switch (column) {
    // In end-user mode the shown name is the override's, so the list reflects the user data, not
    // the definition.
    case 0: return EditMode() == tModelEditMode::mdmEndUser ? ShownName() : EvidenceName;
    case 1: return std::to_string(OrderInList);
    default: return {};
  }
}

void TEvidenceItem::SetColumnText(int column, const std::string& text) {
  bool endUser = EditMode() == tModelEditMode::mdmEndUser;
  if (column == 0) {
    // In end-user mode the name edit goes to an override, which is created on the first edit, and
    // the definition is left as it is.
    if (endUser)
      UserOverride(true)->EvidenceName = text;
    else
      EvidenceName = text;
  } else if (column == 1 && !endUser) {
    // Parsing comes before the assignment, so bad text throws with OrderInList unchanged and the
    // base SetColumnText skipped. Example: " 7 " is trimmed and gives 7.
    std::optional<int> order = ParseInt(Trim(text));
    if (!order) throw EConvertError("'" + text + "' is not a valid integer value");
    OrderInList = *order;
  }
  TInetMgrBase::SetColumnText(column, text);
}

// Creates an override when none exists, in either edit mode.
void TEvidenceItem::SetChecked(bool value) { UserOverride(true)->Visible = value; }

// The override list is not among the lists emptied here.
void TEvidenceItem::DeleteChildren() {
  params_->DeleteAll();
  pages_->DeleteAll();
  switches_->DeleteAll();
  actions_->DeleteAll();
}

// The producer template record follows the base record, and LoadFromStream reads them in the same
// order.
void TEvidenceItem::SaveToStream(TStream& stream) const {
  TInetMgrBase::SaveToStream(stream);
  WriteComponentRecord(stream, *ProducerTemplate);
}

void TEvidenceItem::LoadFromStream(T_V_Model* model, TStream& stream) {
  auto* inetModel = dynamic_cast<TInetMgrModel*>(model);
  // Older persistence versions use a layout read entirely by LoadEvidenceItem_4 in place of both
  // steps below. A model of another class always takes the current layout.
  if (inetModel && inetModel->PersistenceVersion <= kLastVersionOfOldEvidenceLayout) {
    LoadEvidenceItem_4(*inetModel, stream, *this);
    return;
  }
  TInetMgrBase::LoadFromStream(model, stream);
  ReadComponentRecord(stream, *ProducerTemplate);
}

// The user overrides are not among the nested lists written.
void TEvidenceItem::SaveNestedXML(pugi::xml_node node) const {
  SaveListXML(node, "ParamDefs", *params_);
  SaveListXML(node, "EvidenceDetailPages", *pages_);
  SaveListXML(node, "EvidenceActions", *actions_);
  SaveListXML(node, "EvidenceDetailSwitches", *switches_);
}

// ---- parts of an item ----------------------------------------------------------------

VORLIN_PUBLISH_ABSTRACT(TEvidenceItemPart, TInetMgrBase)

std::string* TEvidenceItemPart::ForeignKey(const TClassInfo& target) {
  // A part holds its owning item's identity in detEvidenceItemID, and any item subclass maps to
  // it.
  return target.InheritsFrom(TEvidenceItem::StaticClassInfo()) ? &detEvidenceItemID : nullptr;
}

TEvidenceItem* TEvidenceItemPart::EvidenceItem() const {
  return static_cast<TEvidenceItem*>(FindReferrer(TEvidenceItem::StaticClassInfo(), 0));
}

void TEvidenceItemPart::DeleteChildren() {
  // Before the part goes, every link to it inside its item is set to empty, so no column, page,
  // switch or action keeps pointing at it.
  if (TEvidenceItem* item = EvidenceItem()) item->ReplaceInnerLink(InstanceID(), std::string());
}

namespace {

// When the item is effectively HTTPS, the part gives empty text; otherwise it gives its own
// protocol's text.
std::string_view PartProtocolText(const TEvidenceItem* item, tAccessProtocolType own) {
  if (item && item->EffectiveProtocol() == tAccessProtocolType::apHttps) return "";
  return AccessProtocolText(own);
}

}  // namespace

// ---- TEvidenceItemDetailPage ---------------------------------------------------------

using TDP = TEvidenceItemDetailPage;
VORLIN_PUBLISH(TEvidenceItemDetailPage, TEvidenceItemPart,
               Published<&TDP::AccessProtocol>("AccessProtocol"),
               Published<&TDP::DetailColumnAttributes>("DetailColumnAttributes"),
               Published<&TDP::DetailListColumnAttributes>("DetailListColumnAttributes"),
               Published<&TDP::DetailListProducerTemplate>("DetailListProducerTemplate"),
               Published<&TDP::DetailListSelectClause>("DetailListSelectClause"),
               Published<&TDP::DetailSelectClause>("DetailSelectClause"),
               Published<&TDP::DetailTarget>("DetailTarget"),
               Published<&TDP::detEvidenceItemID>("detEvidenceItemID"),
               Published<&TDP::EvidenceDetailName>("EvidenceDetailName"),
               Published<&TDP::Expr_DetailTemplate>("Expr_DetailTemplate"),
               Published<&TDP::IDAction>("IDAction"),
               Published<&TDP::ListSummaryRowSelectClause>("ListSummaryRowSelectClause"))

TEvidenceItemDetailPage::TEvidenceItemDetailPage()
    : DetailListProducerTemplate(std::make_unique<TDataSetTableProducer>()) {}

std::string_view TEvidenceItemDetailPage::ProtocolText() const {
  return PartProtocolText(EvidenceItem(), AccessProtocol);
}

std::string TEvidenceItemDetailPage::GetColumnText(int column) const {
  switch (column) {
    case 0: return EvidenceDetailName;
    case 1:
      if (!DetailTarget.empty()) return DetailTarget;
      // DetailTarget is shown when set; otherwise a page without an action is labelled "(default)"
      // and one with an action shows nothing.
      return IDAction.empty() ? "(default)" : "";
    default: return {};
  }
}

void TEvidenceItemDetailPage::AfterLoad() {
  TEvidenceItem* item = EvidenceItem();
  // Acts only when the page's identity equals its item's, ignoring ASCII case; any other page
  // returns here unchanged.
  if (!item || !SameText(InstanceID(), item->InstanceID())) return;
  std::string old = InstanceID();
  // A fresh identity is made, then the item's links are moved from the old identity to the new
  // one.
  CreateInstanceID(true);
  item->ReplaceInnerLink(old, InstanceID());
}

void TEvidenceItemDetailPage::SaveToStream(TStream& stream) const {
  TEvidenceItemPart::SaveToStream(stream);
  // Same record order as the item: the base record first, then the detail list producer.
  WriteComponentRecord(stream, *DetailListProducerTemplate);
}

void TEvidenceItemDetailPage::LoadFromStream(T_V_Model* model, TStream& stream) {
  TEvidenceItemPart::LoadFromStream(model, stream);
  ReadComponentRecord(stream, *DetailListProducerTemplate);
}

// ---- TEvidenceItemDetailPageSwitch ---------------------------------------------------

using TDPS = TEvidenceItemDetailPageSwitch;
#define VORLIN_SWITCH_VALUE(I, NN) PublishedRW<&TDPS::GetValue<I>, &TDPS::SetValue<I>>("fld_value_" NN)
#define VORLIN_SWITCH_PAGE(I, NN) PublishedRW<&TDPS::GetPage<I>, &TDPS::SetPage<I>>("IDDetailPage_" NN)
VORLIN_PUBLISH(TEvidenceItemDetailPageSwitch, TEvidenceItemPart,
               Published<&TDPS::detEvidenceItemID>("detEvidenceItemID"),
               Published<&TDPS::EvidenceDetailSwitchName>("EvidenceDetailSwitchName"),
               VORLIN_SWITCH_VALUE(0, "01"), VORLIN_SWITCH_VALUE(1, "02"), VORLIN_SWITCH_VALUE(2, "03"),
               VORLIN_SWITCH_VALUE(3, "04"), VORLIN_SWITCH_VALUE(4, "05"), VORLIN_SWITCH_VALUE(5, "06"),
               VORLIN_SWITCH_VALUE(6, "07"), VORLIN_SWITCH_VALUE(7, "08"), VORLIN_SWITCH_VALUE(8, "09"),
               VORLIN_SWITCH_VALUE(9, "10"),
               VORLIN_SWITCH_PAGE(0, "01"), VORLIN_SWITCH_PAGE(1, "02"), VORLIN_SWITCH_PAGE(2, "03"),
               VORLIN_SWITCH_PAGE(3, "04"), VORLIN_SWITCH_PAGE(4, "05"), VORLIN_SWITCH_PAGE(5, "06"),
               VORLIN_SWITCH_PAGE(6, "07"), VORLIN_SWITCH_PAGE(7, "08"), VORLIN_SWITCH_PAGE(8, "09"),
               VORLIN_SWITCH_PAGE(9, "10"),
               Published<&TDPS::IDDetailPage_default>("IDDetailPage_default"))
#undef VORLIN_SWITCH_VALUE
#undef VORLIN_SWITCH_PAGE

const std::string& TEvidenceItemDetailPageSwitch::DetailPageFor(std::string_view value) const {
  // A case without a page is unused; its empty value must not catch empty fields.
  for (int i = 0; i < kCases; ++i)
    if (!IDDetailPage[i].empty() && SameText(fld_value[i], value)) return IDDetailPage[i];
  // Cases are tried in index order and the first match wins. With values "a" at case 3 and "A" at
  // case 6, both with pages, the value "A" returns case 3's page. When nothing matches, this
  // default is returned, which can be empty.
  return IDDetailPage_default;
}

std::string TEvidenceItemDetailPageSwitch::GetColumnText(int column) const {
  return column == 0 ? EvidenceDetailSwitchName : std::string();
}

// ---- TEvidenceItemAction -------------------------------------------------------------

using TEA = TEvidenceItemAction;
VORLIN_PUBLISH(TEvidenceItemAction, TEvidenceItemPart,
               Published<&TEA::AccessProtocol>("AccessProtocol"),
               Published<&TEA::ActionSQL>("ActionSQL"),
               Published<&TEA::ClickPromptText>("ClickPromptText"),
               Published<&TEA::DefaultReturnToFormPage>("DefaultReturnToFormPage").Default(false),
               Published<&TEA::detEvidenceItemID>("detEvidenceItemID"),
               Published<&TEA::EvidenceActionName>("EvidenceActionName"),
               Published<&TEA::IDSuccessDetailPage>("IDSuccessDetailPage"),
               Published<&TEA::ResultTarget>("ResultTarget"),
               Published<&TEA::ResultURLField>("ResultURLField"))

std::string_view TEvidenceItemAction::ProtocolText() const { return PartProtocolText(EvidenceItem(), AccessProtocol); }

std::string TEvidenceItemAction::GetColumnText(int column) const {
  return column == 0 ? EvidenceActionName : std::string();
}

}  // namespace vorlin

// Parameters: the built-in parameter editors, parameter types and the SQL
// parameters of evidence items.
#include <map>

#include "common/model/ExpressionLibrary.h"
#include "common/model/ObjModel.h"
#include "common/model/ZMXMLVisited.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

// ---- TParamEditor --------------------------------------------------------------------

VORLIN_PUBLISH(TParamEditor, TInetMgrBase,
               Published<&TParamEditor::EditorDescr>("EditorDescr"),
               Published<&TParamEditor::PlainFilterText>("PlainFilterText").Default(false))

TParamEditor::TParamEditor() {
  // Hands the new type list to AddChildList, which takes ownership of it, and keeps only a typed
  // pointer into it.
  paramTypes_ = &static_cast<TParamTypeDefsList&>(AddChildList(std::make_unique<TParamTypeDefsList>(this)));
}

namespace {

// Options factory of the editors whose options are lines of text; each call makes a new strings
// object.
std::unique_ptr<tZMQVisited> CreateLinesOptions() { return std::make_unique<TZMQVisitedStrings>(); }

// One row of the built-in editor table; a null options factory means parameter types using this
// editor keep no options object.
struct TBuiltInEditor {
  std::string_view id;
  const char* descr;
  bool plainFilterText;
  const char* formClass;
  TParamEditorOptionsFactory options;
};

// Ids are compared without regard to case here and in BuiltIn, so two ids that differ only in case
// would make FindBuiltInEditor find the first row and BuiltIn keep the last.
constexpr TBuiltInEditor kBuiltInEditors[] = {
    {kParamEditorDatumID, "Datum", true, "TfrmInetMgrParamEd_Datum", nullptr},
    {kParamEditorLookupID, "Lookup", false, "TfrmInetMgrParamEd_Lookup", &CreateLinesOptions},
    {kParamEditorPlainID, "Plain text", true, "TfrmInetMgrParamEd_Plain", nullptr},
    {kParamEditorSelectID, "Výběr v komboboxu", false, "TfrmInetMgrParamEd_Select", &CreateLinesOptions},
    {kParamEditorBooleanID, "Checkbox", false, "TfrmInetMgrParamEd_Boolean", nullptr},
};

// Linear, case-insensitive search of the table; returns nullptr for an id that is not in it.
const TBuiltInEditor* FindBuiltInEditor(std::string_view id) {
  for (const TBuiltInEditor& e : kBuiltInEditors)
    if (SameText(e.id, id)) return &e;
  return nullptr;
}

}  // namespace

// Returns a new editor owned by the caller, or nullptr for an unknown id. The instance ID comes
// from the table row, not from the argument, so an id asked for in another case still gets the
// table's spelling.
std::unique_ptr<TParamEditor> TParamEditor::CreateBuiltIn(std::string_view id) {
  const TBuiltInEditor* e = FindBuiltInEditor(id);
  if (!e) return nullptr;
  auto editor = std::make_unique<TParamEditor>();
  editor->SetInstanceID(std::string(e->id));
  editor->EditorDescr = e->descr;
  editor->PlainFilterText = e->plainFilterText;
  editor->FormClassName = e->formClass;
  editor->CreateOptions = e->options;
  return editor;
}

// The map is a function-local static, so it is initialised once even when threads race. It is
// never freed, and the returned editor stays owned by it, so the caller must not delete it.
const TParamEditor* TParamEditor::BuiltIn(std::string_view id) {
  // Built once; only read afterwards.
  static const auto* editors = [] {
    auto* map = new std::map<std::string, std::unique_ptr<TParamEditor>>();
    for (const TBuiltInEditor& e : kBuiltInEditors) (*map)[UpperCase(e.id)] = CreateBuiltIn(e.id);
    return map;
  }();
  auto it = editors->find(UpperCase(id));
  return it == editors->end() ? nullptr : it->second.get();
}

// ---- TParamTypeDef -------------------------------------------------------------------

using TPTD = TParamTypeDef;
// detParamEditorID is written through SetdetParamEditorID, so loading a record runs the setter and
// builds the options object before LoadFromStream reads it.
VORLIN_PUBLISH(TParamTypeDef, TInetMgrBase,
               Published<&TPTD::detApplicationTypeID>("detApplicationTypeID"),
               PublishedRW<&TPTD::detParamEditorID, &TPTD::SetdetParamEditorID>("detParamEditorID"),
               Published<&TPTD::HtmlFilterCustom>("HtmlFilterCustom"),
               Published<&TPTD::HtmlFilterDefaultExpression>("HtmlFilterDefaultExpression"),
               Published<&TPTD::IsHtmlFilterParam>("IsHtmlFilterParam").Default(false),
               Published<&TPTD::ParamDataType>("ParamDataType"),
               Published<&TPTD::ParamTypeName>("ParamTypeName"))

TParamTypeDef::TParamTypeDef() {
  params_ = &static_cast<TParamDefsList&>(AddChildList(std::make_unique<TParamDefsList>(this)));
}

// The editor key is returned as the raw field, so a write through this pointer bypasses
// SetdetParamEditorID and leaves the options as they were.
std::string* TParamTypeDef::ForeignKey(const TClassInfo& target) {
  if (target.InheritsFrom(TApplicationType::StaticClassInfo())) return &detApplicationTypeID;
  if (target.InheritsFrom(TParamEditor::StaticClassInfo())) return &paramEditorID_;
  return nullptr;
}

// A removed editor sets an empty ID, and any other change of an editor sets that editor's instance
// ID; both go through the setter, so the options follow.
void TParamTypeDef::ReferrerChanged(T_V_DataElement& referrer, bool removed) {
  if (dynamic_cast<TParamEditor*>(&referrer))
    SetdetParamEditorID(removed ? std::string() : referrer.InstanceID());
  else
    TInetMgrBase::ReferrerChanged(referrer, removed);
}

// An unchanged ID returns at once and keeps the options. Built-in editors are searched before the
// model's own, so a model editor that has a built-in's id is never used here.
void TParamTypeDef::SetdetParamEditorID(const std::string& id) {
  if (id == paramEditorID_) return;
  paramEditorID_ = id;
  const TParamEditor* editor = TParamEditor::BuiltIn(id);
  if (!editor) {
    if (TInetMgrModel* model = InetModel())
      editor = static_cast<TParamEditor*>(model->ParamEditors().FindByInstanceID(id));
  }
  // made is null when neither search finds the editor or when the editor has no factory; options_
  // then becomes null below.
  std::unique_ptr<tZMQVisited> made = editor && editor->CreateOptions ? editor->CreateOptions() : nullptr;
  // The same class of options keeps what the user set in it.
  if (made && options_ && &made->ClassInfo() == &options_->ClassInfo()) return;
  options_ = std::move(made);
}

// A parameter in the model's ParamDefs counts if it names this type's instance ID, compared
// without case. Without a model or with an empty ID, only the type's own list is checked.
bool TParamTypeDef::IsUsed() const {
  if (params_->Count() > 0) return true;
  TInetMgrModel* model = InetModel();
  if (!model || InstanceID().empty()) return false;
  return model->ParamDefs().FirstThat([this](const T_V_DataElement& e) {
    return SameText(static_cast<const TParamDef&>(e).detParamTypeDefID, InstanceID());
  }) != nullptr;
}

// An entry of the form name=value wins even when its value is empty, so "From=" gives "".
// Otherwise a blank formula, a failed or null result, or a std::exception gives an empty string.
std::string TParamTypeDef::DefaultFilterValue(std::string_view name, const TStringList& values) const {
  int index = values.IndexOfName(name);
  if (index >= 0) return values.ValueFromIndex(index);
  if (Trim(HtmlFilterDefaultExpression).empty()) return {};
  try {
    TInetExpression expression(HtmlFilterDefaultExpression);
    TExprValue value;
    if (expression.Evaluate(value) != kExprOk || value.IsNull()) return {};
    if (value.Type() == etDate) return DateToStr(value.AsDate());
    return ExprValueText(value);
  } catch (const std::exception&) {
    return {};  // a formula that does not compile gives no default either
  }
}

// The options follow the base properties, and no flag marks them: LoadFromStream knows from the
// editor ID whether to read them.
void TParamTypeDef::SaveToStream(TStream& stream) const {
  TInetMgrBase::SaveToStream(stream);
  if (options_) Visited_SaveToStream(stream, *options_);
}

void TParamTypeDef::LoadFromStream(T_V_Model* model, TStream& stream) {
  TInetMgrBase::LoadFromStream(model, stream);  // the editor's identity makes the options object
  if (!options_) return;
  // Files up to version 6 kept the look-up SQL as one text.
  auto* inetModel = dynamic_cast<TInetMgrModel*>(model);
  // The cast holds because Lookup is found as a built-in first and its factory makes strings
  // options; SetText splits the old text into lines.
  if (inetModel && inetModel->PersistenceVersion <= 6 && SameText(paramEditorID_, kParamEditorLookupID)) {
    TZMQVisitedAnsiString text;
    Visited_LoadFromStream(stream, text);
    static_cast<TZMQVisitedStrings&>(*options_).Lines.SetText(text.Text);
    return;
  }
  Visited_LoadFromStream(stream, *options_);
}

// Loading ignores the ParamEditorOptions child when it is absent or when the current editor has no
// options object.
void TParamTypeDef::SaveNestedXML(pugi::xml_node node) const {
  if (options_) Visited_WriteToXML(*options_, node.append_child("ParamEditorOptions"));
}

void TParamTypeDef::LoadNestedXML(pugi::xml_node node) {
  pugi::xml_node options = node.child("ParamEditorOptions");
  if (options && options_) Visited_ReadFromXML(*options_, options);
}

// ---- TParamDef -----------------------------------------------------------------------

VORLIN_PUBLISH(TParamDef, TInetMgrBase,
               Published<&TParamDef::ApplyOnChange>("ApplyOnChange").Default(false),
               Published<&TParamDef::detEvidenceItemID>("detEvidenceItemID"),
               Published<&TParamDef::detParamTypeDefID>("detParamTypeDefID"),
               Published<&TParamDef::HtmlFilterColSpan>("HtmlFilterColSpan").Default(1),
               Published<&TParamDef::HtmlFilterGroupIndex>("HtmlFilterGroupIndex"),
               Published<&TParamDef::HtmlFilterTabIndex>("HtmlFilterTabIndex"),
               Published<&TParamDef::ParamDataType>("ParamDataType"),
               Published<&TParamDef::ParamDisplayName>("ParamDisplayName"),
               Published<&TParamDef::ParamName>("ParamName"),
               Published<&TParamDef::ParamPrecision>("ParamPrecision"),
               Published<&TParamDef::ParamSize>("ParamSize"))

std::string* TParamDef::ForeignKey(const TClassInfo& target) {
  if (target.InheritsFrom(TEvidenceItem::StaticClassInfo())) return &detEvidenceItemID;
  if (target.InheritsFrom(TParamTypeDef::StaticClassInfo())) return &detParamTypeDefID;
  return nullptr;
}

TEvidenceItem* TParamDef::EvidenceItem() const {
  return static_cast<TEvidenceItem*>(FindReferrer(TEvidenceItem::StaticClassInfo(), 0));
}

// A linked type wins. Without a link, the ID is looked up in the model's ParamTypeDefs; an empty
// ID or no model gives nullptr.
TParamTypeDef* TParamDef::ParamType() const {
  if (auto* linked = static_cast<TParamTypeDef*>(FindReferrer(TParamTypeDef::StaticClassInfo(), 0))) return linked;
  if (detParamTypeDefID.empty()) return nullptr;
  TInetMgrModel* model = InetModel();
  return model ? static_cast<TParamTypeDef*>(model->ParamTypeDefs().FindByInstanceID(detParamTypeDefID)) : nullptr;
}

bool TParamDef::IsFilterParam() const {
  const TParamTypeDef* type = ParamType();
  return type && type->IsHtmlFilterParam;
}

// The three filter columns are blank when the parameter's type is not a filter type, and any other
// column index gives an empty string. Example: a filter parameter with HtmlFilterColSpan 1 shows
// "1" in column 5.
std::string TParamDef::GetColumnText(int column) const {
  switch (column) {
    case 0: return ParamDisplayName;
    case 1: return ParamName;
    case 2: {
      const TParamTypeDef* type = ParamType();
      return type ? type->ParamTypeName : std::string();
    }
    case 3: return IsFilterParam() ? std::to_string(HtmlFilterGroupIndex) : std::string();
    case 4: return IsFilterParam() ? std::to_string(HtmlFilterTabIndex) : std::string();
    case 5: return IsFilterParam() ? std::to_string(HtmlFilterColSpan) : std::string();
    default: return {};
  }
}

}  // namespace vorlin

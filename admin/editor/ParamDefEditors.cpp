/*
 * Implements the editor form for a parameter definition and the one for a parameter type. The base
 * class's AssignToForm and AssignFromForm move the plain properties; these overrides add the
 * relations, moving a parameter from one type to another or a type from one run-time editor to
 * another. The type form edits a private copy of its editor's options in an options form chosen by
 * that editor's form class name, and writes the copy back to the type only in AssignFromForm.
 */
#include "admin/editor/ParamDefEditors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

#include "admin/editor/DialogParts.h"
#include "admin/editor/ExprBldr.h"
#include "common/model/ExpressionLibrary.h"
#include "common/model/ObjModel.h"

namespace vorlin {

const char* const kNoEditorOptions = "Vybraný typ editoru nevyžaduje žádné nastavení";

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Two data types fit when they are equal or when either is ftUnknown, so an unknown data type fits
// every other.
bool Compatible(TFieldType a, TFieldType b) {
  return a == b || a == TFieldType::ftUnknown || b == TFieldType::ftUnknown;
}

// The result a default value of that data type must have.
TExprType ExpressionTypeFor(TFieldType type) {
  switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftAutoInc:
      return etNumber;
    case TFieldType::ftBoolean:
      return etBoolean;
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
      return etDate;
    default:
      return etString;
  }
}

}  // namespace

// The items follow the order of EnumTypeInfoOf's names, which BuildExpression relies on when it
// casts the data type combo's index back to TFieldType; dropping the prefix turns ftInteger into
// Integer.
QStringList FieldTypeItems() {
  QStringList items;
  for (std::string_view name : EnumTypeInfoOf<TFieldType>().Names)
    items << Q(std::string(name.substr(2)));
  return items;
}

// ---- parameter --------------------------------------------------------------------

Tfrm_edParamDef::Tfrm_edParamDef(QWidget* parent) : TfrmInetMgrEditorBase(parent) {
  setObjectName("Tfrm_edParamDef");
  auto* form = new QFormLayout(&Client());
  AddLineEdit(*form, "Název parametru", "ParamName")->setReadOnly(true);
  paramType_ = AddComboBox(*form, "Typ parametru", "cmbParamType");
  AddComboBox(*form, "Datový typ", "ParamDataType", FieldTypeItems());
  AddSpinEdit(*form, "Velikost (u textů)", "ParamSize", 0);
  AddSpinEdit(*form, "Počet číslic (u čísel)", "ParamPrecision", 0);
  AddLineEdit(*form, "Popisný text parametru", "ParamDisplayName");
  groupIndex_ = AddSpinEdit(*form, "Skupina ve filtru", "HtmlFilterGroupIndex");
  tabIndex_ = AddSpinEdit(*form, "Pořadí ve filtru", "HtmlFilterTabIndex");
  colSpan_ = AddSpinEdit(*form, "Počet sloupců ve filtru", "HtmlFilterColSpan");
  applyOnChange_ = AddCheckBox(*form, "Změna kontrolky ihned aplikuje filtr", "ApplyOnChange");
}

void Tfrm_edParamDef::AssignToForm(TPersistent& element, QWidget& form) {
  TfrmInetMgrEditorBase::AssignToForm(element, form);
  auto& def = static_cast<TParamDef&>(element);
  setWindowTitle(QString("Vlastnosti parametru %1").arg(Q(def.ParamName)));
  const TParamTypeDef* current = def.ParamType();
  const TEvidenceItem* item = def.EvidenceItem();
  // The chain from evidence item to role to application can break at any step; then no types are
  // offered and the empty combo makes AssignFromForm leave the relation alone.
  const TApplicationRole* role = item ? item->Role() : nullptr;
  const TApplicationType* application = role ? role->ApplicationType() : nullptr;
  paramType_->clear();
  // Only types whose data type fits the parameter's are offered, and the current type is
  // preselected by its instance ID, or by an empty ID when there is none.
  if (application)
    FillElementCombo(*paramType_, application->ParamTypeDefs(), "ParamTypeName", current ? current->InstanceID() : "",
                     [&def](const T_V_DataElement& type) {
                       return Compatible(static_cast<const TParamTypeDef&>(type).ParamDataType, def.ParamDataType);
                     });
  // This runs after the base call, so for a type not entered on the HTML filter page, or no type,
  // it overrides what was put: ApplyOnChange is unchecked and all four filter controls are
  // disabled.
  if (!current || !current->IsHtmlFilterParam) {
    applyOnChange_->setChecked(false);
    for (QWidget* filterField : std::initializer_list<QWidget*>{applyOnChange_, groupIndex_, tabIndex_, colSpan_})
      filterField->setEnabled(false);
  }
}

bool Tfrm_edParamDef::CanClose() {
  // Clamps the group number into 0 to kMaxFilterGroup before the form closes, so 14 becomes 10 and
  // a negative value becomes 0; closing is never refused.
  groupIndex_->setValue(std::clamp(groupIndex_->value(), 0, kMaxFilterGroup));
  return true;
}

void Tfrm_edParamDef::AssignFromForm(TPersistent& element, QWidget& form) {
  TfrmInetMgrEditorBase::AssignFromForm(element, form);
  auto& def = static_cast<TParamDef&>(element);
  TInetMgrModel* model = def.InetModel();
  if (!model || paramType_->count() == 0) return;  // no types were offered: the relation stays
  const std::string chosenID = SelectedElementID(*paramType_);
  TParamTypeDef* current = def.ParamType();
  if (current && current->InstanceID() == chosenID) return;
  // The parameter leaves its old type's list and loses its type ID before it is added anywhere
  // else; an empty choice then leaves it without a type.
  if (current) current->ParamDefs().Remove(def);
  def.detParamTypeDefID.clear();
  if (chosenID.empty()) return;
  // The chosen ID is looked up among all of the model's parameter types; an ID that no longer
  // resolves also leaves the parameter without a type.
  auto* chosen = static_cast<TParamTypeDef*>(model->ParamTypeDefs().FindByInstanceID(chosenID));
  if (chosen) chosen->ParamDefs().Add(def);
}

// ---- parameter type ---------------------------------------------------------------

Tfrm_edParamTypeDef::Tfrm_edParamTypeDef(QWidget* parent) : TfrmInetMgrEditorBase(parent) {
  setObjectName("Tfrm_edParamTypeDef");
  auto* layout = new QVBoxLayout(&Client());
  auto* form = new QFormLayout;
  AddLineEdit(*form, "Název typu parametru", "ParamTypeName");
  dataType_ = AddComboBox(*form, "Datový typ", "ParamDataType", FieldTypeItems());
  AddCheckBox(*form, "Parametr se zadává na HTML stránce (filtr)", "IsHtmlFilterParam");
  defaultExpression_ = new QLineEdit;
  defaultExpression_->setObjectName("HtmlFilterDefaultExpression");
  builder_ = new QPushButton("Tvůrce...");
  builder_->setObjectName("btnExpressionBuilder");
  auto* expressionRow = new QHBoxLayout;
  expressionRow->addWidget(defaultExpression_, 1);
  expressionRow->addWidget(builder_);
  form->addRow("Výchozí hodnota parametru (při prvním zobrazení)", expressionRow);
  AddLineEdit(*form, "Uživatelské nastavení HTML prvku", "HtmlFilterCustom");
  editor_ = AddComboBox(*form, "Editor parametru", "cmbParamEditor");
  layout->addLayout(form);
  optionsParent_ = new QGroupBox;
  optionsParent_->setObjectName("EditorParamsParent");
  auto* optionsLayout = new QVBoxLayout(optionsParent_);
  noOptions_ = new QLabel(kNoEditorOptions);
  noOptions_->setObjectName("lblNoEditorOptions");
  noOptions_->setAlignment(Qt::AlignCenter);
  optionsLayout->addWidget(noOptions_);
  layout->addWidget(optionsParent_, 1);
  // activated fires only on the user's choice, not when AssignToForm fills and selects the combo,
  // so loading a type never replaces its options.
  connect(editor_, &QComboBox::activated, this, [this] { EditorChosen(); });
  connect(builder_, &QPushButton::clicked, this, [this] { BuildExpression(); });
}

Tfrm_edParamTypeDef::~Tfrm_edParamTypeDef() = default;

void Tfrm_edParamTypeDef::AssignToForm(TPersistent& element, QWidget& form) {
  TfrmInetMgrEditorBase::AssignToForm(element, form);
  auto& type = static_cast<TParamTypeDef&>(element);
  setWindowTitle(QString("Typ parametru %1").arg(Q(type.ParamTypeName)));
  editor_->clear();
  if (TInetMgrModel* model = type.InetModel())
    FillElementCombo(*editor_, model->ParamEditors(), "EditorDescr", type.detParamEditorID());
  // Options left from an earlier element are dropped, then the stored options are cloned through
  // their class's Create and copied, so edits touch only the copy until AssignFromForm; no stored
  // options, or a class without Create, leaves no copy.
  options_.reset();
  const tZMQVisited* stored = type.Options();
  if (stored && stored->ClassInfo().Create) {
    options_.reset(static_cast<tZMQVisited*>(stored->ClassInfo().Create().release()));
    Visited_AssignFrom(*options_, *stored);
  }
  ShowOptionsForm(ChosenEditor());
}

const TParamEditor* Tfrm_edParamTypeDef::ChosenEditor() const {
  const TInetMgrModel* model = CurrentModel();
  const std::string id = SelectedElementID(*editor_);
  if (!model || id.empty()) return nullptr;
  return static_cast<const TParamEditor*>(model->ParamEditors().FindByInstanceID(id));
}

void Tfrm_edParamTypeDef::EditorChosen() {
  // The visible form is read into the current copy first, so an editor change that keeps the same
  // options class keeps what the user typed.
  StoreOptionsForm();
  const TParamEditor* editor = ChosenEditor();
  std::unique_ptr<tZMQVisited> made = editor && editor->CreateOptions ? editor->CreateOptions() : nullptr;
  // Options of the class already edited keep what the user set in them.
  if (!(made && options_ && &made->ClassInfo() == &options_->ClassInfo())) options_ = std::move(made);
  ShowOptionsForm(editor);
}

void Tfrm_edParamTypeDef::ShowOptionsForm(const TParamEditor* editor) {
  const TEditorOptionsFormClass formClass = editor ? OptionsFormClass(editor->FormClassName) : nullptr;
  // No form class, or a different one, destroys the current form; the same class keeps its widget,
  // which only gets the options put into it again.
  if (!formClass || formClass != optionsFormClass_) {
    delete optionsForm_;
    optionsForm_ = nullptr;
    optionsFormClass_ = formClass;
  }
  noOptions_->setVisible(!formClass);
  if (!formClass) return;
  if (!optionsForm_) {
    optionsForm_ = formClass();
    optionsForm_->setParent(optionsParent_);
    optionsParent_->layout()->addWidget(optionsForm_);
    optionsForm_->show();
  }
  if (options_) optionsForm_->AssignToForm(*options_, *optionsForm_);
}

void Tfrm_edParamTypeDef::StoreOptionsForm() {
  if (optionsForm_ && options_) optionsForm_->AssignFromForm(*options_, *optionsForm_);
}

void Tfrm_edParamTypeDef::AssignFromForm(TPersistent& element, QWidget& form) {
  StoreOptionsForm();
  TfrmInetMgrEditorBase::AssignFromForm(element, form);
  auto& type = static_cast<TParamTypeDef&>(element);
  TInetMgrModel* model = type.InetModel();
  if (!model) return;
  const std::string chosenID = SelectedElementID(*editor_);
  // On a change of editor the type leaves the old editor's ParamTypeDefs and its ID is cleared
  // while it joins the new editor's list; the chosen ID is then set even when it resolves to no
  // editor.
  if (chosenID != type.detParamEditorID()) {
    if (auto* current = static_cast<TParamEditor*>(model->ParamEditors().FindByInstanceID(type.detParamEditorID())))
      current->ParamTypeDefs().Remove(type);
    type.SetdetParamEditorID({});
    if (auto* chosen = static_cast<TParamEditor*>(model->ParamEditors().FindByInstanceID(chosenID)))
      chosen->ParamTypeDefs().Add(type);
    type.SetdetParamEditorID(chosenID);
  }
  // The edited copy reaches the type only when the type already holds options of the same class;
  // otherwise the type's options stay as they were.
  if (type.Options() && options_ && &type.Options()->ClassInfo() == &options_->ClassInfo())
    Visited_AssignFrom(*type.Options(), *options_);
}

void Tfrm_edParamTypeDef::BuildExpression() {
  // The accepted result comes from the data type combo's index read as a TFieldType, so a Boolean
  // data type accepts only etBoolean and any type outside the listed cases accepts etString.
  const TExprTypes accepted{ExpressionTypeFor(static_cast<TFieldType>(dataType_->currentIndex()))};
  std::string text = defaultExpression_->text().toStdString();
  if (!ExecuteExpressionBuilder(this, text, BuiltInOperations(), accepted) || text.empty()) return;
  try {
    // The built text is checked again against the accepted types; on failure the error is shown
    // and the edit keeps its old text.
    CheckExpressionResult(text, BuiltInOperations(), accepted);
  } catch (const std::exception& e) {
    ShowError(e);
    return;
  }
  defaultExpression_->setText(Q(text));
}

}  // namespace vorlin

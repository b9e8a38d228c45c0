/*
 * Defines editors for simpler model elements on top of TfrmInetMgrEditorBase, each placing
 * controls named like the element's properties in the base's client area, and registers the editor
 * forms by name. The switch and action editors override AssignToForm and AssignFromForm: they call
 * the base first, then fill or read their page boxes through FillElementCombo and
 * SelectedElementID, and touch the page links only when the element has an evidence item.
 */
#include "admin/editor/ElementEditors.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "admin/editor/DialogParts.h"
#include "admin/editor/ParamDefEditors.h"
#include "admin/editor/SqlEditor.h"
#include "admin/editor/edEvidence.h"
#include "admin/editor/edUserAccount.h"
#include "common/model/ObjModel.h"

namespace vorlin {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Two-digit, one-based case label: index 0 gives "01", index 9 gives "10".
QString CaseNumber(int index) { return QString("%1").arg(index + 1, 2, 10, QChar('0')); }

}  // namespace

QStringList AccessProtocolItems() { return {"Výchozí", "http ", "https (SSL)"}; }

// ---- application ------------------------------------------------------------------

Tfrm_edCatalogType::Tfrm_edCatalogType(QWidget* parent) : TfrmInetMgrEditorBase(parent) {
  setObjectName("Tfrm_edCatalogType");
  setWindowTitle("Nastavení aplikace (typu katalogu)");
  auto* form = new QFormLayout(&Client());
  AddLineEdit(*form, "Aplikace", "TypeName");
  AddLineEdit(*form, "Název zobrazovaný na HTML stránce", "DisplayLabel");
  // Editable, so a catalog name that is not among the offered items can still be typed.
  defaultCatalog_ = AddComboBox(*form, "Výchozí vývojový katalog pro tuto aplikaci", "DefaultCatalog", {}, true);
  FixSize();
}

void Tfrm_edCatalogType::AssignToForm(TPersistent& element, QWidget& form) {
  TfrmInetMgrEditorBase::AssignToForm(element, form);
  // The base has already put the element's values; refilling the box can change its text, so the
  // values are put again afterwards.
  FillCatalogCombo(*defaultCatalog_);
  Visited_PutToControls(element, form);  // the stored name among the offered ones
}

// ---- role -------------------------------------------------------------------------

Tfrm_edCatalogRole::Tfrm_edCatalogRole(QWidget* parent) : TfrmInetMgrEditorBase(parent) {
  setObjectName("Tfrm_edCatalogRole");
  setWindowTitle("Role v aktuální aplikaci");
  auto* form = new QFormLayout(&Client());
  AddLineEdit(*form, "Název role", "RoleName");
  FixSize();
}

// ---- detail switch ----------------------------------------------------------------

Tfrm_edEvidenceDetailPageSwitch::Tfrm_edEvidenceDetailPageSwitch(QWidget* parent) : TfrmInetMgrEditorBase(parent) {
  setObjectName("Tfrm_edEvidenceDetailPageSwitch");
  auto* layout = new QVBoxLayout(&Client());
  auto* nameForm = new QFormLayout;
  AddLineEdit(*nameForm, "Název rozcestníku podrobností", "EvidenceDetailSwitchName");
  layout->addLayout(nameForm);
  auto* grid = new QGridLayout;
  // Row 0 holds the two column headings; the case rows start at row 1.
  grid->addWidget(new QLabel("při hodnotě pole s odkazem rovné níže uvedené hodnotě"), 0, 1);
  grid->addWidget(new QLabel("přejít na níže uvedenou stránku s podrobnostmi"), 0, 2);
  for (int i = 0; i < kCases; ++i) {
    const QString number = CaseNumber(i);
    auto* value = new QLineEdit;
    // Names carry the case number, e.g. i = 0 gives fld_value_01 and cmbIDDetailPage_01 on grid
    // row 1.
    value->setObjectName("fld_value_" + number);
    pages_[i] = new QComboBox;
    pages_[i]->setObjectName("cmbIDDetailPage_" + number);
    grid->addWidget(new QLabel(number), i + 1, 0);
    grid->addWidget(value, i + 1, 1);
    grid->addWidget(pages_[i], i + 1, 2);
  }
  // The default row follows the last case, at row kCases + 1, which is 11.
  grid->addWidget(new QLabel("jinak použít výchozí stránku s podrobnostmi"), kCases + 1, 1);
  defaultPage_ = new QComboBox;
  defaultPage_->setObjectName("cmbIDDetailPage_Default");
  grid->addWidget(defaultPage_, kCases + 1, 2);
  layout->addLayout(grid);
  // The stretch keeps the grid at the top when the dialog is taller than it needs.
  layout->addStretch(1);
}

void Tfrm_edEvidenceDetailPageSwitch::AssignToForm(TPersistent& element, QWidget& form) {
  TfrmInetMgrEditorBase::AssignToForm(element, form);
  // Unchecked cast: this editor must be handed only TEvidenceItemDetailPageSwitch elements.
  auto& pageSwitch = static_cast<TEvidenceItemDetailPageSwitch&>(element);
  // The title follows the stored switch name, not unsaved text in the name edit.
  setWindowTitle(Q(pageSwitch.EvidenceDetailSwitchName));
  const TEvidenceItem* item = pageSwitch.EvidenceItem();
  // Without an evidence item the page boxes are left as they are, and AssignFromForm then keeps
  // the stored links.
  if (!item) return;
  // Case i of the form shows link IDDetailPage[i], so case "01" is link 0.
  for (int i = 0; i < kCases; ++i)
    FillElementCombo(*pages_[i], item->DetailPages(), "EvidenceDetailName", pageSwitch.IDDetailPage[i]);
  FillElementCombo(*defaultPage_, item->DetailPages(), "EvidenceDetailName", pageSwitch.IDDetailPage_default);
}

void Tfrm_edEvidenceDetailPageSwitch::AssignFromForm(TPersistent& element, QWidget& form) {
  TfrmInetMgrEditorBase::AssignFromForm(element, form);
  auto& pageSwitch = static_cast<TEvidenceItemDetailPageSwitch&>(element);
  if (!pageSwitch.EvidenceItem()) return;  // no pages were offered: the links stay
  // Each chosen page's ID, or an empty string for the blank item, replaces the stored link.
  for (int i = 0; i < kCases; ++i) pageSwitch.IDDetailPage[i] = SelectedElementID(*pages_[i]);
  pageSwitch.IDDetailPage_default = SelectedElementID(*defaultPage_);
}

// ---- action -----------------------------------------------------------------------

Tfrm_edEvidenceAction::Tfrm_edEvidenceAction(QWidget* parent) : TfrmInetMgrEditorBase(parent) {
  setObjectName("Tfrm_edEvidenceAction");
  auto* form = new QFormLayout(&Client());
  AddLineEdit(*form, "Název akce", "EvidenceActionName");
  AddLineEdit(*form, "Text dotazu pro potvrzení akce (prázdý text znamená nedotazovat se)", "ClickPromptText");
  AddComboBox(*form, "Protokol", "AccessProtocol", AccessProtocolItems());
  AddLineEdit(*form, "Hyperlink target", "ResultTarget");
  AddComboBox(*form, "Argument pro předání výsledku akce", "ResultURLField", {"FID", "ACTIONRESULT (kódovaný)"});
  AddCheckBox(*form, "Po akci se nevracet o stránku zpět", "DefaultReturnToFormPage");
  successPage_ = AddComboBox(*form, "Stránka zobrazená po úspěchu akce", "cmbIDSuccessDetailPage");
  QPlainTextEdit* sql = CreateSqlEditor("ActionSQL");
  sql->setToolTip(
      "Jeden nebo více SQL příkazů oddělených středníkem, nebo místo SQL identifikátor třídy "
      "zásuvného modulu, který akci provede");
  // The explanatory label and the SQL editor take full-width rows with no label column.
  form->addRow(new QLabel("Akční SQL. Obsahuje parametr PID, případně další parametry "));
  form->addRow(sql);
}

void Tfrm_edEvidenceAction::AssignToForm(TPersistent& element, QWidget& form) {
  TfrmInetMgrEditorBase::AssignToForm(element, form);
  auto& action = static_cast<TEvidenceItemAction&>(element);
  setWindowTitle(Q(action.EvidenceActionName));
  // Cleared first so that, without an evidence item, no page from a previously shown action
  // remains to be picked.
  successPage_->clear();
  if (const TEvidenceItem* item = action.EvidenceItem())
    FillElementCombo(*successPage_, item->DetailPages(), "EvidenceDetailName", action.IDSuccessDetailPage);
}

void Tfrm_edEvidenceAction::AssignFromForm(TPersistent& element, QWidget& form) {
  TfrmInetMgrEditorBase::AssignFromForm(element, form);
  auto& action = static_cast<TEvidenceItemAction&>(element);
  // Without an evidence item the box was left empty, so the stored success page is kept instead of
  // blanked.
  if (action.EvidenceItem()) action.IDSuccessDetailPage = SelectedElementID(*successPage_);
}

// ---- the end user's overrides -----------------------------------------------------

Tfrm_edOverrideApplicationRole::Tfrm_edOverrideApplicationRole(QWidget* parent) : TfrmInetMgrEditorBase(parent) {
  // Adds no controls of its own; the form shows only what the base provides.
  setObjectName("Tfrm_edOverrideApplicationRole");
}

Tfrm_edOverrideEvidenceItem::Tfrm_edOverrideEvidenceItem(QWidget* parent) : TfrmInetMgrEditorBase(parent) {
  setObjectName("Tfrm_edOverrideEvidenceItem");
  auto* form = new QFormLayout(&Client());
  AddLineEdit(*form, "Zobrazovaný název evidence", "EvidenceName");
}

// ---- registration -----------------------------------------------------------------

void RegisterElementEditors() {
  // Each name is the lookup key for its factory, so it must match exactly the form name the
  // element classes ask for.
  TInetMgrBase::RegisterEditorForm("Tfrm_edCatalogType", MakeEditorForm<Tfrm_edCatalogType>);
  TInetMgrBase::RegisterEditorForm("Tfrm_edCatalogRole", MakeEditorForm<Tfrm_edCatalogRole>);
  TInetMgrBase::RegisterEditorForm("Tfrm_edEvidenceItem", MakeEditorForm<Tfrm_edEvidenceItem>);
  TInetMgrBase::RegisterEditorForm("Tfrm_edEvidenceDetail", MakeEditorForm<Tfrm_edEvidenceDetail>);
  TInetMgrBase::RegisterEditorForm("Tfrm_edEvidenceDetailPageSwitch", MakeEditorForm<Tfrm_edEvidenceDetailPageSwitch>);
  TInetMgrBase::RegisterEditorForm("Tfrm_edEvidenceAction", MakeEditorForm<Tfrm_edEvidenceAction>);
  TInetMgrBase::RegisterEditorForm("Tfrm_edParamDef", MakeEditorForm<Tfrm_edParamDef>);
  TInetMgrBase::RegisterEditorForm("Tfrm_edParamTypeDef", MakeEditorForm<Tfrm_edParamTypeDef>);
  TInetMgrBase::RegisterEditorForm("Tfrm_edUserAccount", MakeEditorForm<Tfrm_edUserAccount>);
  TInetMgrBase::RegisterEditorForm("Tfrm_edOverrideApplicationRole", MakeEditorForm<Tfrm_edOverrideApplicationRole>);
  TInetMgrBase::RegisterEditorForm("Tfrm_edOverrideEvidenceItem", MakeEditorForm<Tfrm_edOverrideEvidenceItem>);
}

}  // namespace vorlin

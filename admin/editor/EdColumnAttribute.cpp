/*
 * Builds the column attribute editor: a common form, then one tab page per column kind, with the
 * detail and action link boxes filled from the bound evidence item. Bind should come before
 * ShowAttribute, because the link boxes are filled from item_. ShowAttribute puts the named
 * controls, remembers the shown links and refills the boxes to select them; StoreAttribute reads
 * the controls back and rewrites the links from the boxes. The one encode check box moves between
 * the first two pages as they are shown.
 */
#include "admin/editor/EdColumnAttribute.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "admin/editor/DialogParts.h"
#include "admin/editor/ElementCombo.h"
#include "admin/editor/EdColumnTitle.h"
#include "admin/forms/FormVisitors.h"
#include "common/model/ObjModel.h"
#include "common/model/ObjModelColumns.h"

namespace vorlin {

namespace {

// Tab indices of the two pages that share transliterate_; they hold only while the tabs are added
// in the constructor's order.
constexpr int kValuePage = 0;
constexpr int kBlobPage = 1;
constexpr char kMultimedia[] = "multimedia";

QCheckBox* AddCheck(QFormLayout& form, const char* caption, const char* name) {
  auto* check = new QCheckBox(caption);
  check->setObjectName(name);
  form.addRow(check);
  return check;
}

// The elements of list (none without an item) in box, the one of selectedId chosen.
void FillLinkBox(QComboBox& box, const T_V_AbstractDataList* list, std::string_view nameProp,
                 const std::string& selectedId) {
  if (list) {
    FillElementCombo(box, *list, nameProp, selectedId);
    return;
  }
  // Without a list the box keeps just an empty item, so SelectedElementID later reads an empty ID.
  box.clear();
  box.addItem(QString());
}

}  // namespace

TfrmEdColumnAttribute::TfrmEdColumnAttribute(QWidget* parent) : QWidget(parent) {
  setObjectName("TfrmEdColumnAttribute");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* form = new QFormLayout;
  auto* fieldName = new QLineEdit;
  fieldName->setObjectName("FieldName");
  // Hidden and outside the form, so it takes no row yet stays among this widget's named controls.
  fieldName->hide();
  auto* precision = new QSpinBox;
  precision->setObjectName("Precision");
  // Only 2 to 999 can be chosen; a value outside that range set on the box is clamped by the spin
  // box.
  precision->setRange(2, 999);
  form->addRow("Precision", precision);
  isVisible_ = AddCheck(*form, "Zobrazit v seznamu", "IsVisible");
  rowIdentifier_ = AddCheck(*form, "Identifikátor řádku", "RowIdentifier");
  AddLineEdit(*form, "Uživ.nastavení ", "Custom");
  AddComboBox(*form, "Display format", "DisplayFormat", {"<CHECKBOX>"}, true);
  AddCheck(*form, "Zahrnout do odkazu", "isLinkParam")
      ->setToolTip("Pokud zaškrtnuto, hodnota pole se předá jako URL argument \rv odkazech ve formě "
                   "COL_fieldname=Field.AsString");
  layout->addWidget(fieldName);
  layout->addLayout(form);

  auto* kindBox = new QGroupBox("Nastavení druhu pole");
  auto* kindLayout = new QVBoxLayout(kindBox);
  pages_ = new QTabWidget;
  pages_->setObjectName("pcColumnKind");
  // In the order of the column kinds.
  pages_->addTab(BuildValuePage(), "Standadní");
  pages_->addTab(BuildBlobPage(), "Blob pole");
  pages_->addTab(BuildDetailPage(), "Detail pg link");
  pages_->addTab(BuildActionPage(), "Action link");
  pages_->addTab(BuildScriptPage(), "Java call");
  kindLayout->addWidget(pages_);
  layout->addWidget(kindBox);
  layout->addStretch();

  connect(pages_, &QTabWidget::currentChanged, this, [this](int index) { KindPageChanged(index); });
  connect(blobType_, &QComboBox::currentIndexChanged, this, [this] { BlobTypeChanged(); });
  connect(detailSwitch_, &QCheckBox::toggled, this, [this](bool checked) { FillDetailBox(checked); });
  // Starts unbound in list mode: the link and BLOB type boxes are disabled and hold only an empty
  // item until Bind gets an item.
  Bind(nullptr, TColumnAttributeMode::camList);
  // The blob items were added before the connection was made, so the extension edit's enabled
  // state is set once here.
  BlobTypeChanged();
}

QWidget* TfrmEdColumnAttribute::BuildValuePage() {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  transliterate_ = AddCheck(*form, "Html encode field", "Transliterate");
  AddCheck(*form, "Pole obsahuje URL dokumentu", "IsDocumentURL");
  AddComboBox(*form, "Input type", "InputType", {"", "text", "checkbox"});
  return page;
}

QWidget* TfrmEdColumnAttribute::BuildBlobPage() {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  blobType_ = AddComboBox(*form, "Typ blobu", "BlobType", {"", "memo", "image", kMultimedia});
  blobFileExt_ = AddLineEdit(*form, "Pole s extenzí", "BlobFileExtFieldName");
  return page;
}

QWidget* TfrmEdColumnAttribute::BuildDetailPage() {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  detailBox_ = AddComboBox(*form, "Jméno detailu / rozcestníku", "cmbDetail", {});
  detailSwitch_ = AddCheck(*form, "Rozcestník ", "chkDetailSwitch");
  return page;
}

QWidget* TfrmEdColumnAttribute::BuildActionPage() {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  actionBox_ = AddComboBox(*form, "Jméno akce", "cmbAction", {});
  return page;
}

QWidget* TfrmEdColumnAttribute::BuildScriptPage() {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  AddLineEdit(*form, "Název Java funkce", "javaFuncName");
  AddComboBox(*form, "Target", "javaFuncTarget", {"", "_blank", "_self", "_parent", "_top"}, true);
  return page;
}

void TfrmEdColumnAttribute::Bind(const TEvidenceItem* item, TColumnAttributeMode mode) {
  item_ = item;
  const bool list = mode == TColumnAttributeMode::camList;
  isVisible_->setEnabled(list);
  rowIdentifier_->setEnabled(list);
  // The remembered links belong to the previous attribute; clearing them keeps the refilled boxes
  // from selecting stale IDs.
  shownPageId_.clear();
  shownSwitchId_.clear();
  {
    // Blocked so the toggle does not refill the detail box; the explicit FillDetailBox(false)
    // below does that once.
    const QSignalBlocker quiet(detailSwitch_);
    detailSwitch_->setChecked(false);
  }
  FillDetailBox(false);
  // Refilled with no selection, so a newly bound item never shows another item's action.
  FillLinkBox(*actionBox_, item_ ? &item_->Actions() : nullptr, "EvidenceActionName", {});
  for (QWidget* control : {static_cast<QWidget*>(detailBox_), static_cast<QWidget*>(actionBox_),
                           static_cast<QWidget*>(blobType_)})
    control->setEnabled(item_ != nullptr);
}

void TfrmEdColumnAttribute::FillDetailBox(bool switches) {
  if (switches)
    FillLinkBox(*detailBox_, item_ ? &item_->DetailPageSwitches() : nullptr, "EvidenceDetailSwitchName",
                shownSwitchId_);
  else
    FillLinkBox(*detailBox_, item_ ? &item_->DetailPages() : nullptr, "EvidenceDetailName", shownPageId_);
}

void TfrmEdColumnAttribute::ShowAttribute(TZMQHTMLTableColumnAttribute& attribute) {
  Visited_PutToControls(attribute, *this);
  shownPageId_ = attribute.IDDetailPage;
  shownSwitchId_ = attribute.IDDetailPageSwitch;
  // A stored switch link decides the mode: the detail box offers switches when IDDetailPageSwitch
  // is set, detail pages otherwise.
  const bool switches = !attribute.IDDetailPageSwitch.empty();
  {
    const QSignalBlocker quiet(detailSwitch_);
    detailSwitch_->setChecked(switches);
  }
  FillDetailBox(switches);
  FillLinkBox(*actionBox_, item_ ? &item_->Actions() : nullptr, "EvidenceActionName", attribute.IDAction);
  // Relies on the tabs being added in the kinds' order; a change of tab also runs KindPageChanged,
  // moving the encode check box.
  pages_->setCurrentIndex(static_cast<int>(attribute.Kind()));
  BlobTypeChanged();
}

void TfrmEdColumnAttribute::StoreAttribute(TZMQHTMLTableColumnAttribute& attribute) {
  Visited_GetFromControls(attribute, *this);
  // All three links are cleared before the boxes' choices are written, so only one detail link can
  // be set; e.g. with the switch checked and an element of ID X chosen, IDDetailPageSwitch becomes
  // X and IDDetailPage stays empty.
  attribute.IDAction.clear();
  attribute.IDDetailPage.clear();
  attribute.IDDetailPageSwitch.clear();
  (detailSwitch_->isChecked() ? attribute.IDDetailPageSwitch : attribute.IDDetailPage) = SelectedElementID(*detailBox_);
  attribute.IDAction = SelectedElementID(*actionBox_);
}

// Only the exact text "multimedia" enables the extension field; memo, image or an empty choice
// disable it.
void TfrmEdColumnAttribute::BlobTypeChanged() { blobFileExt_->setEnabled(blobType_->currentText() == kMultimedia); }

void TfrmEdColumnAttribute::KindPageChanged(int index) {
  // The plain and the stored-content kinds both may encode their text: the
  // one check box goes along to whichever of the two pages is shown.
  if (index != kValuePage && index != kBlobPage) return;
  auto* form = static_cast<QFormLayout*>(pages_->widget(index)->layout());
  if (transliterate_->parentWidget() == pages_->widget(index)) return;
  // Inserting the widget into this page's layout reparents it to the page, so it no longer shows
  // on the other page.
  form->insertRow(0, transliterate_);
  // Reparenting leaves a widget hidden, so it has to be shown again.
  transliterate_->show();
}

}  // namespace vorlin

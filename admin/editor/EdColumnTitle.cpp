#include "admin/editor/EdColumnTitle.h"

#include <QComboBox>
#include <QFormLayout>

#include "admin/editor/DialogParts.h"
#include "admin/forms/FormVisitors.h"
#include "common/model/ObjModelProducer.h"

namespace vorlin {

QStringList HorizontalAlignItems() { return {"haDefault", "haLeft", "haRight", "haCenter"}; }
QStringList VerticalAlignItems() { return {"haVDefault", "haTop", "haMiddle", "haBottom", "haBaseline"}; }

QStringList BackgroundColorItems() {
  return {"",       "White",  "Aqua",   "Fuchsia", "Lime", "Olive", "Silver", "Yellow", "Black",
          "Gray",   "Maroon", "Purple", "Teal",    "Blue", "Green", "Navy",   "Red"};
}

QComboBox* AddChoiceCombo(QFormLayout& form, const char* label, const char* name, const QStringList& items,
                          bool editable) {
  auto* combo = new QComboBox;
  combo->setObjectName(name);
  combo->setEditable(editable);
  combo->addItems(items);
  form.addRow(label, combo);
  return combo;
}

TfrmEdColumnTitle::TfrmEdColumnTitle(QWidget* parent) : QWidget(parent) {
  setObjectName("TfrmEdColumnTitle");
  auto* form = new QFormLayout(this);
  form->setContentsMargins(0, 0, 0, 0);
  align_ = AddChoiceCombo(*form, "horiz.zarovnání", "Align", HorizontalAlignItems());
  AddChoiceCombo(*form, "vert.zarovnání", "VAlign", VerticalAlignItems());
  AddChoiceCombo(*form, "barva pozadí", "BgColor", BackgroundColorItems(), true);
  AddLineEdit(*form, "Popiska", "Caption");
}

void TfrmEdColumnTitle::ShowTitle(THTMLTableColumnTitle& title) { Visited_PutToControls(title, *this); }

void TfrmEdColumnTitle::StoreTitle(THTMLTableColumnTitle& title) { Visited_GetFromControls(title, *this); }

}  // namespace vorlin

/*
 * Supplies the shared item lists for the alignment and colour boxes and builds the title editor,
 * whose named controls ShowTitle and StoreTitle hand to the form visitors together with the title.
 */
#include "admin/editor/EdColumnTitle.h"

#include <QComboBox>
#include <QFormLayout>

#include "admin/editor/DialogParts.h"
#include "admin/forms/FormVisitors.h"
#include "common/model/ObjModelProducer.h"

namespace vorlin {

// TfrmEdColumn copies a row index from its own horizontal box into AlignBox, so both boxes must be
// built from this one list.
QStringList HorizontalAlignItems() { return {"haDefault", "haLeft", "haRight", "haCenter"}; }
QStringList VerticalAlignItems() { return {"haVDefault", "haTop", "haMiddle", "haBottom", "haBaseline"}; }

QStringList BackgroundColorItems() {
  // The empty entry comes first; the boxes built from this list are editable, so names outside it
  // may be typed too.
  return {"",       "White",  "Aqua",   "Fuchsia", "Lime", "Olive", "Silver", "Yellow", "Black",
          "Gray",   "Maroon", "Purple", "Teal",    "Blue", "Green", "Navy",   "Red"};
}

TfrmEdColumnTitle::TfrmEdColumnTitle(QWidget* parent) : QWidget(parent) {
  setObjectName("TfrmEdColumnTitle");
  auto* form = new QFormLayout(this);
  form->setContentsMargins(0, 0, 0, 0);
  align_ = AddComboBox(*form, "horiz.zarovnání", "Align", HorizontalAlignItems());
  AddComboBox(*form, "vert.zarovnání", "VAlign", VerticalAlignItems());
  AddComboBox(*form, "barva pozadí", "BgColor", BackgroundColorItems(), true);
  AddLineEdit(*form, "Popiska", "Caption");
}

void TfrmEdColumnTitle::ShowTitle(THTMLTableColumnTitle& title) { Visited_PutToControls(title, *this); }

void TfrmEdColumnTitle::StoreTitle(THTMLTableColumnTitle& title) { Visited_GetFromControls(title, *this); }

}  // namespace vorlin

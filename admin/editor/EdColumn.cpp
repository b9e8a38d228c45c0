/*
 * Builds the column editor from two parts: a cell_ widget holding the column's own named controls
 * and an embedded title editor. ShowColumn and StoreColumn pass each part its share in turn, the
 * title part working on column.Title.
 */
#include "admin/editor/EdColumn.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "admin/editor/DialogParts.h"
#include "admin/editor/EdColumnTitle.h"
#include "admin/forms/FormVisitors.h"
#include "common/model/ObjModelProducer.h"

namespace vorlin {

TfrmEdColumn::TfrmEdColumn(QWidget* parent) : QWidget(parent) {
  setObjectName("TfrmEdColumn");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  cell_ = new QWidget;
  cell_->setObjectName("ColumnCell");
  auto* form = new QFormLayout(cell_);
  form->setContentsMargins(0, 0, 0, 0);
  AddLineEdit(*form, "Pole", "FieldName")->setReadOnly(true);
  QComboBox* align = AddComboBox(*form, "horiz.zarovnání", "Align", HorizontalAlignItems());
  AddComboBox(*form, "vert.zarovnání", "VAlign", VerticalAlignItems());
  AddComboBox(*form, "barva pozadí", "BgColor", BackgroundColorItems(), true);
  AddLineEdit(*form, "uživ. nastavení", "Custom");
  layout->addWidget(cell_);

  auto* titleBox = new QGroupBox("Titulek");
  auto* titleLayout = new QVBoxLayout(titleBox);
  title_ = new TfrmEdColumnTitle;
  titleLayout->addWidget(title_);
  layout->addWidget(titleBox);
  layout->addStretch();

  // activated fires only on a user's choice, never on setCurrentIndex, so loading a column leaves
  // the title's alignment alone; the index carries over because both boxes hold
  // HorizontalAlignItems in the same order.
  connect(align, &QComboBox::activated, this, [this](int index) { title_->AlignBox().setCurrentIndex(index); });
}

void TfrmEdColumn::ShowColumn(THTMLTableColumn& column) {
  Visited_PutToControls(column, *cell_);
  title_->ShowTitle(column.Title);
}

void TfrmEdColumn::StoreColumn(THTMLTableColumn& column) {
  Visited_GetFromControls(column, *cell_);
  title_->StoreTitle(column.Title);
}

}  // namespace vorlin

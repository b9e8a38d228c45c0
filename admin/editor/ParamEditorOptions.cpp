/*
 * Implements the two options forms and the mapping from a run-time editor's form class name to the
 * factory of its options form. Both forms keep their data in the Lines of a strings options
 * object: the look-up form as SQL text, the choice form as one name=value line per grid row. Every
 * other form class name maps to no options form.
 */
#include "admin/editor/ParamEditorOptions.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <string>

#include "admin/editor/SqlEditor.h"
#include "common/model/ZMVisited.h"
#include "platform/core/StringList.h"

namespace vorlin {

namespace {

// The dynamic_cast to a reference throws std::bad_cast when the options object is not a strings
// options object.
TStringList& LinesOf(TPersistent& options) { return dynamic_cast<TZMQVisitedStrings&>(options).Lines; }

QString CellText(const QTableWidget& grid, int row, int column) {
  // A cell the user never touched has no item and reads as empty text.
  const QTableWidgetItem* item = grid.item(row, column);
  return item ? item->text() : QString();
}

}  // namespace

// ---- look-up ----------------------------------------------------------------------

TfrmParamEd_LookupParams::TfrmParamEd_LookupParams(QWidget* parent) : TEditorOptionsFormBase(parent) {
  setObjectName("TfrmParamEd_LookupParams");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel("SQL pro kombobox"));
  sql_ = CreateSqlEditor("SQLText", this);
  layout->addWidget(sql_);
}

void TfrmParamEd_LookupParams::AssignFromForm(TPersistent& element, QWidget& /*form*/) {
  LinesOf(element).SetText(sql_->toPlainText().toStdString());
}

void TfrmParamEd_LookupParams::AssignToForm(TPersistent& element, QWidget& /*form*/) {
  QStringList lines;
  for (const std::string& line : LinesOf(element)) lines << QString::fromStdString(line);
  sql_->setPlainText(lines.join('\n'));
}

// ---- choice -----------------------------------------------------------------------

TfrmParamEd_SelectParams::TfrmParamEd_SelectParams(QWidget* parent) : TEditorOptionsFormBase(parent) {
  setObjectName("TfrmParamEd_SelectParams");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  grid_ = new QTableWidget(kMinRows, 2, this);
  grid_->setObjectName("Grid");
  grid_->setHorizontalHeaderLabels({"DB Hodnota", "Popiska"});
  grid_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(grid_);
  auto* buttons = new QHBoxLayout;
  auto* add = new QPushButton("+ řádek");
  add->setObjectName("btnAddRow");
  auto* remove = new QPushButton("- řádek");
  remove->setObjectName("btnRemoveRow");
  connect(add, &QPushButton::clicked, this, [this] { AddRow(); });
  connect(remove, &QPushButton::clicked, this, [this] { RemoveRow(); });
  buttons->addWidget(add);
  buttons->addWidget(remove);
  buttons->addStretch(1);
  layout->addLayout(buttons);
}

void TfrmParamEd_SelectParams::AddRow() { grid_->setRowCount(grid_->rowCount() + 1); }

void TfrmParamEd_SelectParams::RemoveRow() {
  if (grid_->rowCount() > kMinRows) grid_->setRowCount(grid_->rowCount() - 1);
}

void TfrmParamEd_SelectParams::AssignFromForm(TPersistent& element, QWidget& /*form*/) {
  TStringList& lines = LinesOf(element);
  // The list is rebuilt from every row, empty ones included, so an untouched row stores = and a
  // row with 1 and First stores 1=First.
  lines.Clear();
  for (int row = 0; row < grid_->rowCount(); ++row)
    lines.Add((CellText(*grid_, row, 0) + "=" + CellText(*grid_, row, 1)).toStdString());
}

void TfrmParamEd_SelectParams::AssignToForm(TPersistent& element, QWidget& /*form*/) {
  const TStringList& lines = LinesOf(element);
  // The grid grows to fit the lines but never shrinks, so it keeps at least kMinRows rows.
  if (grid_->rowCount() < lines.Count()) grid_->setRowCount(lines.Count());
  for (int row = 0; row < lines.Count(); ++row) {
    // Names and ValueFromIndex split a line at its =, so 1=First puts 1 in the stored column and
    // First in the shown one.
    grid_->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(lines.Names(row))));
    grid_->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(lines.ValueFromIndex(row))));
  }
}

// ---- which editor has which options form ----------------------------------------

TEditorOptionsFormClass OptionsFormClass(std::string_view editorFormClassName) {
  // The captureless lambdas convert to the plain function pointer type TEditorOptionsFormClass;
  // each call makes a new form that the caller owns.
  if (editorFormClassName == "TfrmInetMgrParamEd_Lookup")
    return []() -> TEditorOptionsFormBase* { return new TfrmParamEd_LookupParams; };
  if (editorFormClassName == "TfrmInetMgrParamEd_Select")
    return []() -> TEditorOptionsFormBase* { return new TfrmParamEd_SelectParams; };
  return nullptr;
}

}  // namespace vorlin

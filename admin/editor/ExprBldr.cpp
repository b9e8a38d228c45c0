/*
 * Implements the expression builder dialog and the helpers that format operation entries and check
 * a finished text. The constructor builds the memo, a row of caret buttons, a list of groups and a
 * list of functions. FillGroups collects group names over the whole table chain, and choosing a
 * group refills the functions list. Each function item stores a pointer to its TOperationDef,
 * which SelectedOperation reads back for Insert and Help. TestExpression and CheckExpressionResult
 * both compile against the same table and compare the result type with the accepted set. The first
 * reports in message boxes; the second raises.
 */
#include "admin/editor/ExprBldr.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

#include "admin/editor/DialogParts.h"
#include "admin/forms/ErrorText.h"

namespace vorlin {

const char* const kExpressionOk = "Výraz je OK";
const char* const kWrongResultType = "Nesprávný typ výsledku";
const char* const kWrongResultTypeError = "Chybný typ výsledku";
const char* const kDataSetFieldsGroup = ">> DATASET <<";

namespace {

// Every definition of the table's chain, nearest table first.
template <class Action>
void ForEachOperation(const TOperationTable& table, Action action) {
  // The walk follows Next until it returns null, so a data set's table chained before the library
  // offers both.
  for (const TOperationTable* t = &table; t; t = t->Next())
    for (const TOperationDef& def : t->Definitions()) action(def);
}

// The item data slot under which each function item keeps the address of its TOperationDef.
constexpr int kDefinitionRole = Qt::UserRole;

const TOperationDef* DefinitionOf(const QListWidgetItem* item) {
  // The pointer refers into table_, so it stays usable only while the table outlives the list
  // items, which holds for the dialog's lifetime.
  return item ? reinterpret_cast<const TOperationDef*>(item->data(kDefinitionRole).value<quintptr>()) : nullptr;
}

}  // namespace

QString OperationEntry(const TOperationDef& def) {
  // The blanks pad the entry in the list; OperationInsertText trims them off again.
  return QString(" %1 ").arg(QString::fromStdString(def.Signature()));
}

// For " ROUND(n,n):n " the trimmed text has ")" at index 9, so left(10) gives "ROUND(n,n)". For "
// AND:b " there is no ")", and the last ":" at 3 gives "AND". With neither character, left(-1)
// returns the whole trimmed entry.
QString OperationInsertText(const QString& entry) {
  const QString trimmed = entry.trimmed();
  const qsizetype close = trimmed.indexOf(')');
  if (close >= 0) return trimmed.left(close + 1);
  return trimmed.left(trimmed.lastIndexOf(':'));
}

void CheckExpressionResult(std::string_view text, const TOperationTable& table, const TExprTypes& accepted) {
  TExpression expression(table);
  expression.Compile(text);
  // A text that does not compile has already thrown from Compile, so this check sees only compiled
  // expressions.
  if (!accepted.contains(expression.ResultType())) throw std::runtime_error(kWrongResultTypeError);
}

// table is held by reference, so it must outlive the dialog. accepted and help are copied into the
// dialog.
TExpressionBuildDlg::TExpressionBuildDlg(const QString& text, const TOperationTable& table, TExprTypes accepted,
                                         TExprHelp help, QWidget* parent)
    : QDialog(parent), table_(table), accepted_(std::move(accepted)), help_(std::move(help)) {
  setObjectName("TExpressionBuildDlg");
  setWindowTitle("Tvůrce výrazů");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Výraz"));
  memo_ = new QPlainTextEdit;
  memo_->setObjectName("Expression");
  memo_->setPlainText(text);
  layout->addWidget(memo_);

  auto* grid = new QGridLayout;
  BuildCaretButtons(*grid);
  layout->addLayout(grid);

  auto* lists = new QHBoxLayout;
  auto* groupColumn = new QVBoxLayout;
  groupColumn->addWidget(new QLabel("Skupiny"));
  groups_ = new QListWidget;
  groups_->setObjectName("Groups");
  groupColumn->addWidget(groups_);
  auto* functionColumn = new QVBoxLayout;
  functionColumn->addWidget(new QLabel("Funkce"));
  functions_ = new QListWidget;
  functions_->setObjectName("Functions");
  functions_->setToolTip("zkratky typů argumentů/výsledku:\nn - číslo\ns - text\nd - datum\nb - logická hodnota");
  functionColumn->addWidget(functions_);
  lists->addLayout(groupColumn);
  // The stretch factor 2, against the groups column's default, gives the extra width to the
  // functions list.
  lists->addLayout(functionColumn, 2);
  layout->addLayout(lists);

  QDialogButtonBox* buttons = OkCancelButtons(*this);
  insert_ = buttons->addButton("<-       &Vložit", QDialogButtonBox::ActionRole);
  insert_->setObjectName("btnInsert");
  test_ = buttons->addButton("&Test", QDialogButtonBox::ActionRole);
  test_->setObjectName("btnTest");
  helpButton_ = buttons->addButton("Nápo&věda", QDialogButtonBox::HelpRole);
  helpButton_->setObjectName("btnHelp");
  // Enter in the memo's dialog means OK, whichever button was pressed last.
  for (QPushButton* button : {insert_, test_, helpButton_}) button->setAutoDefault(false);
  layout->addWidget(buttons);

  connect(insert_, &QPushButton::clicked, this, [this] { InsertSelectedOperation(); });
  connect(test_, &QPushButton::clicked, this, [this] { TestExpression(); });
  connect(helpButton_, &QPushButton::clicked, this, [this] { ShowHelp(); });
  connect(functions_, &QListWidget::itemDoubleClicked, this, [this] { InsertSelectedOperation(); });
  connect(groups_, &QListWidget::currentRowChanged, this, [this] { GroupChanged(); });
  connect(functions_, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
  connect(memo_, &QPlainTextEdit::textChanged, this, [this] { UpdateButtons(); });

  // The connections above must exist first: FillGroups selects row 0, which fires
  // currentRowChanged and so fills the functions list through GroupChanged.
  FillGroups();
  UpdateButtons();
  memo_->setFocus();
  // The caret starts after the given text, so an insertion appends to it.
  memo_->moveCursor(QTextCursor::End);
}

void TExpressionBuildDlg::BuildCaretButtons(QGridLayout& grid) {
  QStringList captions = {"(", ")", "\"", "="};
  for (char digit = '0'; digit <= '9'; ++digit) captions << QString(QChar(digit));
  // The last button inserts the system locale's decimal separator rather than a fixed ".".
  captions << QLocale::system().decimalPoint();
  int column = 0;
  for (const QString& caption : captions) {
    auto* button = new QPushButton(caption);
    button->setObjectName("btnCaret" + caption);
    // NoFocus keeps the focus and caret in the memo while the button is clicked, so InsertAtCaret
    // writes where the user was typing.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    button->setFixedWidth(button->fontMetrics().horizontalAdvance("MM") + 8);
    // caption is captured by value because the loop variable dies before any click.
    connect(button, &QPushButton::clicked, this, [this, caption] { InsertAtCaret(caption); });
    grid.addWidget(button, 0, column++);
  }
  // The stretch column after the last button keeps the buttons packed to the left.
  grid.setColumnStretch(column, 1);
}

void TExpressionBuildDlg::FillGroups() {
  QStringList names;
  // Each name gets a leading blank, which GroupChanged strips with mid(1) before comparing it with
  // Group.
  ForEachOperation(table_, [&](const TOperationDef& def) { names << " " + QString::fromStdString(def.Group); });
  // The same group appears in many definitions and in several chained tables; duplicates are
  // removed before sorting.
  names.removeDuplicates();
  names.sort();
  groups_->addItems(names);
  if (!names.isEmpty()) groups_->setCurrentRow(0);
}

void TExpressionBuildDlg::GroupChanged() {
  functions_->clear();
  const QListWidgetItem* group = groups_->currentItem();
  if (!group) return;
  const std::string name = group->text().mid(1).toStdString();
  QStringList seen;
  ForEachOperation(table_, [&](const TOperationDef& def) {
    // Only definitions whose group matches the chosen one are listed, from every table in the
    // chain.
    if (def.Group != name) return;
    const QString entry = OperationEntry(def);
    // Overloads of an operator may read alike; one entry inserts them all.
    if (seen.contains(entry)) return;
    seen << entry;
    auto* item = new QListWidgetItem(entry);
    // Where entries repeat, the item keeps the first definition met, nearest table first, and its
    // help is the one that Help shows.
    item->setData(kDefinitionRole, QVariant::fromValue(reinterpret_cast<quintptr>(&def)));
    functions_->addItem(item);
  });
  functions_->sortItems();
  // Row -1 leaves nothing selected, so Insert and Help stay disabled until the user picks a
  // function.
  functions_->setCurrentRow(-1);
  UpdateButtons();
}

const TOperationDef* TExpressionBuildDlg::SelectedOperation() const {
  const QListWidgetItem* item = functions_->currentItem();
  // A current item is not necessarily selected, so both conditions are needed before the pointer
  // is read.
  return item && item->isSelected() ? DefinitionOf(item) : nullptr;
}

void TExpressionBuildDlg::UpdateButtons() {
  const bool selected = SelectedOperation() != nullptr;
  insert_->setEnabled(selected);
  helpButton_->setEnabled(selected);
  // Test needs text only; whether the text compiles is found out when Test is pressed.
  test_->setEnabled(!memo_->toPlainText().isEmpty());
}

QString TExpressionBuildDlg::Text() const { return memo_->toPlainText(); }

void TExpressionBuildDlg::InsertAtCaret(const QString& text) {
  memo_->insertPlainText(text);
  memo_->setFocus();
}

void TExpressionBuildDlg::InsertSelectedOperation() {
  if (!SelectedOperation()) return;
  // A non-null SelectedOperation implies that currentItem is non-null here.
  InsertAtCaret(OperationInsertText(functions_->currentItem()->text()));
}

bool TExpressionBuildDlg::TestExpression() {
  try {
    TExpression expression(table_);
    expression.Compile(Text().toStdString());
    // A wrong result type is a warning, while a compile error caught below is critical; both
    // return false.
    if (!accepted_.contains(expression.ResultType())) {
      QMessageBox::warning(this, windowTitle(), kWrongResultType);
      return false;
    }
  } catch (const std::exception& e) {
    QMessageBox::critical(this, windowTitle(), ErrorText(e));
    return false;
  }
  QMessageBox::information(this, windowTitle(), kExpressionOk);
  return true;
}

void TExpressionBuildDlg::ShowHelp() {
  const TOperationDef* def = SelectedOperation();
  // Help does nothing unless a function is selected and the caller supplied a help function.
  if (def && help_) help_(def->HelpFile, def->HelpContext);
}

bool ExecuteExpressionBuilder(QWidget* parent, std::string& text, const TOperationTable& table,
                              const TExprTypes& accepted, const TExprHelp& help) {
  TExpressionBuildDlg dialog(QString::fromStdString(text), table, accepted, help, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  // On cancel text keeps the caller's value.
  text = dialog.Text().toStdString();
  return true;
}

}  // namespace vorlin

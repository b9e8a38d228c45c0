// The expression builder ("Tvůrce výrazů"): the administrator writes a
// formula of the model's formula language, picking operations of a table
// by group, and tests it before taking it over.
//
// Callers give the current text, the operation table to offer (the built-in
// library, or a data set's fields chained before it), the result types they
// accept and how to show help for an operation. The dialog returns the
// edited text on OK without judging it: a caller that stores the text checks
// it with CheckExpressionResult, since only the caller knows what a refusal
// costs (the field keeps its text).
#pragma once

#include <QDialog>

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "common/model/Expression.h"
#include "common/model/ExpressionLibrary.h"

class QGridLayout;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

namespace vorlin {

using TExprTypes = std::set<TExprType>;
// Shows the help of an operation: its help file and context.
using TExprHelp = std::function<void(const std::string& helpFile, int helpContext)>;

extern const char* const kExpressionOk;          // "Výraz je OK"
extern const char* const kWrongResultType;       // "Nesprávný typ výsledku" (the builder's test)
extern const char* const kWrongResultTypeError;  // "Chybný typ výsledku" (raised for a stored text)
// The group under which a data set's fields are offered.
extern const char* const kDataSetFieldsGroup;    // ">> DATASET <<"

// Opens the builder on text; true when the user pressed OK, text then
// holds the edited expression (unchanged otherwise).
bool ExecuteExpressionBuilder(QWidget* parent, std::string& text, const TOperationTable& table,
                              const TExprTypes& accepted, const TExprHelp& help = {});

// Compiles text against table: raises EExprCompileError for a text that does
// not compile and std::runtime_error(kWrongResultTypeError) for a result of
// a type outside accepted.
void CheckExpressionResult(std::string_view text, const TOperationTable& table, const TExprTypes& accepted);

// The entry of an operation in the builder's function list: the name, the
// operand type letters of a function in parentheses, ":" and the result
// letter, between two blanks (" ROUND(n,n):n ").
QString OperationEntry(const TOperationDef& def);
// What inserting an entry puts into the text: up to its ")" for a function
// ("ROUND(n,n)"), the name alone for an operator or identifier.
QString OperationInsertText(const QString& entry);

class TExpressionBuildDlg : public QDialog {
 public:
  TExpressionBuildDlg(const QString& text, const TOperationTable& table, TExprTypes accepted, TExprHelp help,
                      QWidget* parent = nullptr);

  QString Text() const;
  // Inserts text at the caret, replacing a selection.
  void InsertAtCaret(const QString& text);
  // Compiles the text and shows the outcome; true when it is acceptable.
  bool TestExpression();

 private:
  void BuildCaretButtons(QGridLayout& grid);
  void FillGroups();
  void GroupChanged();
  void InsertSelectedOperation();
  void ShowHelp();
  void UpdateButtons();
  const TOperationDef* SelectedOperation() const;

  const TOperationTable& table_;
  TExprTypes accepted_;
  TExprHelp help_;
  QPlainTextEdit* memo_;
  QListWidget* groups_;
  QListWidget* functions_;
  QPushButton* insert_;
  QPushButton* test_;
  QPushButton* helpButton_;
};

}  // namespace vorlin

// The expression builder: choosing operations by group, inserting them at
// the caret, testing the text against the accepted result types, help, and
// a data set's fields offered beside the library.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "admin/editor/ExprBldr.h"
#include "common/model/DatasetExpression.h"
#include "platform/db/Connection.h"
#include "tests/admin/DialogDriver.h"
#include "tests/admin/ModalAnswer.h"
#include "tests/support/TempDir.h"

namespace vorlin {
namespace {

using testing::ModalAnswer;

// The texts of the list's entries, in row order.
QStringList Texts(const QListWidget& list) {
  QStringList texts;
  for (int i = 0; i < list.count(); ++i) texts << list.item(i)->text();
  return texts;
}

// Selects the entry of that text in list; fails the test when it is missing.
void Choose(QListWidget& list, const QString& text) {
  // Exactly one entry must match. An ASSERT inside a helper ends only the helper, so the calling
  // test goes on with nothing selected.
  const QList<QListWidgetItem*> found = list.findItems(text, Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << text.toStdString() << " among " << Texts(list).join('|').toStdString();
  list.setCurrentItem(found[0]);
}

// These lookups dereference findChild directly, so the named children must exist in the dialog.
QListWidget& Groups(QDialog& d) { return *d.findChild<QListWidget*>("Groups"); }
QListWidget& Functions(QDialog& d) { return *d.findChild<QListWidget*>("Functions"); }
QPushButton& Button(QDialog& d, const char* name) { return *d.findChild<QPushButton*>(name); }
QPlainTextEdit& Memo(QDialog& d) { return *d.findChild<QPlainTextEdit*>("Expression"); }

// Entries carry a leading space and a ":" with a type letter (n, b, s, d) plus a trailing space.
// Groups come in sorted order.
TEST(ExpressionBuilder, GroupsAndFunctionsAreSortedWithTheirTypeLetters) {
  // The arguments are the starting text, the operation table, the accepted result types and a help
  // callback ({} for none).
  TExpressionBuildDlg dialog("", BuiltInOperations(), {etNumber}, {});
  EXPECT_EQ(Texts(Groups(dialog)), QStringList({" Aritmetické funkce", " Logické operace", " Misc.funkce",
                                                 " Operace s datem", " Porovnávání", " Textové funkce"}));
  Choose(Groups(dialog), " Misc.funkce");
  const QStringList entries = Texts(Functions(dialog));
  QStringList sorted = entries;
  sorted.sort();
  // Comparing with a sorted copy checks the order without listing the whole group.
  EXPECT_EQ(entries, sorted);
  for (const char* entry : {" IF(b,n,n):n ", " ISNULL(s):b ", " ISNULL(d,d):d ", " TODATE(n):d "})
    EXPECT_TRUE(entries.contains(entry)) << entry;
  // Another group shows only its own operations.
  Choose(Groups(dialog), " Logické operace");
  EXPECT_EQ(Texts(Functions(dialog)), QStringList({" AND:b ", " NOT:b ", " OR:b "}));
}

// The inserted text is the entry without its padding and type suffix. A function keeps its
// argument letters.
TEST(ExpressionBuilder, InsertTextOfAnEntry) {
  const std::pair<const char*, const char*> cases[] = {
      {" ROUND(n,n,n):n ", "ROUND(n,n,n)"},  // a function up to its ")"
      {" <=:b ", "<="},                      // an operator without the ":" part
      {" TODAY:d ", "TODAY"},                // an identifier
      {" UNIT_PRICE:n ", "UNIT_PRICE"},
  };
  for (const auto& [entry, inserted] : cases) EXPECT_EQ(OperationInsertText(entry), inserted) << entry;
}

TEST(ExpressionBuilder, InsertsAtTheCaretAndEnablesButtonsByState) {
  TExpressionBuildDlg dialog("1 + ", BuiltInOperations(), {etNumber}, {});
  Choose(Groups(dialog), " Aritmetické funkce");
  // Clearing the selection disables Insert and Help. Test stays enabled while the text is not
  // empty.
  Functions(dialog).setCurrentRow(-1);
  EXPECT_FALSE(Button(dialog, "btnInsert").isEnabled());
  EXPECT_FALSE(Button(dialog, "btnHelp").isEnabled());
  EXPECT_TRUE(Button(dialog, "btnTest").isEnabled());

  Choose(Functions(dialog), " ROUND(n,n):n ");
  EXPECT_TRUE(Button(dialog, "btnInsert").isEnabled());
  Button(dialog, "btnInsert").click();
  // The caret starts at the end of "1 + ", so the function is appended there.
  EXPECT_EQ(dialog.Text(), "1 + ROUND(n,n)");

  // A caret button inserts where the caret is, not at the end.
  QTextCursor caret = Memo(dialog).textCursor();
  // Position 4 lies after "1 + " and before "ROUND". "(" goes in there and the caret moves past
  // it, so "7" follows the "(": "1 + (7ROUND(n,n)".
  caret.setPosition(4);
  Memo(dialog).setTextCursor(caret);
  Button(dialog, "btnCaret(").click();
  Button(dialog, "btnCaret7").click();
  EXPECT_EQ(dialog.Text(), "1 + (7ROUND(n,n)");

  Memo(dialog).clear();
  // Test is enabled only while there is text.
  EXPECT_FALSE(Button(dialog, "btnTest").isEnabled());
  // A double click inserts as the button does.
  Choose(Functions(dialog), " MOD:n ");
  // The double-click signal is emitted directly, since there is no real mouse.
  emit Functions(dialog).itemDoubleClicked(Functions(dialog).currentItem());
  EXPECT_EQ(dialog.Text(), "MOD");
}

TEST(ExpressionBuilder, TestReportsTheOutcomeAndKeepsTheText) {
  struct Case {
    const char* text;
    TExprTypes accepted;
    QString message;  // its beginning
  };
  // "1 + 2" fails with string or date accepted but passes once number is among the accepted types.
  // Errors begin with their kind followed by "\r".
  const Case cases[] = {
      {"upper(\"ab\" + \"c\")", {etString}, kExpressionOk},
      {"1 + 2", {etString, etDate}, kWrongResultType},
      {"1 + 2", {etString, etNumber}, kExpressionOk},
      {"ROUND(\"a\", 0)", {etNumber}, "Type mismatch:\r"},
      {"\"abc", {etString}, "Unterminated string:\r"},
  };
  for (const Case& c : cases) {
    TExpressionBuildDlg dialog(c.text, BuiltInOperations(), c.accepted, {});
    ModalAnswer answer(QMessageBox::Ok);
    // TestExpression returns true only when the result box reports success. Either way the text
    // stays as it was.
    EXPECT_EQ(dialog.TestExpression(), c.message == kExpressionOk) << c.text;
    EXPECT_TRUE(answer.Text().startsWith(c.message)) << c.text << ": " << answer.Text().toStdString();
    EXPECT_EQ(dialog.Text(), c.text);
  }
}

TEST(ExpressionBuilder, OkReturnsTheEditedTextAndStornoKeepsTheOld) {
  std::string text = "1 + ";
  testing::DialogDriver<TExpressionBuildDlg> typeAndOk([](TExpressionBuildDlg& d) {
    d.InsertAtCaret("2");
    d.accept();
  });
  // ExecuteExpressionBuilder writes the edited text back into text only when the dialog is
  // accepted.
  EXPECT_TRUE(ExecuteExpressionBuilder(nullptr, text, BuiltInOperations(), {etNumber}));
  EXPECT_EQ(text, "1 + 2");

  testing::DialogDriver<TExpressionBuildDlg> typeAndCancel([](TExpressionBuildDlg& d) {
    d.InsertAtCaret("* 3");
    d.reject();
  });
  EXPECT_FALSE(ExecuteExpressionBuilder(nullptr, text, BuiltInOperations(), {etNumber}));
  EXPECT_EQ(text, "1 + 2");
}

// The help callback receives a help file name and a context number.
TEST(ExpressionBuilder, HelpOfTheSelectedOperation) {
  std::vector<std::pair<std::string, int>> shown;
  TExpressionBuildDlg dialog("", BuiltInOperations(), {etNumber},
                             [&](const std::string& file, int context) { shown.emplace_back(file, context); });
  Choose(Groups(dialog), " Textové funkce");
  Choose(Functions(dialog), " UPPER(s):s ");
  Button(dialog, "btnHelp").click();
  const TOperationDef* upper = nullptr;
  for (const TOperationDef& def : BuiltInOperations().Definitions())
    if (def.Name == "UPPER") upper = &def;
  ASSERT_NE(upper, nullptr);
  ASSERT_EQ(shown.size(), 1u);
  // The context sent is the UPPER definition's own HelpContext, and it is a real, positive one.
  EXPECT_EQ(shown[0], std::make_pair(std::string("BASEOP.HLP"), upper->HelpContext));
  EXPECT_GT(upper->HelpContext, 0);
}

TEST(ExpressionBuilder, OffersTheFieldsOfADataSet) {
  testing::TempDir dir;
  TADOConnection db("Provider=SQLite;Create=1;Data Source=" + dir.File("orders.db"));
  // The columns cover an integer, a real with a space in its name, a varchar and a date.
  db.Execute("create table orders (id integer, \"Unit Price\" real, customer varchar(20), due date)");
  std::unique_ptr<TDataSet> data = db.Open("select * from orders");
  tDatasetExpression fields(data.get(), "orders", kDataSetFieldsGroup);

  TExpressionBuildDlg dialog("", fields.Table(), {etString}, {});
  const QStringList groups = Texts(Groups(dialog));
  ASSERT_FALSE(groups.isEmpty());
  EXPECT_EQ(groups[0], " >> DATASET <<");
  EXPECT_TRUE(groups.contains(" Textové funkce"));  // the library stays offered
  Choose(Groups(dialog), " >> DATASET <<");
  // Field names come out upper case, with the space of "Unit Price" turned into "_". The types are
  // number for integer and real, string for varchar and date for date.
  EXPECT_EQ(Texts(Functions(dialog)), QStringList({" CUSTOMER:s ", " DUE:d ", " ID:n ", " UNIT_PRICE:n "}));
  Choose(Functions(dialog), " CUSTOMER:s ");
  Button(dialog, "btnInsert").click();
  // InsertAtCaret continues after the inserted CUSTOMER. STR$ turns the number into a string, so
  // the result has the accepted string type.
  dialog.InsertAtCaret(" + STR$(UNIT_PRICE)");
  // Answers the box TestExpression shows.
  ModalAnswer answer(QMessageBox::Ok);
  EXPECT_TRUE(dialog.TestExpression());
  EXPECT_EQ(dialog.Text(), "CUSTOMER + STR$(UNIT_PRICE)");
}

// A stored text is checked without a dialog. A wrong result type throws a runtime_error with
// kWrongResultTypeError. ROUND with one argument matches neither listed form and throws
// EExprCompileError.
TEST(ExpressionBuilder, CheckingAStoredTextRefusesAWrongResultType) {
  EXPECT_NO_THROW(CheckExpressionResult("STR$(TODAY)", BuiltInOperations(), {etString}));
  try {
    CheckExpressionResult("TODAY", BuiltInOperations(), {etString});
    ADD_FAILURE() << "a date accepted as a string";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), kWrongResultTypeError);
  }
  EXPECT_THROW(CheckExpressionResult("ROUND(1)", BuiltInOperations(), {etNumber}), EExprCompileError);
}

}  // namespace
}  // namespace vorlin

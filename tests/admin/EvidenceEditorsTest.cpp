// The evidence item and detail page editors against the shop model, whose
// SQL runs on a small SQLite copy of the shop database: opening them, the
// field list that follows the SQL, the working copies of columns and
// attributes, the SQL test and the template expressions.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "admin/editor/EdColumn.h"
#include "admin/editor/ElementEditors.h"
#include "admin/editor/ExprBldr.h"
#include "admin/editor/edEvidence.h"
#include "common/model/ObjModel.h"
#include "platform/db/Connection.h"
#include "tests/admin/DialogDriver.h"
#include "tests/admin/EndUserFixture.h"
#include "tests/admin/ModalAnswer.h"
#include "tests/fixtures/ModelFixtureIds.h"

namespace vorlin {
namespace {

using testing::DialogDriver;
using testing::ModalAnswer;

// Fixture for the editor tests. It points the model's definition connection at the shop folder and
// builds obchod.db there, then restores the connection and empties TCatalogLists afterwards.
class EvidenceEditorTest : public ::testing::Test {
 protected:
  // The definition connection is the process's: each test leaves it as it found it.
  void SetUp() override {
    // The element editors are registered before any test calls Edit or binds a dialog.
    RegisterElementEditors();
    TConnectionManager& definition = model->DefinitionConnection();
    // A copy of the process-wide connection settings is taken here and written back in TearDown.
    Visited_AssignFrom(saved_, definition);
    // The application type's catalog "obchod" is the file obchod.db of the folder.
    definition.R_ConnectionString = "Provider=SQLite;Data Source=" + folder.Path();
    definition.RW_ConnectionString = definition.R_ConnectionString;
    // The connection string names a folder, so the catalog resolves to a file of that folder
    // rather than a catalog of the server.
    definition.SupportsCatalogs = false;
    // Create=1 lets SQLite create the file. The statements build the four tables the model's SQL
    // reads, with one customer (1001), one product with a small blob photo, one order and one
    // order line, so the statements return rows.
    TADOConnection shop("Provider=SQLite;Create=1;Data Source=" + folder.File("obchod.db"));
    for (const char* statement : {
             "create table customers (id integer primary key, name text)",
             "create table products (id integer primary key, code text, name text, price numeric, "
             "in_stock integer, photo blob)",
             "create table orders (id integer primary key, order_no text, customer_id integer, order_date date, "
             "status text, total numeric, note text, cancelled_at timestamp)",
             "create table order_items (id integer primary key, order_id integer, product_id integer, "
             "quantity integer, unit_price numeric)",
             "insert into customers values (1001, 'Jana')",
             "insert into products values (1, 'P1', 'Hrnek', 120, 5, x'47494638')",
             "insert into orders values (1, 'OBJ-1', 1001, '2026-01-05', 'new', 240, null, null)",
             "insert into order_items values (1, 1, 1, 2, 120)"})
      shop.Execute(statement);
  }
  void TearDown() override {
    // Restoring first and then emptying TCatalogLists keeps lists read from this test's database
    // out of the next test.
    Visited_AssignFrom(model->DefinitionConnection(), saved_);
    TCatalogLists::Clear();
  }

  // The caller picks Element to match the list; the id must name an element of that list, because
  // the result of FindByInstanceID is dereferenced and cast without a check.
  template <class Element>
  Element& Find(const T_V_AbstractDataList& list, std::string_view id) {
    return static_cast<Element&>(*list.FindByInstanceID(id));
  }
  TEvidenceItem& Item(std::string_view id) { return Find<TEvidenceItem>(model->EvidenceItems(), id); }
  TEvidenceItemDetailPage& Page(std::string_view id) {
    return Find<TEvidenceItemDetailPage>(model->EvidenceItemDetailPages(), id);
  }

  // Throws a runtime_error naming the control instead of dereferencing null, so a renamed control
  // fails the test with its name.
  template <class Control>
  static Control& At(QWidget& parent, const char* name) {
    auto* control = parent.findChild<Control*>(name);
    if (!control) throw std::runtime_error(std::string("no control ") + name);
    return *control;
  }

  // Declared before model: members are initialised in declaration order, so the folder exists
  // before ReadUserFile reads its user file.
  testing::ShopModelFolder folder;
  std::unique_ptr<TInetMgrModel> model = testing::ReadUserFile(folder.UserFile());

 private:
  TConnectionManager saved_;
};

// The texts of the list's rows, in row order.
QStringList Entries(const QListWidget& list) {
  QStringList entries;
  for (int i = 0; i < list.count(); ++i) entries << list.item(i)->text();
  return entries;
}

// ---- opening ----------------------------------------------------------------------

TEST_F(EvidenceEditorTest, EditOpensEachEditorCaptionedWithTheElementsName) {
  // Each case gives an element, the form and caption expected, the SQL editor's object name and
  // how its text must begin.
  struct Case {
    T_V_DataElement* element;
    QString form, caption;
    const char* sqlEditor;
    std::string sqlStart;
  };
  const Case cases[] = {
      {&Item(fixture::kMyOrders), "Tfrm_edEvidenceItem", "Moje objednávky", "ParametrizedSelectClause",
       "select o.id, o.order_no"},
      {&Page(fixture::kOrderPage), "Tfrm_edEvidenceDetail", "Objednávka", "DetailSelectClause",
       "select o.id, o.order_no"},
  };
  for (const Case& c : cases) {
    QString form, caption, sql;
    // The handler records what the opened dialog shows and rejects it, so Edit on the element
    // returns false.
    DialogDriver<TfrmEvidenceEditorBase> driver([&](TfrmEvidenceEditorBase& dialog) {
      form = dialog.objectName();
      caption = dialog.windowTitle();
      sql = At<QPlainTextEdit>(dialog, c.sqlEditor).toPlainText();
      dialog.reject();
    });
    EXPECT_FALSE(c.element->Edit());
    EXPECT_EQ(form, c.form);
    EXPECT_EQ(caption, c.caption);
    EXPECT_TRUE(sql.startsWith(QString::fromStdString(c.sqlStart))) << sql.toStdString();
  }
}

// OK moves the name and the chosen action from the controls into the item. Edit returns true
// because the dialog was accepted.
TEST_F(EvidenceEditorTest, ItemEditorMovesItsFieldsAndTheActionBothWays) {
  TEvidenceItem& orders = Item(fixture::kMyOrders);
  DialogDriver<Tfrm_edEvidenceItem> driver([&](Tfrm_edEvidenceItem& dialog) {
    QComboBox& action = At<QComboBox>(dialog, "cmbIDAction");
    EXPECT_EQ(action.currentText(), "");
    EXPECT_EQ(action.count(), 3);  // none, then the item's two actions
    At<QLineEdit>(dialog, "EvidenceName").setText("Objednávky");
    // The action is chosen by its caption, so the test does not depend on the order of the
    // entries.
    action.setCurrentIndex(action.findText("Objednat znovu"));
    dialog.accept();
  });
  EXPECT_TRUE(orders.Edit());
  EXPECT_EQ(orders.EvidenceName, "Objednávky");
  EXPECT_EQ(orders.IDAction, fixture::kReorderAction);
  // OK on the unrefreshed list page took the columns from the SQL (the
  // hidden "id" gets a column too) and kept every layout.
  ASSERT_EQ(orders.ProducerTemplate->Columns.Count(), 6);
  // Index 1 follows the hidden "id" column, so order_no kept its stored caption and column 4 its
  // right alignment.
  EXPECT_EQ(orders.ProducerTemplate->Columns[1].Title.Caption, "Číslo objednávky");
  EXPECT_EQ(orders.ProducerTemplate->Columns[4].Align, THTMLAlign::haRight);
  EXPECT_EQ(orders.ColumnAttributes.FindByFieldName("order_no")->IDDetailPageSwitch, fixture::kOrderStatusSwitch);
}

TEST_F(EvidenceEditorTest, SqlEditorHintsListTheAccountParametersAndWhatEachStatementIsGiven) {
  // Of the three parameters of the orders list, the date and status filters
  // come from the page, not from the account.
  const std::string params = "Použitelné parametry\r--------------------\rcustomer_id: Číslo zákazníka - Integer\r";
  const std::string session = "SESSID: Identifikátor seance - GUID\r";
  const std::string row = "PID: Identifikátor řádku evidence - \"id\"\r";
  const std::string link = "FID: Hodnota pole s odkazem\r";
  // Binding alone sets the tooltips; the dialogs are never shown.
  Tfrm_edEvidenceItem item;
  BindElement(item, Item(fixture::kMyOrders));
  Tfrm_edEvidenceDetail detail;
  BindElement(detail, Page(fixture::kOrderPage));
  struct Case {
    QWidget* dialog;
    const char* editor;
    std::string hint;
  };
  // Each editor's hint is the parameter list plus what that statement receives, in a fixed order.
  // The body statement adds SESSID, the BLOB statement adds SESSID then PID, and both detail
  // statements add PID, FID, then SESSID.
  const Case cases[] = {
      {&item, "ParametrizedSelectClause", params},
      {&item, "SummaryRowSelectClause", params},
      {&item, "BodySelectClause", params + session},
      {&item, "BlobSelectClause", params + session + row},
      {&detail, "DetailSelectClause", params + row + link + session},
      {&detail, "DetailListSelectClause", params + row + link + session},
  };
  for (const Case& c : cases)
    EXPECT_EQ(At<QPlainTextEdit>(*c.dialog, c.editor).toolTip().toStdString(), c.hint) << c.editor;
}

// ---- the field list ---------------------------------------------------------------

TEST_F(EvidenceEditorTest, OkRightAfterChangingTheListSqlRefreshesTheColumnsFirst) {
  TEvidenceItem& orders = Item(fixture::kMyOrders);
  Tfrm_edEvidenceItem dialog;
  BindElement(dialog, orders);
  dialog.show();
  // The SQL is changed and OK is pressed without visiting the field properties page.
  At<QPlainTextEdit>(dialog, "ParametrizedSelectClause").setPlainText("select o.order_no, o.status from orders o");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The two columns come from the new SQL, but they keep the captions of the old columns with the
  // same field names. order_no keeps its switch attribute too, now at index 0.
  ASSERT_EQ(orders.ProducerTemplate->Columns.Count(), 2);
  EXPECT_EQ(orders.ProducerTemplate->Columns[0].FieldName, "order_no");
  EXPECT_EQ(orders.ProducerTemplate->Columns[0].Title.Caption, "Číslo objednávky");
  EXPECT_EQ(orders.ProducerTemplate->Columns[1].Title.Caption, "Stav");
  ASSERT_EQ(orders.ColumnAttributes.Count(), 2);
  EXPECT_EQ(orders.ColumnAttributes[0].IDDetailPageSwitch, fixture::kOrderStatusSwitch);
  // The new statement is stored as a single line.
  ASSERT_EQ(orders.ParametrizedSelectClause.Count(), 1);
  EXPECT_EQ(orders.ParametrizedSelectClause[0], "select o.order_no, o.status from orders o");
}

TEST_F(EvidenceEditorTest, AnSqlErrorIsShownAndKeepsTheDialogAndItsPagesWhereTheyWere) {
  TEvidenceItem& orders = Item(fixture::kMyOrders);
  const std::string sqlBefore = orders.ParametrizedSelectClause.Text();
  Tfrm_edEvidenceItem dialog;
  BindElement(dialog, orders);
  dialog.show();
  // The sub pages of main page 0, where the SQL page and the field properties page sit.
  QTabWidget& subPages = *dialog.MainPage(0).subPages;
  At<QPlainTextEdit>(dialog, "ParametrizedSelectClause").setPlainText("select missing from nowhere");

  struct Step {
    const char* what;
    std::function<void()> act;
  };
  // Three ways of leaving the SQL page. Each one must hit the broken statement and stay on that
  // page.
  const Step steps[] = {
      {"to the field properties", [&] { subPages.setCurrentIndex(TfrmEvidenceEditorBase::kFieldsPage); }},
      {"to the body page", [&] { dialog.MainPages().setCurrentIndex(1); }},
      {"OK", [&] { dialog.accept(); }},
  };
  for (const Step& step : steps) {
    // A new ModalAnswer for each step answers that step's error box with Ok and keeps its text. It
    // exists before the step acts, so it is ready when the box appears.
    ModalAnswer error(QMessageBox::Ok);
    step.act();
    EXPECT_TRUE(error.Text().contains("nowhere")) << step.what << ": " << error.Text().toStdString();
    // After each failure the dialog is back on the SQL sub page of main page 0 and still open.
    EXPECT_EQ(subPages.currentIndex(), TfrmEvidenceEditorBase::kSqlPage) << step.what;
    EXPECT_EQ(dialog.MainPages().currentIndex(), 0) << step.what;
    EXPECT_TRUE(dialog.isVisible()) << step.what;
  }
  // Nothing reached the item: its SQL is unchanged, and it still has its 5 stored columns instead
  // of the 6 a refresh from the SQL gives.
  EXPECT_EQ(orders.ParametrizedSelectClause.Text(), sqlBefore);
  EXPECT_EQ(orders.ProducerTemplate->Columns.Count(), 5);
}

// The field properties page of a main page, reached as a user reaches it.
TEvidenceMainPage& OpenFieldsPage(TfrmEvidenceEditorBase& dialog, int mainPage) {
  // The main page is switched before the sub page, in the order a user clicks.
  dialog.MainPages().setCurrentIndex(mainPage);
  TEvidenceMainPage& page = dialog.MainPage(mainPage);
  page.subPages->setCurrentIndex(TfrmEvidenceEditorBase::kFieldsPage);
  return page;
}

TEST_F(EvidenceEditorTest, SelectingAFieldStoresThePreviousFieldsEditsIntoTheWorkingCopies) {
  TEvidenceItem& orders = Item(fixture::kMyOrders);
  Tfrm_edEvidenceItem dialog;
  BindElement(dialog, orders);
  dialog.show();
  TEvidenceMainPage& list = OpenFieldsPage(dialog, 0);
  // Rows follow the fields of the list SQL, including the hidden "id".
  ASSERT_EQ(Entries(*list.fieldList), QStringList({"id", "order_no", "order_date", "status", "total", "cancel"}));
  list.fieldList->setCurrentRow(1);  // order_no
  // The column's fields sit on a child widget named "ColumnCell" inside the column editor.
  EXPECT_EQ(At<QLineEdit>(*list.columnEditor->findChild<QWidget*>("ColumnCell"), "FieldName").text(), "order_no");
  At<QLineEdit>(*list.columnEditor->findChild<QWidget*>("ColumnCell"), "Custom").setText("nowrap");
  At<QLineEdit>(*list.attributeEditor, "Custom").setText("class=\"cislo\"");
  list.fieldList->setCurrentRow(3);  // status: order_no's edits go to its copies, not yet to the item
  // list.producer and list.attributes are the dialog's working copies, not the item's own lists.
  EXPECT_EQ(list.producer->Columns[1].Custom, "nowrap");
  EXPECT_EQ(list.attributes.FindByFieldName("order_no")->Custom, "class=\"cislo\"");
  // The item itself stays untouched until OK.
  EXPECT_EQ(orders.ColumnAttributes.FindByFieldName("order_no")->Custom, "");
  At<QLineEdit>(*list.attributeEditor, "Custom").setText("stav");

  dialog.accept();  // stores the field shown
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(orders.ProducerTemplate->Columns[1].Custom, "nowrap");
  EXPECT_EQ(orders.ColumnAttributes.FindByFieldName("order_no")->Custom, "class=\"cislo\"");
  EXPECT_EQ(orders.ColumnAttributes.FindByFieldName("status")->Custom, "stav");
  // Storing the edits kept order_no's existing switch attribute.
  EXPECT_EQ(orders.ColumnAttributes.FindByFieldName("order_no")->IDDetailPageSwitch, fixture::kOrderStatusSwitch);
}

TEST_F(EvidenceEditorTest, DetailFieldsWithoutATableKeepTheirAttributesAndStornoDropsTheCopies) {
  TEvidenceItemDetailPage& page = Page(fixture::kOrderPage);
  {
    Tfrm_edEvidenceDetail dialog;
    BindElement(dialog, page);
    dialog.show();
    TEvidenceMainPage& detail = OpenFieldsPage(dialog, 0);
    // A detail page has no column table, so it has no column editor; only attributes are edited.
    EXPECT_EQ(detail.columnEditor, nullptr);
    // The detail SQL ends with "note" where the list SQL ends with "cancel".
    EXPECT_EQ(Entries(*detail.fieldList), QStringList({"id", "order_no", "order_date", "status", "total", "note"}));
    detail.fieldList->setCurrentRow(5);
    At<QLineEdit>(*detail.attributeEditor, "Custom").setText("colspan=2");
    dialog.MainPages().setCurrentIndex(1);  // leaving stores the field
    EXPECT_EQ(detail.attributes.FindByFieldName("note")->Custom, "colspan=2");
    // Storno drops the working copies, so the item gains no attribute for note.
    dialog.reject();
  }
  EXPECT_EQ(page.DetailColumnAttributes.FindByFieldName("note"), nullptr);

  // The same edit is repeated with a fresh dialog and accepted this time, which stores it.
  Tfrm_edEvidenceDetail dialog;
  BindElement(dialog, page);
  dialog.show();
  TEvidenceMainPage& detail = OpenFieldsPage(dialog, 0);
  detail.fieldList->setCurrentRow(5);
  At<QLineEdit>(*detail.attributeEditor, "Custom").setText("colspan=2");
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  ASSERT_NE(page.DetailColumnAttributes.FindByFieldName("note"), nullptr);
  EXPECT_EQ(page.DetailColumnAttributes.FindByFieldName("note")->Custom, "colspan=2");
}

// ---- SQL test ----------------------------------------------------------------------

TEST_F(EvidenceEditorTest, CheckSqlRunsTheFocusedSqlEditorOnly) {
  // message is a piece the result box's text must contain.
  struct Case {
    std::string_view item;
    int mainPage;
    const char* focused;
    QString sql;  // empty: the item's own text
    QString message;
  };
  const Case cases[] = {
      {fixture::kMyOrders, 0, "EvidenceName", {}, kNoSqlControl},
      {fixture::kMyOrders, 0, "ParametrizedSelectClause", {}, kSqlIsFine},
      {fixture::kMyOrders, 1, "BodySelectClause", "select o.order_no from orders o where o.id = :PID and "
                                                    "o.customer_id = :customer_id and :SESSID is null",
       kSqlIsFine},
      {fixture::kMyOrders, 0, "ParametrizedSelectClause", "select missing from nowhere", "nowhere"},
      // The BLOB statement runs with "*" for the field's name.
      {fixture::kProducts, 2, "BlobSelectClause", {}, kSqlIsFine},
  };
  // A fresh dialog for each case, rejected at the end, so no case changes the items the next case
  // reads.
  for (const Case& c : cases) {
    Tfrm_edEvidenceItem dialog;
    BindElement(dialog, Item(c.item));
    dialog.show();
    dialog.MainPages().setCurrentIndex(c.mainPage);
    QWidget& focused = At<QWidget>(dialog, c.focused);
    // Only the cases that give SQL write it, and in those cases the focused control is an SQL
    // editor.
    if (!c.sql.isEmpty()) static_cast<QPlainTextEdit&>(focused).setPlainText(c.sql);
    // The control is focused before the click, because the check runs the focused SQL editor.
    focused.setFocus();
    // Created before the click so that it answers the box the check raises.
    ModalAnswer answer(QMessageBox::Ok);
    At<QPushButton>(dialog, "btnCheckSQL").click();
    EXPECT_TRUE(answer.Text().contains(c.message)) << c.focused << ": " << answer.Text().toStdString();
    dialog.reject();
  }
}

TEST_F(EvidenceEditorTest, TemplateExpressionsOfferTheFieldsOfTheirSql) {
  TEvidenceItem& orders = Item(fixture::kMyOrders);
  Tfrm_edEvidenceItem dialog;
  BindElement(dialog, orders);
  dialog.show();
  struct Case {
    QString bodySql;
    bool fieldsOffered;
  };
  // A real SELECT offers the data set's fields group. Text of only spaces counts as no SQL and
  // offers none.
  for (const Case& c : {Case{"select o.order_no, o.status from orders o", true}, Case{" ", false}}) {
    At<QPlainTextEdit>(dialog, "BodySelectClause").setPlainText(c.bodySql);
    QStringList groups;
    DialogDriver<TExpressionBuildDlg> builder([&](TExpressionBuildDlg& expressions) {
      auto& list = At<QListWidget>(expressions, "Groups");
      // Group texts start with a space, so they are trimmed before comparing with
      // kDataSetFieldsGroup.
      for (int i = 0; i < list.count(); ++i) groups << list.item(i)->text().trimmed();
      At<QPlainTextEdit>(expressions, "Expression").setPlainText("'zakaznik_' + 'detail.html'");
      expressions.accept();
    });
    // The button opens the builder for the record template. What the builder accepts is written
    // back into the template's line edit in both cases.
    At<QPushButton>(dialog, "btnBuild_Expr_CustomRecordTemplate").click();
    EXPECT_EQ(groups.contains(kDataSetFieldsGroup), c.fieldsOffered) << groups.join(",").toStdString();
    EXPECT_EQ(At<QLineEdit>(dialog, "Expr_CustomRecordTemplate").text(), "'zakaznik_' + 'detail.html'");
  }
}

}  // namespace
}  // namespace vorlin

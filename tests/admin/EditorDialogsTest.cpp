// The dialogs that the main window opens: the account editor's checks, the
// connection editor against real databases, the list search.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <string>

#include "admin/editor/ListFind.h"
#include "admin/editor/ParamsEd.h"
#include "admin/editor/edConnManager.h"
#include "admin/editor/edUserAccount.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "tests/admin/EndUserFixture.h"
#include "tests/admin/ModalAnswer.h"
#include "tests/fixtures/ModelFixtureIds.h"
#include "tests/support/PostgresServer.h"

namespace vorlin {
namespace {

using testing::ModalAnswer;

// ---- account editor ---------------------------------------------------------------

TEST(AccountEditor, RefusesMissingFieldsAndClashesWithOtherAccounts) {
  struct Case {
    std::string accountName, username, password;
    QString refusal;      // empty: accepted
    QString focusedField;
  };
  const Case cases[] = {
      {"", "", "", kFieldRequired, "Username"},
      {"", "svoboda2", "x", kFieldRequired, "AccountName"},
      {"Nový", "svoboda2", "", kFieldRequired, "Password"},
      {"Nový", "novakova", "jana-heslo", kLoginAlreadyUsed, ""},
      {"Nový", "novakova", "JANA-heslo", "", ""},  // the password differs in case: another login
      {"Jana Nováková", "nova", "nova", kAccountNameTaken, ""},
      {"Petr Svoboda", "svoboda", "petr-heslo", "", ""},  // its own values
  };
  testing::ShopModelFolder folder;
  auto model = testing::ReadUserFile(folder.UserFile());
  TUserAccount* petr = &testing::AccountOfUser(*model, "svoboda");
  for (const Case& c : cases) {
    Tfrm_edUserAccount dialog(*petr);
    dialog.findChild<QLineEdit*>("AccountName")->setText(QString::fromStdString(c.accountName));
    dialog.findChild<QLineEdit*>("Username")->setText(QString::fromStdString(c.username));
    dialog.findChild<QLineEdit*>("Password")->setText(QString::fromStdString(c.password));
    ModalAnswer answer(QMessageBox::Ok);
    dialog.accept();
    EXPECT_EQ(answer.Text(), c.refusal) << c.accountName << "/" << c.username;
    EXPECT_EQ(dialog.result(), c.refusal.isEmpty() ? QDialog::Accepted : QDialog::Rejected) << c.accountName;
    if (!c.focusedField.isEmpty()) {
      ASSERT_NE(dialog.focusWidget(), nullptr);
      EXPECT_EQ(dialog.focusWidget()->objectName(), c.focusedField);
    }
    if (c.refusal.isEmpty()) EXPECT_EQ(petr->Username, c.username);
    else EXPECT_EQ(petr->Username, "svoboda");
    petr->Username = "svoboda";
    petr->Password = "petr-heslo";
    petr->AccountName = "Petr Svoboda";
  }
}

// ---- connection editor ------------------------------------------------------------

void SetFields(Tfrm_edConnManager& dialog, int provider, const std::string& source, int port = 0,
               const std::string& database = {}, const std::string& user = {}) {
  dialog.findChild<QComboBox*>("Provider")->setCurrentIndex(provider);
  dialog.findChild<QLineEdit*>("DataSource")->setText(QString::fromStdString(source));
  dialog.findChild<QSpinBox*>("Port")->setValue(port);
  dialog.findChild<QLineEdit*>("InitialCatalog")->setText(QString::fromStdString(database));
  dialog.findChild<QLineEdit*>("UserID")->setText(QString::fromStdString(user));
}

TEST(ConnectionEditor, TestsASQLiteFileAndStoresItsString) {
  testing::TempDir dir;
  const std::string file = dir.File("shop db.sqlite");
  TADOConnection(std::string("Provider=SQLite;Create=1;Data Source=\"") + file + "\"").Execute("CREATE TABLE t (a INTEGER)");
  TConnectionManager manager;
  Tfrm_edConnManager dialog(manager);
  SetFields(dialog, 0, file);
  EXPECT_NO_THROW(dialog.TestConnection());
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(TConnectionString::Parse(manager.R_ConnectionString).DataSource, file);
  EXPECT_EQ(manager.RW_ConnectionString, manager.R_ConnectionString);

  Tfrm_edConnManager missing(manager);
  SetFields(missing, 0, dir.File("missing.sqlite"));
  EXPECT_THROW(missing.TestConnection(), EDatabaseError);
}

TEST(ConnectionEditor, TestsAPostgreSQLDatabaseAndNeverShowsThePassword) {
  testing::PostgresServer& server = testing::PostgresServer::Shared();
  const std::string database = server.CreateDatabase();
  TConnectionManager manager;
  manager.RW_ConnectionString = server.ConnectionString(database) + ";Password=geheim";
  Tfrm_edConnManager dialog(manager);
  EXPECT_EQ(dialog.findChild<QComboBox*>("Provider")->currentText(), "PostgreSQL");
  EXPECT_EQ(dialog.findChild<QLineEdit*>("InitialCatalog")->text().toStdString(), database);
  auto* password = dialog.findChild<QLineEdit*>("Password");
  EXPECT_EQ(password->text(), "");
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_NO_THROW(dialog.TestConnection());

  dialog.findChild<QLineEdit*>("InitialCatalog")->setText("no_such_database");
  EXPECT_THROW(dialog.TestConnection(), EDatabaseError);
  dialog.findChild<QLineEdit*>("InitialCatalog")->setText(QString::fromStdString(database));
  dialog.accept();
  const TConnectionString stored = TConnectionString::Parse(manager.R_ConnectionString);
  EXPECT_EQ(stored.Password, "geheim");  // an empty box keeps the stored password
  EXPECT_EQ(stored.Port, server.Port());
  EXPECT_EQ(stored.InitialCatalog, database);
}

// ---- parameter values -----------------------------------------------------------

class ParameterValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TADOConnection database(model->UserConnection().RW_ConnectionString + ";Create=1");
    database.Execute("CREATE TABLE customers (no INTEGER, name TEXT)");
    database.Execute("INSERT INTO customers VALUES (1001, 'Jana'), (1002, 'Petr')");
  }

  // The customer number chosen among the rows of sql.
  void UseLookup(const std::string& sql) {
    auto& type = static_cast<TParamTypeDef&>(*model->ParamTypeDefs().FindByInstanceID(fixture::kCustomerNoType));
    type.SetdetParamEditorID(std::string(kParamEditorLookupID));
    static_cast<TZMQVisitedStrings*>(type.Options())->Lines.SetText(sql);
  }

  TUserAccount& Account(const std::string& username) { return testing::AccountOfUser(*model, username); }

  testing::ShopModelFolder folder;
  std::unique_ptr<TInetMgrModel> model = testing::ReadUserFile(folder.UserFile());
};

TEST_F(ParameterValuesTest, LookupOffersTheRowsOfItsQueryOnTheAccountsDatabase) {
  UseLookup("SELECT no, name FROM customers ORDER BY no");
  TUserAccount& petr = Account("svoboda");
  TfrmParamValuesEditor dialog(petr, model->UserConnection(), "Parametry");
  ASSERT_EQ(dialog.Editors().size(), 2u);  // the customer number of both of the role's items
  auto* first = dialog.Editors().front()->findChild<QComboBox*>("DBLookupComboBox1");
  ASSERT_EQ(first->count(), 2);
  EXPECT_EQ(first->itemText(0), "Jana");
  EXPECT_EQ(first->currentText(), "Petr");  // the stored key 1002
  auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
  EXPECT_FALSE(ok->isEnabled());

  first->setCurrentIndex(0);
  emit first->activated(0);
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_EQ(dialog.Editors().back()->findChild<QComboBox*>("DBLookupComboBox1")->currentText(), "Jana");
  dialog.accept();
  EXPECT_TRUE(dialog.Changed());
  const TAccountParameter* customer = testing::ValueOf(*model, petr, fixture::kMyOrdersCustomerParam);
  ASSERT_NE(customer, nullptr);
  EXPECT_EQ(customer->Value, "1001");
}

TEST_F(ParameterValuesTest, FailingLookupQueryStopsTheDialog) {
  UseLookup("SELECT no, name FROM no_such_table");
  EXPECT_THROW(TfrmParamValuesEditor(Account("svoboda"), model->UserConnection(), "Parametry"), EDatabaseError);
}

TEST_F(ParameterValuesTest, AccountWithoutRoleIsRefused) {
  TUserAccount& petr = Account("svoboda");
  petr.RemoveFrom(*petr.Role());
  try {
    TfrmParamValuesEditor dialog(petr, model->UserConnection(), "Parametry");
    FAIL() << "opened without a role";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Účtu \"Petr Svoboda\" musíte napřed přiřadit roli.");
  }
}

// ---- list search ------------------------------------------------------------------

TEST(ListSearch, FindsByTheChosenFieldInBothDirections) {
  testing::ShopModelFolder folder;
  auto model = testing::ReadUserFile(folder.UserFile());
  TListFindRequest request;
  request.Caption = "Uživatelské účty";
  request.PropNames = "AccountName;CatalogName;Password;UserName;AccountE_mail";
  request.Labels = "\"Název účtu\";Databáze;Heslo;\"Uživatelské jméno\";E-mail";
  for (int i = 0; i < model->UserAccounts().Count(); ++i) request.Objects.push_back(&model->UserAccounts().Items(i));
  std::vector<int> found;
  request.Found = [&found](int index) { found.push_back(index); };

  TListFindDlg dialog(request, "heslo", "Password");
  EXPECT_EQ(dialog.windowTitle(), "Vyhledat v seznamu \"Uživatelské účty\"");
  EXPECT_EQ(dialog.findChild<QComboBox*>("cbField")->currentText(), "Heslo");
  const int first = dialog.FindFirst();
  const int second = dialog.FindNext();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  dialog.findChild<QRadioButton*>("rbUp")->setChecked(true);
  EXPECT_EQ(dialog.FindNext(), 0);
  EXPECT_EQ(found, (std::vector<int>{0, 1, 0}));

  dialog.findChild<QLineEdit*>("edText")->setText("nikdo");
  ModalAnswer notFound(QMessageBox::Ok);
  EXPECT_EQ(dialog.FindFirst(), -1);
  EXPECT_EQ(notFound.Text(), kRecordNotFound);
  EXPECT_EQ(dialog.PropName(), "Password");
  dialog.findChild<QLineEdit*>("edText")->clear();
  EXPECT_FALSE(dialog.findChild<QPushButton*>("btnFirst")->isEnabled());
}

TEST(ListSearch, SplitsQuotedLabels) {
  EXPECT_EQ(SplitSemicolonList("\"Název účtu\";Databáze;\"Uživatelské jméno\""),
            (std::vector<std::string>{"Název účtu", "Databáze", "Uživatelské jméno"}));
  EXPECT_EQ(SplitSemicolonList("a;;b"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(SplitSemicolonList("").empty());
}

}  // namespace
}  // namespace vorlin

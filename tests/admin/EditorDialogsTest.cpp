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

#include <functional>
#include <string>

#include "admin/editor/ListFind.h"
#include "admin/editor/ParamsEd.h"
#include "admin/editor/edConnManager.h"
#include "admin/editor/edUserAccount.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "tests/admin/DialogDriver.h"
#include "tests/admin/EndUserFixture.h"
#include "tests/admin/ModalAnswer.h"
#include "tests/fixtures/ModelFixtureIds.h"
#include "tests/support/PostgresServer.h"

namespace vorlin {
namespace {

using testing::ModalAnswer;

// ---- account editor ---------------------------------------------------------------

TEST(AccountEditor, RefusesMissingFieldsAndClashesWithOtherAccounts) {
  // Each case types three values into Petr's account form and presses OK. refusal is the message
  // text the dialog must show, and focusedField is the object name of the field that must hold
  // focus after that refusal.
  struct Case {
    std::string accountName, username, password;
    QString refusal;      // empty: accepted
    QString focusedField;
  };
  // Reading the rows: the fourth reuses another account's username with its exact password and is
  // refused as a used login. The fifth differs from it only in the password's case and is
  // accepted, so the clash check counts case. The last row re-enters Petr's own values, which must
  // not clash with his own account.
  const Case cases[] = {
      {"", "", "", kFieldRequired, "Username"},
      {"", "svoboda2", "x", kFieldRequired, "AccountName"},
      {"Nový", "svoboda2", "", kFieldRequired, "Password"},
      {"Nový", "novakova", "jana-heslo", kLoginAlreadyUsed, ""},
      {"Nový", "novakova", "JANA-heslo", "", ""},  // the password differs in case: another login
      {"Jana Nováková", "nova", "nova", kAccountNameTaken, ""},
      {"Petr Svoboda", "svoboda", "petr-heslo", "", ""},  // its own values
  };
  // The model is read once, and every case reuses Petr's account object. The end of the loop
  // restores his fields, so each case starts from the same stored values.
  testing::ShopModelFolder folder;
  auto model = testing::ReadUserFile(folder.UserFile());
  TUserAccount* petr = &testing::AccountOfUser(*model, "svoboda");
  for (const Case& c : cases) {
    // Each case builds a new dialog bound to the same account, so values written back by an
    // accepted case would carry over without the reset at the end of the loop.
    Tfrm_edUserAccount dialog(*petr);
    dialog.findChild<QLineEdit*>("AccountName")->setText(QString::fromStdString(c.accountName));
    dialog.findChild<QLineEdit*>("Username")->setText(QString::fromStdString(c.username));
    dialog.findChild<QLineEdit*>("Password")->setText(QString::fromStdString(c.password));
    // The answer is set up before accept so that a message box raised inside accept is closed with
    // Ok and its text kept. Text() must stay empty in the cases that expect no refusal.
    ModalAnswer answer(QMessageBox::Ok);
    dialog.accept();
    EXPECT_EQ(answer.Text(), c.refusal) << c.accountName << "/" << c.username;
    // The result must read Accepted exactly when no refusal was expected, so a refusal keeps the
    // dialog from being accepted.
    EXPECT_EQ(dialog.result(), c.refusal.isEmpty() ? QDialog::Accepted : QDialog::Rejected) << c.accountName;
    if (!c.focusedField.isEmpty()) {
      ASSERT_NE(dialog.focusWidget(), nullptr);
      EXPECT_EQ(dialog.focusWidget()->objectName(), c.focusedField);
    }
    // Only an accepted dialog writes back to the account; after a refusal the username must still
    // be Petr's.
    if (c.refusal.isEmpty()) EXPECT_EQ(petr->Username, c.username);
    else EXPECT_EQ(petr->Username, "svoboda");
    // Put back all three of Petr's values, because an accepted case has overwritten them and the
    // next case expects the originals.
    petr->Username = "svoboda";
    petr->Password = "petr-heslo";
    petr->AccountName = "Petr Svoboda";
  }
}

// ---- connection editor ------------------------------------------------------------

void SetFields(TConnectionStringDialog& dialog, int provider, const std::string& source, int port = 0,
               const std::string& database = {}, const std::string& user = {}) {
  // Index 0 of the Provider combo is the one the tests below pair with SQLite files. The defaults
  // leave the port at zero and the database and user empty.
  dialog.findChild<QComboBox*>("Provider")->setCurrentIndex(provider);
  dialog.findChild<QLineEdit*>("DataSource")->setText(QString::fromStdString(source));
  dialog.findChild<QSpinBox*>("Port")->setValue(port);
  dialog.findChild<QLineEdit*>("InitialCatalog")->setText(QString::fromStdString(database));
  dialog.findChild<QLineEdit*>("UserID")->setText(QString::fromStdString(user));
}

// The manager dialog has two string boxes: the read-write string and the read-only string.
// readWrite picks which one is returned.
QLineEdit* StringBox(const Tfrm_edConnManager& dialog, bool readWrite) {
  return dialog.findChild<QLineEdit*>(readWrite ? "RW_ConnectionStringText" : "R_ConnectionStringText");
}

TEST(ConnectionEditor, KeepsBothStringsAndBuildsEachOnItsOwn) {
  testing::TempDir dir;
  const std::string file = dir.File("shop db.sqlite");
  // Creates a real SQLite file with one table so that the builder's TestConnection below has a
  // database to open. The path holds a space, which is why the Data Source value is quoted.
  TADOConnection(std::string("Provider=SQLite;Create=1;Data Source=\"") + file + "\"").Execute("CREATE TABLE t (a INTEGER)");
  TConnectionManager manager;
  // Strings as an installation wrote them: items this system does not use included.
  manager.RW_ConnectionString = "Provider=PostgreSQL;Data Source=db.example.cz;Initial Catalog=obchod;User ID=web;"
                                "Password=tajne;Persist Security Info=False";
  manager.R_ConnectionString = "Provider=PostgreSQL;Data Source=replika.example.cz;Initial Catalog=obchod;"
                               "User ID=cteni;Password=jine";
  manager.SupportsCatalogs = false;
  {
    // The first dialog is accepted untouched. The checks after the block show that OK writes both
    // strings back exactly, with unused items and the real passwords, even though the boxes only
    // showed masked passwords.
    Tfrm_edConnManager dialog(manager);
    EXPECT_EQ(dialog.windowTitle(), "Parametry připojení");
    for (bool readWrite : {true, false}) {  // passwords are never shown
      const QString shown = StringBox(dialog, readWrite)->text();
      // Neither stored password may appear in either box, and each box must show the masked form
      // instead.
      EXPECT_FALSE(shown.contains("tajne") || shown.contains("jine")) << shown.toStdString();
      EXPECT_TRUE(shown.contains("Password=*****")) << shown.toStdString();
    }
    EXPECT_FALSE(dialog.findChild<QCheckBox*>("SupportsCatalogs")->isChecked());
    dialog.accept();  // OK without a change
  }
  EXPECT_EQ(manager.RW_ConnectionString,
            "Provider=PostgreSQL;Data Source=db.example.cz;Initial Catalog=obchod;User ID=web;Password=tajne;"
            "Persist Security Info=False");
  EXPECT_EQ(manager.R_ConnectionString,
            "Provider=PostgreSQL;Data Source=replika.example.cz;Initial Catalog=obchod;User ID=cteni;Password=jine");

  {
    // The read-only string changed through its own "Vytvořit"; the other
    // one edited by hand, its masked password left as shown.
    Tfrm_edConnManager dialog(manager);
    // The builder opens modally from btnBuildR. The driver finds it while its event loop runs and
    // checks that it was pre-filled from the read-only string. It then points the builder at the
    // SQLite file, tests the connection and accepts.
    testing::DialogDriver<TConnectionStringDialog> builder([&](TConnectionStringDialog& strings) {
      EXPECT_EQ(strings.findChild<QLineEdit*>("DataSource")->text(), "replika.example.cz");
      SetFields(strings, 0, file);
      EXPECT_NO_THROW(strings.TestConnection(5));
      strings.accept();
    });
    // click returns only after the builder closes. Driven() being 1 proves the builder really
    // opened and was handled once.
    dialog.findChild<QPushButton*>("btnBuildR")->click();
    EXPECT_EQ(builder.Driven(), 1);
    QLineEdit* readWrite = StringBox(dialog, true);
    // Only the host name changes by hand. The masked password text is left as shown, and the
    // stored password must survive this edit.
    readWrite->setText(readWrite->text().replace("db.example.cz", "db2.example.cz"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  // After OK the read-only string names the built file. The read-write string has the new host but
  // still the original password, so a masked password in the box means keep the stored one.
  EXPECT_EQ(TConnectionString::Parse(manager.R_ConnectionString).DataSource, file);
  const TConnectionString readWrite = TConnectionString::Parse(manager.RW_ConnectionString);
  EXPECT_EQ(readWrite.DataSource, "db2.example.cz");
  EXPECT_EQ(readWrite.Password, "tajne");
}

TEST(ConnectionEditor, RefusesAStringItCannotReadInCzech) {
  TConnectionManager manager;
  manager.R_ConnectionString = "Provider=SQLite;Data Source=a.sqlite";
  Tfrm_edConnManager dialog(manager);
  // This text has a provider but no Data Source, so the read-only box cannot be parsed.
  StringBox(dialog, false)->setText("Provider=SQLite");
  ModalAnswer answer(QMessageBox::Ok);
  dialog.accept();
  // A string that cannot be read keeps the dialog from being accepted and leaves the manager's
  // string as it was. The message puts which string failed before the parse error.
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(answer.Text(), "Připojovací řetězec pro čtení: Připojovací řetězec neuvádí zdroj dat (Data Source)");
  EXPECT_EQ(manager.R_ConnectionString, "Provider=SQLite;Data Source=a.sqlite");

  // An empty string gives the builder no data source, so accepting it must raise a message instead
  // of closing.
  TConnectionStringDialog strings("");
  ModalAnswer missing(QMessageBox::Ok);
  strings.accept();
  EXPECT_EQ(missing.Text(), "Zadejte soubor nebo složku s databází SQLite.");
}

TEST(ConnectionEditor, TestsASQLiteFile) {
  testing::TempDir dir;
  // Create=1 lets this statement make the file. The second check then shows that TestConnection on
  // a file that does not exist throws EDatabaseError.
  TADOConnection(std::string("Provider=SQLite;Data Source=") + dir.File("a.sqlite") + ";Create=1").Execute("CREATE TABLE t (a INTEGER)");
  TConnectionStringDialog strings("");
  SetFields(strings, 0, dir.File("a.sqlite"));
  EXPECT_NO_THROW(strings.TestConnection(5));
  SetFields(strings, 0, dir.File("missing.sqlite"));
  EXPECT_THROW(strings.TestConnection(5), EDatabaseError);
}

TEST(ConnectionEditor, TestsAPostgreSQLDatabaseAndNeverShowsThePassword) {
  // One shared server is used by the whole process, and CreateDatabase gives this test its own
  // database.
  testing::PostgresServer& server = testing::PostgresServer::Shared();
  const std::string database = server.CreateDatabase();
  // A password is appended to the server's string. The dialog reads the provider and catalog from
  // it but leaves the password box empty and masked.
  TConnectionStringDialog dialog(server.ConnectionString(database) + ";Password=geheim");
  EXPECT_EQ(dialog.findChild<QComboBox*>("Provider")->currentText(), "PostgreSQL");
  EXPECT_EQ(dialog.findChild<QLineEdit*>("InitialCatalog")->text().toStdString(), database);
  auto* password = dialog.findChild<QLineEdit*>("Password");
  EXPECT_EQ(password->text(), "");
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_NO_THROW(dialog.TestConnection(5));

  dialog.findChild<QLineEdit*>("InitialCatalog")->setText("no_such_database");
  // Only the catalog changes to a database that does not exist, and that alone must make the test
  // throw.
  EXPECT_THROW(dialog.TestConnection(5), EDatabaseError);
  // Restore the real database name before composing, so the composed string is checked against the
  // working values.
  dialog.findChild<QLineEdit*>("InitialCatalog")->setText(QString::fromStdString(database));
  // ComposedText builds the string from the fields. The port comes back as the server's, and the
  // password comes back from the stored string.
  const TConnectionString stored = TConnectionString::Parse(dialog.ComposedText());
  EXPECT_EQ(stored.Password, "geheim");  // an empty box keeps the stored password
  EXPECT_EQ(stored.Port, server.Port());
  EXPECT_EQ(stored.InitialCatalog, database);
}

// ---- parameter values -----------------------------------------------------------

class ParameterValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Opens the model's user database for writing and adds a customers table. Its rows 1001 and
    // 1002 are the keys that the stored customer-number values refer to.
    TADOConnection database(model->UserConnection().RW_ConnectionString + ";Create=1");
    database.Execute("CREATE TABLE customers (no INTEGER, name TEXT)");
    database.Execute("INSERT INTO customers VALUES (1001, 'Jana'), (1002, 'Petr')");
  }

  // The customer number chosen among the rows of sql.
  void UseLookup(const std::string& sql) {
    // Switches the customer-number type to the lookup editor and stores sql as its options lines.
    // The static_cast relies on the type's Options being TZMQVisitedStrings.
    auto& type = static_cast<TParamTypeDef&>(*model->ParamTypeDefs().FindByInstanceID(fixture::kCustomerNoType));
    type.SetdetParamEditorID(std::string(kParamEditorLookupID));
    static_cast<TZMQVisitedStrings*>(type.Options())->Lines.SetText(sql);
  }
  // The customer number chosen among fixed "name=value" lines.
  void UseSelect(const std::string& lines) {
    // Like UseLookup, but uses the select editor, whose lines are value=label pairs such as
    // 1001=Jana.
    auto& type = static_cast<TParamTypeDef&>(*model->ParamTypeDefs().FindByInstanceID(fixture::kCustomerNoType));
    type.SetdetParamEditorID(std::string(kParamEditorSelectID));
    static_cast<TZMQVisitedStrings*>(type.Options())->Lines.SetText(lines);
  }

  TUserAccount& Account(const std::string& username) { return testing::AccountOfUser(*model, username); }

  // folder is declared before model, so it already exists when model's initializer reads its user
  // file.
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
  // The combo shows the label of the stored key, so rows map the query's first column to its
  // second.
  EXPECT_EQ(first->currentText(), "Petr");  // the stored key 1002
  auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
  // OK starts disabled and becomes enabled only after a choice is made.
  EXPECT_FALSE(ok->isEnabled());

  first->setCurrentIndex(0);
  // setCurrentIndex alone does not emit activated, so the test emits it as a user's pick would.
  // That pick enables OK and is copied to the second editor of the same parameter.
  emit first->activated(0);
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_EQ(dialog.Editors().back()->findChild<QComboBox*>("DBLookupComboBox1")->currentText(), "Jana");
  dialog.accept();
  EXPECT_TRUE(dialog.Changed());
  // Accepting stores the key of the chosen row, 1001, not its label.
  const TAccountParameter* customer = testing::ValueOf(*model, petr, fixture::kMyOrdersCustomerParam);
  ASSERT_NE(customer, nullptr);
  EXPECT_EQ(customer->Value, "1001");
}

TEST_F(ParameterValuesTest, ClearedChoiceCanBeSaved) {
  struct Case {
    const char* name;
    std::function<void()> use;
    const char* control;
  };
  // The same steps run for both editor kinds. control is the object name of the combo that each
  // editor uses.
  const Case cases[] = {
      {"look-up", [this] { UseLookup("SELECT no, name FROM customers ORDER BY no"); }, "DBLookupComboBox1"},
      {"choice", [this] { UseSelect("1001=Jana\n1002=Petr"); }, "ComboBox1"},
  };
  for (const Case& c : cases) {
    // use() reconfigures the shared type before a new dialog is built, so the dialog reads the
    // editor kind of this case.
    c.use();
    TUserAccount& petr = Account("svoboda");
    TfrmParamValuesEditor dialog(petr, model->UserConnection(), "Parametry");
    auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    TParamEditorFormBase* first = dialog.Editors().front();
    EXPECT_EQ(first->findChild<QComboBox*>(c.control)->currentText(), "Petr") << c.name;
    // btnClear leaves the combo with no current item (-1). That still counts as a change, and an
    // empty value is stored.
    first->findChild<QPushButton*>("btnClear")->click();
    EXPECT_EQ(first->findChild<QComboBox*>(c.control)->currentIndex(), -1) << c.name;
    EXPECT_TRUE(ok->isEnabled()) << c.name;
    ok->click();
    EXPECT_TRUE(dialog.Changed()) << c.name;
    const auto* def = static_cast<const TParamDef*>(model->ParamDefs().FindByInstanceID(fixture::kMyOrdersCustomerParam));
    TAccountParameter* customer = petr.ParameterValues.FindParam(def->ParamName);
    ASSERT_NE(customer, nullptr);
    EXPECT_EQ(customer->Value, "") << c.name;
    customer->Value = "1002";  // as before, for the next case
  }
}

TEST_F(ParameterValuesTest, FailingLookupQueryStopsTheDialog) {
  UseLookup("SELECT no, name FROM no_such_table");
  // The lookup query runs while the dialog is being built, so a missing table makes the
  // constructor throw EDatabaseError.
  EXPECT_THROW(TfrmParamValuesEditor(Account("svoboda"), model->UserConnection(), "Parametry"), EDatabaseError);
}

TEST_F(ParameterValuesTest, AccountWithoutRoleIsRefused) {
  TUserAccount& petr = Account("svoboda");
  // Removing Petr from his role leaves the account without one. The constructor must then throw a
  // runtime_error whose text names the account.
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
  // PropNames and Labels are parallel semicolon lists, and the quoted labels may hold spaces.
  request.PropNames = "AccountName;CatalogName;Password;UserName;AccountE_mail";
  request.Labels = "\"Název účtu\";Databáze;Heslo;\"Uživatelské jméno\";E-mail";
  // Objects follow the model's account order, so each index passed to Found is an account's
  // position.
  for (int i = 0; i < model->UserAccounts().Count(); ++i) request.Objects.push_back(&model->UserAccounts().Items(i));
  std::vector<int> found;
  request.Found = [&found](int index) { found.push_back(index); };

  TListFindDlg dialog(request, "heslo", "Password");
  EXPECT_EQ(dialog.windowTitle(), "Vyhledat v seznamu \"Uživatelské účty\"");
  EXPECT_EQ(dialog.findChild<QComboBox*>("cbField")->currentText(), "Heslo");
  // Worked trace: the first match is at 0 and the next one forward is at 1. After rbUp, searching
  // onward goes back to 0, and found records 0, 1, 0.
  const int first = dialog.FindFirst();
  const int second = dialog.FindNext();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  dialog.findChild<QRadioButton*>("rbUp")->setChecked(true);
  EXPECT_EQ(dialog.FindNext(), 0);
  EXPECT_EQ(found, (std::vector<int>{0, 1, 0}));

  dialog.findChild<QLineEdit*>("edText")->setText("nikdo");
  // A text that matches no account gives -1 and shows kRecordNotFound, while the chosen field
  // stays Password.
  ModalAnswer notFound(QMessageBox::Ok);
  EXPECT_EQ(dialog.FindFirst(), -1);
  EXPECT_EQ(notFound.Text(), kRecordNotFound);
  EXPECT_EQ(dialog.PropName(), "Password");
  dialog.findChild<QLineEdit*>("edText")->clear();
  // With an empty search text the first button is disabled.
  EXPECT_FALSE(dialog.findChild<QPushButton*>("btnFirst")->isEnabled());
}

TEST(ListSearch, SplitsQuotedLabels) {
  EXPECT_EQ(SplitSemicolonList("\"Název účtu\";Databáze;\"Uživatelské jméno\""),
            (std::vector<std::string>{"Název účtu", "Databáze", "Uživatelské jméno"}));
  // Empty items between semicolons are kept, and an empty input gives no items at all.
  EXPECT_EQ(SplitSemicolonList("a;;b"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(SplitSemicolonList("").empty());
}

}  // namespace
}  // namespace vorlin

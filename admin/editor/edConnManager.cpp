/*
 * Edits the two connection strings of a connection manager without showing their passwords, and
 * builds one string from its parts in a dialog. Each string row keeps the full stored string
 * beside a box that shows it masked. ConnectionText turns the box's text back into a full string,
 * either by matching the masked stored string or by restoring a masked password. The dialog parses
 * a starting string into its fields, then composes and re-parses a string on OK or on a test. Its
 * result goes back through ShowString. AssignFromForm reads both strings before the base class
 * takes the bound fields.
 */
#include "admin/editor/edConnManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

#include "admin/editor/DialogParts.h"
#include "admin/forms/ErrorText.h"
#include "common/model/ObjModelConnection.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"

namespace vorlin {

const char* const kConnectionTestPassed = "Připojení je v pořádku";

namespace {

const char* const kMaskedPassword = "*****";
const char* const kNoSQLiteSource = "Zadejte soubor nebo složku s databází SQLite.";
const char* const kNoServer = "Zadejte server databáze PostgreSQL.";

// The string read, or none for one of another system (or none at all).
bool TryParse(const std::string& text, TConnectionString& settings) {
  // Any std::exception from Parse becomes false, and settings is then left as it was, so callers
  // keep their default-constructed value.
  try {
    settings = TConnectionString::Parse(text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::string MaskedConnectionText(const std::string& text) {
  TConnectionString settings;
  // A string with no password, or one that Parse refuses, has nothing to hide and is shown
  // unchanged.
  if (!TryParse(text, settings) || settings.Password.empty()) return text;
  return settings.SafeText();
}

// ---- the connection-string dialog ---------------------------------------------------

TConnectionStringDialog::TConnectionStringDialog(const std::string& text, QWidget* parent) : QDialog(parent) {
  setObjectName("TConnectionStringDialog");
  setWindowTitle("Připojovací řetězec");
  auto* form = new QFormLayout;
  provider_ = new QComboBox;
  provider_->setObjectName("Provider");
  provider_->addItems({"SQLite", "PostgreSQL"});
  form->addRow("&Databázový systém", provider_);
  dataSource_ = AddLineEdit(*form, "&Soubor, složka nebo server", "DataSource");
  dataSource_->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
  port_ = new QSpinBox;
  port_->setObjectName("Port");
  port_->setRange(0, 65535);
  // Value 0 shows as the special text, so 0 stands for the default port.
  port_->setSpecialValueText("výchozí");
  form->addRow("&Port", port_);
  database_ = AddLineEdit(*form, "Da&tabáze", "InitialCatalog");
  user_ = AddLineEdit(*form, "U&živatel", "UserID");
  password_ = AddLineEdit(*form, "&Heslo", "Password");
  password_->setEchoMode(QLineEdit::Password);
  // An empty box means the password read from the starting string, kept in storedPassword_, stays
  // (see ComposedText).
  password_->setPlaceholderText("(beze změny)");

  auto* test = new QPushButton("&Otestovat připojení");
  test->setObjectName("btnTest");
  connect(test, &QPushButton::clicked, this, [this] { RunTest(); });
  QDialogButtonBox* buttons = OkCancelButtons(*this);
  buttons->addButton(test, QDialogButtonBox::ActionRole);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(provider_, &QComboBox::currentIndexChanged, this, [this] { ProviderChanged(); });
  TConnectionString settings;
  // The result is ignored: an unreadable string leaves settings default-constructed, and the
  // fields start from that.
  TryParse(text, settings);
  PutFields(settings);
}

void TConnectionStringDialog::PutFields(const TConnectionString& settings) {
  // Any provider other than PostgreSQL shows as SQLite, index 0.
  provider_->setCurrentIndex(settings.Provider == TDbProvider::PostgreSQL ? 1 : 0);
  dataSource_->setText(QString::fromStdString(settings.DataSource));
  port_->setValue(settings.Port);
  database_->setText(QString::fromStdString(settings.InitialCatalog));
  user_->setText(QString::fromStdString(settings.UserID));
  storedPassword_ = settings.Password;
  // Called directly because setCurrentIndex(0) emits no change when the index is already 0, which
  // would leave the server fields enabled for SQLite.
  ProviderChanged();
}

void TConnectionStringDialog::ProviderChanged() {
  const bool server = provider_->currentIndex() == 1;
  // For SQLite the server-only fields are disabled; their text stays, but ComposedText ignores it.
  for (QWidget* field : std::initializer_list<QWidget*>{port_, database_, user_, password_}) field->setEnabled(server);
}

std::string TConnectionStringDialog::ComposedText() const {
  TConnectionString settings;
  settings.Provider = provider_->currentIndex() == 1 ? TDbProvider::PostgreSQL : TDbProvider::SQLite;
  settings.DataSource = dataSource_->text().trimmed().toStdString();
  // Both systems need DataSource; the message names what the chosen system expects there.
  if (settings.DataSource.empty())
    throw std::runtime_error(settings.Provider == TDbProvider::SQLite ? kNoSQLiteSource : kNoServer);
  if (settings.Provider == TDbProvider::PostgreSQL) {
    settings.Port = port_->value();
    settings.InitialCatalog = database_->text().trimmed().toStdString();
    settings.UserID = user_->text().trimmed().toStdString();
    // An empty password box keeps the stored password, so the box only has to be filled to change
    // it.
    settings.Password = password_->text().isEmpty() ? storedPassword_ : password_->text().toStdString();
  }
  const std::string text = settings.Text();
  TConnectionString::Parse(text);  // refuses what the server could not read either
  return text;
}

void TConnectionStringDialog::TestConnection(int timeout) const {
  // Builds a connection from the composed string, passing the timeout through, and asks it for
  // catalog names. A failure in ComposedText, in opening or in that query raises to the caller.
  TADOConnection connection(ComposedText(), {}, timeout, true);
  connection.GetCatalogNames();
}

void TConnectionStringDialog::RunTest() {
  try {
    TestConnection(30);
    QMessageBox::information(this, windowTitle(), kConnectionTestPassed);
  } catch (const std::exception& e) {
    // Every failure, from composing the string or from the database, is shown with ErrorText and
    // leaves the dialog open. The test passes 30 as its timeout.
    QMessageBox::critical(this, windowTitle(), ErrorText(e));
  }
}

void TConnectionStringDialog::accept() {
  try {
    // Only validates here. The caller reads the string again with ComposedText after exec.
    ComposedText();
  } catch (const std::exception& e) {
    QMessageBox::critical(this, windowTitle(), ErrorText(e));
    return;
  }
  QDialog::accept();
}

// ---- the connection editor ----------------------------------------------------------

Tfrm_edConnManager::Tfrm_edConnManager(QWidget* parent) : TfrmInetMgrEditorBase(parent) {
  setObjectName("Tfrm_edConnManager");
  setWindowTitle("Parametry připojení");
  auto* form = new QFormLayout(&Client());
  AddStringRow(*form, "Připojovací řetězec pro čtení i zápis", "RW_ConnectionString", true);
  AddStringRow(*form, "Připojovací řetězec pro čtení", "R_ConnectionString", false);
  // The command time-out runs from 0 to 86400, the seconds of a day, matching the label's unit.
  timeout_ = AddSpinEdit(*form, "Timeout požadavku (sec)", "CommandTimeout", 0, 86400);
  supportsCatalogs_ = AddCheckBox(*form, "ADO provider podporuje katalogy", "SupportsCatalogs");
  FixSize();
}

Tfrm_edConnManager::Tfrm_edConnManager(TConnectionManager& manager, QWidget* parent) : Tfrm_edConnManager(parent) {
  // Delegates first, so the fields exist before BindElement ties them to manager.
  BindElement(*this, manager);
}

void Tfrm_edConnManager::AddStringRow(QFormLayout& form, const char* label, const char* name, bool readWrite) {
  TStringRow& row = Row(readWrite);
  // Not named after the property: the visitors must not move the string
  // with its password in the clear.
  row.Edit = new QLineEdit;
  // Example: "RW_ConnectionString" gives the box "RW_ConnectionStringText".
  row.Edit->setObjectName(QString(name) + "Text");
  row.Edit->setMinimumWidth(fontMetrics().averageCharWidth() * 60);
  auto* build = new QPushButton("Vytvořit");
  build->setObjectName(readWrite ? "btnBuildRW" : "btnBuildR");
  // readWrite is captured by value, so each button opens the dialog over its own row.
  connect(build, &QPushButton::clicked, this, [this, readWrite] { BuildConnection(readWrite); });
  auto* line = new QHBoxLayout;
  line->addWidget(row.Edit, 1);
  line->addWidget(build);
  form.addRow(label, line);
}

void Tfrm_edConnManager::ShowString(TStringRow& row, const std::string& text) {
  // Stored keeps the full string and the box only its masked form; ConnectionText compares the two
  // later.
  row.Stored = text;
  row.Edit->setText(QString::fromStdString(MaskedConnectionText(text)));
}

void Tfrm_edConnManager::AssignToForm(TPersistent& element, QWidget& form) {
  // The base fills the bound fields. The two strings are not bound (see AddStringRow), so they are
  // put in here by hand.
  TfrmInetMgrEditorBase::AssignToForm(element, form);
  const auto& manager = static_cast<const TConnectionManager&>(element);
  ShowString(readWrite_, manager.RW_ConnectionString);
  ShowString(readOnly_, manager.R_ConnectionString);
}

std::string Tfrm_edConnManager::ConnectionText(bool readWrite) const {
  const TStringRow& row = Row(readWrite);
  const std::string shown = row.Edit->text().trimmed().toStdString();
  // If the box was left untouched, its text equals the masked stored string, so the stored string
  // is returned exactly as it was, password included.
  if (shown == MaskedConnectionText(row.Stored)) return row.Stored;
  // A cleared box means no connection string.
  if (shown.empty()) return {};
  // Raises for text Parse cannot read; callers catch it.
  TConnectionString settings = TConnectionString::Parse(shown);
  TConnectionString stored;
  // Example: the user changes the server in the box but leaves the masked password. The new server
  // is kept and the stored password replaces the mask, provided the stored string can be parsed.
  if (settings.Password == kMaskedPassword && TryParse(row.Stored, stored)) settings.Password = stored.Password;
  return settings.Text();
}

void Tfrm_edConnManager::AssignFromForm(TPersistent& element, QWidget& form) {
  // Index 0 holds the read-write string and 1 the read-only one. Both are filled before anything
  // is assigned.
  std::string texts[2];
  for (bool readWrite : {true, false}) {
    try {
      texts[readWrite ? 0 : 1] = ConnectionText(readWrite);
    } catch (const std::exception& e) {
      const char* label = readWrite ? "Připojovací řetězec pro čtení i zápis" : "Připojovací řetězec pro čtení";
      // Focus goes to the box at fault and the message names its row. Raising keeps the dialog
      // open, as the header states.
      Row(readWrite).Edit->setFocus();
      throw std::runtime_error(std::string(label) + ": " + ErrorText(e).toStdString());
    }
  }
  // Reached only when both strings were read, so a failure leaves the manager untouched by this
  // method.
  TfrmInetMgrEditorBase::AssignFromForm(element, form);
  auto& manager = static_cast<TConnectionManager&>(element);
  manager.RW_ConnectionString = texts[0];
  manager.R_ConnectionString = texts[1];
}

void Tfrm_edConnManager::BuildConnection(bool readWrite) {
  std::string current;
  try {
    current = ConnectionText(readWrite);
  } catch (const std::exception&) {
    current.clear();  // a string that cannot be read: the dialog starts empty
  }
  TConnectionStringDialog dialog(current, this);
  // ComposedText runs again here. accept has already checked the same fields, so it yields the
  // accepted string.
  if (dialog.exec() == QDialog::Accepted) ShowString(Row(readWrite), dialog.ComposedText());
}

bool EditConnectionManager(TConnectionManager& manager, QWidget* parent) {
  Tfrm_edConnManager dialog(parent);
  // Visited_EditElement runs the dialog over manager; only Accepted counts as true.
  return Visited_EditElement(manager, dialog) == QDialog::Accepted;
}

}  // namespace vorlin

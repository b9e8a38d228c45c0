#include "admin/editor/edConnManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

#include <exception>

#include "admin/editor/DialogParts.h"
#include "common/model/ObjModelConnection.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"

namespace vorlin {

const char* const kConnectionTestPassed = "Připojení je v pořádku";

namespace {

TConnectionString StoredSettings(const TConnectionManager& manager) {
  const std::string& text =
      manager.RW_ConnectionString.empty() ? manager.R_ConnectionString : manager.RW_ConnectionString;
  try {
    return TConnectionString::Parse(text);
  } catch (const std::exception&) {
    return {};  // a string of another system: the fields start empty
  }
}

}  // namespace

Tfrm_edConnManager::Tfrm_edConnManager(QWidget* parent) : TfrmInetMgrEditorBase(parent) {
  setObjectName("Tfrm_edConnManager");
  setWindowTitle("Parametry připojení");
  auto* form = new QFormLayout(&Client());
  provider_ = new QComboBox;
  provider_->setObjectName("Provider");
  provider_->addItems({"SQLite", "PostgreSQL"});
  form->addRow("&Databázový systém", provider_);
  dataSource_ = AddLineEdit(*form, "&Soubor, složka nebo server", "DataSource");
  port_ = new QSpinBox;
  port_->setObjectName("Port");
  port_->setRange(0, 65535);
  port_->setSpecialValueText("výchozí");
  form->addRow("&Port", port_);
  database_ = AddLineEdit(*form, "Da&tabáze", "InitialCatalog");
  user_ = AddLineEdit(*form, "U&živatel", "UserID");
  password_ = AddLineEdit(*form, "&Heslo", "Password");
  password_->setEchoMode(QLineEdit::Password);
  password_->setPlaceholderText("(beze změny)");
  timeout_ = new QSpinBox;
  timeout_->setObjectName("CommandTimeout");
  timeout_->setRange(0, 86400);
  form->addRow("Timeout požadavku (sec)", timeout_);
  supportsCatalogs_ = new QCheckBox("Připojení podporuje katalogy");
  supportsCatalogs_->setObjectName("SupportsCatalogs");
  form->addRow(supportsCatalogs_);
  auto* test = new QPushButton("&Otestovat připojení");
  test->setObjectName("btnTest");
  connect(test, &QPushButton::clicked, this, [this] { RunTest(); });
  ButtonPanel().insertWidget(2, test);
  FixSize();
  connect(provider_, &QComboBox::currentIndexChanged, this, [this] { ProviderChanged(); });
  ProviderChanged();
}

Tfrm_edConnManager::Tfrm_edConnManager(TConnectionManager& manager, QWidget* parent) : Tfrm_edConnManager(parent) {
  BindElement(*this, manager);
}

void Tfrm_edConnManager::AssignToForm(TPersistent& element, QWidget& form) {
  TfrmInetMgrEditorBase::AssignToForm(element, form);
  PutFields(StoredSettings(static_cast<const TConnectionManager&>(element)));
}

void Tfrm_edConnManager::AssignFromForm(TPersistent& element, QWidget& form) {
  const std::string text = ComposedText();
  TfrmInetMgrEditorBase::AssignFromForm(element, form);
  auto& manager = static_cast<TConnectionManager&>(element);
  manager.RW_ConnectionString = text;
  manager.R_ConnectionString = text;
}

void Tfrm_edConnManager::PutFields(const TConnectionString& settings) {
  provider_->setCurrentIndex(settings.Provider == TDbProvider::PostgreSQL ? 1 : 0);
  dataSource_->setText(QString::fromStdString(settings.DataSource));
  port_->setValue(settings.Port);
  database_->setText(QString::fromStdString(settings.InitialCatalog));
  user_->setText(QString::fromStdString(settings.UserID));
  storedPassword_ = settings.Password;
  ProviderChanged();
}

void Tfrm_edConnManager::ProviderChanged() {
  const bool server = provider_->currentIndex() == 1;
  for (QWidget* field : std::initializer_list<QWidget*>{port_, database_, user_, password_}) field->setEnabled(server);
}

std::string Tfrm_edConnManager::ComposedText() const {
  TConnectionString settings;
  settings.Provider = provider_->currentIndex() == 1 ? TDbProvider::PostgreSQL : TDbProvider::SQLite;
  settings.DataSource = dataSource_->text().trimmed().toStdString();
  if (settings.Provider == TDbProvider::PostgreSQL) {
    settings.Port = port_->value();
    settings.InitialCatalog = database_->text().trimmed().toStdString();
    settings.UserID = user_->text().trimmed().toStdString();
    settings.Password = password_->text().isEmpty() ? storedPassword_ : password_->text().toStdString();
  }
  const std::string text = settings.Text();
  TConnectionString::Parse(text);  // refuses what the server could not read either
  return text;
}

void Tfrm_edConnManager::TestConnection() const {
  TADOConnection connection(ComposedText(), {}, timeout_->value(), true);
  connection.GetCatalogNames();
}

void Tfrm_edConnManager::RunTest() {
  try {
    TestConnection();
    QMessageBox::information(this, windowTitle(), kConnectionTestPassed);
  } catch (const std::exception& e) {
    QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
  }
}

bool EditConnectionManager(TConnectionManager& manager, QWidget* parent) {
  Tfrm_edConnManager dialog(parent);
  return Visited_EditElement(manager, dialog) == QDialog::Accepted;
}

}  // namespace vorlin

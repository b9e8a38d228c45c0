#include "admin/editor/edUserAccount.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <exception>

#include "admin/editor/DialogParts.h"
#include "admin/forms/FormVisitors.h"
#include "common/model/ObjModel.h"

namespace vorlin {

const char* const kFieldRequired = "Údaj musí být vyplněn.";
const char* const kLoginAlreadyUsed = "Zadané uživatelské jméno a heslo jsou už použity u jiného účtu.";
const char* const kAccountNameTaken = "Zadaný název účtu je už obsazen";

namespace {

class TUserAccountEditorForm : public T_V_EditorForm {
 public:
  bool Run(T_V_DataElement& element) override {
    Tfrm_edUserAccount dialog(static_cast<TUserAccount&>(element), QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
  }
};

}  // namespace

Tfrm_edUserAccount::Tfrm_edUserAccount(TUserAccount& account, QWidget* parent)
    : QDialog(parent), account_(account) {
  setObjectName("Tfrm_edUserAccount");
  setWindowTitle("Uživatelský účet");
  auto* form = new QFormLayout(this);
  accountName_ = AddLineEdit(*form, "&Název účtu", "AccountName");
  username_ = AddLineEdit(*form, "&Uživatelské jméno", "Username");
  password_ = AddLineEdit(*form, "&Heslo", "Password");
  catalogName_ = new QComboBox;
  catalogName_->setObjectName("CatalogName");
  catalogName_->setEditable(true);
  form->addRow("&Databáze", catalogName_);
  email_ = AddLineEdit(*form, "&E-mailová adresa vlastníka účtu", "AccountE_mail");
  form->addRow(OkCancelButtons(*this));
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  FillCatalogs();
  Visited_PutToControls(account_, *this);
}

void Tfrm_edUserAccount::FillCatalogs() {
  const auto* model = dynamic_cast<TInetMgrModel*>(account_.Model());
  if (!model) return;
  const TConnectionManager& connection = model->UserConnection();
  if (!connection.SupportsCatalogs) {
    catalogName_->setEnabled(false);
    return;
  }
  try {
    TPooledConnection pooled = connection.CreateConnection(true);
    if (!pooled) return;
    for (const std::string& catalog : pooled->GetCatalogNames()) catalogName_->addItem(QString::fromStdString(catalog));
  } catch (const std::exception&) {
    // Without a reachable database the name is typed in; the account stays editable.
  }
}

QString Tfrm_edUserAccount::Refusal() {
  for (QLineEdit* required : {username_, password_, accountName_}) {
    if (!required->text().isEmpty()) continue;
    required->setFocus();
    return kFieldRequired;
  }
  const auto* model = dynamic_cast<TInetMgrModel*>(account_.Model());
  if (!model) return {};
  const std::string username = username_->text().toStdString(), password = password_->text().toStdString();
  const std::string name = accountName_->text().toStdString();
  for (int i = 0; i < model->UserAccounts().Count(); ++i) {
    const TUserAccount& other = model->UserAccounts().Items(i);
    if (&other == &account_) continue;
    if (other.Username == username && other.Password == password) return kLoginAlreadyUsed;
  }
  for (int i = 0; i < model->UserAccounts().Count(); ++i) {
    const TUserAccount& other = model->UserAccounts().Items(i);
    if (&other != &account_ && other.AccountName == name) return kAccountNameTaken;
  }
  return {};
}

void Tfrm_edUserAccount::accept() {
  const QString refusal = Refusal();
  if (!refusal.isEmpty()) {
    QMessageBox::warning(this, windowTitle(), refusal);
    return;
  }
  try {
    Visited_GetFromControls(account_, *this);
  } catch (const std::exception& e) {
    QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
    return;
  }
  QDialog::accept();
}

void RegisterUserAccountEditor() {
  TInetMgrBase::RegisterEditorForm("Tfrm_edUserAccount",
                                   [] { return std::unique_ptr<T_V_EditorForm>(new TUserAccountEditorForm); });
}

}  // namespace vorlin

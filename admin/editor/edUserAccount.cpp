/*
 * Edits one user account through a form of line edits and a catalog combo box. AssignToForm fills
 * the catalog box before the element's values are put into the controls. On OK, CanClose asks
 * Refusal, which checks the required fields and then compares the entered values with the model's
 * other accounts. The first refusal is shown as a warning and keeps the dialog open.
 */
#include "admin/editor/edUserAccount.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>

#include "admin/editor/DialogParts.h"
#include "common/model/ObjModel.h"

namespace vorlin {

const char* const kFieldRequired = "Údaj musí být vyplněn.";
const char* const kLoginAlreadyUsed = "Zadané uživatelské jméno a heslo jsou už použity u jiného účtu.";
const char* const kAccountNameTaken = "Zadaný název účtu je už obsazen";

Tfrm_edUserAccount::Tfrm_edUserAccount(QWidget* parent) : TfrmInetMgrEditorBase(parent) {
  setObjectName("Tfrm_edUserAccount");
  setWindowTitle("Uživatelský účet");
  auto* form = new QFormLayout(&Client());
  accountName_ = AddLineEdit(*form, "&Název účtu", "AccountName");
  username_ = AddLineEdit(*form, "&Uživatelské jméno", "Username");
  password_ = AddLineEdit(*form, "&Heslo", "Password");
  catalogName_ = AddComboBox(*form, "&Databáze", "CatalogName", {}, true);
  AddLineEdit(*form, "&E-mailová adresa vlastníka účtu", "AccountE_mail");
  FixSize();
}

Tfrm_edUserAccount::Tfrm_edUserAccount(TUserAccount& account, QWidget* parent) : Tfrm_edUserAccount(parent) {
  BindElement(*this, account);
}

void Tfrm_edUserAccount::AssignToForm(TPersistent& element, QWidget& form) {
  TfrmInetMgrEditorBase::AssignToForm(element, form);
  // Filled first, so the values put next land in a box that already offers the catalogs.
  FillCatalogCombo(*catalogName_);
  Visited_PutToControls(element, form);  // the stored name, offered or not, stays the box's text
}

QString Tfrm_edUserAccount::Refusal() {
  // Checked in this order, so with both password and account name empty, the password edit gets
  // focus.
  for (QLineEdit* required : {username_, password_, accountName_}) {
    if (!required->text().isEmpty()) continue;
    required->setFocus();
    return kFieldRequired;
  }
  const auto* account = dynamic_cast<const TUserAccount*>(CurrentElement());
  const TInetMgrModel* model = CurrentModel();
  // Without an element or a model, only the emptiness checks apply.
  if (!account || !model) return {};
  const std::string username = username_->text().toStdString(), password = password_->text().toStdString();
  const std::string name = accountName_->text().toStdString();
  for (int i = 0; i < model->UserAccounts().Count(); ++i) {
    const TUserAccount& other = model->UserAccounts().Items(i);
    // The edited account itself is skipped, so keeping its own values passes. A clash needs both
    // user name and password to match.
    if (&other != account && other.Username == username && other.Password == password) return kLoginAlreadyUsed;
  }
  // Runs after the login check, so when both clash the login message wins.
  for (int i = 0; i < model->UserAccounts().Count(); ++i) {
    const TUserAccount& other = model->UserAccounts().Items(i);
    if (&other != account && other.AccountName == name) return kAccountNameTaken;
  }
  return {};
}

bool Tfrm_edUserAccount::CanClose() {
  const QString refusal = Refusal();
  if (refusal.isEmpty()) return true;
  QMessageBox::warning(this, windowTitle(), refusal);
  return false;
}

}  // namespace vorlin

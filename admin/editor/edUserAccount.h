// The account editor: name, user name, password, catalog and e-mail of one
// account. OK is refused while a required field is empty or the account
// would clash with another one of the model.
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace vorlin {

class TUserAccount;

extern const char* const kFieldRequired;        // "Údaj musí být vyplněn."
extern const char* const kLoginAlreadyUsed;     // "Zadané uživatelské jméno a heslo jsou už použity u jiného účtu."
extern const char* const kAccountNameTaken;     // "Zadaný název účtu je už obsazen"

class Tfrm_edUserAccount : public QDialog {
 public:
  // Filled from account; the catalog list comes from the model's user
  // connection (left empty when it cannot be reached).
  explicit Tfrm_edUserAccount(TUserAccount& account, QWidget* parent = nullptr);

  // Checks the fields, then takes them into the account and closes.
  void accept() override;

 private:
  void FillCatalogs();
  // The first message that refuses the values; empty when they are fine.
  QString Refusal();

  TUserAccount& account_;
  QLineEdit* accountName_;
  QLineEdit* username_;
  QLineEdit* password_;
  QComboBox* catalogName_;
  QLineEdit* email_;
};

// Makes the account editor the form that TUserAccount::Edit runs.
void RegisterUserAccountEditor();

}  // namespace vorlin

// The account editor: name, user name, password, catalog and e-mail of one
// account. OK is refused while a required field is empty or the account
// would clash with another one of the model.
#pragma once

#include "admin/editor/InetMgrEditorBase.h"

class QComboBox;
class QLineEdit;

namespace vorlin {

class TUserAccount;

extern const char* const kFieldRequired;        // "Údaj musí být vyplněn."
extern const char* const kLoginAlreadyUsed;     // "Zadané uživatelské jméno a heslo jsou už použity u jiného účtu."
extern const char* const kAccountNameTaken;     // "Zadaný název účtu je už obsazen"

class Tfrm_edUserAccount : public TfrmInetMgrEditorBase {
 public:
  explicit Tfrm_edUserAccount(QWidget* parent = nullptr);
  // Bound to account (BindElement): OK checks the fields and takes them in.
  explicit Tfrm_edUserAccount(TUserAccount& account, QWidget* parent = nullptr);

  bool UsesUserConnection() const override { return true; }
  // The catalog box offers the user connection's catalogs.
  void AssignToForm(TPersistent& element, QWidget& form) override;

 protected:
  bool CanClose() override;

 private:
  // The first message that refuses the values; empty when they are fine.
  QString Refusal();

  QLineEdit* accountName_;
  QLineEdit* username_;
  QLineEdit* password_;
  QComboBox* catalogName_;
};

}  // namespace vorlin

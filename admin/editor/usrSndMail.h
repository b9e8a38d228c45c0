// The mail window: one message to one account, to every account of a role
// or to every account, sent through the mail component with the web
// application's mail settings ("MAIL" of vorlin0.ini, then of vorlin.ini in
// the folder of the user file). It also prepares the registration notice of
// one account from the template of those settings.
//
// Every address gets at most one message per sending, whatever the letter
// case it is written in. An account without an address is passed over.
#pragma once

#include <QDialog>

#include <map>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QStatusBar;

namespace vorlin {

class TApplicationRole;
class TApplicationRolesList;
class TUserAccount;
class TUserAccountsList;
class TUserMailSettings;
class ILXREmail;

extern const char* const kSendMailCaption;    // "Rozesílání E-mailů"
extern const char* const kNoSMTPServerSet;    // "SMTP server musí být nastaven"
extern const char* const kNobodyToMail;       // "Nebylo komu zprávu poslat."
extern const char* const kMailSentToAll;      // "Zpráva byla úspěšně rozeslána"

enum class tSendMailMode { smmMessage = 0, smmNotifyRegistered = 1 };

class TFrmSendMail : public QDialog {
 public:
  // roles and accounts stay the caller's and must outlive the window;
  // userFolder: the folder of the open user file. account: preselected when
  // given; with smmNotifyRegistered the subject and body become its
  // registration notice.
  TFrmSendMail(TApplicationRolesList& roles, TUserAccountsList& accounts, std::string userFolder,
               TUserAccount* account = nullptr, tSendMailMode mode = tSendMailMode::smmMessage,
               QWidget* parent = nullptr);
  ~TFrmSendMail() override;

  QAction& Action(const std::string& name) const;
  QStatusBar& StatusBar() const { return *status_; }
  bool Busy() const { return busy_; }

  // The body replaced by the text file's content, or written to it. Raise
  // std::runtime_error when the file cannot be read or written.
  void LoadBody(const std::string& fileName);
  void SaveBody(const std::string& fileName) const;

 protected:
  // The settings and the lists are read each time the window is shown.
  void showEvent(QShowEvent* event) override;

 private:
  struct Recipients;
  void CreateControls();
  QAction* AddAction(const char* name, const char* caption, const char* hint, void (TFrmSendMail::*handler)());
  void Prepare();
  void FillRoles();
  void FillAccounts();
  void PrepareRegistrationNotice(TUserAccount& account);
  void UpdateActions();
  void Run(void (TFrmSendMail::*command)());

  void Send();
  void SendToSelection();
  bool ConfirmSending() const;
  void SendToOne(const TUserAccount& account, Recipients& recipients);
  void SendToMany(const TUserAccountsList& accounts, Recipients& recipients);
  void SendMessageTo(ILXREmail& mail, const std::string& address, const Recipients& recipients) const;
  void ChooseAndLoad();
  void ChooseAndSave();
  void CloseWindow();

  TApplicationRole* SelectedRole() const;
  TUserAccount* SelectedAccount() const;

  TApplicationRolesList& roles_;
  TUserAccountsList& accounts_;
  std::string userFolder_;
  TUserAccount* account_;
  tSendMailMode mode_;
  std::unique_ptr<TUserMailSettings> settings_;
  bool busy_ = false;
  std::map<std::string, QAction*> actions_;
  QLineEdit* subject_;
  QPlainTextEdit* body_;
  QComboBox* roleBox_;
  QComboBox* accountBox_;
  QStatusBar* status_;
};

}  // namespace vorlin

/*
 * Sends one typed message by mail to a selected account, to the accounts of a role, or to every
 * account, and can load the body from a text file or save it to one. Each command runs through
 * Run, which reports exceptions and then updates the enabled actions; the busy_ flag disables
 * every action while sending. The mail settings and both combo boxes are filled when the window is
 * shown, and the role box decides which accounts the account box lists. A Recipients value is made
 * for each sending: it carries the sender, the blind copy and the lower-cased addresses already
 * sent to.
 */
#include "admin/editor/usrSndMail.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <set>
#include <stdexcept>

#include "admin/editor/MessageText.h"
#include "admin/forms/ErrorText.h"
#include "common/model/ObjModel.h"
#include "common/model/UserSettingsStore.h"
#include "common/model/ZMQIni.h"
#include "platform/core/AppPaths.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/TextUtil.h"
#include "plugins/contract/LXRMailTLBUtils.h"
#include "plugins/contract/VorlinSMTP.h"

namespace vorlin {

const char* const kSendMailCaption = "Rozesílání E-mailů";
const char* const kNoSMTPServerSet = "SMTP server musí být nastaven";
const char* const kNobodyToMail = "Nebylo komu zprávu poslat.";
const char* const kMailSentToAll = "Zpráva byla úspěšně rozeslána";

namespace {

// First entry of both boxes; it carries a null pointer, which means no narrowing to one role or
// account.
const char* const kAll = "<všechny>";
const char* const kTextFilter = "Textové soubory (*.txt);;Všechny soubory (*)";
const char* const kMailAgent = "Vorlin";
const char* const kTagFormat = "<#%s>";
// Used as both the starting and the minimum size.
const QSize kDesignSize(560, 420);

QString Text(const std::string& text) { return QString::fromStdString(text); }

template <class T>
QVariant Pointer(T* element) {
  // Combo entries keep the model object's address as an integer; PointerOf casts the current
  // entry's value back, so the first entry yields null.
  return QVariant::fromValue(reinterpret_cast<quintptr>(element));
}
template <class T>
T* PointerOf(const QComboBox& box) {
  return reinterpret_cast<T*>(box.currentData().value<quintptr>());
}

// The mail settings as the server reads them: the defaults file first, the
// settings file over it.
std::unique_ptr<TUserMailSettings> LoadMailSettings(const std::string& folder) {
  TUserSettings settings;
  settings.LoadFromFolder(folder);
  return std::make_unique<TUserMailSettings>(settings.mail);
}

ComPtr<ILXREmail> NewMailComponent(const TUserMailSettings& settings) {
  // Each call gives a new component set up from the given settings with this agent name.
  ComPtr<ILXREmail> mail = CreateLXREmail();
  SetupSMTPComponent(settings, kMailAgent, *mail);
  return mail;
}

// The hourglass for as long as it lives.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// The label of a control; its accelerator moves the focus there.
QLabel* LabelFor(const char* text, QWidget* control) {
  auto* label = new QLabel(text);
  label->setBuddy(control);
  return label;
}

}  // namespace

// What one sending needs besides the message: the sender, the blind copy
// and the addresses that already got the message (lower case).
struct TFrmSendMail::Recipients {
  std::string From;
  std::string Bcc;
  std::set<std::string> Sent;

  static std::string Key(const std::string& address) { return QString::fromStdString(address).toLower().toStdString(); }
  bool AlreadySent(const std::string& address) const { return Sent.contains(Key(address)); }
  void Record(const std::string& address) { Sent.insert(Key(address)); }
};

TFrmSendMail::TFrmSendMail(TApplicationRolesList& roles, TUserAccountsList& accounts, std::string userFolder,
                           TUserAccount* account, tSendMailMode mode, QWidget* parent)
    : QDialog(parent),
      roles_(roles),
      accounts_(accounts),
      userFolder_(std::move(userFolder)),
      account_(account),
      mode_(mode) {
  setObjectName("TFrmSendMail");
  setWindowTitle(kSendMailCaption);
  CreateControls();
  setMinimumSize(kDesignSize);
  resize(kDesignSize);
  // settings_ is still empty here, so sending stays disabled until Prepare has run.
  UpdateActions();
}

TFrmSendMail::~TFrmSendMail() = default;

// ---- building the window ----------------------------------------------------------

QAction* TFrmSendMail::AddAction(const char* name, const char* caption, const char* hint,
                                 void (TFrmSendMail::*handler)()) {
  auto* action = new QAction(caption, this);
  action->setObjectName(name);
  const QString tip = *hint ? QString(hint) : action->iconText();  // the caption without its accelerator
  action->setToolTip(tip);
  action->setStatusTip(tip);
  // Every command goes through Run, so its errors are reported and the actions are updated after
  // it.
  connect(action, &QAction::triggered, this, [this, handler] { Run(handler); });
  // Action() looks names up with at(), which throws std::out_of_range for a name not added here.
  actions_[name] = action;
  return action;
}

void TFrmSendMail::CreateControls() {
  subject_ = new QLineEdit;
  subject_->setObjectName("edSubject");
  QFont bold = subject_->font();
  bold.setBold(true);
  subject_->setFont(bold);
  body_ = new QPlainTextEdit;
  body_->setObjectName("mmBody");
  roleBox_ = new QComboBox;
  roleBox_->setObjectName("cmbRole");
  accountBox_ = new QComboBox;
  accountBox_->setObjectName("cmbAccounts");
  // Choosing a role rebuilds the account list from that role's accounts.
  connect(roleBox_, &QComboBox::currentIndexChanged, this, [this] { FillAccounts(); });
  status_ = new QStatusBar;
  status_->setSizeGripEnabled(false);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LabelFor("&Předmět zprávy", subject_));
  layout->addWidget(subject_);
  layout->addWidget(LabelFor("&Text zprávy", body_));
  layout->addWidget(body_, 1);
  auto* addressees = new QGridLayout;
  addressees->addWidget(LabelFor("Zprávu rozeslat &rolím", roleBox_), 0, 0);
  addressees->addWidget(LabelFor(", z toho účtu", accountBox_), 0, 1);
  addressees->addWidget(roleBox_, 1, 0);
  addressees->addWidget(accountBox_, 1, 1);
  layout->addLayout(addressees);

  auto* buttons = new QHBoxLayout;
  const struct {
    const char* Name;
    const char* Caption;
    const char* Hint;
    void (TFrmSendMail::*Handler)();
    const char* Button;
  } kActions[] = {
      {"act_Send", "Odeslat zprávu", "", &TFrmSendMail::Send, "&Odeslat zprávu"},
      {"act_Load", "Načíst zprávu", "Načíst zprávu ze souboru", &TFrmSendMail::ChooseAndLoad, "&Načíst zprávu"},
      {"act_Save", "Uložit zprávu", "Uložit zprávu do souboru", &TFrmSendMail::ChooseAndSave, "&Uložit zprávu"},
      {"act_Close", "Zavřít", "", &TFrmSendMail::CloseWindow, "Za&vřít"},
  };
  for (const auto& entry : kActions) {
    QAction* action = AddAction(entry.Name, entry.Caption, entry.Hint, entry.Handler);
    auto* button = new QPushButton(entry.Button);
    // Skips the three letters of the "act" prefix: "act_Send" gives the button name "btn_Send".
    button->setObjectName(QString("btn") + (entry.Name + 3));
    button->setToolTip(action->toolTip());
    // Keeps a button from becoming the dialog's default button when it takes focus.
    button->setAutoDefault(false);
    // A click runs the action, so buttons and actions share one path; the button's enabled state
    // follows the action.
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  layout->addWidget(status_);
}

QAction& TFrmSendMail::Action(const std::string& name) const { return *actions_.at(name); }

// ---- showing ----------------------------------------------------------------------

void TFrmSendMail::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only non-spontaneous show events, that is show calls from the program and not window-system
  // events, reload settings and lists.
  if (!event->spontaneous()) Run(&TFrmSendMail::Prepare);
}

void TFrmSendMail::Prepare() {
  settings_ = LoadMailSettings(userFolder_);
  FillRoles();
  if (account_) {
    const int at = accountBox_->findData(Pointer(account_));
    // Index 0 is the entry for all accounts and findData gives -1 when the account is not listed,
    // so both cases leave the selection on all accounts.
    if (at > 0) accountBox_->setCurrentIndex(at);
  }
  // The notice needs an account to fill its tags; without one the subject and body stay as they
  // are.
  if (mode_ == tSendMailMode::smmNotifyRegistered && account_) PrepareRegistrationNotice(*account_);
}

void TFrmSendMail::FillRoles() {
  // Blocks the index signal while the box is rebuilt, so FillAccounts runs once below rather than
  // on every change.
  const QSignalBlocker blocker(roleBox_);
  roleBox_->clear();
  roleBox_->addItem(kAll, Pointer<TApplicationRole>(nullptr));
  for (int i = 0; i < roles_.Count(); ++i) roleBox_->addItem(Text(roles_.Items(i).ShownName()), Pointer(&roles_.Items(i)));
  roleBox_->setCurrentIndex(0);
  FillAccounts();
}

void TFrmSendMail::FillAccounts() {
  const TApplicationRole* role = SelectedRole();
  // The entry for all roles lists every account; a role lists only its own accounts.
  const TUserAccountsList& accounts = role ? role->UserAccounts() : accounts_;
  accountBox_->clear();
  accountBox_->addItem(kAll, Pointer<TUserAccount>(nullptr));
  for (int i = 0; i < accounts.Count(); ++i)
    accountBox_->addItem(Text(accounts.Items(i).AccountName), Pointer(&accounts.Items(i)));
  accountBox_->setCurrentIndex(0);
}

void TFrmSendMail::PrepareRegistrationNotice(TUserAccount& account) {
  TApplicationRole* role = account.Role();
  TApplicationType* type = role ? role->ApplicationType() : nullptr;
  // The RoleName tag in kTagFormat's shape is replaced first, by the role's shown name, or by an
  // empty text when the account has no role.
  const std::string roleTag = FillPlaceholders(kTagFormat, {"RoleName"});
  const TReplaceFlags flags = rfReplaceAll | rfIgnoreCase;
  QStringList lines;
  for (const std::string& templateLine : settings_->EMAIL_NotifyRegistered_Body) {
    std::string line = StringReplace(templateLine, roleTag, role ? role->ShownName() : std::string(), flags);
    // Then the tags of the account, its role and the role's application type are replaced in this
    // order; a missing role or type leaves its tags in the line.
    line = Visited_ReplaceTags(account, line, kTagFormat, flags);
    if (role) line = Visited_ReplaceTags(*role, line, kTagFormat, flags);
    if (type) line = Visited_ReplaceTags(*type, line, kTagFormat, flags);
    lines << Text(line);
  }
  subject_->setText(Text(settings_->EMAIL_NotifyRegistered_Subject));
  // Template lines become the body's lines, joined with a line feed.
  body_->setPlainText(lines.join('\n'));
}

TApplicationRole* TFrmSendMail::SelectedRole() const { return PointerOf<TApplicationRole>(*roleBox_); }
TUserAccount* TFrmSendMail::SelectedAccount() const { return PointerOf<TUserAccount>(*accountBox_); }

void TFrmSendMail::UpdateActions() {
  // The settings arrive when the window is shown; nothing can be sent before.
  Action("act_Send").setEnabled(settings_ && roles_.Count() > 0 && accounts_.Count() > 0 && !busy_);
  for (const char* name : {"act_Load", "act_Save", "act_Close"}) Action(name).setEnabled(!busy_);
}

// EAbort ends a command silently; any other std::exception is shown with its text. The actions are
// updated afterwards in both cases.
void TFrmSendMail::Run(void (TFrmSendMail::*command)()) {
  try {
    (this->*command)();
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    QMessageBox::critical(this, windowTitle(), ErrorText(e));
  }
  UpdateActions();
}

// ---- sending ----------------------------------------------------------------------

void TFrmSendMail::Send() {
  if (!ConfirmSending()) return;
  // With every action disabled, the buttons cannot start a second sending while a message box of
  // this one is open.
  busy_ = true;
  UpdateActions();
  try {
    SendToSelection();
  } catch (...) {
    status_->clearMessage();
    busy_ = false;
    throw;
  }
  // Run updates the actions after this returns.
  busy_ = false;
}

bool TFrmSendMail::ConfirmSending() const {
  QString question;
  // A chosen account takes precedence over the role, and the role over sending to everyone, the
  // same order as in SendToSelection.
  if (const TUserAccount* account = SelectedAccount())
    question = QString("Mám poslat zprávu uživateli \"%1\"?").arg(Text(account->AccountName));
  else if (const TApplicationRole* role = SelectedRole())
    question = QString("Mám rozeslat zprávu všem uživatelům s rolí \"%1\"?").arg(Text(role->ShownName()));
  else
    question = "Mám rozeslat zprávu všem uživatelům?";
  // The message box needs a non-const parent widget.
  return QMessageBox::question(const_cast<TFrmSendMail*>(this), windowTitle(), question,
                               QMessageBox::Yes | QMessageBox::Cancel) == QMessageBox::Yes;
}

void TFrmSendMail::SendToSelection() {
  Recipients recipients;
  recipients.From = settings_->EMAIL_Registrace_From;
  if (settings_->EMAIL_Bcc_Enable) recipients.Bcc = settings_->EMAIL_Bcc_To;
  // Checked before the subject question, so a missing server stops the sending without further
  // questions.
  if (settings_->SMTPServer.empty()) throw std::runtime_error(kNoSMTPServerSet);
  if (subject_->text().isEmpty() &&
      QMessageBox::warning(this, windowTitle(), "Není nastaven předmět zprávy. Mám přesto pokračovat?",
                           QMessageBox::Yes | QMessageBox::Cancel) != QMessageBox::Yes)
    return;
  {
    // The wait cursor is restored at the end of this block, before the result message box, and
    // also when an exception leaves it.
    const WaitCursor wait;
    if (const TUserAccount* account = SelectedAccount())
      SendToOne(*account, recipients);
    else if (const TApplicationRole* role = SelectedRole())
      SendToMany(role->UserAccounts(), recipients);
    else
      SendToMany(accounts_, recipients);
    status_->clearMessage();
  }
  // Nothing recorded, because every address was empty, gives the warning instead of the success
  // message.
  if (recipients.Sent.empty())
    QMessageBox::warning(this, windowTitle(), kNobodyToMail, QMessageBox::Ok);
  else
    QMessageBox::information(this, windowTitle(), kMailSentToAll);
}

void TFrmSendMail::SendToOne(const TUserAccount& account, Recipients& recipients) {
  const std::string address = Trim(account.AccountE_mail);
  if (address.empty()) return;
  // A single sending uses a fresh component. If it fails, the exception passes on and the address
  // is not recorded.
  SendMessageTo(*NewMailComponent(*settings_), address, recipients);
  recipients.Record(address);
}

void TFrmSendMail::SendToMany(const TUserAccountsList& accounts, Recipients& recipients) {
  ComPtr<ILXREmail> mail = NewMailComponent(*settings_);
  const int count = accounts.Count();
  for (int i = 0; i < count; ++i) {
    // Shows progress including the current account. Example: with 4 accounts, i = 0 gives
    // lround(100 / 4) = 25 and i = 3 gives 100. With no accounts the loop never runs, so nothing
    // is divided by zero.
    const long percent = std::lround((i * 100.0 + 100.0) / count);
    status_->showMessage(QString(" Rozesílám e-mail, %1 procent hotovo").arg(percent));
    // The loop keeps the event loop waiting, so the status bar is repainted directly.
    status_->repaint();
    const std::string address = Trim(accounts.Items(i).AccountE_mail);
    // Accounts without an address, and addresses already sent in this sending in any letter case,
    // are passed over.
    if (address.empty() || recipients.AlreadySent(address)) continue;
    try {
      SendMessageTo(*mail, address, recipients);
      recipients.Record(address);
    } catch (const std::exception& e) {
      const QString question = QString("Chyba při odesílání e-mailu na adresu %1:\n%2\nMám pokračovat?")
                                   .arg(Text(address), ErrorText(e));
      if (QMessageBox::warning(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        throw;
      // A component that failed may be left in any state: the rest go through a fresh one.
      mail = NewMailComponent(*settings_);
    }
  }
}

void TFrmSendMail::SendMessageTo(ILXREmail& mail, const std::string& address, const Recipients& recipients) const {
  RequireMailCall(mail.SetEMAIL_Subject(Variant(subject_->text().toStdString())), "the subject");
  RequireMailCall(mail.SetEMAIL_To(Variant(address)), "the recipient");
  RequireMailCall(mail.SetEMAIL_From(Variant(recipients.From)), "the sender");
  // Line feeds in the body become CR LF pairs: "a\nb" is sent as "a\r\nb".
  RequireMailCall(mail.SetEMAIL_Body(Variant(body_->toPlainText().split('\n').join("\r\n").toStdString())), "the body");
  if (!recipients.Bcc.empty()) RequireMailCall(mail.SetEMAIL_Bcc(Variant(recipients.Bcc)), "the blind copy");
  Variant errorText;
  int16_t sent = 0;
  RequireMailCall(mail.SendSync(&errorText, &sent), "to send");
  // A call that returned but reports nothing sent becomes an error carrying the component's own
  // error text.
  if (!sent) throw std::runtime_error(errorText.AsText());
}

// ---- the message as a file ----------------------------------------------------------

void TFrmSendMail::LoadBody(const std::string& fileName) {
  QFile file(Text(fileName));
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Soubor \"" + fileName + "\" nelze otevřít. " + file.errorString().toStdString());
  // The file's bytes are read as UTF-8.
  body_->setPlainText(QString::fromUtf8(file.readAll()));
}

void TFrmSendMail::SaveBody(const std::string& fileName) const {
  // A message is no secret: the file is as readable as any text file the user saves.
  WriteFileAtomically(fileName, body_->toPlainText().toStdString(), 0644);
}

void TFrmSendMail::CloseWindow() { close(); }

void TFrmSendMail::ChooseAndLoad() {
  // Both dialogs start in the program folder and offer text files or all files; an empty name
  // means the dialog was cancelled.
  const QString file = QFileDialog::getOpenFileName(this, Action("act_Load").text(), Text(ProgramFolder()), kTextFilter);
  if (!file.isEmpty()) LoadBody(file.toStdString());
}

void TFrmSendMail::ChooseAndSave() {
  const QString file = QFileDialog::getSaveFileName(this, Action("act_Save").text(), Text(ProgramFolder()), kTextFilter);
  if (!file.isEmpty()) SaveBody(file.toStdString());
}

}  // namespace vorlin

// The mail window on a copy of the shop model, sending to a real SMTP sink
// with the settings the web application's settings file gives.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "admin/editor/MEdEndUser.h"
#include "admin/editor/fmEdList.h"
#include "admin/editor/usrSndMail.h"
#include "common/model/UserSettingsStore.h"
#include "platform/mail/BuiltInMail.h"
#include "tests/admin/DialogDriver.h"
#include "tests/admin/EndUserFixture.h"
#include "tests/admin/ModalAnswer.h"
#include "tests/support/SmtpSink.h"

namespace vorlin {
namespace {

using testing::AccountNamed;
using testing::ModalAnswers;
using Buttons = std::vector<QMessageBox::StandardButton>;

// Envelope sender written into every settings file. The sink's envelope-from is compared with it,
// and the refusing sink in the error test rejects exactly this address.
const char* const kSender = "robot@vorlin.example";
// Addresses that the copied model gives the role's two accounts, as the expectations show. The
// second is also handed to an account outside the role to prove that such an account is skipped.
const char* const kJana = "jana.novakova@example.cz";
const char* const kPetr = "petr.svoboda@example.cz";

// Flattens the recipients of all captured messages in arrival order, so a test can check every
// delivery at once. An empty result means nothing reached the sink.
std::vector<std::string> Recipients(const std::vector<testing::SmtpMessage>& messages) {
  std::vector<std::string> recipients;
  for (const testing::SmtpMessage& message : messages)
    recipients.insert(recipients.end(), message.recipients.begin(), message.recipients.end());
  return recipients;
}

// Converts the answered box texts to std::string, kept in the order the boxes were answered, so
// they compare directly with literal vectors in EXPECT_EQ.
std::vector<std::string> Texts(const ModalAnswers& answers) {
  std::vector<std::string> texts;
  for (const QString& text : answers.Texts()) texts.push_back(text.toStdString());
  return texts;
}

// Each test gets its own folder copy, a listening sink and a model read from that folder, so
// changes to accounts never reach another test. Members are built in declaration order: folder,
// then sink, then model in SetUp.
class SendMailTest : public ::testing::Test {
 protected:
  // Registers the built-in mail component once for the suite, before any window can send.
  static void SetUpTestSuite() { mail::RegisterBuiltInMailComponent(); }

  void SetUp() override { model = testing::ReadUserFile(folder.UserFile()); }

  // The settings file of the folder: the sink as the SMTP server, changed by change.
  void WriteMailSettings(const testing::SmtpSink& server,
                         const std::function<void(TUserMailSettings&)>& change = [](TUserMailSettings&) {}) {
    // Loading the existing file first means only the mail fields below change and every other
    // setting in the file is kept.
    TUserSettings settings;
    settings.LoadFromFolder(folder.Path());
    // Points SMTP at the loopback sink. change runs after these assignments, so a test can
    // override any of them, for example by clearing the server.
    settings.mail.SMTPServer = "127.0.0.1";
    settings.mail.SMTPPort = server.Port();
    settings.mail.EMAIL_Registrace_From = kSender;
    change(settings.mail);
    // Every test that sends writes this file before creating its window.
    settings.SaveToFile(UserSettingsFileName(folder.Path()));
  }

  // A null account leaves the account list on the all-accounts entry, as the tests that pass none
  // expect. smmNotifyRegistered pre-fills subject and body from the notice templates in the
  // settings file.
  std::unique_ptr<TFrmSendMail> ShownWindow(TUserAccount* account = nullptr,
                                            tSendMailMode mode = tSendMailMode::smmMessage) {
    auto window = std::make_unique<TFrmSendMail>(model->ApplicationRoles(), model->UserAccounts(), folder.Path(),
                                                 account, mode);
    window->show();
    return window;
  }

  // Controls are reached by object name; findChild returns null if one is renamed.
  static void Compose(TFrmSendMail& window, const QString& subject, const QString& body) {
    window.findChild<QLineEdit*>("edSubject")->setText(subject);
    window.findChild<QPlainTextEdit*>("mmBody")->setPlainText(body);
  }
  // findText gives -1 for an unknown role name, which clears the selection instead of failing.
  static void SelectRole(TFrmSendMail& window, const QString& name) {
    auto* roles = window.findChild<QComboBox*>("cmbRole");
    roles->setCurrentIndex(roles->findText(name));
  }
  // Triggers the send and answers the boxes it opens; their texts.
  static std::vector<std::string> Send(TFrmSendMail& window, const Buttons& buttons) {
    ModalAnswers answers(buttons);
    window.Action("act_Send").trigger();
    return Texts(answers);
  }

  testing::ShopModelFolder folder;
  testing::SmtpSink sink;
  std::unique_ptr<TInetMgrModel> model;
};

TEST_F(SendMailTest, OneAccountGetsTheMessage) {
  WriteMailSettings(sink);
  auto window = ShownWindow(&AccountNamed(*model, "Jana Nováková"));
  EXPECT_EQ(window->windowTitle(), "Rozesílání E-mailů");
  EXPECT_EQ(window->findChild<QComboBox*>("cmbAccounts")->currentText(), "Jana Nováková");
  Compose(*window, "Nová nabídka", "Dobrý den,\nmáme novinky.");

  // Yes confirms the question and Ok dismisses the success box. The texts prove that exactly these
  // two boxes appeared.
  EXPECT_EQ(Send(*window, {QMessageBox::Yes, QMessageBox::Ok}),
            (std::vector<std::string>{"Mám poslat zprávu uživateli \"Jana Nováková\"?", "Zpráva byla úspěšně rozeslána"}));
  const auto messages = sink.WaitForMessages(1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].recipients, std::vector<std::string>{kJana});
  EXPECT_EQ(messages[0].envelopeFrom, kSender);
  EXPECT_EQ(messages[0].Header("Subject"), "Nová nabídka");
  ASSERT_EQ(messages[0].bodies.size(), 1u);
  std::string body = messages[0].bodies[0].text;
  // SMTP transfers lines ending in CRLF, so carriage returns are dropped before comparing with the
  // composed LF text.
  std::erase(body, '\r');
  // starts_with allows anything the sender appends after the composed body.
  EXPECT_TRUE(body.starts_with("Dobrý den,\nmáme novinky.")) << body;
  // After a successful send the window is no longer busy.
  EXPECT_FALSE(window->Busy());
}

TEST_F(SendMailTest, ARoleGetsOneMessagePerAddressWhateverItsCase) {
  // This account's address is a padded, differently cased copy of the first account's, so after
  // trimming and case folding the role's two accounts share one address and must produce one
  // delivery.
  AccountNamed(*model, "Petr Svoboda").AccountE_mail = " JANA.Novakova@Example.CZ ";
  AccountNamed(*model, "Karel Dvořák").AccountE_mail = kPetr;  // not of the role
  WriteMailSettings(sink);
  auto window = ShownWindow();
  SelectRole(*window, "Zákazník");
  // One entry for all accounts plus the role's two accounts.
  EXPECT_EQ(window->findChild<QComboBox*>("cmbAccounts")->count(), 3);  // "<všechny>" and the role's two
  Compose(*window, "Akce", "Sleva.");
  std::vector<QString> progress;
  QObject::connect(&window->StatusBar(), &QStatusBar::messageChanged,
                   [&progress](const QString& text) { progress.push_back(text); });
  std::vector<bool> closeEnabled;
  QAction& close = window->Action("act_Close");
  // Records every change of the close action, so both the disabling at the start and the
  // re-enabling at the end are seen.
  QObject::connect(&close, &QAction::changed, [&] { closeEnabled.push_back(close.isEnabled()); });

  EXPECT_EQ(Send(*window, {QMessageBox::Yes, QMessageBox::Ok}),
            (std::vector<std::string>{"Mám rozeslat zprávu všem uživatelům s rolí \"Zákazník\"?",
                                      "Zpráva byla úspěšně rozeslána"}));
  sink.WaitForMessages(1);
  // All messages are read after waiting, so a duplicate second delivery would show up here.
  EXPECT_EQ(Recipients(sink.Messages()), std::vector<std::string>{kJana});
  // Progress counts the role's two accounts: 50 then 100 percent even though only one message went
  // out. An empty message then clears the status bar.
  EXPECT_EQ(progress, (std::vector<QString>{" Rozesílám e-mail, 50 procent hotovo",
                                            " Rozesílám e-mail, 100 procent hotovo", ""}));
  EXPECT_EQ(closeEnabled, (std::vector<bool>{false, true}));  // busy while sending
}

TEST_F(SendMailTest, NobodyWithAnAddressIsSaidAndNothingSent) {
  // Addresses made only of spaces count as none for every account.
  for (int i = 0; i < model->UserAccounts().Count(); ++i) model->UserAccounts().Items(i).AccountE_mail = "  ";
  WriteMailSettings(sink);
  auto window = ShownWindow();
  Compose(*window, "Akce", "Sleva.");
  // After confirmation the second box reports that nobody could be sent to, and the sink stays
  // empty.
  EXPECT_EQ(Send(*window, {QMessageBox::Yes, QMessageBox::Ok}),
            (std::vector<std::string>{"Mám rozeslat zprávu všem uživatelům?", "Nebylo komu zprávu poslat."}));
  EXPECT_TRUE(sink.Messages().empty());
}

TEST_F(SendMailTest, BlindCopyOnlyWhenEnabled) {
  struct Case {
    bool enabled;
    std::vector<std::string> recipients;
  };
  for (const Case& c : {Case{true, {kJana, "kopie@vorlin.example"}}, Case{false, {kJana}}}) {
    // A fresh sink per case, so the first case's message cannot satisfy the second case's wait.
    testing::SmtpSink server;
    WriteMailSettings(server, [&c](TUserMailSettings& mail) {
      mail.EMAIL_Bcc_Enable = c.enabled;
      mail.EMAIL_Bcc_To = "kopie@vorlin.example";
    });
    auto window = ShownWindow(&AccountNamed(*model, "Jana Nováková"));
    Compose(*window, "Akce", "Sleva.");
    Send(*window, {QMessageBox::Yes, QMessageBox::Ok});
    const auto messages = server.WaitForMessages(1);
    ASSERT_EQ(messages.size(), 1u) << c.enabled;
    // With the blind copy enabled, the copy address is an extra envelope recipient. It never
    // appears as a Bcc header, as the next check shows.
    EXPECT_EQ(messages[0].recipients, c.recipients) << c.enabled;
    EXPECT_FALSE(messages[0].HasHeader("Bcc")) << c.enabled;
  }
}

TEST_F(SendMailTest, RegistrationNoticeFillsTheTagsInAnyLetterCase) {
  WriteMailSettings(sink, [](TUserMailSettings& mail) {
    mail.EMAIL_NotifyRegistered_Subject = "Registrace do obchodu";
    // Tags match whatever their letter case: AccountName and ACCOUNTNAME both become the account's
    // name.
    mail.EMAIL_NotifyRegistered_Body.Add("Účet <#AccountName> (<#ACCOUNTNAME>) má roli <#rolename>.");
    mail.EMAIL_NotifyRegistered_Body.Add("Jméno <#username>, heslo <#Password>, aplikace <#displaylabel>.");
    // An unknown tag is left in the text unchanged.
    mail.EMAIL_NotifyRegistered_Body.Add("<#Neznámá> zůstává.");
  });
  auto window = ShownWindow(&AccountNamed(*model, "Jana Nováková"), tSendMailMode::smmNotifyRegistered);
  EXPECT_EQ(window->findChild<QLineEdit*>("edSubject")->text(), "Registrace do obchodu");
  EXPECT_EQ(window->findChild<QPlainTextEdit*>("mmBody")->toPlainText().toStdString(),
            "Účet Jana Nováková (Jana Nováková) má roli Zákazník.\n"
            "Jméno novakova, heslo jana-heslo, aplikace Obchod – objednávky a faktury.\n"
            "<#Neznámá> zůstává.");
  // The window opens at its minimum size.
  EXPECT_EQ(window->minimumSize(), window->size());
}

TEST_F(SendMailTest, WithoutSmtpServerNothingIsSent) {
  // Only the server is cleared; the port and sender stay valid, so the refusal comes from the
  // empty server alone.
  WriteMailSettings(sink, [](TUserMailSettings& mail) { mail.SMTPServer.clear(); });
  auto window = ShownWindow(&AccountNamed(*model, "Jana Nováková"));
  Compose(*window, "Akce", "Sleva.");
  EXPECT_EQ(Send(*window, {QMessageBox::Yes, QMessageBox::Ok}),
            (std::vector<std::string>{"Mám poslat zprávu uživateli \"Jana Nováková\"?", "SMTP server musí být nastaven"}));
  EXPECT_TRUE(sink.Messages().empty());
  EXPECT_FALSE(window->Busy());
  // After the refusal the window is idle and sending stays enabled, so the user can correct the
  // settings and retry.
  EXPECT_TRUE(window->Action("act_Send").isEnabled());
}

TEST_F(SendMailTest, EmptySubjectIsAskedAboutAndCancelSendsNothing) {
  WriteMailSettings(sink);
  auto window = ShownWindow(&AccountNamed(*model, "Jana Nováková"));
  Compose(*window, "", "Sleva.");
  // Cancel on the empty-subject question stops before any connection, so the sink stays empty.
  EXPECT_EQ(Send(*window, {QMessageBox::Yes, QMessageBox::Cancel}),
            (std::vector<std::string>{"Mám poslat zprávu uživateli \"Jana Nováková\"?",
                                      "Není nastaven předmět zprávy. Mám přesto pokračovat?"}));
  EXPECT_TRUE(sink.Messages().empty());
}

TEST_F(SendMailTest, ErrorForOneAddressAsksWhetherToGoOn) {
  // Every delivery fails because this sink refuses the configured envelope sender.
  testing::SmtpSink refusing(testing::SmtpSinkOptions().RefuseSender(kSender));
  WriteMailSettings(refusing);
  auto window = ShownWindow();
  SelectRole(*window, "Zákazník");
  Compose(*window, "Akce", "Sleva.");
  // Four boxes: Yes confirms the send, Yes goes on after the first failure, No stops after the
  // second, and Ok closes the final error box.
  const auto texts =
      Send(*window, {QMessageBox::Yes, QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok});
  ASSERT_EQ(texts.size(), 4u);
  // Going on after the first error reaches the second account through a fresh component.
  EXPECT_TRUE(texts[1].starts_with(std::string("Chyba při odesílání e-mailu na adresu ") + kJana + ":\n")) << texts[1];
  EXPECT_TRUE(texts[2].starts_with(std::string("Chyba při odesílání e-mailu na adresu ") + kPetr + ":\n")) << texts[2];
  EXPECT_TRUE(texts[2].ends_with("\nMám pokračovat?"));
  // No stops with that error.
  EXPECT_NE(texts[2].find(texts[3]), std::string::npos) << texts[3];
  EXPECT_TRUE(refusing.Messages().empty());
  // Stopping clears the progress text and ends the busy state.
  EXPECT_EQ(window->StatusBar().currentMessage(), "");
  EXPECT_FALSE(window->Busy());
}

TEST_F(SendMailTest, MessageSavedToAFileLoadsBack) {
  // No settings file is written because this test only saves and loads the body.
  auto window = ShownWindow();
  Compose(*window, "", "Řádek jedna\nřádek dvě");
  const std::string file = folder.File("zprava.txt");
  window->SaveBody(file);
  // The body is cleared so that the load below is what restores it.
  Compose(*window, "", "");
  window->LoadBody(file);
  EXPECT_EQ(window->findChild<QPlainTextEdit*>("mmBody")->toPlainText(), "Řádek jedna\nřádek dvě");
  // A missing file throws and leaves the current body untouched.
  EXPECT_THROW(window->LoadBody(folder.File("chybi.txt")), std::runtime_error);
  EXPECT_EQ(window->findChild<QPlainTextEdit*>("mmBody")->toPlainText(), "Řádek jedna\nřádek dvě");
}

TEST_F(SendMailTest, MainWindowOpensItForAllAndForTheRegistrationNotice) {
  WriteMailSettings(sink, [](TUserMailSettings& mail) { mail.EMAIL_NotifyRegistered_Subject = "Vítejte"; });
  // The main window reads the folder itself, so it has its own model, separate from the fixture's.
  TMEdEndUser main(folder.Path());
  struct Seen {
    QString subject, account;
  };
  // The driver must exist before the trigger, because the action opens the mail window modally and
  // returns only after the driver closes it through act_Close.
  auto open = [&main](const char* action) {
    Seen seen;
    testing::DialogDriver<TFrmSendMail> driver([&seen](TFrmSendMail& window) {
      seen = {window.findChild<QLineEdit*>("edSubject")->text(), window.findChild<QComboBox*>("cmbAccounts")->currentText()};
      window.Action("act_Close").trigger();
    });
    main.Action(action).trigger();
    // Exactly one mail window was opened and driven for the action.
    EXPECT_EQ(driver.Driven(), 1) << action;
    return seen;
  };
  const Seen all = open("act_SendMails");
  EXPECT_EQ(all.subject, "");
  EXPECT_EQ(all.account, "<všechny>");

  // The notice is sent for the account selected in the main window's list. The account is looked
  // up in main.Model() because pointers from the fixture's model do not belong to that list.
  ASSERT_TRUE(main.AccountList().Select(&AccountNamed(main.Model(), "Petr Svoboda")));
  const Seen notice = open("act_SendmailNotifyRegistered");
  // The notice subject comes from the settings file written at the start of the test.
  EXPECT_EQ(notice.subject, "Vítejte");
  EXPECT_EQ(notice.account, "Petr Svoboda");
}

}  // namespace
}  // namespace vorlin

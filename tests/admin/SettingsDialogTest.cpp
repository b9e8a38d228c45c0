/*
 * Checks the user settings dialog against real settings files in a temporary application folder.
 * OpenDialog loads TUserSettings from the folder and builds the dialog over it. Each test then
 * edits controls found by object name and presses OK, Apply or Cancel. The result is read back
 * with the readers the server and web module use, so a round trip through the dialog is checked
 * where the values are actually consumed. Message boxes are answered by ModalAnswer, and file
 * dialogs by a timer or DialogDriver, because both run modal loops inside the click.
 * ShippedSettings repeats these checks on the bundled application files to show that saving loses
 * nothing.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <filesystem>
#include <string>

#include "admin/forms/FormControls.h"
#include "admin/settings/SettingsPages.h"
#include "admin/settings/UserSettings.h"
#include "common/model/IP_Usr.h"
#include "common/model/UserSettingsStore.h"
#include "common/model/ZMQIni.h"
#include "platform/core/TextUtil.h"
#include "server/host/LX_Common.h"
#include "server/pages/AppCntx.h"
#include "server/web/acgiModule.h"
#include "tests/admin/DialogDriver.h"
#include "tests/admin/ModalAnswer.h"
#include "tests/admin/SettingsFolder.h"
#include "tests/support/TempDir.h"

namespace vorlin {
namespace {

using testing::ModalAnswer;

// The folder's settings in the dialog, as the main window opens it.
struct OpenDialog {
  // The dialog saves into this object, as the Apply test reads back. It is declared before dialog,
  // so it is built first and destroyed after it.
  TUserSettings settings;
  std::unique_ptr<TDlgUserSettings> dialog;

  explicit OpenDialog(const std::string& folder) {
    settings.LoadFromFolder(folder);
    dialog = std::make_unique<TDlgUserSettings>(settings, folder);
  }

  template <typename Control>
  Control* Find(const char* name) const {
    auto* control = dialog->findChild<Control*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  QLineEdit* Edit(const char* name) const { return Find<QLineEdit>(name); }
  void Click(const char* button) const { Find<QPushButton>(button)->click(); }
};

class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server refuses to read options without the defaults file.
    folder.Write("vorlin0.ini", "[OPTIONS]\nAccountsRefreshInterval=60\n");
    // SMTPSecurity=3 must show as TLS. The blackboard text is stored Base64-encoded with a
    // trailing CRLF, which the page shows without the line break.
    folder.Write("vorlin.ini",
                 "[INTERNAT]\ndate_format=d.m.yyyy\n"
                 "[MAIL]\nSMTPServer=old.example.cz\nSMTPPort=2525\nSMTPSecurity=3\nSMTPPassword=tajne\n"
                 "[OPTIONS]\nPort=8080\ndetail_target=_new\nlist_img_width=40\nIPALLOW=10.*.*.*\n"
                 "[BLACKBOARD]\nBlackBoard_AllUsers=" +
                     Base64Encode("Vítejte\r\n") + "\n");
  }
  std::string SettingsFile() const { return folder.File("vorlin.ini"); }

  testing::TempAppFolder folder;
};

TEST_F(SettingsDialogTest, TreeHasThePagesInOrderAndShowsTheFirst) {
  OpenDialog open(folder.Path());
  struct Node {
    const char* text;
    bool hasPage;
  };
  const std::vector<Node> expected = {
      {"Obecné", false},          {"Templáty, titulek a nadpisy", true}, {"Zobrazení seznamu", true},
      {"Národní nastavení", true}, {"E-mail", false},                     {"Zasílání e-mailu z aplikace", true},
      {"E-mailové vzory", false},  {"Upozornění na registraci", true},    {"Nástěnky", false},
      {"Všichni uživatelé", true}, {"Registrovaní uživatelé", true},      {"Nastavení pro  Web Server", false},
      {"Obecné", true},            {"Vorlin Web Server", true}};
  // i counts the visited nodes. ASSERT_LT stops the test before expected is read past its end.
  size_t i = 0;
  for (QTreeWidgetItemIterator it(open.dialog->Tree()); *it; ++it, ++i) {
    ASSERT_LT(i, expected.size());
    EXPECT_EQ((*it)->text(0).toStdString(), expected[i].text);
    EXPECT_EQ(open.dialog->PageOf(*it) != nullptr, expected[i].hasPage) << expected[i].text;
  }
  EXPECT_EQ(i, expected.size());
  EXPECT_EQ(open.dialog->windowTitle(), "Vzhled stránek a další možnosti");
  // The first page shown belongs to the first node that has a page, not to the first group node.
  EXPECT_EQ(open.dialog->CurrentPage(), open.dialog->PageOf(open.dialog->FindNode("Templáty, titulek a nadpisy")));

  QTreeWidgetItem* withoutPage = open.dialog->FindNode("E-mailové vzory");
  open.dialog->SelectNode(withoutPage);
  EXPECT_NE(open.dialog->CurrentPage(), nullptr);
  // Selecting a group node shows an empty placeholder widget rather than no page.
  EXPECT_EQ(open.dialog->CurrentPage()->findChildren<QWidget*>().size(), 0);  // the blank placeholder
  // Index 4 makes no page, consistent with the fifth tree node being a group without one.
  EXPECT_EQ(CreateUserSettingsPage(4), nullptr);

  // Passwords are never shown.
  EXPECT_EQ(open.Edit("SMTPPassword")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(open.Edit("SSLPSWD")->echoMode(), QLineEdit::Password);
  // The tooltip names 25 as the default, which is the value saved for an empty port.
  EXPECT_EQ(open.Edit("SMTPPort")->toolTip(),
            "Zde zadejte port pro službu serveru odchozí elektronické pošty.\nVýchozí hodnota je 25");
}

TEST_F(SettingsDialogTest, ValuesGoOnThePagesAndBackToTheServersReaders) {
  // Created so that the DOCROOT entered below names an existing folder.
  std::filesystem::create_directory(folder.File("www"));
  {
    // The scope ends before the reads below, so the dialog is destroyed by the time the files are
    // checked.
    OpenDialog open(folder.Path());
    EXPECT_EQ(open.Edit("Port")->text(), "8080");
    EXPECT_EQ(open.Edit("SMTPServer")->text(), "old.example.cz");
    EXPECT_EQ(open.Find<QComboBox>("SMTPSecurity")->currentText(), "TLS");
    EXPECT_EQ(open.Find<TRadioGroup>("GroupPodrobnosti")->ItemIndex(), 0);
    EXPECT_EQ(open.Find<QSpinBox>("list_img_width")->value(), 40);
    EXPECT_EQ(open.Find<QPlainTextEdit>("BlackBoard_AllUsers")->toPlainText(), "Vítejte");
    EXPECT_EQ(open.Edit("date_format")->text(), "d.m.yyyy");
    // Only the defaults file has this value; vorlin.ini lacks it.
    EXPECT_EQ(open.Edit("AccountsRefreshInterval")->text(), "60");  // from the defaults file

    open.Edit("Port")->setText("8081");
    open.Find<QCheckBox>("force_https")->setChecked(true);
    open.Find<QCheckBox>("LogRequests")->setChecked(true);
    // Replaces the stored 10.*.*.* pattern; the checks below show the old range is refused
    // afterwards.
    open.Edit("IPALLOW")->setText("192.168.*.*");
    open.Edit("DOCROOT")->setText(QString::fromStdString(folder.File("www")));
    open.Edit("SMTPServer")->setText("smtp.example.cz");
    open.Edit("SMTPPort")->setText("");
    // The stored _new shows as item 0. Choosing item 1 saves _self, as the DetailTarget table also
    // shows.
    open.Find<TRadioGroup>("GroupPodrobnosti")->SetItemIndex(1);
    open.Find<QSpinBox>("list_img_width")->setValue(64);
    open.Find<QSpinBox>("initial_table_rows")->setValue(30);
    open.Edit("table_empty")->setText("<i>nic</i>");
    open.Edit("UploadStreamSizeLimit")->setText("2048");
    open.Edit("path_to_templates")->setText("tpl");
    open.Find<QPlainTextEdit>("BlackBoard_AllUsers")->setPlainText("Ahoj\nsvěte");
    open.Edit("date_format")->setText("dd.mm.yyyy");
    open.Click("btnOK");
    EXPECT_EQ(open.dialog->result(), QDialog::Accepted);
  }

  // Read with the web server's own reader, so the OK button's result is checked where it is used.
  TLX_WebServerOptions server;
  server.LoadFromOptionsFile(SettingsFile());
  EXPECT_EQ(server.Port, 8081);
  EXPECT_TRUE(server.ForceHttps);
  EXPECT_TRUE(server.LogRequests);
  EXPECT_EQ(server.DocRoot, folder.File("www"));
  EXPECT_TRUE(server.IsClientAllowed("192.168.1.5"));
  EXPECT_FALSE(server.IsClientAllowed("10.0.0.1"));

  TVorlinOptions web;
  TWModule::LoadOptionsFiles(web, SettingsFile());
  EXPECT_EQ(web.SMTPServer, "smtp.example.cz");
  EXPECT_EQ(web.SMTPPort, 25);  // left empty
  // The password was not edited and keeps its stored value.
  EXPECT_EQ(web.SMTPPassword, "tajne");
  EXPECT_EQ(web.detail_target, "_self");
  EXPECT_EQ(web.list_img_width, 64);
  EXPECT_EQ(web.initial_table_rows, 30);
  EXPECT_EQ(web.table_empty, "<i>nic</i>");
  EXPECT_EQ(web.UploadStreamSizeLimit, 2048);
  EXPECT_EQ(web.AccountsRefreshInterval, 60);
  EXPECT_EQ(web.path_to_templates, "tpl");
  EXPECT_EQ(web.BlackBoard_AllUsers.Lines(), (std::vector<std::string>{"Ahoj", "světe"}));

  TFormatSettings formats = FormatSettings();
  TInternatSettings national;
  TZMQIniFile ini(SettingsFile());
  // Apply overwrites the short date format in the copy returned by FormatSettings.
  national.Apply(ini, "INTERNAT", formats);
  EXPECT_EQ(formats.ShortDateFormat, "dd.mm.yyyy");
}

// The value stored in the file, the radio item it shows, the item the test then chooses and the
// value expected after Apply.
struct DetailTargetCase {
  const char* stored;
  int shown;
  int chosen;
  const char* saved;
};

class DetailTarget : public SettingsDialogTest, public ::testing::WithParamInterface<DetailTargetCase> {};

// Keeping the shown item keeps the stored value, even an empty one. Choosing another item writes
// that item's target: 0 gives _blank and 1 gives _self. For example, _top shows item 1, and
// choosing 0 saves _blank.
TEST_P(DetailTarget, ShowsTheItemAndSavesTheTargetOnlyWhenAnotherItemIsChosen) {
  const std::string file = folder.Write("vorlin.ini", std::string("[OPTIONS]\ndetail_target=") + GetParam().stored + "\n");
  OpenDialog open(folder.Path());
  auto* group = open.Find<TRadioGroup>("GroupPodrobnosti");
  EXPECT_EQ(group->ItemIndex(), GetParam().shown);
  group->SetItemIndex(GetParam().chosen);
  // Apply saves into settings and to the file without closing the dialog.
  open.Click("btnApply");
  EXPECT_EQ(open.settings.options.detail_target, GetParam().saved);
  TVorlinOptions web;
  TWModule::LoadOptionsFiles(web, file);
  EXPECT_EQ(web.detail_target, GetParam().saved);
}

INSTANTIATE_TEST_SUITE_P(Table, DetailTarget,
                         ::testing::Values(DetailTargetCase{"_new", 0, 0, "_new"}, DetailTargetCase{"_new", 0, 1, "_self"},
                                           DetailTargetCase{"_blank", 0, 1, "_self"},
                                           DetailTargetCase{"_top", 1, 1, "_top"}, DetailTargetCase{"_top", 1, 0, "_blank"},
                                           DetailTargetCase{"", 1, 1, ""}, DetailTargetCase{"", 1, 0, "_blank"}));

// Empty text and 0 both save as 25, while 587 is kept.
TEST(SmtpPort, ZeroOrEmptyIsSavedAsTheStandardPort) {
  for (const auto& [text, port] : std::vector<std::pair<QString, int>>{{"", 25}, {"0", 25}, {"587", 587}}) {
    TfusEmailSending page;
    TUserSettings settings;
    // Fills the page from default settings first, so the port edit exists and holds a value before
    // the text is replaced.
    page.AssignToForm(settings, page);
    page.findChild<QLineEdit*>("SMTPPort")->setText(text);
    page.AssignFromForm(settings, page);
    EXPECT_EQ(settings.mail.SMTPPort, port) << text.toStdString();
  }
}

struct RefusedCase {
  const char* control;
  const char* text;
  const char* message;
};

class RefusedValue : public SettingsDialogTest, public ::testing::WithParamInterface<RefusedCase> {};

// One refused value blocks the whole save. The good server name beside it is not applied either:
// the file, the settings object and the dialog result all stay unchanged.
TEST_P(RefusedValue, IsReportedAndChangesNothing) {
  const std::string before = folder.Read("vorlin.ini");
  OpenDialog open(folder.Path());
  open.Edit("SMTPServer")->setText("new.example.cz");  // a good value beside the bad one
  open.Edit(GetParam().control)->setText(GetParam().text);
  // Created before the click, because the refusal box opens modally inside it.
  ModalAnswer answer(QMessageBox::Ok);
  open.Click("btnOK");
  EXPECT_EQ(answer.Text().toStdString(), GetParam().message);
  EXPECT_NE(open.dialog->result(), QDialog::Accepted);
  EXPECT_EQ(folder.Read("vorlin.ini"), before);
  EXPECT_EQ(open.settings.server.Port, 8080);
  EXPECT_EQ(open.settings.mail.SMTPServer, "old.example.cz");
}

// Each message names the field's label and the entered text, then the broken rule: a range such as
// 0 to 65535 or 0 to 2147483647, or not being an integer.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedValue,
    ::testing::Values(
        RefusedCase{"Port", "70000", "Port pro HTTP protokol: '70000' není v rozsahu 0 až 65535"},
        RefusedCase{"SMTPPort", "dvacet", "Port serveru: 'dvacet' není platné celé číslo"},
        RefusedCase{"AccountsRefreshInterval", "-5", "Interval obnovy seznamu uživatelů: '-5' není v rozsahu 0 až "
                                                     "2147483647"}));

TEST(SettingsDialogSave, FailedSaveIsReportedAndKeepsFileAndStore) {
  testing::TempDir dir;
  const std::string old = "[OPTIONS]\nPort=81\n";
  // The folder holds the file with old content and is set up so that it cannot be written.
  const std::string folder = testing::ReadOnlySettingsFolder(dir, old);
  OpenDialog open(folder);
  open.Edit("Port")->setText("82");
  ModalAnswer answer(QMessageBox::Ok);
  {
    // Only the click runs inside this scope.
    testing::ActingUnprivileged unprivileged;
    open.Click("btnOK");
  }
  // rfind with position 0 succeeds only at the start, so this checks that the message begins with
  // the path and the access-denied reason.
  EXPECT_EQ(answer.Text().toStdString().rfind("Soubor \"" + folder + "/vorlin.ini\" nelze zapsat. Přístup byl odepřen", 0), 0u)
      << answer.Text().toStdString();
  EXPECT_NE(open.dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dir.Read("settings/vorlin.ini"), old);
  // A failed write leaves the settings object at the old port as well as the file.
  EXPECT_EQ(open.settings.server.Port, 81);
}

// Whether a page is edited, the answer given to the question, how many questions are expected, and
// whether the file changes and the dialog closes.
struct CloseCase {
  bool change;
  QMessageBox::StandardButton answer;
  int questions;
  bool saved;
  bool closed;
};

class CloseWithChanges : public SettingsDialogTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseWithChanges, AsksOnlyWhenPagesChanged) {
  const std::string before = folder.Read("vorlin.ini");
  OpenDialog open(folder.Path());
  // Shown so that isVisible reports whether Cancel really closed the dialog.
  open.dialog->show();
  if (GetParam().change) open.Edit("Port")->setText("9090");
  ModalAnswer answer(GetParam().answer);
  open.Click("btnCancel");
  EXPECT_EQ(answer.Answered(), GetParam().questions);
  EXPECT_EQ(folder.Read("vorlin.ini") != before, GetParam().saved);
  EXPECT_EQ(!open.dialog->isVisible(), GetParam().closed);
}

// With no change Cancel closes without asking. After a change, No discards and closes, Yes saves
// and closes, and Cancel keeps the dialog open with the file untouched.
INSTANTIATE_TEST_SUITE_P(Table, CloseWithChanges,
                         ::testing::Values(CloseCase{false, QMessageBox::Yes, 0, false, true},
                                           CloseCase{true, QMessageBox::No, 1, false, true},
                                           CloseCase{true, QMessageBox::Yes, 1, true, true},
                                           CloseCase{true, QMessageBox::Cancel, 1, false, false}));

// The file button of a certificate field: the chosen file replaces the
// text, cancelling keeps it.
struct FileButtonCase {
  // Whether the file dialog is accepted with the new file or rejected.
  bool choose;
  const char* expected;  // file name in the folder
};

class CertificateFileButton : public SettingsDialogTest, public ::testing::WithParamInterface<FileButtonCase> {};

TEST_P(CertificateFileButton, ReplacesTheFileOnlyWhenOneIsChosen) {
  const std::string chosen = folder.Write("certs/server.pem", "cert");
  folder.Write("certs/old.pem", "old");
  OpenDialog open(folder.Path());
  open.Edit("SSLCERT")->setText(QString::fromStdString(folder.File("certs/old.pem")));

  // A local timer polls for the file dialog. It stops at the first visible one, so that dialog is
  // answered only once.
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(widget);
      if (!dialog || !dialog->isVisible()) continue;
      watcher.stop();
      if (GetParam().choose) {
        // Typed, as a user would: selectFile() selects nothing while the
        // dialog's folder is still being read, and Open then gives no file.
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(chosen));
        static_cast<QDialog*>(dialog)->accept();  // public on the base, as a user's Open
      } else {
        // Rejecting keeps the old certificate path in the edit.
        dialog->reject();
      }
    }
  });
  watcher.start(10);
  open.Click("SSLCERTButton");
  // Both cases compare full paths inside the folder.
  EXPECT_EQ(open.Edit("SSLCERT")->text().toStdString(), folder.File(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, CertificateFileButton,
                         ::testing::Values(FileButtonCase{true, "certs/server.pem"},
                                           FileButtonCase{false, "certs/old.pem"}));

// ---- settings that lose nothing -------------------------------------------------

// The bundled application's settings files in a folder of their own.
class ShippedSettings : public ::testing::Test {
 protected:
  static void Copy(const testing::TempDir& folder, const char* name) {
    // Copies from the source tree's apps folder. std::filesystem::copy_file fails when the target
    // exists, so each file is copied once per folder.
    std::filesystem::copy_file(std::string(VORLIN_SOURCE_DIR) + "/apps/" + name, folder.File(name));
  }
  void Copy(const char* name) const { Copy(folder, name); }
  // The server's options of a folder, once per folder: the server keeps its
  // handle on the options file open.
  static TStringList ServerOptions(const testing::TempDir& folder) {
    TVorlinOptions web;
    TWModule::LoadOptionsFiles(web, folder.File("vorlin.ini"));
    TStringList lines;
    // The options written as lines, so two folders can be compared by their text.
    Visited_WriteToStrings(web, lines, true);
    return lines;
  }
  testing::TempAppFolder folder;
};

// The dialog shows values from the bundled files, including those given only in the defaults file.
TEST_F(ShippedSettings, DialogShowsTheDefaultsTheServerUses) {
  Copy("vorlin0.ini");
  Copy("vorlin.ini");
  OpenDialog open(folder.Path());
  EXPECT_EQ(open.Edit("SMTPServer")->text(), "localhost");
  EXPECT_EQ(open.Edit("SMTPPort")->text(), "8025");
  EXPECT_EQ(open.Find<QComboBox>("SMTPAuthType")->currentIndex(), 0);
  EXPECT_EQ(open.Edit("EMAIL_Registrace_From")->text(), "web@kancelar-domov.example");
  EXPECT_EQ(open.Edit("path_to_templates")->text(), "templates");
  EXPECT_EQ(open.Find<QSpinBox>("initial_table_rows")->value(), 20);
  EXPECT_FALSE(open.Find<QPlainTextEdit>("BlackBoard_RegisteredUsers")->toPlainText().isEmpty());
}

TEST_F(ShippedSettings, OkWithoutAChangeLeavesTheFilesAsTheyWere) {
  // Covers a folder with only the defaults file and a folder with both files.
  for (bool withSettingsFile : {false, true}) {
    testing::TempAppFolder app;
    Copy(app, "vorlin0.ini");
    // A new folder per pass, because each file can be copied only once into a folder.
    if (withSettingsFile) Copy(app, "vorlin.ini");
    const std::string defaults = app.Read("vorlin0.ini");
    const std::string settings = withSettingsFile ? app.Read("vorlin.ini") : "";
    {
      OpenDialog open(app.Path());
      open.Click("btnOK");
      EXPECT_EQ(open.dialog->result(), QDialog::Accepted);
    }
    EXPECT_EQ(app.Read("vorlin0.ini"), defaults);
    if (withSettingsFile) EXPECT_EQ(app.Read("vorlin.ini"), settings);
    else EXPECT_FALSE(std::filesystem::exists(app.File("vorlin.ini")));
    // So the server's options are those of the shipped files.
    testing::TempAppFolder shipped;
    Copy(shipped, "vorlin0.ini");
    if (withSettingsFile) Copy(shipped, "vorlin.ini");
    // The compared options come from separate folders because ServerOptions reads each folder
    // once.
    EXPECT_EQ(ServerOptions(app).Text(), ServerOptions(shipped).Text());
  }
}

TEST_F(ShippedSettings, SavingKeepsWhatTheDialogDoesNotEdit) {
  Copy("vorlin0.ini");
  // Contains a hand-written comment, keys the dialog does not show, whole sections and blank
  // lines, which must all survive a save.
  const std::string original =
      "; written by hand\n"
      "[OPTIONS]\nPort=8080\nMorePorts=8081\nDOCROOT=www\n\n"
      "[SIMPLEPAGES]\nCENIK=cenik.html\n\n"
      "[BANNERS]\nBANNER_Title=Obchod\nAKCE=<b>Sleva</b>\n\n"
      "[INTERNAT]\ndate_format=d.m.yyyy\n";
  folder.Write("vorlin.ini", original);
  OpenDialog open(folder.Path());
  open.Edit("Port")->setText("9090");
  open.Edit("BANNER_Title")->setText("Velkoobchod");
  open.Click("btnOK");
  // Only the two edited values change in place; everything else stays byte for byte.
  EXPECT_EQ(folder.Read("vorlin.ini"),
            "; written by hand\n"
            "[OPTIONS]\nPort=9090\nMorePorts=8081\nDOCROOT=www\n\n"
            "[SIMPLEPAGES]\nCENIK=cenik.html\n\n"
            "[BANNERS]\nBANNER_Title=Velkoobchod\nAKCE=<b>Sleva</b>\n\n"
            "[INTERNAT]\ndate_format=d.m.yyyy\n");
  TVorlinOptions web;
  TWModule::LoadOptionsFiles(web, folder.File("vorlin.ini"));
  // The untouched sections still reach the web module after the save.
  EXPECT_EQ(web.simple_pages_ids.Values("CENIK"), "cenik.html");
  EXPECT_EQ(web.global_banners.Values("AKCE"), "<b>Sleva</b>");
}

// A browse button starts at the folder the edit names, a relative one
// inside the application folder, as the server reads it.
TEST_F(SettingsDialogTest, BrowseButtonsResolveRelativePathsInTheApplicationFolder) {
  // The folder must exist for the browser to start in it.
  std::filesystem::create_directories(folder.File("sablony"));
  OpenDialog open(folder.Path());
  open.Edit("path_to_templates")->setText("sablony");
  QString started;
  // Records where the modal file dialog starts, then rejects it so the click returns.
  testing::DialogDriver<QFileDialog> browser([&](QFileDialog& dialog) {
    started = dialog.directory().absolutePath();
    dialog.reject();
  });
  open.Click("path_to_templatesButton");
  // The relative text is resolved against the application folder, not the process's working
  // directory.
  EXPECT_EQ(started.toStdString(), folder.File("sablony"));
  EXPECT_EQ(open.Edit("path_to_templates")->text(), "sablony");  // cancelled: unchanged
}

}  // namespace
}  // namespace vorlin

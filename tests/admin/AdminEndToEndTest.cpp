// The administration program from a fresh application folder to a user file
// that the server reads, driven only through the main window's actions and
// dialogs; and the window placement that one window leaves to the next.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSettings>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "admin/editor/MEdEndUser.h"
#include "admin/editor/ParamsEd.h"
#include "admin/editor/edConnManager.h"
#include "admin/editor/edUserAccount.h"
#include "admin/editor/fmEdList.h"
#include "server/pages/AppCntx.h"
#include "tests/admin/DialogDriver.h"
#include "tests/admin/EndUserFixture.h"
#include "tests/admin/ModalAnswer.h"
#include "tests/admin/SettingsFolder.h"
#include "tests/fixtures/ModelFixtureIds.h"
#include "tests/support/PageServer.h"

namespace vorlin {
namespace {

using testing::DialogDriver;

// Reads the whole file through its stream buffer in binary mode, so bytes come back unchanged. A
// file that cannot be opened gives an empty string.
std::string FileContent(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Collects only the bare names of the folder's direct entries, without paths and not descending
// into subfolders. The set keeps them sorted, so a failure message lists them in a stable order.
std::set<std::string> FolderEntries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The dialog opens modally inside trigger(), so the driver is armed first. Each map key is a
// control's object name. It is tried as a combo box first, where setting the edit text lets a
// value outside the list be typed, and then as a line edit. An unknown name records a failure, but
// the remaining values are still filled in.
void EditSelectedAccount(TMEdEndUser& window, const char* action, const std::map<std::string, std::string>& values) {
  DialogDriver<Tfrm_edUserAccount> editor([&values](Tfrm_edUserAccount& dialog) {
    for (const auto& [name, value] : values) {
      const QString control = QString::fromStdString(name), text = QString::fromStdString(value);
      if (auto* list = dialog.findChild<QComboBox*>(control)) list->setEditText(text);  // the catalog: one may type
      else if (auto* edit = dialog.findChild<QLineEdit*>(control)) edit->setText(text);
      else ADD_FAILURE() << "no control " << name;
    }
    // Accepting stands for the user's OK, so the typed values are taken into the account.
    dialog.accept();
  });
  window.Action(action).trigger();
  // Exactly one dialog must have been driven. Being a fatal assertion inside a helper, a failure
  // here ends only this helper, not the calling test.
  ASSERT_EQ(editor.Driven(), 1) << action;
}

// Only the definition file is copied, so the folder starts without a user file. The window is
// expected to settle on the default user file name and to ask for a connection. The test then adds
// one account, gives it a role and a parameter, saves, and loads the folder the way the server
// does.
TEST(AdminEndToEnd, FirstAccountOfAFreshFolderIsReadByTheServer) {
  testing::TempDir app;
  std::filesystem::copy_file(std::string(VORLIN_MODEL_FIXTURE_DIR) + "/" + kDefinitionFileName,
                             app.File(kDefinitionFileName));
  const std::string userFile = app.File(kDefaultUserFileName);
  T_GlobalSettings::Instance()->UserConnection().R_ConnectionString.clear();  // left by earlier tests
  // The connection dialog is expected to open by itself when the window starts. Rejecting it
  // dismisses the dialog without choosing a connection.
  DialogDriver<Tfrm_edConnManager> connection([](Tfrm_edConnManager& dialog) { dialog.reject(); });
  TMEdEndUser window(app.Path());
  // The dialog can appear only after the constructor returns, so events are pumped until the
  // driver has handled it.
  testing::ProcessEventsUntil([&] { return connection.Driven() > 0; });
  ASSERT_EQ(window.FileName(), userFile);

  {
    // Answers the message box that follows a new account with Ok and records its text. The block
    // limits this answer to the account step.
    testing::ModalAnswer assignRoleHint(QMessageBox::Ok);
    EditSelectedAccount(window, "act_NewAccount",
                        {{"AccountName", "Eva Malá"}, {"CatalogName", "obchod"}, {"Username", "mala"},
                         {"Password", "eva-heslo"}, {"AccountE_mail", "eva@example.cz"}});
    EXPECT_EQ(assignRoleHint.Text(), "Nyní přiřaďte účtu roli dvojklikem na roli v seznamu rolí");
  }
  // act_AssignRole works on the role selected here, looked up by its fixture id.
  ASSERT_TRUE(window.RoleList().Select(window.Model().ApplicationRoles().FindByInstanceID(fixture::kCustomerRole)));
  {
    // The first editor in the dialog is the customer parameter. QLineEdit::setText does not emit
    // textEdited, so the signal is sent by hand, as typing would send it.
    DialogDriver<TfrmParamValuesEditor> values([](TfrmParamValuesEditor& dialog) {
      auto* customer = dialog.Editors().front()->findChild<QLineEdit*>("TextEdit");
      customer->setText("1003");
      emit customer->textEdited(customer->text());
      dialog.accept();
    });
    window.Action("act_AssignRole").trigger();
    ASSERT_EQ(values.Driven(), 1);
  }
  window.Action("act_SaveModel").trigger();
  ASSERT_FALSE(window.Model().Modified());
  EXPECT_EQ(testing::ModeOf(userFile), 0600u);  // it holds passwords

  // A separate options object loads the same folder. This shows that the saved file is read by the
  // server side, not only by the editor that wrote it.
  TVorlinOptions server;
  server.LoadApplicationModel(app.Path());
  const TUserAccount* eva = server.Model().FindAccountByLogin("mala", "eva-heslo");
  ASSERT_NE(eva, nullptr);
  EXPECT_EQ(eva->AccountName, "Eva Malá");
  EXPECT_EQ(eva->AccountE_mail, "eva@example.cz");
  ASSERT_NE(eva->Role(), nullptr);
  EXPECT_EQ(eva->Role()->InstanceID(), fixture::kCustomerRole);
  const TAccountParameter* customer = testing::ValueOf(server.Model(), *eva, fixture::kMyOrdersCustomerParam);
  ASSERT_NE(customer, nullptr);
  EXPECT_EQ(customer->Value, "1003");

  // A second save replaces the file instead of writing into it: a reader
  // holding the first one (here a second link) keeps it whole.
  const std::string firstSave = FileContent(userFile);
  // The hard link shares the first save's data. If the next save wrote into the existing file in
  // place, reader.idt would show the new content too.
  std::filesystem::create_hard_link(userFile, app.File("reader.idt"));
  EditSelectedAccount(window, "act_EditAccount", {{"Password", "nove-heslo"}});
  window.Action("act_SaveModel").trigger();
  EXPECT_EQ(FileContent(app.File("reader.idt")), firstSave);
  EXPECT_NE(FileContent(userFile), firstSave);
  EXPECT_EQ(testing::ModeOf(userFile), 0600u);
  // Any dot-prefixed entry left in the folder, such as a temporary file from the replace step,
  // fails the test.
  for (const std::string& name : FolderEntries(app.Path()))
    EXPECT_FALSE(name.starts_with(".")) << "left behind: " << name;
  TVorlinOptions again;
  again.LoadApplicationModel(app.Path());
  EXPECT_NE(again.Model().FindAccountByLogin("mala", "nove-heslo"), nullptr);
  // The model is marked unchanged before the window goes out of scope, so its teardown finds no
  // pending edits.
  window.Model().SetModified(false);
}

// Renames the selected row of a list in place, as a user types over it.
void RenameSelectedInPlace(TMEdEndUser& window, const char* action, TFrameEditDataList& list, const QString& name) {
  window.Action(action).trigger();
  QLineEdit* editor = nullptr;
  // The assignment inside the predicate keeps the editor that was found, for use after the wait.
  testing::ProcessEventsUntil([&] { return (editor = list.View().viewport()->findChild<QLineEdit*>()) != nullptr; });
  ASSERT_NE(editor, nullptr) << action << " opened no editor";
  editor->setText(name);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(editor, &enter);  // the delegate commits on its next turn
  testing::ProcessEventsUntil([&] { return list.View().viewport()->findChild<QLineEdit*>() == nullptr; });
}

// What a user of the web application sees after the administrator's work:
// the running server builds its options again after AccountsRefreshInterval
// and from then on takes the new password and shows the new list name.
TEST(AdminEndToEnd, NewPasswordAndListNameReachTheRunningServer) {
  testing::PageServer server;
  testing::CopyShopModelInto(server.Folder());
  server.Folder().Write("templates/main.html",
                        "<html><head><title>Rozcestník</title></head><body>"
                        "<div id=\"lists\"><#tag_evidence_list></div></body></html>");
  // The 1200 ms sleep further down outlasts this interval of 1, taken in seconds.
  server.Start({{"pgROZCESTNIK", "main.html"}, {"AccountsRefreshInterval", "1"}});
  // Each call opens a fresh session, posts the login form with logdest set to /main, then fetches
  // /main and returns its body. A failed login yields a page without the template's title, which
  // the last check relies on.
  const auto mainPageOf = [&](std::string_view user, std::string_view password) {
    testing::BrowserClient client = server.ClientWithSession();
    client.PostForm("/CheckLogin", {{"USRNAME", std::string(user)}, {"PSWD", std::string(password)}, {"logdest", "/main"}});
    return client.Get("/main").body;
  };
  // This is the baseline: before any edit, the old list name appears for the original password.
  ASSERT_NE(mainPageOf(fixture::kJanaUser, fixture::kJanaPassword).find("Moje objednávky"), std::string::npos);

  // The editor window works on the very folder the running server reads.
  TMEdEndUser window(server.Folder().Path());
  ASSERT_TRUE(window.AccountList().Select(&testing::AccountOfUser(window.Model(), std::string(fixture::kJanaUser))));
  EditSelectedAccount(window, "act_EditAccount", {{"Password", "nove-heslo-jany"}});
  ASSERT_TRUE(window.RoleList().Select(window.Model().ApplicationRoles().FindByInstanceID(fixture::kCustomerRole)));
  ASSERT_TRUE(window.EvidenceList().Select(window.Model().EvidenceItems().FindByInstanceID(fixture::kMyOrders)));
  // The evidence row is renamed in place while the customer role is selected. The next line checks
  // that the list shows the new text.
  RenameSelectedInPlace(window, "act_EditUserOverrideEvidence", window.EvidenceList(), "Mé nákupy");
  ASSERT_EQ(window.EvidenceList().Selected()->GetColumnText(0), "Mé nákupy");
  ASSERT_TRUE(window.Model().Modified());
  window.Action("act_SaveModel").trigger();
  ASSERT_FALSE(window.Model().Modified());

  // The options that answer a request stay until it ends; the next one
  // after the interval finds the new build.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  // This throwaway request is the first to find the interval passed. Its response is ignored, and
  // the login below is answered by the rebuilt options.
  server.Client().Get("/main");
  const std::string page = mainPageOf(fixture::kJanaUser, "nove-heslo-jany");
  EXPECT_NE(page.find("Mé nákupy"), std::string::npos) << page;
  EXPECT_EQ(page.find("Moje objednávky"), std::string::npos) << page;
  // The other list item must still be shown, so the rename replaced only the one name.
  EXPECT_NE(page.find("Moje faktury"), std::string::npos) << page;
  // A failed login never reaches main.html, so the absence of its title proves the old password is
  // refused.
  EXPECT_EQ(mainPageOf(fixture::kJanaUser, fixture::kJanaPassword).find("<title>Rozcestník</title>"), std::string::npos)
      << "the old password still logs in";
}

TEST(AdminEndToEnd, WindowPlacementIsKeptForTheNextWindow) {
  // The folder is static and outlives the test, because the settings path set next is not restored
  // for the rest of the run.
  static testing::TempDir placements;  // the desktop's own settings stay untouched
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(placements.Path()));
  testing::ShopModelFolder folder;
  const QRect placed(40, 50, 900, 640);
  {
    TMEdEndUser first(folder.Path());
    first.show();
    first.setGeometry(placed);
    // The window system applies geometry asynchronously, so events are pumped until the window
    // reports the requested rectangle.
    testing::ProcessEventsUntil([&] { return first.geometry() == placed; });
    // Closing the first window is the point at which its placement is expected to be stored.
    first.close();
  }
  TMEdEndUser second(folder.Path());
  // Only the size, 900 by 640, is compared; the position is left out of the check.
  EXPECT_EQ(second.geometry().size(), placed.size());
}

}  // namespace
}  // namespace vorlin

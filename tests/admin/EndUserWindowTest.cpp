// The main window driven through its actions and lists, on a copy of the
// shop model.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "admin/editor/EditBB.h"
#include "admin/editor/ListFind.h"
#include "admin/editor/MEdEndUser.h"
#include "admin/editor/ParamsEd.h"
#include "admin/editor/edConnManager.h"
#include "admin/editor/edUserAccount.h"
#include "admin/editor/fmEdList.h"
#include "admin/forms/CzechTexts.h"
#include "server/pages/AppCntx.h"
#include "tests/admin/DialogDriver.h"
#include "tests/admin/EndUserFixture.h"
#include "tests/admin/ModalAnswer.h"
#include "tests/fixtures/ModelFixtureIds.h"
#include "tests/support/ChildProcess.h"

namespace vorlin {
namespace {

using testing::DialogDriver;
using testing::ModalAnswer;
using testing::ModalAnswers;
using testing::AccountNamed;

// Collects the column-0 text of every element in the order the list holds them, so the comparisons
// below check the sort order as well as the contents.
std::vector<std::string> Captions(const TFrameEditDataList& list) {
  std::vector<std::string> captions;
  for (const T_V_DataElement* element : list.Elements()) captions.push_back(element->GetColumnText(0));
  return captions;
}

// Looks the role up by instance ID in the window's own model and selects it in the role list.
// Because the fatal assertion sits in a void helper, a failed selection ends only this helper; the
// calling test goes on and fails later on its own checks.
void SelectRole(TMEdEndUser& window, std::string_view roleId) {
  ASSERT_TRUE(window.RoleList().Select(window.Model().ApplicationRoles().FindByInstanceID(roleId)));
}

// Each key must be the object name of a QLineEdit inside the dialog. The std::map applies the
// values in key order, and they are all set before accept() closes the dialog.
void FillAccountEditor(Tfrm_edUserAccount& dialog, const std::map<std::string, std::string>& values) {
  for (const auto& [name, value] : values)
    dialog.findChild<QLineEdit*>(QString::fromStdString(name))->setText(QString::fromStdString(value));
  dialog.accept();
}

// An extended role of the shop as the maker ships it.
const char* const kStorekeeperRole = R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<Vorlin ModelEditMode="mdmLXR" PersistenceVersion="18" Partial="True">
  <TApplicationRolesList ElementClass="TApplicationRole" Count="1">
    <ApplicationRole>
      <detApplicationTypeID>{00000000-0000-0000-0001-000000000001}</detApplicationTypeID>
      <InstanceID>{00000000-0000-0000-0003-000000000099}</InstanceID>
      <RoleName>Skladník</RoleName>
    </ApplicationRole>
  </TApplicationRolesList>
</Vorlin>
)";

// Each test gets its own ShopModelFolder, copied and given an SQLite connection in its
// constructor, so changes saved by one test never reach another.
class EndUserWindowTest : public ::testing::Test {
 protected:
  testing::ShopModelFolder folder;
};

// Opening the folder loads its user file (IDT version 18). The window then fills the accounts
// sorted by name, the role list, and the role filter, whose first entry shows all types.
TEST_F(EndUserWindowTest, OpensTheFolderModelAtStart) {
  TMEdEndUser window(folder.Path());
  EXPECT_EQ(window.FileName(), folder.UserFile());
  EXPECT_EQ(window.FileVersion(), 18);
  EXPECT_TRUE(window.windowTitle().startsWith("Editor uživatelských účtů Vorlin "));
  EXPECT_TRUE(window.windowTitle().endsWith("user.idt (IDT ver. 18)")) << window.windowTitle().toStdString();
  EXPECT_EQ(window.minimumSize(), QSize(730, 527));

  EXPECT_EQ(Captions(window.AccountList()),
            (std::vector<std::string>{"Jana Nováková", "Karel Dvořák", "Petr Svoboda"}));
  // After opening, the account list is sorted ascending by column 0 and SortState reads 1.
  EXPECT_EQ(window.AccountList().SortState(), 1);
  ASSERT_EQ(window.RoleFilter().count(), 2);
  EXPECT_EQ(window.RoleFilter().itemText(0), "<zobrazit všechny typy>");
  EXPECT_EQ(Captions(window.RoleList()), (std::vector<std::string>{"Obchodník", "Zákazník"}));

  // Once the customer role is selected, the evidence list shows that role's items, with the first
  // one checked.
  SelectRole(window, fixture::kCustomerRole);
  EXPECT_EQ(Captions(window.EvidenceList()), (std::vector<std::string>{"Moje objednávky", "Moje faktury"}));
  EXPECT_EQ(window.EvidenceList().View().topLevelItem(0)->checkState(0), Qt::Checked);
}

TEST_F(EndUserWindowTest, HeaderClicksSortAndReverseTheAccounts) {
  TMEdEndUser window(folder.Path());
  // Clicking column 0 again reverses the order and SortState becomes -1. Clicking column 2 then
  // gives 3.
  window.AccountList().SortByColumn(0);
  EXPECT_EQ(window.AccountList().SortState(), -1);
  EXPECT_EQ(Captions(window.AccountList()),
            (std::vector<std::string>{"Petr Svoboda", "Karel Dvořák", "Jana Nováková"}));
  window.AccountList().SortByColumn(2);
  EXPECT_EQ(window.AccountList().SortState(), 3);
}

// Opens a folder that holds only the definition file. The window still records the user file name
// and shows no accounts, then asks for a connection later from the event loop.
TEST_F(EndUserWindowTest, DefinitionWithoutUserFileGivesAnEmptyListAndAsksForTheConnection) {
  std::filesystem::remove(folder.UserFile());
  T_GlobalSettings::Instance()->UserConnection().R_ConnectionString.clear();  // left by earlier tests
  // Rejects the connection editor whenever it appears, and counts how many times it was driven.
  DialogDriver<Tfrm_edConnManager> connection([](Tfrm_edConnManager& dialog) { dialog.reject(); });
  TMEdEndUser window(folder.Path());
  EXPECT_EQ(window.FileName(), folder.UserFile());
  EXPECT_TRUE(window.AccountList().Elements().empty());
  // The editor appears only once events are processed. The test waits for the first appearance,
  // then checks that there was exactly one.
  testing::ProcessEventsUntil([&] { return connection.Driven() > 0; });
  EXPECT_EQ(connection.Driven(), 1);
}

// The stray user file is empty and has no lxrdef.idt beside it. LoadFile throws with a message
// naming that folder, and the window keeps the file and the three accounts it already had.
TEST_F(EndUserWindowTest, UserFileWithoutDefinitionKeepsTheCurrentModel) {
  TMEdEndUser window(folder.Path());
  testing::TempDir other;
  const std::string stray = other.Write("user.idt", "");
  try {
    window.LoadFile(stray);
    FAIL() << "loaded without a definition";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "ve složce " + other.Path() + " nebyl nalezen soubor lxrdef.idt");
  }
  EXPECT_EQ(window.FileName(), folder.UserFile());
  EXPECT_EQ(window.AccountList().Elements().size(), 3u);
}

// Here the definition file is present but the user file holds plain text. Loading throws, and the
// file name and accounts already loaded stay in place.
TEST_F(EndUserWindowTest, DamagedUserFileIsShownAndKeepsTheCurrentModel) {
  TMEdEndUser window(folder.Path());
  testing::TempDir other;
  std::filesystem::copy_file(folder.File("lxrdef.idt"), other.File("lxrdef.idt"));
  const std::string damaged = other.Write("user.idt", "not a model file at all, but long enough");
  EXPECT_THROW(window.LoadFile(damaged), std::runtime_error);
  EXPECT_EQ(window.FileName(), folder.UserFile());
  EXPECT_EQ(window.AccountList().Elements().size(), 3u);
}

// A full round trip: create an account, give it a role with one parameter, change another
// account's password, delete a third, and save. The server's own loader then reads the saved
// result.
TEST_F(EndUserWindowTest, AccountsCreatedEditedAndDeletedAreSavedForTheServer) {
  TMEdEndUser window(folder.Path());
  {
    // Answers the account editor that act_NewAccount opens with the new account's fields.
    DialogDriver<Tfrm_edUserAccount> editor([](Tfrm_edUserAccount& dialog) {
      FillAccountEditor(dialog, {{"AccountName", "Eva Malá"}, {"Username", "mala"}, {"Password", "eva-heslo"},
                                 {"AccountE_mail", "eva@example.cz"}});
    });
    window.Action("act_NewAccount").trigger();
  }
  ASSERT_NE(window.AccountList().Selected(), nullptr);
  EXPECT_EQ(window.AccountList().Selected()->GetColumnText(0), "Eva Malá");
  // The status text carries a leading space, so the comparison includes it.
  EXPECT_EQ(window.StatusText(), " změněno");

  SelectRole(window, fixture::kCustomerRole);
  {
    QString caption, copied;
    // Records the dialog caption, types 1003 into the first parameter editor, and reads back the
    // last editor before accepting.
    DialogDriver<TfrmParamValuesEditor> values([&](TfrmParamValuesEditor& dialog) {
      caption = dialog.windowTitle();
      auto* first = dialog.Editors().front()->findChild<QLineEdit*>("TextEdit");
      first->setText("1003");
      // setText does not emit textEdited in Qt. The copy into the last editor, checked below, is
      // expected only after this signal is emitted by hand.
      emit first->textEdited(first->text());
      copied = dialog.Editors().back()->findChild<QLineEdit*>("TextEdit")->text();
      dialog.accept();
    });
    window.Action("act_AssignRole").trigger();
    EXPECT_EQ(caption, "Nastavte parametry účtu Eva Malá");
    EXPECT_EQ(copied, "1003");  // the same parameter type in the next item follows
  }
  // Select takes a pointer to the account object in the window's model, not a name.
  ASSERT_TRUE(window.AccountList().Select(&AccountNamed(window.Model(), "Petr Svoboda")));
  {
    DialogDriver<Tfrm_edUserAccount> editor(
        [](Tfrm_edUserAccount& dialog) { FillAccountEditor(dialog, {{"Password", "nove-heslo"}}); });
    window.Action("act_EditAccount").trigger();
  }
  ASSERT_TRUE(window.AccountList().Select(&AccountNamed(window.Model(), "Jana Nováková")));
  {
    // Answers the delete confirmation with Yes and keeps the box's text for the check below.
    ModalAnswer confirm(QMessageBox::Yes);
    window.Action("act_DeleteAccount").trigger();
    EXPECT_EQ(confirm.Text(), "Vybraný element bude odstraněn. Pokračovat?");
  }
  // Saving clears the modified flag and empties the status text.
  window.Action("act_SaveModel").trigger();
  EXPECT_FALSE(window.Model().Modified());
  EXPECT_EQ(window.StatusText(), "");

  // Reads the folder as the server does, independently of the window's model.
  TVorlinOptions server;
  server.LoadApplicationModel(folder.Path());
  const TInetMgrModel& saved = server.Model();
  // 3 original accounts + Eva − Jana = 3.
  EXPECT_EQ(saved.UserAccounts().Count(), 3);
  EXPECT_THROW(testing::AccountOfUser(saved, "novakova"), std::runtime_error);
  // FindAccountByLogin matches user name and password together, so this only succeeds with the
  // changed password.
  ASSERT_NE(saved.FindAccountByLogin("svoboda", "nove-heslo"), nullptr);
  const TUserAccount* eva = saved.FindAccountByLogin("mala", "eva-heslo");
  ASSERT_NE(eva, nullptr);
  EXPECT_EQ(eva->AccountE_mail, "eva@example.cz");
  ASSERT_NE(eva->Role(), nullptr);
  EXPECT_EQ(eva->Role()->InstanceID(), fixture::kCustomerRole);
  // ValueOf turns the definition ID into a parameter name, then looks that name up among Eva's
  // values.
  const TAccountParameter* customer = testing::ValueOf(saved, *eva, fixture::kMyOrdersCustomerParam);
  ASSERT_NE(customer, nullptr);
  EXPECT_EQ(customer->Value, "1003");
}

// Rejecting the editor for a new account leaves 3 accounts both in the model and in the list.
TEST_F(EndUserWindowTest, CancelledNewAccountLeavesNothingBehind) {
  TMEdEndUser window(folder.Path());
  DialogDriver<Tfrm_edUserAccount> editor([](Tfrm_edUserAccount& dialog) { dialog.reject(); });
  window.Action("act_NewAccount").trigger();
  EXPECT_EQ(window.Model().UserAccounts().Count(), 3);
  EXPECT_EQ(window.AccountList().Elements().size(), 3u);
}

// Unlinking clears the role pointer and its ID. It also drops every parameter value of the account
// and marks the model modified.
TEST_F(EndUserWindowTest, UnlinkingTheRoleDropsTheParameterValues) {
  TMEdEndUser window(folder.Path());
  TUserAccount& petr = AccountNamed(window.Model(), "Petr Svoboda");
  ASSERT_TRUE(window.AccountList().Select(&petr));
  window.Action("act_UnlinkRole").trigger();
  EXPECT_EQ(petr.Role(), nullptr);
  EXPECT_EQ(petr.detApplicationRoleID, "");
  EXPECT_EQ(petr.ParameterValues.Count(), 0);
  EXPECT_TRUE(window.Model().Modified());
}

// Assignment is allowed when the connection has no catalogs, or when it has catalogs and the
// account names one. The command and a double click must follow this same rule.
TEST_F(EndUserWindowTest, RoleIsAssignedUnderOneRuleByCommandAndByDoubleClick) {
  struct Case {
    bool supportsCatalogs;
    const char* catalog;
    bool assigned;
  };
  const Case cases[] = {{false, "", true}, {true, "", false}, {true, "obchod", true}};
  for (const Case& c : cases) {
    for (bool doubleClick : {false, true}) {
      // A fresh folder copy for each run, because each run unlinks Petr's role and changes the
      // model.
      testing::ShopModelFolder copy;
      TMEdEndUser window(copy.Path());
      TUserAccount& petr = AccountNamed(window.Model(), "Petr Svoboda");
      ASSERT_TRUE(window.AccountList().Select(&petr));
      window.Action("act_UnlinkRole").trigger();
      // These fields are set directly on the model, so the actions are refreshed by hand before
      // their state is read.
      window.Model().UserConnection().SupportsCatalogs = c.supportsCatalogs;
      petr.CatalogName = c.catalog;
      SelectRole(window, fixture::kCustomerRole);
      window.UpdateActions();
      EXPECT_EQ(window.Action("act_AssignRole").isEnabled(), c.assigned) << c.supportsCatalogs << c.catalog;

      // The parameter dialog is rejected, yet the test expects the role to stay assigned wherever
      // assignment is allowed.
      DialogDriver<TfrmParamValuesEditor> values([](TfrmParamValuesEditor& dialog) { dialog.reject(); });
      if (doubleClick) {
        QTreeWidget& roles = window.RoleList().View();
        // Emitting the signal on the current row stands for a double click on the selected role.
        emit roles.itemDoubleClicked(roles.currentItem(), 0);
      } else {
        window.Action("act_AssignRole").trigger();
      }
      EXPECT_EQ(petr.Role() != nullptr, c.assigned)
          << (doubleClick ? "double click" : "command") << ", catalogs " << c.supportsCatalogs << ", '" << c.catalog
          << "'";
    }
  }
}

// The demo folder ships its own database and a saved connection. The window opens without the
// connection editor, and the demo's accounts can take a role at once.
TEST(BundledDemo, OpensStraightToItsAccountsAndGivesThemRoles) {
  testing::TempDir folder;
  for (const char* name : {"lxrdef.idt", "user.idt", "demo.sqlite"})
    std::filesystem::copy_file(std::string(VORLIN_DEMO_DIR) + "/" + name, folder.File(name));
  // Would reject the connection editor if it appeared. The count of zero below shows that it never
  // did.
  DialogDriver<Tfrm_edConnManager> connection([](Tfrm_edConnManager& dialog) { dialog.reject(); });
  TMEdEndUser window(folder.Path());
  QApplication::processEvents();  // the editor of a missing connection would come now
  EXPECT_EQ(connection.Driven(), 0);
  EXPECT_FALSE(window.Model().UserConnection().R_ConnectionString.empty());
  EXPECT_FALSE(window.Model().UserConnection().SupportsCatalogs);  // one SQLite file
  ASSERT_GE(window.Model().UserAccounts().Count(), 3);

  TUserAccount& jana = AccountNamed(window.Model(), "Jana Nováková");
  ASSERT_TRUE(window.AccountList().Select(&jana));
  // Selects the role Jana already has, which is the situation in which act_AssignRole is checked.
  window.RoleList().Select(jana.Role());
  window.UpdateActions();
  EXPECT_TRUE(window.Action("act_AssignRole").isEnabled());
}

// The window is shown so that the widget-to-screen mappings below give real coordinates.
TEST_F(EndUserWindowTest, SearchMovesItsDialogOffTheRowFound) {
  TMEdEndUser window(folder.Path());
  window.show();
  QRect dialogRect, rowRect;
  DialogDriver<TListFindDlg> search([&](TListFindDlg& dialog) {
    // Places the dialog over the top of the list, so the row that is found lies under it before
    // FindFirst moves it.
    dialog.move(window.AccountList().View().viewport()->mapToGlobal(QPoint(0, 0)));  // over the list
    dialog.findChild<QLineEdit*>("edText")->setText("Svoboda");
    dialog.FindFirst();
    dialogRect = dialog.frameGeometry();
    QTreeWidget& view = window.AccountList().View();
    const QRect row = view.visualItemRect(view.currentItem());
    // The row rectangle is in viewport coordinates. It is mapped to the screen to compare with the
    // dialog's frame geometry, which a top-level window reports in screen coordinates.
    rowRect = QRect(view.viewport()->mapToGlobal(row.topLeft()), row.size());
    dialog.reject();
  });
  window.Action("act_FindAccount").trigger();
  ASSERT_EQ(search.Driven(), 1);
  EXPECT_EQ(window.AccountList().Selected()->GetColumnText(0), "Petr Svoboda");
  EXPECT_FALSE(dialogRect.intersects(rowRect)) << dialogRect.y() << "+" << dialogRect.height() << " / " << rowRect.y();
}

// The dialog rectangle spans x 100–400 and y 100–300. An anchor that does not touch it leaves it
// at (100,100). For the anchor at y 250–270, y=50 puts the dialog's bottom on the anchor's top
// (50+200=250). For the anchor at y 150–170, y=170 puts its top on the anchor's bottom, since
// going above would need y=−50. The tall dialog moves sideways instead: x=50 ends at the anchor's
// left edge (50+300=350), or x=350 starts at the anchor's right edge (150+200).
TEST(SearchDialogPlace, MovesOffTheAnchorTheWayThereIsRoom) {
  struct Case {
    const char* where;
    QRect dialog, anchor;
    QPoint expected;
  };
  const QRect dialog(100, 100, 300, 200);
  const Case cases[] = {
      {"apart", dialog, QRect(500, 500, 100, 20), QPoint(100, 100)},
      {"room above", dialog, QRect(0, 250, 800, 20), QPoint(100, 50)},
      {"room below", dialog, QRect(0, 150, 800, 20), QPoint(100, 170)},
      {"left of it", QRect(100, 100, 300, 700), QRect(350, 150, 200, 20), QPoint(50, 100)},
      {"at its right edge", QRect(100, 100, 300, 700), QRect(150, 150, 200, 20), QPoint(350, 100)},
  };
  for (const Case& c : cases) EXPECT_EQ(PositionOffAnchor(c.dialog, c.anchor, 800), c.expected) << c.where;
}

// After InstallQtCzechTexts succeeds, standard buttons show Czech captions. The '&' mnemonic
// marker is removed before comparing.
TEST(QtTexts, StandardButtonsSpeakCzech) {
  ASSERT_TRUE(InstallQtCzechTexts());
  QMessageBox box(QMessageBox::Question, "", "", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), "Ano");
  EXPECT_EQ(box.button(QMessageBox::No)->text().remove('&'), "Ne");
}

// Row 1 of the customer role's evidence list is "Moje faktury", the kMyInvoices item. Unchecking
// it adds exactly one override, with Visible false, and marks the model modified.
TEST_F(EndUserWindowTest, UncheckingAnEvidenceItemHidesItForTheEndUser) {
  TMEdEndUser window(folder.Path());
  SelectRole(window, fixture::kCustomerRole);
  const int overrides = window.Model().UserOverrides_EvidenceItem().Count();
  window.EvidenceList().View().topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  const auto* invoices = static_cast<TEvidenceItem*>(window.Model().EvidenceItems().FindByInstanceID(fixture::kMyInvoices));
  ASSERT_NE(invoices->FirstOverride(), nullptr);
  EXPECT_FALSE(invoices->FirstOverride()->Visible);
  EXPECT_EQ(window.Model().UserOverrides_EvidenceItem().Count(), overrides + 1);
  EXPECT_TRUE(window.Model().Modified());
}

// Column 0 holds the name shown to users and column 1 the role's own name. Editing column 0
// changes only the shown name, and both names survive saving and reading back.
TEST_F(EndUserWindowTest, RenamingARoleKeepsItsOriginalName) {
  TMEdEndUser window(folder.Path());
  SelectRole(window, fixture::kCustomerRole);
  QTreeWidgetItem* row = window.RoleList().View().currentItem();
  row->setText(0, "Kupující");
  EXPECT_EQ(row->text(0), "Kupující");
  EXPECT_EQ(row->text(1), "Zákazník");
  // Setting an empty caption leaves the previous shown name in place, not the role's own name.
  row->setText(0, "");  // an emptied caption keeps the name
  EXPECT_EQ(row->text(0), "Kupující");
  window.SaveFile();
  const auto saved = testing::ReadUserFile(folder.UserFile());
  const auto* role = static_cast<TApplicationRole*>(saved->ApplicationRoles().FindByInstanceID(fixture::kCustomerRole));
  EXPECT_EQ(role->ShownName(), "Kupující");
  EXPECT_EQ(role->RoleName, "Zákazník");
}

// Closing with changes asks whether to save. Cancel keeps the window open and saves nothing, No
// closes without saving, and Yes saves the changed catalog before closing.
TEST_F(EndUserWindowTest, ClosingWithUnsavedChangesAsks) {
  struct Case {
    QMessageBox::StandardButton answer;
    bool staysOpen;
    std::string savedCatalog;
  };
  for (const Case& c : {Case{QMessageBox::Cancel, true, ""}, Case{QMessageBox::No, false, ""},
                        Case{QMessageBox::Yes, false, "zmeneno"}}) {
    testing::ShopModelFolder copy;
    TMEdEndUser window(copy.Path());
    window.show();
    AccountNamed(window.Model(), "Karel Dvořák").CatalogName = "zmeneno";
    // The catalog is changed directly on the model, so the modified flag is set by hand to make
    // the close ask.
    window.Model().SetModified(true);
    ModalAnswer answer(c.answer);
    window.close();
    EXPECT_EQ(answer.Text(), "Změny nebyly uloženy. Uložit změny?");
    EXPECT_EQ(window.isVisible(), c.staysOpen) << c.answer;
    // Reads the file back as the server would, so only the Yes case finds "zmeneno".
    EXPECT_EQ(AccountNamed(*testing::ReadUserFile(copy.UserFile()), "Karel Dvořák").CatalogName, c.savedCatalog);
    // Clears the flag before the window is destroyed at the end of the iteration, including in the
    // Cancel case, where the window is still open.
    window.Model().SetModified(false);
  }
}

// Each case gets a fresh folder and window. Only the actions listed for a case are checked; the
// others are not asserted.
TEST_F(EndUserWindowTest, ActionsFollowTheirEnablingRules) {
  struct Case {
    const char* state;
    std::function<void(TMEdEndUser&)> setUp;
    std::map<std::string, bool> enabled;
  };
  // The returned closure copies the name pointer. Its fatal assertion returns only from the
  // closure, so a case whose selection fails still has its actions checked.
  auto selectAccount = [](const char* name) {
    return [name](TMEdEndUser& window) {
      ASSERT_TRUE(window.AccountList().Select(&AccountNamed(window.Model(), name)));
    };
  };
  const Case cases[] = {
      {"account with role and e-mail", selectAccount("Petr Svoboda"),
       {{"act_SaveModel", true}, {"act_NewAccount", true}, {"act_EditAccount", true}, {"act_AssignRole", true},
        {"act_UnlinkRole", true}, {"act_SendmailNotifyRegistered", true}, {"act_SendMails", true},
        {"act_EditINI", true}, {"act_EditUserOverrideRole", true}}},
      {"account without catalog where the connection has catalogs",
       [&](TMEdEndUser& window) {
         selectAccount("Petr Svoboda")(window);
         window.Model().UserConnection().SupportsCatalogs = true;
       },
       {{"act_AssignRole", false}, {"act_EditAccount", true}}},
      {"account with catalog where the connection has catalogs",
       [&](TMEdEndUser& window) {
         selectAccount("Petr Svoboda")(window);
         window.Model().UserConnection().SupportsCatalogs = true;
         AccountNamed(window.Model(), "Petr Svoboda").CatalogName = "obchod";
       },
       {{"act_AssignRole", true}}},
      {"account without role or e-mail",
       [&](TMEdEndUser& window) {
         TUserAccount& petr = AccountNamed(window.Model(), "Petr Svoboda");
         // The role is removed and the e-mail cleared before the account is selected, so
         // UpdateActions sees the account already without them.
         petr.RemoveFrom(*petr.Role());
         petr.AccountE_mail.clear();
         selectAccount("Petr Svoboda")(window);
       },
       {{"act_UnlinkRole", false}, {"act_SendmailNotifyRegistered", false}, {"act_EditParamValues", true}}},
      {"no account selected", [](TMEdEndUser& window) { window.AccountList().View().clearSelection(); },
       {{"act_EditAccount", false}, {"act_DeleteAccount", false}, {"act_AssignRole", false},
        {"act_EditParamValues", false}, {"act_XMLExportSelectedAccount", true}, {"act_FindAccount", true}}},
  };
  for (const Case& c : cases) {
    testing::ShopModelFolder copy;
    TMEdEndUser window(copy.Path());
    c.setUp(window);
    window.UpdateActions();
    for (const auto& [name, enabled] : c.enabled) EXPECT_EQ(window.Action(name).isEnabled(), enabled) << c.state << ": " << name;
  }

  // A folder with no model files gives a window with no file. Editing and saving actions are
  // disabled, while loading, importing, the connection manager, About and Exit stay enabled.
  testing::TempDir empty;
  TMEdEndUser nothingLoaded(empty.Path());
  EXPECT_EQ(nothingLoaded.FileName(), "");
  for (const char* name : {"act_SaveModel", "act_NewAccount", "act_EditINI", "act_UpgradeXMLRole", "act_SendMails"})
    EXPECT_FALSE(nothingLoaded.Action(name).isEnabled()) << "without a file: " << name;
  for (const char* name : {"act_LoadModel", "act_FindAccount", "act_XMLImportAccounts", "act_About", "act_Exit",
                           "act_EditConnManager"})
    EXPECT_TRUE(nothingLoaded.Action(name).isEnabled()) << "without a file: " << name;
}

TEST_F(EndUserWindowTest, ShortcutsOfTheActions) {
  TMEdEndUser window(folder.Path());
  const std::map<std::string, QString> keys = {{"act_SaveModel", "F9"},   {"act_NewAccount", "F2"},
                                               {"act_EditAccount", "F4"}, {"act_DeleteAccount", "F3"},
                                               {"act_AssignRole", "F5"},  {"act_UnlinkRole", "Ctrl+F5"},
                                               {"act_EditParamValues", "F6"},
                                               {"act_EditUserOverrideRoleBlackBoard", "Ctrl+N"},
                                               {"act_Exit", "Ctrl+K"}};
  // Shortcuts are compared in the text form that QKeySequence::toString produces.
  for (const auto& [name, key] : keys) EXPECT_EQ(window.Action(name).shortcut().toString(), key) << name;
}

// The export holds Petr's login, role and parameter value. After he is deleted and the list
// refreshed, importing the file must recreate him in full.
TEST_F(EndUserWindowTest, AccountExportedAndImportedBackComesBackWhole) {
  TMEdEndUser window(folder.Path());
  TUserAccount& petr = AccountNamed(window.Model(), "Petr Svoboda");
  ASSERT_TRUE(window.AccountList().Select(&petr));
  const std::string exported = folder.File("petr.xml");
  window.ExportSelectedAccount(exported);
  petr.Delete();
  window.AccountList().Refresh();

  // The first answer confirms the import summary and the second closes the result message. Both
  // texts are recorded.
  ModalAnswers answers({QMessageBox::Yes, QMessageBox::Ok});
  window.ImportAccountsFrom(exported);
  ASSERT_EQ(answers.Texts().size(), 2u);
  EXPECT_EQ(answers.Texts()[0].toStdString(),
            "1 uživatelských účtů bude přidáno\n0 uživatelských účtů bude aktualizováno\n"
            "0 uživatelských účtů NEbude naimportováno z důvodu chybného zadání");
  // The import log is written to import.log in the folder of the imported file.
  EXPECT_EQ(answers.Texts()[1].toStdString(), "Bylo importováno 1 uživatelských účtů\nLog importu byl zapsán do " +
                                                  folder.File("import.log"));
  const TUserAccount* back = window.Model().FindAccountByLogin("svoboda", "petr-heslo");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->AccountName, "Petr Svoboda");
  EXPECT_EQ(back->Role()->InstanceID(), fixture::kCustomerRole);
  const TAccountParameter* customer = testing::ValueOf(window.Model(), *back, fixture::kMyOrdersCustomerParam);
  ASSERT_NE(customer, nullptr);
  EXPECT_EQ(customer->Value, "1002");
  // The list returns to 3 accounts: 3 − Petr + the imported Petr.
  EXPECT_EQ(window.AccountList().Elements().size(), 3u);
}

// A document that holds no accounts, or that is no exchange document at all,
// is refused with a message and the model stays as it was.
TEST_F(EndUserWindowTest, ImportOfADocumentWithoutAccountsChangesNothing) {
  TMEdEndUser window(folder.Path());
  const std::string definition =
      (std::filesystem::path(VORLIN_MODEL_FIXTURE_SCHEMA).parent_path() / "definition.xml").string();
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"model.xml", test::ReadFileText(definition)},
      {"page.xml", "<html><body><p>Objednávky</p></body></html>"},
      {"broken.xml", "<?xml version=\"1.0\"?><ucty><ucet>"},
      {"empty.xml", ""},
  };
  for (const Case& c : cases) {
    const std::string file = folder.File(c.name);
    // The temporary stream is destroyed at the end of the statement, so the content is flushed and
    // the file closed before the import reads it.
    std::ofstream(file, std::ios::binary) << c.content;
    try {
      window.ImportAccountsFrom(file);
      // ADD_FAILURE is non-fatal, so the remaining documents are still tried if one is accepted.
      ADD_FAILURE() << c.name << " was taken";
    } catch (const std::runtime_error& e) {
      // Every kind of refused document, including an empty or unparsable one, gives this same
      // message with the file's path.
      EXPECT_EQ(std::string(e.what()), "Soubor " + file + " neobsahuje definice uživ.účtů") << c.name;
    }
    EXPECT_EQ(window.Model().UserAccounts().Count(), 3) << c.name;
    EXPECT_FALSE(window.Model().Modified()) << c.name;
  }
}

// Role files under role/ are merged into the definition at the first start. A later start does not
// merge them again; only the upgrade command does, after asking.
TEST_F(EndUserWindowTest, ExtendedRolesAreImportedAtTheFirstLoadOnly) {
  testing::TempDir shipped;
  std::filesystem::create_directory(folder.File("role"));
  // The shipped role is written to a separate folder first, then copied into role/ under the
  // application folder.
  std::filesystem::copy_file(shipped.Write("storekeeper.xml", kStorekeeperRole), folder.File("role/storekeeper.xml"));
  {
    TMEdEndUser window(folder.Path());
    EXPECT_EQ(Captions(window.RoleList()), (std::vector<std::string>{"Obchodník", "Skladník", "Zákazník"}));
    EXPECT_EQ(window.Model().UserAccounts().Count(), 3);
  }
  // Taken out of the definition again: a second start leaves it as it is.
  std::filesystem::copy_file(std::string(VORLIN_MODEL_FIXTURE_DIR) + "/lxrdef.idt", folder.File("lxrdef.idt"),
                             std::filesystem::copy_options::overwrite_existing);
  TMEdEndUser window(folder.Path());
  EXPECT_EQ(Captions(window.RoleList()), (std::vector<std::string>{"Obchodník", "Zákazník"}));

  // The three answers cover the first question, the question about importing again, and the final
  // list of imported roles. The first text is not checked.
  ModalAnswers answers({QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Ok});
  window.Action("act_UpgradeXMLRole").trigger();
  ASSERT_EQ(answers.Texts().size(), 3u);
  EXPECT_EQ(answers.Texts()[1].toStdString(), "Rozšířené definice rolí už byly importovány dříve.\nMám import provést znovu?");
  EXPECT_EQ(answers.Texts()[2].toStdString(), "Byly importovány tyto rozšířené definice rolí:\n\"Skladník\"");
  EXPECT_EQ(Captions(window.RoleList()), (std::vector<std::string>{"Obchodník", "Skladník", "Zákazník"}));
}

// The notice board editor shows the role's current text. Only on OK are its lines stored, one
// entry per line, and the model marked modified.
TEST_F(EndUserWindowTest, NoticeBoardTakesTheEditorsLinesOnlyOnOk) {
  struct Case {
    bool confirmed;
    std::vector<std::string> lines;
  };
  for (const Case& c : {Case{true, {"<p>Akce týdne</p>", "<b>sleva 10 %</b>"}}, Case{false, {"<p>Dřívější</p>"}}}) {
    testing::ShopModelFolder copy;
    TMEdEndUser window(copy.Path());
    SelectRole(window, fixture::kCustomerRole);
    auto* role = static_cast<TApplicationRole*>(window.Model().ApplicationRoles().FindByInstanceID(fixture::kCustomerRole));
    role->UserOverride(true)->BlackBoard.SetText("<p>Dřívější</p>");
    // Clears the flag after the setup, so the check at the end sees only what the editor did.
    window.Model().SetModified(false);
    QString caption, shown;
    DialogDriver<TfrmEditRoleBlackBoard> editor([&](TfrmEditRoleBlackBoard& dialog) {
      caption = dialog.windowTitle();
      shown = dialog.BlackBoard().toPlainText();
      // Two lines separated by a newline, which become two entries on OK.
      dialog.BlackBoard().setPlainText("<p>Akce týdne</p>\n<b>sleva 10 %</b>");
      if (c.confirmed) dialog.accept();
      else dialog.reject();
    });
    window.Action("act_EditUserOverrideRoleBlackBoard").trigger();
    ASSERT_EQ(editor.Driven(), 1);
    EXPECT_EQ(caption, "Nástěnka pro roli \"Zákazník\"");
    EXPECT_EQ(shown, "<p>Dřívější</p>");
    const TStringList& board = role->UserOverride(false)->BlackBoard;
    EXPECT_EQ(std::vector<std::string>(board.begin(), board.end()), c.lines) << c.confirmed;
    EXPECT_EQ(window.Model().Modified(), c.confirmed);
  }
}

// HelpFile throws until help/index.html exists in the application folder, and then returns that
// path.
TEST_F(EndUserWindowTest, HelpIsTheManualOfTheApplicationFolder) {
  TMEdEndUser window(folder.Path());
  EXPECT_THROW(window.HelpFile(), std::runtime_error);  // none shipped into the folder yet
  std::filesystem::create_directory(folder.File("help"));
  std::filesystem::copy_file(std::string(VORLIN_SOURCE_DIR) + "/admin/help/index.html", folder.File("help/index.html"));
  EXPECT_EQ(window.HelpFile(), folder.File("help/index.html"));
}

}  // namespace
}  // namespace vorlin

// The administration program's main window: the editor of the user half of
// the application model (accounts, the role of each account, the end user's
// names of roles and evidence items, which evidence items are offered, the
// notice boards and the data connection), working on a model in mdmEndUser
// whose definition is "lxrdef.idt" beside the loaded user file.
//
// Every command runs through one error handler: its error is shown in a
// dialog and the model stays as it was before the command. A load that fails
// keeps the previous model and file.
#pragma once

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QSplitter;

namespace vorlin {

class TApplicationRole;
class TApplicationType;
class TFrameEditDataList;
class TInetMgrModel;
class TUserAccount;
enum class tSendMailMode;

extern const char* const kEndUserCaption;         // "Editor uživatelských účtů"
extern const char* const kUnsavedChangesQuestion; // "Změny nebyly uloženy. Uložit změny?"
extern const char* const kDefinitionMissing;      // "ve složce %s nebyl nalezen soubor %s"

class TMEdEndUser : public QMainWindow {
 public:
  // programFolder: the application folder; fileArgument: the user file named
  // on the command line, or empty for "user.idt" of the application folder
  // when "lxrdef.idt" lies there.
  explicit TMEdEndUser(std::string programFolder, std::string fileArgument = {}, QWidget* parent = nullptr);
  ~TMEdEndUser() override;

  TInetMgrModel& Model() const { return *model_; }
  // The loaded user file; empty until one is loaded.
  const std::string& FileName() const { return fileName_; }
  // The loaded file's version (18 after a save); 0 while none is known.
  int FileVersion() const { return fileVersion_; }

  TFrameEditDataList& AccountList() const { return *accounts_; }
  TFrameEditDataList& RoleList() const { return *roles_; }
  TFrameEditDataList& EvidenceList() const { return *evidence_; }
  QComboBox& RoleFilter() const { return *roleFilter_; }
  QAction& Action(const std::string& name) const;

  // The commands behind the actions that choose a file, for a given file.
  // Each raises its error (EAbort when the user cancelled).
  void LoadFile(const std::string& fileName);
  void SaveFile();
  void ExportSelectedAccount(const std::string& fileName);
  void ImportAccountsFrom(const std::string& fileName);
  void ImportRoles();

  // Applies the enabling rules of the actions and the status text; runs on idle.
  void UpdateActions();
  // An account and a role are selected, and the account has a database
  // whenever the user connection knows catalogs: the one rule of the
  // command, its key, its menu and tool bar entries and the double click
  // on a role.
  bool CanAssignRole() const;
  QString StatusText() const;
  // The first page of the manual: "help/index.html" of the application
  // folder, else beside the program; raises when neither exists.
  std::string HelpFile() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct ActionEntry;
  void CreateActions();
  void CreateMenus();
  void CreateLayout();
  void ConfigureLists();
  void Start(const std::string& fileArgument);
  void RestorePlacement();
  void FitAccountList();
  void SavePlacement();

  // Runs command, showing its error (a silent EAbort is not one).
  void Run(const std::function<void()>& command);
  void ShowError(const QString& text);
  // Asks about unsaved changes; EAbort when the user cancelled.
  void HandleUnsavedChanges();

  void BindModel();
  void FillRoleFilter();
  void RoleFilterChanged();
  void RoleSelected();
  void UpdateTitle();

  TUserAccount* SelectedAccount() const;
  TApplicationRole* SelectedRole() const;
  const TApplicationType* FilterType() const;
  bool FileLoaded() const { return !fileName_.empty(); }

  void ChooseAndLoad();
  void NewAccount();
  void EditAccount();
  void DeleteAccount();
  void FindAccount();
  void AssignSelectedRole();
  void AssignRole(TApplicationRole* role);
  void EditParamValues();
  void EditConnection();
  void EditNoticeBoard();
  void SendMails();
  void SendRegistrationNotice();
  void OpenMailWindow(TUserAccount* account, tSendMailMode mode);
  void EditWebSettings();
  void ChooseAndExport();
  void ChooseAndImportAccounts();
  void ShowHelp();
  void ShowAbout();

  std::string programFolder_;
  std::unique_ptr<TInetMgrModel> model_;
  std::string fileName_;
  int fileVersion_ = 0;
  std::string lastSearchText_, lastSearchProp_;
  std::map<std::string, QAction*> actions_;
  TFrameEditDataList* accounts_;
  TFrameEditDataList* roles_;
  TFrameEditDataList* evidence_;
  QComboBox* roleFilter_;
  QSplitter* splitter_;
  bool splitterRestored_ = false;
  QLabel* statusModified_;
  QLabel* statusInfo_;
};

}  // namespace vorlin

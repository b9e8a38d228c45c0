/*
 * The main window of an account editor. It owns one TInetMgrModel and shows it in three
 * TFrameEditDataList frames: accounts on the left, application roles (narrowed by an
 * application-type combo box) on the right, and below them the evidence items of the selected
 * role. Commands come from a table of QActions, and most of them go through Run, which turns
 * exceptions into a message box and then recomputes which actions are enabled; a 200 ms timer does
 * that recomputation as well. A file is loaded into a fresh model, and the model is swapped in
 * only after loading succeeds. The lists are always unbound before a model is replaced or
 * destroyed. Unsaved changes are asked about before loading, importing roles and closing.
 */
#include "admin/editor/MEdEndUser.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStyle>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "admin/editor/About.h"
#include "admin/editor/EditBB.h"
#include "admin/editor/ElementEditors.h"
#include "admin/editor/EndUserExchange.h"
#include "admin/editor/ListFind.h"
#include "admin/editor/MessageText.h"
#include "admin/editor/ParamsEd.h"
#include "admin/editor/edConnManager.h"
#include "admin/editor/edUserAccount.h"
#include "admin/editor/fmEdList.h"
#include "admin/editor/usrSndMail.h"
#include "admin/forms/ErrorText.h"
#include "admin/settings/AccountImport.h"
#include "admin/settings/UserSettings.h"
#include "common/model/ObjModel.h"
#include "common/model/ObjModelFiles.h"
#include "platform/core/AtomicFile.h"

namespace vorlin {

const char* const kEndUserCaption = "Editor uživatelských účtů";
const char* const kUnsavedChangesQuestion = "Změny nebyly uloženy. Uložit změny?";
// Two %s placeholders, filled in order with the folder of the expected definition path and the
// bare kDefinitionFileName by ExistingDefinitionFile.
const char* const kDefinitionMissing = "ve složce %s nebyl nalezen soubor %s";

namespace {

// Qt filter syntax: ";;" separates the entries and the first entry is the default; both letter
// cases of the extension are listed.
const char* const kFileFilter = "datové soubory (*.IDT *.idt);;všechny soubory (*)";
const char* const kXmlFilter = "soubory XML (*.xml);;všechny soubory (*)";
// Always the first combo item, with item data 0, which FilterType reads back as a null type,
// meaning no filtering.
const char* const kAllTypes = "<zobrazit všechny typy>";
// The first page of the manual, in the application folder or else beside the program.
const char* const kHelpPage = "help/index.html";
// Shown by accounts_->OnCreated only when the new account already has a CatalogName.
const char* const kAssignRoleHint = "Nyní přiřaďte účtu roli dvojklikem na roli v seznamu rolí";

// Converts with QString::fromStdString, so each std::string is read as UTF-8.
QString Text(const std::string& text) { return QString::fromStdString(text); }

// The definition file beside userFile; raises kDefinitionMissing when it is not there.
std::string ExistingDefinitionFile(const std::string& userFile) {
  const std::string definition = DefinitionFileName(userFile);
  if (std::filesystem::exists(definition)) return definition;
  // The message names the folder where the definition was expected and the bare definition file
  // name, not the full path.
  const std::string folder = std::filesystem::path(definition).parent_path().string();
  throw std::runtime_error(FillPlaceholders(kDefinitionMissing, {folder, kDefinitionFileName}));
}

// Joins the lines with '\n' for message boxes; an empty list gives an empty string.
QString Lines(const TStringList& lines) {
  QStringList texts;
  for (const std::string& line : lines) texts << Text(line);
  return texts.join('\n');
}

// Window placement is kept per user, each form under its class name.
QSettings PlacementSettings() { return QSettings("lxr", "vorlin_admin"); }
// Matches the object name set in the constructor.
const char* const kPlacementGroup = "forms/TMEdEndUser";

// The splitter state is stored under a key that contains the primary screen size, such as
// "splitter(1920x1080)", so each resolution keeps its own split; with no primary screen, QSize()
// is -1x-1 and the key becomes "splitter(-1x-1)".
QString SplitterKey() {
  const QSize screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->size() : QSize();
  return QString("splitter(%1x%2)").arg(screen.width()).arg(screen.height());
}

// "1.0.0.1" -> "1.00": major, minor and release as the title shows them.
QString TitleVersion() {
  // Fields that sscanf cannot read stay 0, and any fourth field is ignored; minor and release are
  // written together with no dot, so "2.3.4" gives "2.34".
  int major = 0, minor = 0, release = 0;
  std::sscanf(VORLIN_VERSION_TEXT, "%d.%d.%d", &major, &minor, &release);
  return QString("%1.%2%3").arg(major).arg(minor).arg(release);
}

// dynamic_cast yields null both for a null element and for an element of another type, so the
// Selected* getters return null when nothing suitable is selected.
template <class T>
T* ElementAs(T_V_DataElement* element) {
  return dynamic_cast<T*>(element);
}

}  // namespace

// One row of the action table. Name is the key in actions_ and also the object name. An empty Key
// means no shortcut. A null Handler means the action is connected by hand after the table loop.
struct TMEdEndUser::ActionEntry {
  const char* Name;
  const char* Caption;
  const char* Key;
  void (TMEdEndUser::*Handler)();
  QStyle::StandardPixmap Icon;  // SP_CustomBase: none
};

TMEdEndUser::TMEdEndUser(std::string programFolder, std::string fileArgument, QWidget* parent)
    : QMainWindow(parent), programFolder_(std::move(programFolder)), model_(std::make_unique<TInetMgrModel>()) {
  setObjectName("TMEdEndUser");
  model_->ModelEditMode = tModelEditMode::mdmEndUser;
  RegisterElementEditors();
  setMinimumSize(730, 527);
  // Order matters: the actions must exist before CreateLayout, which puts
  // act_EditUserOverrideRoleBlackBoard on the notice-board tool bar; the lists must exist before
  // CreateMenus attaches their pop-ups; the lists are configured before BindModel fills them.
  CreateActions();
  CreateLayout();
  CreateMenus();
  ConfigureLists();
  RestorePlacement();
  BindModel();
  // Start may load a file; its errors are shown through Run, so the constructor itself does not
  // throw on a bad file.
  Start(fileArgument);
  // Runs after Start so that a restored splitter state is kept and only a first layout is fitted
  // to the account columns.
  FitAccountList();
  UpdateTitle();
  // Some enabled states, such as the evidence selection or the model's loading and linking flags,
  // change without any command running, so they are also re-checked every 200 ms.
  auto* idle = new QTimer(this);
  connect(idle, &QTimer::timeout, this, [this] { UpdateActions(); });
  idle->start(200);
  UpdateActions();
}

TMEdEndUser::~TMEdEndUser() {
  // The lists hold the model's elements: they let go before the model does.
  accounts_->Bind(nullptr);
  evidence_->Bind(nullptr);
  roles_->Bind(nullptr);
}

// ---- building the window ----------------------------------------------------------

void TMEdEndUser::CreateActions() {
  // SP_CustomBase is not a drawable standard pixmap, so the table uses it as the "no icon" marker.
  constexpr QStyle::StandardPixmap kNoIcon = QStyle::SP_CustomBase;
  // Every action is added to the window itself, so its shortcut works even when it appears in no
  // menu or tool bar.
  static const ActionEntry kActions[] = {
      {"act_LoadModel", "Otevřít soubor s nastavením", "", &TMEdEndUser::ChooseAndLoad, QStyle::SP_DialogOpenButton},
      {"act_SaveModel", "Uložit změny", "F9", &TMEdEndUser::SaveFile, QStyle::SP_DialogSaveButton},
      {"act_NewAccount", "Nový účet", "F2", &TMEdEndUser::NewAccount, QStyle::SP_FileIcon},
      {"act_EditAccount", "Upravit účet", "F4", &TMEdEndUser::EditAccount, QStyle::SP_FileDialogDetailedView},
      {"act_DeleteAccount", "Odstranit účet", "F3", &TMEdEndUser::DeleteAccount, QStyle::SP_TrashIcon},
      {"act_FindAccount", "Vyhledat uživatelský účet", "", &TMEdEndUser::FindAccount,
       QStyle::SP_FileDialogContentsView},
      {"act_AssignRole", "Přiřadit roli vybranému účtu", "F5", nullptr, QStyle::SP_ArrowLeft},
      {"act_UnlinkRole", "Zrušit roli u účtu", "Ctrl+F5", nullptr, QStyle::SP_DialogCancelButton},
      {"act_EditParamValues", "Nastavení parametrů účtu", "F6", &TMEdEndUser::EditParamValues,
       QStyle::SP_FileDialogInfoView},
      {"act_SendmailNotifyRegistered", "E-mail upozornění na registraci", "F7", &TMEdEndUser::SendRegistrationNotice,
       QStyle::SP_MessageBoxInformation},
      {"act_SendMails", "Rozesílání E-mailů", "", &TMEdEndUser::SendMails, kNoIcon},
      {"act_EditConnManager", "Nastavit připojení k datům", "", &TMEdEndUser::EditConnection, kNoIcon},
      {"act_EditUserOverrideRole", "Přejmenovat", "", nullptr, kNoIcon},
      {"act_EditUserOverrideRoleBlackBoard", "Nastavit nástěnku", "Ctrl+N", &TMEdEndUser::EditNoticeBoard,
       QStyle::SP_FileDialogListView},
      {"act_EditUserOverrideEvidence", "Přejmenovat", "", nullptr, kNoIcon},
      {"act_EditINI", "Vzhled a další možnosti...", "", &TMEdEndUser::EditWebSettings, kNoIcon},
      {"act_UpgradeXMLRole", "Importovat rozšířené role", "", &TMEdEndUser::ImportRoles, kNoIcon},
      {"act_XMLExportSelectedAccount", "Vybraný účet exportovat do XML", "", &TMEdEndUser::ChooseAndExport, kNoIcon},
      {"act_XMLImportAccounts", "Import uživ.účtů z XML", "", &TMEdEndUser::ChooseAndImportAccounts, kNoIcon},
      {"act_Help", "Nápověda", "", &TMEdEndUser::ShowHelp, kNoIcon},
      {"act_About", "O programu", "", &TMEdEndUser::ShowAbout, kNoIcon},
      {"act_Exit", "Konec", "Ctrl+K", nullptr, QStyle::SP_DialogCloseButton},
  };
  for (const ActionEntry& entry : kActions) {
    auto* action = new QAction(entry.Caption, this);
    // Example: "Uložit změny" with key "F9" gets the tool tip "Uložit změny (F9)"; an empty key
    // leaves just the caption.
    action->setToolTip(*entry.Key ? QString("%1 (%2)").arg(entry.Caption, entry.Key) : QString(entry.Caption));
    action->setObjectName(entry.Name);
    if (*entry.Key) action->setShortcut(QKeySequence(entry.Key));
    // The tool bar shows the picture; the caption is its tool tip.
    if (entry.Icon != kNoIcon) action->setIcon(style()->standardIcon(entry.Icon));
    if (entry.Handler) {
      auto handler = entry.Handler;
      // The member pointer is copied into the lambda, and the call goes through Run so that any
      // exception becomes a message box.
      connect(action, &QAction::triggered, this, [this, handler] { Run([this, handler] { (this->*handler)(); }); });
    }
    addAction(action);
    actions_[entry.Name] = action;
  }
  // Table rows with a null Handler are connected here: assigning uses the selected role, and
  // unlinking is AssignRole with no role. The two renames go straight to the list frames without
  // Run. Exit calls close, which passes through closeEvent.
  connect(&Action("act_AssignRole"), &QAction::triggered, this, [this] { Run([this] { AssignSelectedRole(); }); });
  connect(&Action("act_UnlinkRole"), &QAction::triggered, this, [this] { Run([this] { AssignRole(nullptr); }); });
  connect(&Action("act_EditUserOverrideRole"), &QAction::triggered, this, [this] { roles_->EditSelectedCaption(); });
  connect(&Action("act_EditUserOverrideEvidence"), &QAction::triggered, this,
          [this] { evidence_->EditSelectedCaption(); });
  connect(&Action("act_Exit"), &QAction::triggered, this, &QWidget::close);
}

// The reference comes from actions_.at, so every name used by the menus, layout and UpdateActions
// must be a table entry.
QAction& TMEdEndUser::Action(const std::string& name) const { return *actions_.at(name); }

void TMEdEndUser::CreateMenus() {
  // An empty name adds a separator; any widget that is not a QMenu is treated as a QToolBar.
  auto add = [this](QWidget* menu, std::initializer_list<const char*> names) {
    for (const char* name : names) {
      if (*name) menu->addAction(&Action(name));
      else if (auto* m = qobject_cast<QMenu*>(menu)) m->addSeparator();
      else static_cast<QToolBar*>(menu)->addSeparator();
    }
  };
  add(menuBar()->addMenu("Soubor"), {"act_LoadModel", "act_UpgradeXMLRole", "act_XMLExportSelectedAccount",
                                     "act_XMLImportAccounts", "act_SaveModel", "", "act_EditConnManager", "",
                                     "act_Exit"});
  add(menuBar()->addMenu("Uživatelské účty"),
      {"act_NewAccount", "act_DeleteAccount", "act_EditAccount", "act_FindAccount", "act_SendMails",
       "act_SendmailNotifyRegistered", "", "act_AssignRole", "act_UnlinkRole", "", "act_EditParamValues"});
  add(menuBar()->addMenu("Webové stránky"), {"act_EditINI"});
  add(menuBar()->addMenu("Nápověda"), {"act_About", "act_Help"});

  QToolBar* tools = addToolBar("Nástroje");
  tools->setObjectName("ToolBar");
  tools->setIconSize(QSize(22, 22));
  tools->setMovable(false);
  add(tools, {"act_LoadModel", "act_SaveModel", "", "act_NewAccount", "act_EditAccount", "act_DeleteAccount",
              "act_FindAccount", "", "act_AssignRole", "act_UnlinkRole", "", "act_EditParamValues",
              "act_SendmailNotifyRegistered", "", "act_Exit"});

  // Each pop-up menu is parented to its list frame, so it is deleted with the frame.
  // customContextMenuRequested gives viewport coordinates for a scroll area, hence the mapping
  // through the viewport.
  auto popup = [this, add](TFrameEditDataList& list, std::initializer_list<const char*> names) {
    auto* menu = new QMenu(&list);
    add(menu, names);
    list.View().setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&list.View(), &QWidget::customContextMenuRequested, this,
            [menu, &list](const QPoint& at) { menu->popup(list.View().viewport()->mapToGlobal(at)); });
  };
  popup(*accounts_, {"act_NewAccount", "act_EditAccount", "act_DeleteAccount", "act_FindAccount", "act_UnlinkRole",
                     "act_EditParamValues", "", "act_SendmailNotifyRegistered"});
  popup(*roles_, {"act_AssignRole", "act_EditUserOverrideRole", "act_EditUserOverrideRoleBlackBoard"});
  popup(*evidence_, {"act_EditUserOverrideEvidence"});
}

void TMEdEndUser::CreateLayout() {
  // The splitter holds the account side and the role side; the layouts and the splitter take
  // ownership of every widget created below.
  splitter_ = new QSplitter(this);
  splitter_->setObjectName("splitter");

  auto* left = new QWidget;
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->addWidget(new QLabel("Uživatelské účty"));
  accounts_ = new TFrameEditDataList;
  accounts_->setObjectName("AccountList");
  leftLayout->addWidget(accounts_);
  splitter_->addWidget(left);

  auto* right = new QWidget;
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->addWidget(new QLabel("Zobrazit pouze role pro aplikaci"));
  roleFilter_ = new QComboBox;
  roleFilter_->setObjectName("RoleFilter");
  rightLayout->addWidget(roleFilter_);
  rightLayout->addWidget(new QLabel("Seznam rolí k dispozici"));
  auto* roleRow = new QHBoxLayout;
  roles_ = new TFrameEditDataList;
  roles_->setObjectName("RoleList");
  roleRow->addWidget(roles_);
  // A vertical tool bar beside the role list whose only action edits the selected role's notice
  // board.
  auto* noticeBoard = new QToolBar;
  noticeBoard->setOrientation(Qt::Vertical);
  noticeBoard->addAction(&Action("act_EditUserOverrideRoleBlackBoard"));
  roleRow->addWidget(noticeBoard);
  rightLayout->addLayout(roleRow);
  auto* arrow = new QLabel("⬇");
  arrow->setAlignment(Qt::AlignCenter);
  rightLayout->addWidget(arrow);
  rightLayout->addWidget(new QLabel("Role má přístup k těmto evidencím"));
  evidence_ = new TFrameEditDataList;
  evidence_->setObjectName("EvidenceList");
  rightLayout->addWidget(evidence_);
  splitter_->addWidget(right);
  setCentralWidget(splitter_);

  // Two fixed-width status labels; UpdateActions writes the modified marker into the first.
  statusModified_ = new QLabel;
  statusModified_->setFixedWidth(100);
  statusInfo_ = new QLabel;
  statusInfo_->setFixedWidth(50);
  statusBar()->addWidget(statusModified_);
  statusBar()->addWidget(statusInfo_);
  // FillRoleFilter blocks this signal while it rebuilds the items, so it resets the role filtering
  // itself.
  connect(roleFilter_, &QComboBox::currentIndexChanged, this, [this] { RoleFilterChanged(); });
}

void TMEdEndUser::ConfigureLists() {
  // Each pair is a column caption and its width in pixels.
  accounts_->SetColumns({{"Název účtu", 150}, {"Databáze", 85}, {"Role", 85}});
  // The comparison ignores the clicked column and always compares CatalogName with
  // localeAwareCompare, returning a negative, zero or positive int.
  accounts_->SetSortableHeaders([](const T_V_DataElement& a, const T_V_DataElement& b) {
    return Text(static_cast<const TUserAccount&>(a).CatalogName)
        .localeAwareCompare(Text(static_cast<const TUserAccount&>(b).CatalogName));
  });
  roles_->SetColumns({{"Zobrazovaný název", 160}, {"Původní název", 160}});
  // Column 1 shows the role's own RoleName; other columns use the element's usual column text.
  roles_->SetCellText([](const T_V_DataElement& element, int column) {
    return column == 1 ? static_cast<const TApplicationRole&>(element).RoleName : element.GetColumnText(column);
  });
  // Orders roles by RoleName, ignoring case, as a negative/zero/positive comparison.
  roles_->SetOrder([](const T_V_DataElement& a, const T_V_DataElement& b) {
    return Text(static_cast<const TApplicationRole&>(a).RoleName)
        .compare(Text(static_cast<const TApplicationRole&>(b).RoleName), Qt::CaseInsensitive);
  });
  // Keeps only the roles whose application type is the one chosen in the combo box; it takes
  // effect only while RoleFilterChanged has turned filtering on.
  roles_->SetFilter([this](const T_V_DataElement& element) {
    return static_cast<const TApplicationRole&>(element).ApplicationType() == FilterType();
  });
  evidence_->SetColumns({{"Zobrazovaný název", 180}, {"Původní název", 185}});
  evidence_->SetCheckBoxes(true);
  evidence_->SetCellText([](const T_V_DataElement& element, int column) {
    return column == 1 ? static_cast<const TEvidenceItem&>(element).EvidenceName : element.GetColumnText(column);
  });
  evidence_->SetOrder([](const T_V_DataElement& a, const T_V_DataElement& b) {
    // The sign of the difference gives the order, e.g. OrderInList 3 against 7 gives -4, so the
    // first item comes first.
    return static_cast<const TEvidenceItem&>(a).OrderInList - static_cast<const TEvidenceItem&>(b).OrderInList;
  });

  // Any in-place edit marks the model modified and refreshes the enabled states.
  auto changed = [this](TFrameEditDataList&, T_V_DataElement*) {
    model_->SetModified(true);
    UpdateActions();
  };
  accounts_->OnEdited = changed;
  // After a role is edited the accounts are refreshed as well, because the account rows show their
  // role's name.
  roles_->OnEdited = [this, changed](TFrameEditDataList& frame, T_V_DataElement* element) {
    changed(frame, element);
    accounts_->Refresh();  // the accounts show their role's name
  };
  evidence_->OnEdited = changed;
  accounts_->OnCreated = [this](TFrameEditDataList&, T_V_DataElement* element) {
    if (!static_cast<TUserAccount*>(element)->CatalogName.empty())
      QMessageBox::information(this, windowTitle(), kAssignRoleHint);
  };
  accounts_->OnSelectionChanged = [this](TFrameEditDataList&, T_V_DataElement*) { UpdateActions(); };
  roles_->OnSelectionChanged = [this](TFrameEditDataList&, T_V_DataElement*) { RoleSelected(); };
  // A double click on an account edits it; a double click on a role assigns that role to the
  // selected account.
  connect(&accounts_->View(), &QTreeWidget::itemDoubleClicked, this, [this] { Run([this] { EditAccount(); }); });
  connect(&roles_->View(), &QTreeWidget::itemDoubleClicked, this, [this] { Run([this] { AssignSelectedRole(); }); });
  // Double clicks in the evidence list change nothing: in-place editing is by command only.
  for (TFrameEditDataList* list : {accounts_, roles_, evidence_})
    list->View().setEditTriggers(QAbstractItemView::EditKeyPressed);
}

void TMEdEndUser::Start(const std::string& fileArgument) {
  std::string file = fileArgument;
  // With no argument, the default user file in the program folder is tried, but only when the
  // definition file is there too.
  if (file.empty() && std::filesystem::exists(programFolder_ + "/" + kDefinitionFileName))
    file = programFolder_ + "/" + kDefaultUserFileName;
  if (file.empty()) return;
  // Run is synchronous, so capturing file by reference is fine. On failure Run has already shown
  // the error and fileName_ keeps its old value.
  Run([this, &file] { LoadFile(file); });
  // A named file that did not end up as fileName_ was not loaded, e.g. because it is missing, so a
  // warning follows the error.
  if (!fileArgument.empty() && fileName_ != fileArgument)
    QMessageBox::warning(this, windowTitle(), QString("Soubor %1 nenalezen").arg(Text(fileArgument)));
}

void TMEdEndUser::RestorePlacement() {
  QSettings settings = PlacementSettings();
  settings.beginGroup(kPlacementGroup);
  // restoreGeometry fails on the empty value of a first start, and then the window gets 1120x700.
  if (!restoreGeometry(settings.value("geometry").toByteArray())) resize(1120, 700);
  // Remembered so that FitAccountList leaves a restored split alone.
  splitterRestored_ = splitter_->restoreState(settings.value(SplitterKey()).toByteArray());
}

void TMEdEndUser::FitAccountList() {
  // The account list gets the width of its columns; the role side the rest.
  if (splitterRestored_) return;
  // The 24 pixels are added to the frame's columns width. For example, 320 gives 344, and a
  // 1120-wide window leaves 776 for the role side; std::max keeps that side at least 1.
  const int accounts = accounts_->ColumnsWidth() + 24;
  splitter_->setSizes({accounts, std::max(width() - accounts, 1)});
}

void TMEdEndUser::SavePlacement() {
  // Called only from closeEvent, after the user has agreed to close.
  QSettings settings = PlacementSettings();
  settings.beginGroup(kPlacementGroup);
  settings.setValue("geometry", saveGeometry());
  settings.setValue(SplitterKey(), splitter_->saveState());
}

// ---- state ------------------------------------------------------------------------

void TMEdEndUser::Run(const std::function<void()>& command) {
  // EAbort is a silent cancel, such as Cancel in the unsaved-changes question. Other
  // std::exception types are shown as an error. UpdateActions runs after success and after a
  // caught failure.
  try {
    command();
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    ShowError(ErrorText(e));
  }
  UpdateActions();
}

void TMEdEndUser::ShowError(const QString& text) { QMessageBox::critical(this, windowTitle(), text); }

void TMEdEndUser::HandleUnsavedChanges() {
  // Nothing is asked when the model is unchanged or no file is loaded.
  if (!model_->Modified() || !FileLoaded()) return;
  // Yes saves and the caller continues; No continues without saving; Cancel, or closing the box,
  // throws EAbort, which stops the calling command.
  switch (QMessageBox::question(this, windowTitle(), kUnsavedChangesQuestion,
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes: SaveFile(); break;
    case QMessageBox::No: break;
    default: throw EAbort();
  }
}

void TMEdEndUser::BindModel() {
  // All lists are unbound first, because the filter items and the bindings point into whichever
  // model is current.
  accounts_->Bind(nullptr);
  evidence_->Bind(nullptr);
  roles_->Bind(nullptr);
  FillRoleFilter();
  // The evidence list stays unbound until a role is selected, which RoleSelected handles.
  accounts_->Bind(&model_->UserAccounts());
  roles_->Bind(&model_->ApplicationRoles());
}

void TMEdEndUser::FillRoleFilter() {
  // The blocker suppresses currentIndexChanged during the rebuild, so RoleFilterChanged does not
  // run and filtering is switched off explicitly at the end.
  const QSignalBlocker blocker(roleFilter_);
  roleFilter_->clear();
  roleFilter_->addItem(kAllTypes, QVariant::fromValue<quintptr>(0));
  model_->ApplicationTypes().ForEach([this](T_V_DataElement& element) {
    auto& type = static_cast<TApplicationType&>(element);
    // Each entry stores the type's address as quintptr item data; types with no roles are left out
    // of the combo box.
    if (type.ApplicationRoles().Count() > 0)
      roleFilter_->addItem(Text(type.DisplayLabel), QVariant::fromValue(reinterpret_cast<quintptr>(&type)));
  });
  roleFilter_->setCurrentIndex(0);
  roles_->SetFiltered(false);
}

const TApplicationType* TMEdEndUser::FilterType() const {
  // Turns the stored address back into a pointer; 0, from the first item, becomes null. The
  // pointers stay valid only while model_ does, which is why BindModel rebuilds the items for each
  // model.
  return reinterpret_cast<const TApplicationType*>(roleFilter_->currentData().value<quintptr>());
}

void TMEdEndUser::RoleFilterChanged() { roles_->SetFiltered(FilterType() != nullptr); }

void TMEdEndUser::RoleSelected() {
  TApplicationRole* role = SelectedRole();
  // The evidence list shows the selected role's evidence items, or nothing when no role is
  // selected.
  evidence_->Bind(role ? &role->EvidenceItems() : nullptr);
  UpdateActions();
}

TUserAccount* TMEdEndUser::SelectedAccount() const { return ElementAs<TUserAccount>(accounts_->Selected()); }
TApplicationRole* TMEdEndUser::SelectedRole() const { return ElementAs<TApplicationRole>(roles_->Selected()); }

void TMEdEndUser::UpdateTitle() {
  // For example: caption, "Vorlin 1.00", then the file path, plus " (IDT ver. N)" only when a file
  // is loaded and its version is positive.
  QString title = QString("%1 Vorlin %2 %3").arg(QString::fromUtf8(kEndUserCaption), TitleVersion(), Text(fileName_));
  if (FileLoaded() && fileVersion_ > 0) title += QString(" (IDT ver. %1)").arg(fileVersion_);
  setWindowTitle(title);
}

QString TMEdEndUser::StatusText() const { return model_->Modified() ? " změněno" : ""; }

void TMEdEndUser::UpdateActions() {
  const TUserAccount* account = SelectedAccount();
  const TApplicationRole* role = SelectedRole();
  // Actions missing from this map, such as loading, finding, import/export, connection, help,
  // about and exit, are never disabled here. Mass mail also needs a model that is neither loading
  // nor linking and at least one account.
  const std::map<std::string, bool> enabled = {
      {"act_SaveModel", FileLoaded()},
      {"act_NewAccount", FileLoaded()},
      {"act_EditAccount", account != nullptr},
      {"act_DeleteAccount", account != nullptr},
      {"act_AssignRole", CanAssignRole()},
      {"act_UnlinkRole", account && account->Role()},
      {"act_EditParamValues", account != nullptr},
      {"act_SendmailNotifyRegistered", account && !account->AccountE_mail.empty()},
      {"act_SendMails", FileLoaded() && !model_->IsLoading() && !model_->IsLinking() &&
                            model_->UserAccounts().Count() > 0},
      {"act_EditUserOverrideRole", role != nullptr},
      {"act_EditUserOverrideRoleBlackBoard", role != nullptr},
      {"act_EditUserOverrideEvidence", evidence_->Selected() != nullptr},
      {"act_EditINI", FileLoaded()},
      {"act_UpgradeXMLRole", FileLoaded()},
  };
  for (const auto& [name, value] : enabled) Action(name).setEnabled(value);
  statusModified_->setText(StatusText());
}

// ---- files ------------------------------------------------------------------------

void TMEdEndUser::LoadFile(const std::string& fileName) {
  // The definition file is checked first, so a missing definition fails before any question and
  // leaves everything as it was.
  const std::string definition = ExistingDefinitionFile(fileName);
  // May save the current model, or throw EAbort, which cancels the load.
  HandleUnsavedChanges();
  // Extended roles are imported into the definition file the first time a file using it is loaded.
  if (!ExtendedRolesImported(definition)) ImportExtendedRoles(definition);
  // Loaded aside first: a refused file leaves the window's model untouched.
  auto loaded = std::make_unique<TInetMgrModel>();
  loaded->ModelEditMode = tModelEditMode::mdmEndUser;
  LoadModelFromFile(*loaded, fileName);
  // The lists hold the old model's elements, which are destroyed when the new model is moved in,
  // so they let go first.
  accounts_->Bind(nullptr);
  evidence_->Bind(nullptr);
  roles_->Bind(nullptr);
  model_ = std::move(loaded);
  fileName_ = fileName;
  BindModel();
  // The title shows the version read from the file.
  fileVersion_ = model_->PersistenceVersion;
  UpdateTitle();
  // A model with no connection string opens the connection editor once loading has finished and
  // the current event has returned; its errors still go through Run.
  if (model_->UserConnection().R_ConnectionString.empty())
    QTimer::singleShot(0, this, [this] { Run([this] { EditConnection(); }); });
}

void TMEdEndUser::SaveFile() {
  // Without a loaded file nothing is written; after saving, the title takes the model's
  // PersistenceVersion.
  if (!FileLoaded()) return;
  SaveModelToFile(*model_, fileName_);
  fileVersion_ = model_->PersistenceVersion;
  UpdateTitle();
}

void TMEdEndUser::ChooseAndLoad() {
  // The dialog starts at the default user file name, in the current file's folder or else the
  // program folder.
  const QString start = Text((FileLoaded() ? std::filesystem::path(fileName_).parent_path().string() : programFolder_) +
                             "/" + kDefaultUserFileName);
  const QString file = QFileDialog::getOpenFileName(this, Action("act_LoadModel").text(), start, kFileFilter);
  if (!file.isEmpty()) LoadFile(file.toStdString());
}

void TMEdEndUser::ImportRoles() {
  const std::string definition = ExistingDefinitionFile(fileName_);
  if (QMessageBox::question(this, windowTitle(),
                            "Tato volba proskanuje adresář \"./role\" a z nalezených XML souborů \n"
                            "importuje rozšířené definice rolí. Mám pokračovat?",
                            QMessageBox::Yes | QMessageBox::Cancel) != QMessageBox::Yes)
    return;
  // A second, separate confirmation guards against importing the extended roles again.
  if (ExtendedRolesImported(definition) &&
      QMessageBox::question(this, windowTitle(),
                            "Rozšířené definice rolí už byly importovány dříve.\nMám import provést znovu?",
                            QMessageBox::Yes | QMessageBox::Cancel) != QMessageBox::Yes)
    return;
  // Asked before importing because the file is reloaded afterwards.
  HandleUnsavedChanges();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TStringList report;
  // The override cursor is restored on both paths; the catch block restores it and rethrows, so
  // Run still shows the error.
  try {
    report = ImportExtendedRoles(definition);
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
  if (report.Empty()) {
    QMessageBox::information(this, windowTitle(), "Nebyly nalezeny žádné importovatelné role");
    return;
  }
  // Clearing the flag keeps the LoadFile below from asking about unsaved changes a second time.
  model_->SetModified(false);  // the changes were saved or discarded above
  // Reloaded so that the newly imported roles appear in the lists.
  LoadFile(fileName_);
  QMessageBox::information(this, windowTitle(),
                           QString("Byly importovány tyto rozšířené definice rolí:\n%1").arg(Lines(report)));
}

void TMEdEndUser::ExportSelectedAccount(const std::string& fileName) {
  // Does nothing when no account is selected.
  if (const TUserAccount* account = SelectedAccount()) ExportAccountToXML(*model_, *account, fileName);
}

void TMEdEndUser::ChooseAndExport() {
  const TUserAccount* account = SelectedAccount();
  if (!account) return;
  // Proposes the account's name with ".xml" in the program folder.
  const QString file = QFileDialog::getSaveFileName(
      this, Action("act_XMLExportSelectedAccount").text(), Text(programFolder_ + "/" + account->AccountName + ".xml"),
      kXmlFilter);
  if (file.isEmpty()) return;
  ExportSelectedAccount(file.toStdString());
  QMessageBox::information(this, windowTitle(), "Hotovo");
}

void TMEdEndUser::ImportAccountsFrom(const std::string& fileName) {
  TUserAccountImportList records;
  // Records are read and counted before anything changes. When none can be added or updated the
  // import fails with an error, so the user never sees a confirmation for an empty file.
  LoadAccountRecords(*model_, fileName, records);
  int added = 0, updated = 0, rejected = 0;
  ClassifyImport(*model_, records, added, updated, rejected);
  if (added + updated == 0)
    throw std::runtime_error("Soubor " + fileName + " neobsahuje platné definice uživ.účtů");
  const QString question = QString(
                               "%1 uživatelských účtů bude přidáno\n%2 uživatelských účtů bude aktualizováno\n"
                               "%3 uživatelských účtů NEbude naimportováno z důvodu chybného zadání")
                               .arg(added)
                               .arg(updated)
                               .arg(rejected);
  if (QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::Cancel) !=
      QMessageBox::Yes)
    return;
  TStringList log;
  // ImportAccounts returns how many accounts it imported; when that is 0, the list is not
  // refreshed and no log is written.
  const int imported = ImportAccounts(*model_, records, log);
  if (imported == 0) return;
  accounts_->Refresh();
  const std::string folder =
      FileLoaded() ? std::filesystem::path(fileName_).parent_path().string() : programFolder_;
  // import.log goes into the loaded file's folder, or else the program folder, and replaces any
  // earlier log there.
  const std::string logFile = folder + "/import.log";
  WriteFileAtomically(logFile, log.Text());
  QMessageBox::information(
      this, windowTitle(),
      QString("Bylo importováno %1 uživatelských účtů\nLog importu byl zapsán do %2").arg(imported).arg(Text(logFile)));
}

void TMEdEndUser::ChooseAndImportAccounts() {
  const QString file =
      QFileDialog::getOpenFileName(this, Action("act_XMLImportAccounts").text(), Text(programFolder_), kXmlFilter);
  if (!file.isEmpty()) ImportAccountsFrom(file.toStdString());
}

// ---- account commands -------------------------------------------------------------

void TMEdEndUser::NewAccount() {
  // Ignored without a loaded file, matching the disabled action.
  if (FileLoaded()) accounts_->NewElement();
}

void TMEdEndUser::EditAccount() { accounts_->EditSelected(); }

void TMEdEndUser::DeleteAccount() { accounts_->DeleteSelected(); }

void TMEdEndUser::FindAccount() {
  TListFindRequest request;
  request.Caption = "Uživatelské účty";
  // The property names and the labels are in the same order; labels that contain blanks are quoted
  // for SplitSemicolonList.
  request.PropNames = "AccountName;CatalogName;Password;UserName;AccountE_mail";
  request.Labels = "\"Název účtu\";Databáze;Heslo;\"Uživatelské jméno\";E-mail";
  // A snapshot of the list's rows; the lambdas copy it, so the dialog's indexes always refer to
  // this order.
  const std::vector<T_V_DataElement*> rows = accounts_->Elements();
  request.Objects.assign(rows.begin(), rows.end());
  // The selected row's position in the snapshot, or -1 when nothing is selected or the row is not
  // in it.
  request.CurrentIndex = [this, rows] {
    const auto at = std::find(rows.begin(), rows.end(), accounts_->Selected());
    return at == rows.end() ? -1 : static_cast<int>(at - rows.begin());
  };
  // The dialog passes an index into Objects, which has exactly the rows of the snapshot.
  request.Found = [this, rows](int index) { accounts_->Select(rows[static_cast<size_t>(index)]); };
  request.FoundRect = [this] {
    // The found row, on the screen.
    QTreeWidget& view = accounts_->View();
    // Runs after Found, so the current item is the row just selected; with no row it returns an
    // empty rectangle.
    const QTreeWidgetItem* row = view.currentItem();
    if (!row) return QRect();
    const QRect rect = view.visualItemRect(row);
    return QRect(view.viewport()->mapToGlobal(rect.topLeft()), rect.size());
  };
  // The last search text and property are kept on the window, so the next search starts with them.
  ShowListFind(std::move(request), lastSearchText_, lastSearchProp_, this);
}

bool TMEdEndUser::CanAssignRole() const {
  const TUserAccount* account = SelectedAccount();
  // Where the connection knows catalogs, an account works in one: it needs
  // its database before it can have a role.
  const bool catalogMissing = model_->UserConnection().SupportsCatalogs && account && account->CatalogName.empty();
  return account && SelectedRole() && !catalogMissing;
}

void TMEdEndUser::AssignSelectedRole() {
  if (CanAssignRole()) AssignRole(SelectedRole());
}

void TMEdEndUser::AssignRole(TApplicationRole* role) {
  TUserAccount* account = SelectedAccount();
  if (!account) return;
  // The account leaves its current role first, so it sits in at most one role's account list; with
  // a null role it is only unlinked.
  if (TApplicationRole* current = account->Role()) account->RemoveFrom(*current);
  if (role) role->UserAccounts().Add(*account);
  // The parameter values are rebuilt for the new role, or for no role.
  account->RebuildParameterValues();
  model_->SetModified(true);
  accounts_->RefreshSelected();
  // Assigning a role goes straight on to that account's parameter values; errors there reach the
  // caller's Run.
  if (role) EditParamValues();
}

void TMEdEndUser::EditParamValues() {
  TUserAccount* account = SelectedAccount();
  if (!account) return;
  const QString caption = QString("Nastavte parametry účtu %1").arg(Text(account->AccountName));
  // The model is marked modified only when the editor reports a change.
  if (EditParameterValues(*account, model_->UserConnection(), caption, this)) model_->SetModified(true);
}

// ---- other commands ---------------------------------------------------------------

void TMEdEndUser::EditConnection() {
  // Edits the model's connection directly; the model is marked modified only when the editor
  // reports a change.
  if (EditConnectionManager(model_->UserConnection(), this)) model_->SetModified(true);
}

void TMEdEndUser::EditNoticeBoard() {
  TApplicationRole* role = SelectedRole();
  // Nothing happens without a selected role; the model is marked modified only when the
  // notice-board editor reports a change.
  if (role && EditRoleBlackBoard(*role->UserOverride(true), this)) model_->SetModified(true);
}

// With no account this opens the general message mode for all accounts of the model.
void TMEdEndUser::SendMails() { OpenMailWindow(nullptr, tSendMailMode::smmMessage); }

void TMEdEndUser::SendRegistrationNotice() {
  if (TUserAccount* account = SelectedAccount()) OpenMailWindow(account, tSendMailMode::smmNotifyRegistered);
}

// The mail window is modal and gets the roles, the accounts and the folder of the loaded file.
void TMEdEndUser::OpenMailWindow(TUserAccount* account, tSendMailMode mode) {
  TFrmSendMail window(model_->ApplicationRoles(), model_->UserAccounts(),
                      std::filesystem::path(fileName_).parent_path().string(), account, mode, this);
  window.exec();
}

void TMEdEndUser::EditWebSettings() {
  // The web settings live in the loaded file's folder.
  EditUserSettings(std::filesystem::path(fileName_).parent_path().string(), this);
}

// The program folder is searched before the executable's folder; the error names only the
// program-folder path.
std::string TMEdEndUser::HelpFile() const {
  const std::string inProgramFolder = programFolder_ + "/" + kHelpPage;
  if (std::filesystem::exists(inProgramFolder)) return inProgramFolder;
  const std::string besideProgram = QCoreApplication::applicationDirPath().toStdString() + "/" + kHelpPage;
  if (std::filesystem::exists(besideProgram)) return besideProgram;
  throw std::runtime_error("Soubor nápovědy " + inProgramFolder + " nebyl nalezen");
}

void TMEdEndUser::ShowHelp() {
  const std::string help = HelpFile();
  // A failed openUrl becomes an error that Run shows.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(Text(help))))
    throw std::runtime_error("Soubor nápovědy " + help + " se nepodařilo otevřít");
}

void TMEdEndUser::ShowAbout() {
  // The dialog is shown with the model persistence version this program supports.
  TFormAbout about(kModelPersistenceVersion, this);
  about.exec();
}

// Not run through Run, so it catches exceptions itself. A cancel, or a failed save, keeps the
// window open, and the placement is saved only when closing goes ahead.
void TMEdEndUser::closeEvent(QCloseEvent* event) {
  try {
    HandleUnsavedChanges();
  } catch (const EAbort&) {
    event->ignore();
    return;
  } catch (const std::exception& e) {
    ShowError(ErrorText(e));
    event->ignore();
    return;
  }
  SavePlacement();
  event->accept();
}

}  // namespace vorlin

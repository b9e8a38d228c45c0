/*
 * TDlgUserSettings builds the settings tree and creates the page for each page node. It keeps a
 * snapshot of the values the pages give, as lines, from when they were filled or last applied.
 * Closing without OK compares the pages' current lines with that snapshot to ask about unsaved
 * changes. Applying takes the pages into a copy of the store, saves the copy, and only then lets
 * the store take it.
 */
#include "admin/settings/UserSettings.h"

#include <QMessageBox>
#include <QTreeWidgetItem>

#include <exception>
#include <optional>

#include "admin/settings/SettingsPages.h"
#include "common/model/UserSettingsStore.h"
#include "platform/core/StringList.h"

namespace vorlin {

namespace {

// Every value the store would write, as lines, for comparing two stores.
TStringList SettingsLines(TUserSettings& settings) {
  TStringList lines;
  // The objects are visited in TransferOrder, so two stores with equal values give equal line
  // lists.
  for (TPersistent* object : settings.TransferOrder())
    Visited_WriteToStrings(*object, lines, true);
  return lines;
}

}  // namespace

TDlgUserSettings::TDlgUserSettings(TUserSettings& store, std::string folder, QWidget* parent)
    : TDlgZMSettings(store, parent), folder_(std::move(folder)) {
  setWindowTitle("Vzhled stránek a další možnosti");
  BuildTree();
  CreatePages();
  // At least the usual size, larger where the pages need it.
  resize(sizeHint().expandedTo(QSize(700, 580)));
  // The snapshot is taken after CreatePages has filled the pages. If a page refuses a value, the
  // snapshot is empty, and HasUnsavedChanges then always reports a change.
  pagesAsLoaded_ = PagesLines();
}

void TDlgUserSettings::BuildTree() {
  QTreeWidgetItem* general = AddNode(nullptr, "Obecné");
  AddNode(general, "Templáty, titulek a nadpisy", 1);
  AddNode(general, "Zobrazení seznamu", 2);
  AddNode(general, "Národní nastavení", 3);
  QTreeWidgetItem* mail = AddNode(nullptr, "E-mail");
  AddNode(mail, "Zasílání e-mailu z aplikace", 11);
  QTreeWidgetItem* templates = AddNode(mail, "E-mailové vzory");
  AddNode(templates, "Upozornění na registraci", 21);
  QTreeWidgetItem* boards = AddNode(nullptr, "Nástěnky");
  AddNode(boards, "Všichni uživatelé", 51);
  AddNode(boards, "Registrovaní uživatelé", 52);
  QTreeWidgetItem* webServer = AddNode(nullptr, "Nastavení pro  Web Server");
  AddNode(webServer, "Obecné", 100);
  AddNode(webServer, "Vorlin Web Server", 101);
}

TUserSettings& TDlgUserSettings::Settings() const { return static_cast<TUserSettings&>(Store()); }

std::string TDlgUserSettings::SettingsFileName() const { return UserSettingsFileName(folder_); }

std::unique_ptr<QWidget> TDlgUserSettings::CreatePage(QTreeWidgetItem* node) {
  std::unique_ptr<TpanelUserSettings> page = CreateUserSettingsPage(PageIdOf(node));
  if (page) page->SetBaseFolder(QString::fromStdString(folder_));
  return page;
}

void TDlgUserSettings::ApplySettings() {
  TUserSettings edited = Settings();
  TakeFromPages(edited);
  edited.SaveToFile(SettingsFileName());
  // This step is reached only when TakeFromPages and SaveToFile did not throw, so any exception
  // leaves the store as it was.
  Settings() = edited;
  // The new snapshot matches what the pages now give, so an immediate close asks nothing.
  pagesAsLoaded_ = SettingsLines(edited);
}

std::optional<TStringList> TDlgUserSettings::PagesLines() {
  TUserSettings edited = Settings();
  try {
    TakeFromPages(edited);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return SettingsLines(edited);
}

bool TDlgUserSettings::HasUnsavedChanges() {
  const std::optional<TStringList> now = PagesLines();
  // Example: with both lists present and equal, no change is reported; if either list is missing,
  // a change is reported.
  return !now || !pagesAsLoaded_ || !(*now == *pagesAsLoaded_);
}

void TDlgUserSettings::reject() {
  if (!HasUnsavedChanges()) return TDlgZMSettings::reject();
  const auto answer = QMessageBox::question(this, windowTitle(), "Nastavení bylo změněno. Uložit změny?",
                                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  // Yes closes the dialog only if ApplyAndReport succeeds; Cancel, or a failed apply, keeps it
  // open.
  if (answer == QMessageBox::No) TDlgZMSettings::reject();
  else if (answer == QMessageBox::Yes && ApplyAndReport()) accept();
}

void EditUserSettings(const std::string& folder, QWidget* parent) {
  // The store lives only during the modal dialog; changes persist through the file that
  // ApplySettings writes.
  TUserSettings settings;
  settings.LoadFromFolder(folder);
  TDlgUserSettings dialog(settings, folder, parent);
  dialog.exec();
}

}  // namespace vorlin

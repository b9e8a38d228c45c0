// The settings of the web application of one folder: the dialog over a
// TUserSettings store, saving to the folder's "vorlin.ini".
#pragma once

#include <optional>
#include <string>

#include "admin/settings/ZMSettings.h"
#include "platform/core/StringList.h"

namespace vorlin {

class TUserSettings;

class TDlgUserSettings : public TDlgZMSettings {
 public:
  // folder: where the settings file lies (it need not exist yet).
  TDlgUserSettings(TUserSettings& store, std::string folder, QWidget* parent = nullptr);

  const std::string& Folder() const { return folder_; }
  std::string SettingsFileName() const;

  // Takes the pages' values into a copy of the store and saves the copy;
  // only when both succeed does the store take the copy over, so a refused
  // value or a failed save leaves store and file as they were.
  void ApplySettings() override;
  std::unique_ptr<QWidget> CreatePage(QTreeWidgetItem* node) override;

  // The pages give other values than they did when filled or last applied
  // (a value they cannot give counts as a change). Comparing the pages with
  // themselves rather than with the store keeps values that a page
  // normalises (a details target of "_new") from counting as changes.
  bool HasUnsavedChanges();

  // Closing without OK asks whether to save changes the pages hold.
  void reject() override;

 private:
  void BuildTree();
  TUserSettings& Settings() const;
  // The values the pages give, as lines; none when a page refuses one.
  std::optional<TStringList> PagesLines();

  std::string folder_;
  std::optional<TStringList> pagesAsLoaded_;
};

// Loads the folder's settings (its defaults file first), shows the dialog
// modally and saves what it applies.
void EditUserSettings(const std::string& folder, QWidget* parent = nullptr);

}  // namespace vorlin

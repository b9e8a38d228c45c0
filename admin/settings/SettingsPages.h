// The pages of the settings dialog, one per tree node with a page id. Each
// control is named exactly after the key it edits; the texts are the
// program's own (Czech).
#pragma once

#include <memory>

#include "admin/settings/UserSettingsPanel.h"

namespace vorlin {

// 1: page titles, banners and the templates' folder.
class TfusTitulky : public TpanelUserSettings {
 public:
  TfusTitulky();
  // The details target travels through the radio group "GroupPodrobnosti":
  // "_blank" and "_new" show item 0 (a new page), anything else item 1.
  // Choosing the other item stores "_self" for item 1, "_blank" for item 0;
  // a target whose item stays chosen is kept as it is.
  void AssignFromForm(TPersistent& element, QWidget& form) override;
  void AssignToForm(TPersistent& element, QWidget& form) override;
};

// 2: list display.
class TfusSeznamy : public TpanelUserSettings {
 public:
  TfusSeznamy();
};

// 3: date format and separators; the time format and separator keep their
// stored values.
class TfusNatSettings : public TpanelUserSettings {
 public:
  TfusNatSettings();
};

// 11: mail sending; the password is masked.
class TfusEmailSending : public TpanelUserSettings {
 public:
  TfusEmailSending();
  // A port of 0 or less (an empty field included) is stored as 25.
  void AssignFromForm(TPersistent& element, QWidget& form) override;
};

// 21: the registration notice template.
class TfusEmailVzor1 : public TpanelUserSettings {
 public:
  TfusEmailVzor1();
};

// 51 and 52: the notice boards.
class TfusNastenkyAll : public TpanelUserSettings {
 public:
  TfusNastenkyAll();
};
class TfusNastenkyReg : public TpanelUserSettings {
 public:
  TfusNastenkyReg();
};

// 100: what every kind of web server needs to know.
class TfusWebSrvOptions : public TpanelUserSettings {
 public:
  TfusWebSrvOptions();
};

// 101: the server's own options; the key password is masked.
class TfusVorlinWebSrvOptions : public TpanelUserSettings {
 public:
  TfusVorlinWebSrvOptions();
};

// The page of a tree node's page id; none for an id without a page.
std::unique_ptr<TpanelUserSettings> CreateUserSettingsPage(int pageId);

}  // namespace vorlin

// The base of every settings page: a borderless widget whose controls are
// named after the keys they edit, so that the form visitors move the values
// between the page and the settings store. A page adds code only where a
// value does not map one to one onto a control; an override first calls the
// base transfer, then does its own work.
//
// The builders put each control under a section header with its label; the
// label is also the control's accessible name, which conversion errors
// quote. Hint texts use "\r" for line breaks, as stored.
#pragma once

#include <QWidget>

#include <cstdint>

#include "admin/forms/FormVisitors.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QVBoxLayout;

namespace vorlin {

class TNumberEdit;
class TRadioGroup;
class TUserSettings;

class TpanelUserSettings : public QWidget, public IZMPropertyEditor {
 public:
  explicit TpanelUserSettings(QWidget* parent = nullptr);

  // GetFromPage / PutToPage when the element is a TUserSettings.
  void AssignFromForm(TPersistent& element, QWidget& form) override;
  void AssignToForm(TPersistent& element, QWidget& form) override;

  // The application folder, against which the server resolves the relative
  // paths of the settings; the browse buttons start there. The program's
  // folder until set.
  void SetBaseFolder(const QString& folder) { baseFolder_ = folder; }
  const QString& BaseFolder() const { return baseFolder_; }

 protected:
  // A titled section; the controls added with it go below each other.
  QFormLayout* AddSection(const QString& title);
  // A section without title.
  QFormLayout* AddPlainSection();

  QLineEdit* AddEdit(QFormLayout* section, const char* name, const QString& label, const char* hint = "");
  TNumberEdit* AddNumber(QFormLayout* section, const char* name, const QString& label, int64_t minimum,
                         int64_t maximum, const char* hint = "", const QString& unit = {});
  QSpinBox* AddSpin(QFormLayout* section, const char* name, const QString& label, const QString& unit,
                    const char* hint);
  QCheckBox* AddCheck(QFormLayout* section, const char* name, const QString& caption, const char* hint);
  QComboBox* AddDropDown(QFormLayout* section, const char* name, const QString& label, const QStringList& items,
                         const char* hint = "");
  QPlainTextEdit* AddMemo(const char* name, const QString& label);
  // An edit with a button that picks a folder with the given title.
  QLineEdit* AddFolderEdit(QFormLayout* section, const char* name, const QString& label, const QString& title,
                           const QString& hint);
  // An edit with a button that picks a certificate or key file.
  QLineEdit* AddCertificateEdit(QFormLayout* section, const char* name, const QString& label);

  QVBoxLayout* Layout() const { return layout_; }

 private:
  QVBoxLayout* layout_;
  QString baseFolder_;
};

// Loaded hint text: "\r" line breaks become the tooltip's own.
QString HintText(const char* hint);

// The stored pages of the settings dialog's tree.
void GetFromPage(TUserSettings& settings, QWidget& page);
void PutToPage(TUserSettings& settings, QWidget& page);

}  // namespace vorlin

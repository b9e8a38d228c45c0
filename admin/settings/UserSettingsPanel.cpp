/*
 * Provides the base page of the settings dialog and the helpers that add its controls. Each Add*
 * helper names its control after a setting key, sets the label's text as the accessible name and
 * the hint as the tooltip, and places the control in a section or in the page's own layout.
 * GetFromPage and PutToPage move values between the store and the controls by visiting each of the
 * store's objects in TransferOrder. The folder and certificate browse buttons start at the field's
 * path resolved against the page's base folder.
 */
#include "admin/settings/UserSettingsPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "admin/forms/FormControls.h"
#include "common/model/UserSettingsStore.h"
#include "platform/core/AppPaths.h"

namespace vorlin {

namespace {

// Qt file-dialog filters are separated by ";;"; the first filter is the one preselected.
constexpr char kCertificateFilter[] =
    "všechny použitelné soubory (PEM,CER,KEY) (*.pem *.cer *.key);;"
    "certifikáty (PEM,CER) (*.pem *.cer);;"
    "klíče (PEM,KEY) (*.pem *.key);;"
    "všechny soubory (*)";

// Names the control after its key and gives it its label's text for messages.
template <typename Control>
Control* Named(Control* control, const char* name, const QString& label, const char* hint) {
  control->setObjectName(name);
  // Trimming drops the trailing space some labels carry, such as "Titulek stránky ".
  control->setAccessibleName(label.trimmed());
  control->setToolTip(HintText(hint));
  return control;
}

// The control and a button beside it, as one row of the section; the
// button is named after the control with "Button" appended.
QPushButton* AddWithButton(QFormLayout* section, const QString& label, QWidget* control) {
  auto* row = new QHBoxLayout;
  auto* button = new QPushButton("...", control->parentWidget());
  // Example: the button of the "DOCROOT" edit is named "DOCROOTButton".
  button->setObjectName(control->objectName() + "Button");
  button->setFixedWidth(32);
  row->addWidget(control);
  row->addWidget(button);
  section->addRow(label, row);
  return button;
}

// A path of the settings as the server takes it: a relative one lies in
// the application folder.
QString PathInFolder(const QString& folder, const QString& path) {
  // Example: folder "/srv/app" with " logs " gives "/srv/app/logs", while an absolute path keeps
  // its own location.
  return QDir::cleanPath(QDir(folder).absoluteFilePath(path.trimmed()));
}

}  // namespace

// The hint literals use \r as their line break, and the tooltip needs \n.
QString HintText(const char* hint) { return QString::fromUtf8(hint).replace('\r', '\n'); }

void GetFromPage(TUserSettings& settings, QWidget& page) {
  for (TPersistent* object : settings.TransferOrder()) Visited_GetFromControls(*object, page);
}

void PutToPage(TUserSettings& settings, QWidget& page) {
  for (TPersistent* object : settings.TransferOrder()) Visited_PutToControls(*object, page);
}

TpanelUserSettings::TpanelUserSettings(QWidget* parent)
    : QWidget(parent), layout_(new QVBoxLayout(this)), baseFolder_(QString::fromStdString(ProgramFolder())) {
  layout_->setContentsMargins(4, 4, 4, 4);
}

void TpanelUserSettings::AssignFromForm(TPersistent& element, QWidget& form) {
  // An element that is not a TUserSettings leaves the form's values untaken.
  if (auto* settings = dynamic_cast<TUserSettings*>(&element)) GetFromPage(*settings, form);
}

void TpanelUserSettings::AssignToForm(TPersistent& element, QWidget& form) {
  if (auto* settings = dynamic_cast<TUserSettings*>(&element)) PutToPage(*settings, form);
  // Widths are fitted after the values are put in, so they follow the filled texts; this runs even
  // when the element is not a TUserSettings.
  FitLineEditsToText(form, 40, 90);
}

QFormLayout* TpanelUserSettings::AddSection(const QString& title) {
  auto* box = new QGroupBox(title, this);
  auto* form = new QFormLayout(box);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  layout_->addWidget(box);
  return form;
}

QFormLayout* TpanelUserSettings::AddPlainSection() {
  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  layout_->addLayout(form);
  return form;
}

QLineEdit* TpanelUserSettings::AddEdit(QFormLayout* section, const char* name, const QString& label,
                                       const char* hint) {
  auto* edit = Named(new QLineEdit(this), name, label, hint);
  section->addRow(label, edit);
  return edit;
}

TNumberEdit* TpanelUserSettings::AddNumber(QFormLayout* section, const char* name, const QString& label,
                                           int64_t minimum, int64_t maximum, const char* hint,
                                           const QString& unit) {
  // TNumberEdit gets the bounds given by the caller, such as 0..kMaxPort.
  auto* edit = Named(new TNumberEdit(minimum, maximum, this), name, label, hint);
  edit->setMaximumWidth(120);
  if (unit.isEmpty()) {
    section->addRow(label, edit);
  } else {
    auto* row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(new QLabel(unit, this));
    row->addStretch();
    section->addRow(label, row);
  }
  return edit;
}

QSpinBox* TpanelUserSettings::AddSpin(QFormLayout* section, const char* name, const QString& label,
                                      const QString& unit, const char* hint) {
  auto* spin = Named(new QSpinBox(this), name, label, hint);
  // The range is fixed at 0..999 for every spin; the suffix shows, for example, "120 pixelů".
  spin->setRange(0, 999);
  spin->setSuffix(" " + unit);
  section->addRow(label, spin);
  return spin;
}

QCheckBox* TpanelUserSettings::AddCheck(QFormLayout* section, const char* name, const QString& caption,
                                        const char* hint) {
  // The caption serves as both the check box text and its accessible name; the row has no separate
  // label.
  auto* check = Named(new QCheckBox(caption, this), name, caption, hint);
  section->addRow(check);
  return check;
}

QComboBox* TpanelUserSettings::AddDropDown(QFormLayout* section, const char* name, const QString& label,
                                           const QStringList& items, const char* hint) {
  auto* combo = Named(new QComboBox(this), name, label, hint);
  combo->addItems(items);
  section->addRow(label, combo);
  return combo;
}

QPlainTextEdit* TpanelUserSettings::AddMemo(const char* name, const QString& label) {
  auto* caption = new QLabel(label, this);
  caption->setWordWrap(true);
  // The memo bypasses the sections and goes into the page's main layout, where stretch 1 gives it
  // the spare height.
  auto* memo = Named(new QPlainTextEdit(this), name, label, "");
  caption->setBuddy(memo);
  layout_->addWidget(caption);
  layout_->addWidget(memo, 1);
  return memo;
}

QLineEdit* TpanelUserSettings::AddFolderEdit(QFormLayout* section, const char* name, const QString& label,
                                             const QString& title, const QString& hint) {
  auto* edit = Named(new QLineEdit(this), name, label, "");
  // The hint is already a QString, usually from HintText, so it is set directly.
  edit->setToolTip(hint);
  QPushButton* browse = AddWithButton(section, label, edit);
  connect(browse, &QPushButton::clicked, this, [this, edit, title] {
    const QString start = PathInFolder(BaseFolder(), edit->text());
    const QString folder = QFileDialog::getExistingDirectory(this, title, start);
    // A cancelled dialog returns an empty string, which leaves the field unchanged; a chosen
    // folder is written as an absolute path.
    if (!folder.isEmpty()) edit->setText(folder);
  });
  return edit;
}

QLineEdit* TpanelUserSettings::AddCertificateEdit(QFormLayout* section, const char* name, const QString& label) {
  auto* edit = Named(new QLineEdit(this), name, label, "");
  QPushButton* browse = AddWithButton(section, label, edit);
  connect(browse, &QPushButton::clicked, this, [this, edit] {
    // The folder of the file now named (the application folder when none),
    // with that file chosen.
    const QString start = PathInFolder(BaseFolder(), edit->text());
    // The dialog has no title of its own; a cancelled dialog returns an empty string, which keeps
    // the field's text.
    const QString file = QFileDialog::getOpenFileName(this, QString(), start, kCertificateFilter);
    if (!file.isEmpty()) edit->setText(file);
  });
  return edit;
}

}  // namespace vorlin

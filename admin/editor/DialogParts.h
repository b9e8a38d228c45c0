// Pieces every editor dialog is built of.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>

#include <climits>

namespace vorlin {

// A labelled one-line edit named after the property it edits.
inline QLineEdit* AddLineEdit(QFormLayout& form, const char* label, const char* name) {
  auto* edit = new QLineEdit;
  edit->setObjectName(name);
  form.addRow(label, edit);
  return edit;
}

// A labelled drop-down list of items (editable: the text may be typed in).
inline QComboBox* AddComboBox(QFormLayout& form, const char* label, const char* name, const QStringList& items = {},
                              bool editable = false) {
  auto* combo = new QComboBox;
  combo->setObjectName(name);
  combo->setEditable(editable);
  combo->addItems(items);
  form.addRow(label, combo);
  return combo;
}

// A labelled spin edit for a whole number.
inline QSpinBox* AddSpinEdit(QFormLayout& form, const char* label, const char* name, int minimum = INT_MIN,
                             int maximum = INT_MAX) {
  auto* spin = new QSpinBox;
  spin->setObjectName(name);
  spin->setRange(minimum, maximum);
  form.addRow(label, spin);
  return spin;
}

inline QCheckBox* AddCheckBox(QFormLayout& form, const char* label, const char* name) {
  auto* box = new QCheckBox(label);
  box->setObjectName(name);
  form.addRow(box);
  return box;
}

// "OK" and "Storno", wired to accept and reject the dialog.
inline QDialogButtonBox* OkCancelButtons(QDialog& dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Cancel)->setText("Storno");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return buttons;
}

}  // namespace vorlin

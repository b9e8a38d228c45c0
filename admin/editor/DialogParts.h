// Pieces every editor dialog is built of.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace vorlin {

// A labelled one-line edit named after the property it edits.
inline QLineEdit* AddLineEdit(QFormLayout& form, const char* label, const char* name) {
  auto* edit = new QLineEdit;
  edit->setObjectName(name);
  form.addRow(label, edit);
  return edit;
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

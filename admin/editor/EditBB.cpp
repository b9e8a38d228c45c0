/*
 * Builds a resizable dialog with a prompt and a plain-text HTML edit named BlackBoard, and a
 * function that loads a role override into it, runs it modally and writes the text back only on
 * OK.
 */
#include "admin/editor/EditBB.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/forms/FormVisitors.h"
#include "common/model/ObjModel.h"

namespace vorlin {

TfrmEditRoleBlackBoard::TfrmEditRoleBlackBoard(QWidget* parent) : QDialog(parent) {
  setObjectName("TfrmEditRoleBlackBoard");
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel("Zadejte HTML kód pro text, který bude zobrazen všem přihlášeným uživatelům s touto rolí");
  label->setWordWrap(true);
  layout->addWidget(label);
  blackBoard_ = new QPlainTextEdit;
  blackBoard_->setObjectName("BlackBoard");
  // No wrapping, so the HTML lines appear exactly as they are stored.
  blackBoard_->setLineWrapMode(QPlainTextEdit::NoWrap);
  label->setBuddy(blackBoard_);
  layout->addWidget(blackBoard_, 1);
  auto* buttons = new QDialogButtonBox;
  // The ampersands give the two buttons Alt+O and Alt+T shortcuts.
  QPushButton* ok = buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
  buttons->addButton("S&torno", QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(520, 340);
}

bool EditRoleBlackBoard(TUserOverride_ApplicationRole& role, QWidget* parent) {
  TfrmEditRoleBlackBoard editor(parent);
  editor.setWindowTitle(QString("Nástěnka pro roli \"%1\"").arg(QString::fromStdString(role.RoleName)));
  Visited_PutToControls(role, editor);
  if (editor.exec() != QDialog::Accepted) return false;
  // Reached only after OK; on Storno or closing the window the role is left untouched.
  Visited_GetFromControls(role, editor);
  return true;
}

}  // namespace vorlin

/*
 * Shows a modal dialog holding one plain text edit named BlackBoard for a role override's notice
 * board; the form visitors fill it from the override and read it back only after OK.
 */
#include "admin/editor/NoticeBoard.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/editor/DialogParts.h"
#include "admin/forms/FormVisitors.h"
#include "common/model/ObjModel.h"

namespace vorlin {

bool EditNoticeBoardOf(TUserOverride_ApplicationRole& role, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName("TfrmNoticeBoard");
  dialog.setWindowTitle(QString("Nástěnka role %1").arg(QString::fromStdString(role.RoleName)));
  auto* layout = new QVBoxLayout(&dialog);
  auto* text = new QPlainTextEdit;
  text->setObjectName("BlackBoard");
  layout->addWidget(text);
  layout->addWidget(OkCancelButtons(dialog));
  dialog.resize(480, 320);
  Visited_PutToControls(role, dialog);
  // Cancel returns false before the controls are read, so the override keeps its text.
  if (dialog.exec() != QDialog::Accepted) return false;
  Visited_GetFromControls(role, dialog);
  return true;
}

}  // namespace vorlin

// The notice board of a role: HTML that every signed-in user with the role
// sees, edited as lines of text on the role's end-user override.
#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace vorlin {

class TUserOverride_ApplicationRole;

class TfrmEditRoleBlackBoard : public QDialog {
 public:
  explicit TfrmEditRoleBlackBoard(QWidget* parent = nullptr);
  QPlainTextEdit& BlackBoard() const { return *blackBoard_; }

 private:
  QPlainTextEdit* blackBoard_;
};

// Edits the override's BlackBoard lines; true when the user confirmed with
// OK (the lines are then the editor's), false when cancelled (nothing changed).
bool EditRoleBlackBoard(TUserOverride_ApplicationRole& role, QWidget* parent);

}  // namespace vorlin

// The notice board of a role: the lines its users see, edited as text.
#pragma once

class QWidget;

namespace vorlin {

class TUserOverride_ApplicationRole;

// Edits the override's BlackBoard; true when it ended with OK.
bool EditNoticeBoardOf(TUserOverride_ApplicationRole& role, QWidget* parent);

}  // namespace vorlin

// Qt's own texts (standard buttons, file and colour dialogs, context menus
// of edits) in Czech, from the Qt translations the system installs, so
// that nothing in the program speaks English.
#pragma once

namespace vorlin {

// The application title, as the desktop shows it.
extern const char* const kApplicationTitle;  // "Editor účtů"

// Installs Qt's Czech translations into the running application; false
// when the system has none (the texts then stay Qt's English ones).
bool InstallQtCzechTexts();

}  // namespace vorlin

// vorlin_admin [--home DIR]: the administration program of the application
// folder (chosen as the server chooses it).
#include <QApplication>

#include "admin/main/AdminMainWindow.h"
#include "platform/core/AppPaths.h"
#include "platform/core/FormatSettings.h"
#include "platform/mail/BuiltInMail.h"

int main(int argc, char** argv) {
  vorlin::InitAppPaths(argc, argv);
  // The bulk mail uses the program's own copy of the mail component.
  vorlin::mail::RegisterBuiltInMailComponent();
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName("Editor účtů");
  // The program's own format settings decide how values look, never the
  // desktop's locale, so they are set once here and kept.
  vorlin::NormalizeDateFormat(vorlin::FormatSettings());
  vorlin::TAdminMainWindow window(vorlin::ProgramFolder());
  window.show();
  return QApplication::exec();
}

// vorlin_admin [--home DIR] [USERFILE]: the administration program of the
// application folder (chosen as the server chooses it).
#include <QApplication>

#include <filesystem>
#include <string>

#include "admin/editor/MEdEndUser.h"
#include "admin/forms/CzechTexts.h"
#include "platform/core/AppPaths.h"
#include "platform/core/FormatSettings.h"
#include "platform/mail/BuiltInMail.h"

int main(int argc, char** argv) {
  vorlin::InitAppPaths(argc, argv);
  // The bulk mail uses the program's own copy of the mail component.
  vorlin::mail::RegisterBuiltInMailComponent();
  QApplication app(argc, argv);
  // The application's title; the windows' own titles say what they show,
  // so the desktop gets no title to append to them.
  QApplication::setApplicationName(QString::fromUtf8(vorlin::kApplicationTitle));
  vorlin::InstallQtCzechTexts();
  // The program's own format settings decide how values look, never the
  // desktop's locale, so they are set once here and kept.
  vorlin::NormalizeDateFormat(vorlin::FormatSettings());
  const QStringList arguments = QApplication::arguments();
  const std::string file =
      arguments.size() > 1 ? std::filesystem::absolute(arguments[1].toStdString()).string() : std::string();
  vorlin::TMEdEndUser window(vorlin::ProgramFolder(), file);
  window.show();
  return QApplication::exec();
}

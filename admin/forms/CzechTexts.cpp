#include "admin/forms/CzechTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace vorlin {

const char* const kApplicationTitle = "Editor účtů";

bool InstallQtCzechTexts() {
  // Owned by the application: it must live as long as the texts are used.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load("qtbase_cs", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

}  // namespace vorlin

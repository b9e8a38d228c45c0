/*
 * Opens the main window on a folder whose ini file sets Port=8181. It then checks the window
 * title, and that the settings action opens the user settings dialog for that folder showing the
 * port from the file.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <string>

#include "admin/main/AdminMainWindow.h"
#include "admin/settings/UserSettings.h"
#include "tests/support/TempDir.h"

namespace vorlin {
namespace {

TEST(AdminMainWindow, MenuOpensTheSettingsOfTheFolder) {
  testing::TempDir folder;
  folder.Write("vorlin.ini", "[OPTIONS]\nPort=8181\n");
  TAdminMainWindow window(folder.Path());
  EXPECT_EQ(window.windowTitle(), "Editor účtů");

  std::string shownFolder, shownPort;
  // The dialog is modal, so trigger() returns only after it closes. A 10 ms timer running inside
  // the dialog's event loop finds it among the visible top-level widgets, reads its folder and
  // port, and rejects it.
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = dynamic_cast<TDlgUserSettings*>(widget);
      if (!dialog || !dialog->isVisible()) continue;
      shownFolder = dialog->Folder();
      shownPort = dialog->findChild<QLineEdit*>("Port")->text().toStdString();
      watcher.stop();
      dialog->reject();  // nothing changed: closes without a question
    }
  });
  watcher.start(10);
  window.findChild<QAction*>("actUserSettings")->trigger();
  EXPECT_EQ(shownFolder, folder.Path());
  EXPECT_EQ(shownPort, "8181");
}

}  // namespace
}  // namespace vorlin

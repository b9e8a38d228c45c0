/*
 * The administration program's main window has a File menu with the settings dialog and Quit, and
 * shows the application folder in the middle. It restores its placement on opening and saves it on
 * closing, in the user's Qt settings.
 */
#include "admin/main/AdminMainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>

#include <exception>

#include "admin/settings/UserSettings.h"

namespace vorlin {

namespace {
// Window placement is kept per user, as every desktop program's.
QSettings PlacementSettings() { return QSettings("lxr", "vorlin_admin"); }
}  // namespace

TAdminMainWindow::TAdminMainWindow(std::string folder) : folder_(std::move(folder)) {
  setWindowTitle("Editor účtů");
  QMenu* file = menuBar()->addMenu("&Soubor");
  QAction* settings = file->addAction("Vzhled a další možnosti...");
  settings->setObjectName("actUserSettings");
  connect(settings, &QAction::triggered, this, [this] { EditSettings(); });
  file->addSeparator();
  QAction* quit = file->addAction("&Konec");
  quit->setShortcut(QKeySequence::Quit);
  connect(quit, &QAction::triggered, this, &QWidget::close);

  auto* folderLabel = new QLabel(QString::fromStdString(folder_), this);
  folderLabel->setAlignment(Qt::AlignCenter);
  setCentralWidget(folderLabel);
  resize(640, 400);
  // This runs after resize, so a saved placement replaces the 640 by 400 default; with nothing
  // saved, the value is empty and the default stays.
  restoreGeometry(PlacementSettings().value("MainWindow/geometry").toByteArray());
}

void TAdminMainWindow::EditSettings() {
  try {
    EditUserSettings(folder_, this);
  } catch (const std::exception& e) {
    // The message is shown exactly as e.what() gives it, without going through ErrorText.
    QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
  }
}

void TAdminMainWindow::closeEvent(QCloseEvent* event) {
  PlacementSettings().setValue("MainWindow/geometry", saveGeometry());
  event->accept();
}

}  // namespace vorlin

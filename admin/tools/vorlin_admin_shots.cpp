// vorlin_admin_shots [--home DIR] OUT_DIR: opens the main window over the
// application folder's model and saves its picture as OUT_DIR/main-window.png,
// and one of the account editor over the first account as
// OUT_DIR/account-editor.png, and of the connection editor over its data
// connection as OUT_DIR/connection-editor.png; then opens the settings dialog over the
// folder's settings, as the main window does, shows every page in turn and
// saves a picture of the dialog as OUT_DIR/settings-<id>.png. Nothing is
// saved into the folder.
// Run under a display (scripts/admin-screenshots.sh starts one).
#include <QApplication>
#include <QDir>
#include <QDialog>
#include <QThread>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <cstdio>
#include <exception>

#include "admin/editor/MEdEndUser.h"
#include "admin/editor/edConnManager.h"
#include "admin/editor/edUserAccount.h"
#include "admin/editor/fmEdList.h"
#include "admin/forms/CzechTexts.h"
#include "admin/settings/UserSettings.h"
#include "common/model/ObjModel.h"
#include "common/model/UserSettingsStore.h"
#include "platform/core/AppPaths.h"

namespace {

// Lets the window manager and the X server catch up with a change.
void Settle() {
  for (int i = 0; i < 10; ++i) {
    QApplication::processEvents();
    QThread::msleep(30);
  }
}

bool Save(QWidget& widget, const QString& file) {
  if (!widget.grab().save(file)) {
    std::fprintf(stderr, "Cannot write %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

// The picture of a dialog that the program shows modally, shown here
// without blocking.
bool ShootDialog(QDialog& dialog, const QString& file) {
  dialog.show();
  Settle();
  const bool saved = Save(dialog, file);
  dialog.reject();
  return saved;
}

bool ShootMainWindow(const QString& outDir) {
  // A model without a data connection asks for one at start; the picture is
  // of the window, so the question is dismissed.
  QTimer dismiss;
  QObject::connect(&dismiss, &QTimer::timeout, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
  dismiss.start(50);
  vorlin::TMEdEndUser window(vorlin::ProgramFolder());
  window.resize(1280, 800);  // the whole screen
  window.show();
  Settle();
  if (!Save(window, QDir(outDir).filePath("main-window.png"))) return false;
  dismiss.stop();
  auto* account = dynamic_cast<vorlin::TUserAccount*>(window.AccountList().Selected());
  if (!account) {
    std::fprintf(stderr, "The folder's model has no account to show\n");
    return false;
  }
  vorlin::Tfrm_edUserAccount editor(*account, &window);
  if (!ShootDialog(editor, QDir(outDir).filePath("account-editor.png"))) return false;
  vorlin::Tfrm_edConnManager connection(window.Model().UserConnection(), &window);
  return ShootDialog(connection, QDir(outDir).filePath("connection-editor.png"));
}

int TakeShots(const QString& outDir) {
  if (!ShootMainWindow(outDir)) return 1;
  vorlin::TUserSettings settings;
  settings.LoadFromFolder(vorlin::ProgramFolder());
  vorlin::TDlgUserSettings dialog(settings, vorlin::ProgramFolder());
  dialog.show();
  Settle();
  int taken = 0;
  for (QTreeWidgetItemIterator it(dialog.Tree()); *it; ++it) {
    if (!dialog.PageOf(*it)) continue;
    const int id = vorlin::TDlgZMSettings::PageIdOf(*it);
    dialog.SelectNode(*it);
    Settle();
    if (!Save(dialog, QDir(outDir).filePath(QString("settings-%1.png").arg(id)))) return 1;
    ++taken;
  }
  return taken > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  vorlin::InitAppPaths(argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(vorlin::kApplicationTitle));
  vorlin::InstallQtCzechTexts();
  if (argc != 2) {
    std::fprintf(stderr, "usage: vorlin_admin_shots [--home DIR] OUT_DIR\n");
    return 2;
  }
  try {
    return TakeShots(QString::fromLocal8Bit(argv[1]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

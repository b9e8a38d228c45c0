/*
 * Builds and runs the desktop host's main window over a server adapter. The constructor creates
 * the actions and menus; FormCreate then creates the adapter, installs the error handler, arms the
 * status timer, starts the server and schedules the move into the tray. Every adapter command goes
 * through RunOnAdapter, which catches errors and refreshes the actions' enabled state. Closing is
 * steered by two flags: exiting_ separates a real exit (Konec, end of session, a signal) from the
 * close button, which only hides the window, and sessionEnding_ skips the disconnect question.
 * RunDesktopWindow ties the Qt application, the tray check and the end signals together.
 */
#include "server/host/SvcMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/core/TextUtil.h"
#include "platform/service/ServiceHost.h"
#include "server/host/LX_Svc.h"
#include "server/host/LX_WebModule.h"

namespace vorlin {

namespace {

// Set as the application name, which then prefixes the window caption and titles every message
// box.
constexpr char kApplicationTitle[] = "Vorlin WEB Server";

// The program's icon: the tray shows nothing without one.
QIcon ProgramIcon() {
  // A 32 by 32 square in one colour with a bold white letter centred on it, drawn in code so that
  // the tray always has an icon.
  QPixmap picture(32, 32);
  picture.fill(QColor(0x1f, 0x4e, 0x8c));
  QPainter painter(&picture);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(24);
  painter.setFont(font);
  painter.drawText(picture.rect(), Qt::AlignCenter, "V");
  return QIcon(picture);
}

// Treats an unset and an empty environment value alike, returning null for both, so that callers
// test a single pointer.
const char* BlankOr(const char* value) { return value && *value ? value : nullptr; }

}  // namespace

std::string VersionCaptionText(const std::string& version) {
  std::vector<int> parts;
  for (size_t from = 0;;) {
    size_t dot = version.find('.', from);
    std::optional<int> part = ParseInt(version.substr(from, dot == std::string::npos ? dot : dot - from));
    if (!part || *part < 0) return "0.00";
    parts.push_back(*part);
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  if (parts.size() != 4) return "0.00";
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + std::to_string(parts[2]);
}

// The actions must exist before BuildMenus adds them. The tray icon is created here, but it gets
// its picture in FormCreate and its menu in DelayedHide.
TfrmServiceMainBase::TfrmServiceMainBase() {
  BuildActions();
  BuildMenus();
  NotificationIcon = new TNotificationIcon(this);
  NotificationIcon->OnDblClick = [this] { NotificationIconDblClick(); };
  resize(320, 120);
}

TfrmServiceMainBase::~TfrmServiceMainBase() {
  // The previous handler is restored only if FormCreate installed this window's handler. A failing
  // stop is printed rather than thrown, because this runs in the destructor.
  if (handlingApplicationErrors_) SetApplicationExceptionHandler(std::move(previousExceptionHandler_));
  if (adapter_) {
    try {
      adapter_->StopServer();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
    }
  }
  adapter_.reset();
}

void TfrmServiceMainBase::BuildActions() {
  actStartServer = new QAction("Start server", this);
  actStopServer = new QAction("Stop server", this);
  actExit = new QAction("Konec", this);
  // Each menu command goes through RunOnAdapter, so the enabled state of Start and Stop follows at
  // once instead of waiting for the next timer tick.
  connect(actStartServer, &QAction::triggered, this, [this] { RunOnAdapter([](auto& a) { a.StartServer(); }); });
  connect(actStopServer, &QAction::triggered, this, [this] { RunOnAdapter([](auto& a) { a.StopServer(); }); });
  // exiting_ is set before close so that FormCloseQuery treats this as a real exit and not as a
  // request to hide.
  connect(actExit, &QAction::triggered, this, [this] {
    exiting_ = true;
    close();
  });
}

void TfrmServiceMainBase::BuildMenus() {
  MainMenu1 = menuBar()->addMenu("Server");
  PopupMenu1 = new QMenu(this);
  // Both menus share the same three actions, so each enable or disable done by UpdateStatus shows
  // in the menu bar and in the tray menu alike.
  for (QMenu* menu : {MainMenu1, PopupMenu1}) menu->addActions({actStartServer, actStopServer, actExit});
}

void TfrmServiceMainBase::FormCreate(std::chrono::milliseconds hideDelay) {
  setWindowTitle(QCoreApplication::applicationName() + " " +
                 QString::fromStdString(VersionCaptionText(VORLIN_VERSION_TEXT)));
  adapter_ = CreateAdapter();
  // RunDesktopWindow sets ProgramIcon as the application icon before this runs, so the tray gets
  // that picture.
  if (!QApplication::windowIcon().isNull()) NotificationIcon->SetIcon(QApplication::windowIcon());
  // The window stays visible for hideDelay (2000 ms by default), then DelayedHide moves it into
  // the tray.
  QTimer::singleShot(hideDelay, this, [this] { DelayedHide(); });
  statusTimer_ = new QTimer(this);
  connect(statusTimer_, &QTimer::timeout, this, [this] { UpdateStatus(); });
  statusTimer_->start(kStatusInterval);
  // When the desktop session asks to end, the program exits without the disconnect question.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { QueryEndSession(); });
  // Errors that escape a web module arrive on connection threads; a box may
  // only be shown by the window's own thread, so the message travels there.
  previousExceptionHandler_ = SetApplicationExceptionHandler([this](const std::exception& error) {
    // The text is copied into a std::string because the exception no longer exists when the queued
    // call runs on the window's thread.
    QMetaObject::invokeMethod(this, [this, message = std::string(error.what())] { ShowError(message); },
                              Qt::QueuedConnection);
  });
  // Tells the destructor that a handler was installed and the previous one must be restored.
  handlingApplicationErrors_ = true;
  // Any error from this start goes through RunOnAdapter and is printed to standard error; no box
  // is shown.
  RunOnAdapter([](auto& a) { a.StartServer(); });
}

// With no adapter, the command is skipped and only UpdateStatus runs, which disables both Start
// and Stop.
template <class Command>
void TfrmServiceMainBase::RunOnAdapter(Command command) {
  if (adapter_) {
    try {
      command(*adapter_);
    } catch (const std::exception& e) {
      // Every adapter error is passed as a network-layer error, so commands from the menu also
      // report only to standard error.
      DoOnException(e, true);
    }
  }
  UpdateStatus();
}

void TfrmServiceMainBase::DoOnException(const std::exception& error, bool fromNetworkLayer) {
  // The listeners' own errors (a port that cannot be bound) are not the
  // user's to acknowledge; the tip tells that the server stands.
  if (fromNetworkLayer) {
    std::fprintf(stderr, "%s\n", error.what());
    std::fflush(stderr);
    return;
  }
  // Errors that do not come from the network layer reach the user in the error box.
  ShowError(error.what());
}

void TfrmServiceMainBase::ShowError(const std::string& message) {
  QMessageBox::critical(this, QCoreApplication::applicationName(), QString::fromStdString(message));
}

bool TfrmServiceMainBase::ConfirmDisconnect() {
  return QMessageBox::question(this, QCoreApplication::applicationName(),
                               "Tato akce odpojí připojené klienty. Určitě chcete server ukončit?",
                               QMessageBox::Yes | QMessageBox::Cancel) == QMessageBox::Yes;
}

void TfrmServiceMainBase::DelayedHide() {
  hide();
  // The minimized flag is cleared so that the window comes back in its normal state when it is
  // shown again from the tray.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  // The tray menu is attached only once the window is hidden; before that, the window's own menu
  // bar serves.
  NotificationIcon->SetPopupMenu(PopupMenu1);
}

void TfrmServiceMainBase::UpdateStatus() {
  // When there is no adapter, both expressions are false, so both actions are disabled.
  actStartServer->setEnabled(adapter_ && !adapter_->IsActive());
  actStopServer->setEnabled(adapter_ && adapter_->IsActive());
}

void TfrmServiceMainBase::QueryEndSession() {
  // sessionEnding_ makes FormCloseQuery skip the question, and the session end does not wait for a
  // user.
  sessionEnding_ = true;
  exiting_ = true;
  close();
}

void TfrmServiceMainBase::NotificationIconDblClick() {
  showNormal();
  raise();
  activateWindow();
}

// The close button only hides the window. A real exit with no adapter closes at once. With clients
// connected and no session end, Cancel clears exiting_ and keeps the window, so the next click on
// the close button hides it again. Otherwise the server disconnects its clients and stops, then
// the window closes. Example: Konec with 2 clients and Yes calls DisconnectAll, then StopServer if
// the server is active.
bool TfrmServiceMainBase::FormCloseQuery() {
  if (!exiting_) {
    hide();
    return false;
  }
  if (!adapter_) return true;
  // The count is read once, before DisconnectAll changes it.
  int clients = adapter_->ClientCount();
  if (!sessionEnding_ && clients > 0 && !ConfirmDisconnect()) {
    exiting_ = false;
    return false;
  }
  if (clients > 0) RunOnAdapter([](auto& a) { a.DisconnectAll(); });
  if (adapter_->IsActive()) RunOnAdapter([](auto& a) { a.StopServer(); });
  return true;
}

void TfrmServiceMainBase::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  event->accept();
  // The program must quit explicitly, because closing the last window was set not to end the
  // application.
  QCoreApplication::quit();
}

void TfrmServiceMainBase::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // When the window becomes active while an exit is still pending, close is tried again.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && exiting_) close();
}

void TfrmMainBase::UpdateStatus() {
  TfrmServiceMainBase::UpdateStatus();
  // Runs on every status tick (250 ms) and after each command, so the tray tip follows the
  // server's state.
  NotificationIcon->SetHint(ServerStatusText(dynamic_cast<const tLXRSoapServerAdapterObject*>(Adapter())));
}

std::unique_ptr<tServerAdapterObject> TfrmMainBase::CreateAdapter() {
  // The adapter is created with no service, as the header's comment on CreateAdapter says.
  return std::make_unique<tLXRSoapServerAdapterObject>(nullptr);
}

// Any one of the three variables, when set and not empty, counts as a display.
bool DesktopDisplayNamed() {
  return BlankOr(std::getenv("DISPLAY")) || BlankOr(std::getenv("WAYLAND_DISPLAY")) ||
         BlankOr(std::getenv("QT_QPA_PLATFORM"));
}

std::optional<int> RunDesktopWindow(int& argc, char** argv) {
  // A display that cannot be opened must not end the program: Qt then
  // falls back to drawing off screen, where there is no tray.
  if (!BlankOr(std::getenv("QT_QPA_PLATFORM")))
    ::setenv("QT_QPA_PLATFORM", BlankOr(std::getenv("WAYLAND_DISPLAY")) ? "wayland;xcb;offscreen" : "xcb;offscreen", 1);
  // Ctrl-C, SIGTERM and a hang-up are "Konec", as in the console.
  TSignalWaiter endSignals({SIGINT, SIGTERM, SIGHUP});
  // This comes after the platform variable is set, because Qt reads it while the application is
  // being constructed.
  QApplication application(argc, argv);
  // Returning nothing tells the caller to run the console host instead.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return std::nullopt;
  QApplication::setApplicationName(kApplicationTitle);
  QApplication::setWindowIcon(ProgramIcon());
  // Without this, hiding into the tray could end the program; quitting is done only in closeEvent.
  QApplication::setQuitOnLastWindowClosed(false);
  TfrmMain window;
  QSocketNotifier onSignal(endSignals.Fd(), QSocketNotifier::Read);
  // A signal ends the program the same way as the Konec menu item, including the disconnect
  // question when clients are connected.
  QObject::connect(&onSignal, &QSocketNotifier::activated, &window, [&] {
    endSignals.Wait(0);
    window.actExit->trigger();
  });
  // FormCreate runs once and before show, as its declaration requires.
  window.FormCreate();
  window.show();
  return application.exec();
}

}  // namespace vorlin

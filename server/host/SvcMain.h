// The desktop program's main window (run mode 3 with a display and a tray):
// a small window with the menu "Server" that hides itself a moment after
// start and leaves the tray icon, whose tip tells whether the server runs
// and on which ports. It knows the server only through the adapter.
//   TfrmServiceMainBase  the generic window over any adapter
//   TfrmMainBase         the server's window: its adapter and its tray tip
//   TfrmMain             the window the program creates
#pragma once

#include <QMainWindow>
#include <QMenu>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/host/NtfyIcon.h"
#include "server/host/SvcBase.h"

class QAction;
class QCloseEvent;
class QSessionManager;
class QTimer;

namespace vorlin {

// "major.minorrelease" of a version "major.minor.release.build"
// ("3.2.1.45" gives "3.21"); "0.00" when the text is no such version.
std::string VersionCaptionText(const std::string& version);

class TfrmServiceMainBase : public QMainWindow {
 public:
  static constexpr std::chrono::milliseconds kHideDelay{2000};
  static constexpr std::chrono::milliseconds kStatusInterval{250};

  TfrmServiceMainBase();
  // FormDestroy: stops the server when there is an adapter, then frees it.
  ~TfrmServiceMainBase() override;

  // The start-up, run by whoever created the window, once, before the
  // window is shown: caption, CreateAdapter, the tray icon from the
  // application's icon, the delayed hide after hideDelay, the status timer,
  // the end-of-session handling, the process's handler of errors that
  // escape a web module (shown in the error box; the window gives the
  // previous handler back when it goes), then StartServer (an error of the
  // start is dropped; the tip then tells that the server stands).
  void FormCreate(std::chrono::milliseconds hideDelay = kHideDelay);

  QAction* actStartServer = nullptr;
  QAction* actStopServer = nullptr;
  QAction* actExit = nullptr;
  QMenu* MainMenu1 = nullptr;  // the menu bar's "Server"
  QMenu* PopupMenu1 = nullptr;
  TNotificationIcon* NotificationIcon = nullptr;

  tServerAdapterObject* Adapter() const { return adapter_.get(); }
  bool Exiting() const { return exiting_; }
  bool SessionEnding() const { return sessionEnding_; }

  // The delayed hide: hides the window and gives the tray its menu.
  void DelayedHide();
  // The actions' state (and, in descendants, the tip); the window runs it
  // every kStatusInterval and after each command.
  virtual void UpdateStatus();
  // The system asks whether the session may end: the server is stopped
  // without questions and the program ends.
  void QueryEndSession();
  void NotificationIconDblClick();

 protected:
  virtual std::unique_ptr<tServerAdapterObject> CreateAdapter() = 0;
  // Asks whether to disconnect counted clients; true for Yes.
  virtual bool ConfirmDisconnect();
  // Shows an error that is not the network layer's in the standard box.
  virtual void ShowError(const std::string& message);

  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void BuildActions();
  void BuildMenus();
  // Runs an adapter command; the network layer's errors are dropped.
  template <class Command>
  void RunOnAdapter(Command command);
  void DoOnException(const std::exception& error, bool fromNetworkLayer);
  bool FormCloseQuery();

  std::unique_ptr<tServerAdapterObject> adapter_;
  std::function<void(const std::exception&)> previousExceptionHandler_;
  bool handlingApplicationErrors_ = false;
  QTimer* statusTimer_ = nullptr;
  bool exiting_ = false;
  bool sessionEnding_ = false;
};

class TfrmMainBase : public TfrmServiceMainBase {
 public:
  // The actions, then the tray tip: ServerStatusText of the adapter.
  void UpdateStatus() override;

 protected:
  // A tLXRSoapServerAdapterObject with no service.
  std::unique_ptr<tServerAdapterObject> CreateAdapter() override;
};

class TfrmMain : public TfrmMainBase {};

// Whether run mode 3 can show the window: a display is named
// ($DISPLAY or $WAYLAND_DISPLAY) or a Qt platform is chosen explicitly.
bool DesktopDisplayNamed();

// Runs the window with its tray when the display can be opened and has a
// system tray: the exit code. Nothing when there is no tray; the caller
// then runs the console host.
std::optional<int> RunDesktopWindow(int& argc, char** argv);

}  // namespace vorlin

// The desktop window and its tray icon, drawn off screen: start state,
// commands through the adapter, closing, the end of the session, the
// delayed hide and the tip texts of the real server.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

#include "server/host/LX_Svc.h"
#include "server/host/LX_WebModule.h"
#include "server/host/SvcMain.h"
#include "tests/support/Certs.h"
#include "tests/support/Ports.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestAdapter.h"

// Fontconfig keeps its configuration until FcFini, which Qt never calls;
// the leak checker of the sanitizer build is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace vorlin {
namespace {

using namespace std::chrono_literals;
using test::TTestAdapter;

// Builds the one QApplication on first call and never deletes it, so every test in the process
// shares it. argc and argv are static because QApplication keeps references to them for its whole
// lifetime.
QApplication& Application() {
  static int argc = 1;
  static char name[] = "test_desktop";
  static char* argv[] = {name, nullptr};
  static QApplication* application = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto* app = new QApplication(argc, argv);
    QApplication::setApplicationName("Vorlin WEB Server");
    // The window icon matters: TrayTipTest shows the tray icon is shown only with a picture, so
    // without this NotificationIcon->Shown() in the start test would be false.
    QPixmap picture(16, 16);
    picture.fill(Qt::blue);
    QApplication::setWindowIcon(QIcon(picture));
    return app;
  }();
  return *application;
}

// Action texts in menu order, so comparing the lists also checks the order of the commands.
QStringList Texts(const QMenu* menu) {
  QStringList texts;
  for (const QAction* action : menu->actions()) texts << action->text();
  return texts;
}

// The generic window over a test adapter, with the questions answered by
// the test and the error boxes collected.
class TTestWindow : public TfrmServiceMainBase {
 public:
  // Set by CreateAdapter to the adapter handed to the base class. It stays null when withAdapter
  // is false. After the window is destroyed it dangles.
  TTestAdapter* adapter = nullptr;  // owned by the window
  // The settings below must be set before FormCreate, because CreateAdapter copies startError and
  // count into the adapter when it is built.
  bool withAdapter = true;
  std::string startError;
  // Left at -1 by the tests whose clients are not counted; 3 makes Konec ask before stopping.
  int count = -1;
  bool answerYes = false;
  // Counts ConfirmDisconnect calls; each call is answered with answerYes instead of showing a
  // dialog.
  int questions = 0;
  std::vector<std::string> errors;

 protected:
  // Returning null leaves the window without a server, and then both server commands stay
  // disabled.
  std::unique_ptr<tServerAdapterObject> CreateAdapter() override {
    if (!withAdapter) return nullptr;
    auto created = std::make_unique<TTestAdapter>();
    created->startError = startError;
    created->count = count;
    adapter = created.get();
    return created;
  }
  bool ConfirmDisconnect() override {
    ++questions;
    return answerYes;
  }
  void ShowError(const std::string& message) override { errors.push_back(message); }
};

class MainWindowTest : public ::testing::Test {
 protected:
  // Makes sure the application exists before any widget is built.
  void SetUp() override { Application(); }

  // A window after FormCreate whose delayed hide waits for the test.
  std::unique_ptr<TTestWindow> Created(std::function<void(TTestWindow&)> prepare = {}) {
    auto window = std::make_unique<TTestWindow>();
    if (prepare) prepare(*window);
    window->FormCreate(1h);
    window->show();
    return window;
  }
};

// FormCreate starts the server once, so Stop is enabled and Start disabled. The title is the
// application name plus the version caption. The menu bar and the tray popup offer the same three
// commands, but the tray icon has no popup attached yet.
TEST_F(MainWindowTest, StartsTheServerAndOffersItsCommands) {
  auto window = Created();
  ASSERT_NE(window->adapter, nullptr);
  EXPECT_EQ(window->adapter->starts, 1);
  EXPECT_TRUE(window->adapter->active);
  EXPECT_EQ(window->windowTitle(), "Vorlin WEB Server " + QString::fromStdString(VersionCaptionText(VORLIN_VERSION_TEXT)));
  EXPECT_FALSE(window->actStartServer->isEnabled());
  EXPECT_TRUE(window->actStopServer->isEnabled());
  EXPECT_EQ(window->MainMenu1->title(), "Server");
  EXPECT_EQ(window->menuBar()->actions().size(), 1);
  const QStringList commands{"Start server", "Stop server", "Konec"};
  EXPECT_EQ(Texts(window->MainMenu1), commands);
  EXPECT_EQ(Texts(window->PopupMenu1), commands);
  EXPECT_EQ(window->PopupMenu1->defaultAction(), nullptr);
  EXPECT_TRUE(window->NotificationIcon->Shown());  // the application's icon went to the tray
  EXPECT_EQ(window->NotificationIcon->PopupMenu(), nullptr);
  EXPECT_TRUE(window->isVisible());
}

// Each command calls the adapter once and swaps which of the two commands is enabled.
TEST_F(MainWindowTest, StopAndStartGoThroughTheAdapterAndSwitchTheCommands) {
  auto window = Created();
  window->actStopServer->trigger();
  EXPECT_EQ(window->adapter->stops, 1);
  EXPECT_TRUE(window->actStartServer->isEnabled());
  EXPECT_FALSE(window->actStopServer->isEnabled());
  window->actStartServer->trigger();
  EXPECT_EQ(window->adapter->starts, 2);
  EXPECT_FALSE(window->actStartServer->isEnabled());
  EXPECT_TRUE(window->actStopServer->isEnabled());
}

TEST_F(MainWindowTest, TheCloseButtonOnlyHidesTheWindowAndTheServerRunsOn) {
  auto window = Created();
  // close() returns false because the close is refused. The window only hides, and the server is
  // neither stopped nor disconnected.
  EXPECT_FALSE(window->close());
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(window->adapter->active);
  EXPECT_EQ(window->adapter->stops, 0);
  // A double click on the tray icon brings it back, also before the delayed hide.
  window->NotificationIcon->HandleActivation(QSystemTrayIcon::DoubleClick, {});
  EXPECT_TRUE(window->isVisible());
}

// With count at -1 Konec asks nothing, disconnects nobody, stops the server once and marks the
// window as exiting.
TEST_F(MainWindowTest, KonecStopsTheServerWithoutAQuestionWhenClientsAreNotCounted) {
  auto window = Created();
  window->actExit->trigger();
  EXPECT_TRUE(window->Exiting());
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->questions, 0);
  EXPECT_EQ(window->adapter->disconnects, 0);
  EXPECT_EQ(window->adapter->stops, 1);
}

// A "no" answer keeps the window visible and the server active. A "yes" answer disconnects the
// clients once, stops the server and hides the window.
TEST_F(MainWindowTest, KonecWithCountedClientsAsksAndKeepsRunningUnlessConfirmed) {
  struct Case {
    bool yes;
    bool closed;
  };
  for (Case c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.yes);
    auto window = Created([&](TTestWindow& w) {
      w.count = 3;
      w.answerYes = c.yes;
    });
    window->actExit->trigger();
    EXPECT_EQ(window->questions, 1);
    EXPECT_EQ(window->Exiting(), c.closed);
    EXPECT_EQ(window->isVisible(), !c.closed);
    EXPECT_EQ(window->adapter->disconnects, c.closed ? 1 : 0);
    EXPECT_EQ(window->adapter->active, !c.closed);
  }
}

// Even with three counted clients the end of the session never asks. It disconnects the clients
// and stops the server.
TEST_F(MainWindowTest, TheEndOfTheSessionStopsTheServerWithoutAnyQuestion) {
  auto window = Created([](TTestWindow& w) { w.count = 3; });
  window->QueryEndSession();
  EXPECT_TRUE(window->SessionEnding());
  EXPECT_EQ(window->questions, 0);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->adapter->disconnects, 1);
  EXPECT_FALSE(window->adapter->active);
}

// The adapter is owned by the window, so after reset its counters cannot be read. The onStop hook
// records the stop in a local counter instead.
TEST_F(MainWindowTest, DestroyingTheWindowStopsTheServerAndFreesTheAdapter) {
  auto window = Created();
  int stopsSeen = 0;
  window->adapter->onStop = [&] { ++stopsSeen; };
  window.reset();
  EXPECT_EQ(stopsSeen, 1);
}

// A failed start is not shown in an error box. The server stays stopped with Start enabled, and
// triggering Start calls the adapter again.
TEST_F(MainWindowTest, AFailedStartIsDroppedAndLeavesStartEnabled) {
  auto window = Created([](TTestWindow& w) { w.startError = "Could not bind socket on port 80"; });
  EXPECT_EQ(window->adapter->starts, 1);
  EXPECT_TRUE(window->errors.empty());
  EXPECT_TRUE(window->actStartServer->isEnabled());
  EXPECT_FALSE(window->actStopServer->isEnabled());
  window->actStartServer->trigger();
  EXPECT_EQ(window->adapter->starts, 2);
  EXPECT_TRUE(window->errors.empty());
}

// An error that escaped a web module on a connection thread is shown by
// the window's thread; once the window is gone nobody is told of it.
TEST_F(MainWindowTest, ErrorsOfWebModulesReachTheErrorBoxOnTheWindowsThread) {
  auto window = Created();
  // The exception is raised on a thread other than the window's, and that thread is joined before
  // the check below.
  std::thread([] { ApplicationHandleException(std::runtime_error("Chyba modulu")); }).join();
  EXPECT_TRUE(window->errors.empty());  // not shown from the connection thread
  // qWaitFor runs the event loop for up to ten seconds, which lets the queued delivery reach
  // ShowError.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->errors.empty(); }, 10000));
  EXPECT_EQ(window->errors, std::vector<std::string>{"Chyba modulu"});
  window.reset();
  // Raised with no window left; processEvents lets any queued delivery run, and the test only
  // requires that nothing reaches the destroyed window.
  ApplicationHandleException(std::runtime_error("after the window"));
  QCoreApplication::processEvents();
}

TEST_F(MainWindowTest, WithoutAdapterBothCommandsStayDisabled) {
  auto window = Created([](TTestWindow& w) { w.withAdapter = false; });
  EXPECT_FALSE(window->actStartServer->isEnabled());
  EXPECT_FALSE(window->actStopServer->isEnabled());
  // Konec still hides the window when there is no server to stop.
  window->actExit->trigger();
  EXPECT_FALSE(window->isVisible());
}

// Before the delayed hide a right click opens no menu and is a plain click;
// afterwards it opens the three commands and raises no click.
TEST_F(MainWindowTest, TheDelayedHideHidesTheWindowAndGivesTheTrayItsMenu) {
  // Built without Created so the click hook is in place before FormCreate and the delay can be 50
  // ms.
  auto window = std::make_unique<TTestWindow>();
  std::vector<TMouseButton> clicks;
  window->NotificationIcon->OnClick = [&](TMouseButton b) { clicks.push_back(b); };
  window->FormCreate(50ms);
  window->show();
  window->NotificationIcon->HandleActivation(QSystemTrayIcon::Context, {10, 10});
  EXPECT_EQ(clicks, std::vector<TMouseButton>{TMouseButton::Right});
  EXPECT_FALSE(window->PopupMenu1->isVisible());

  // Waits for the delayed hide. After it the tray popup is attached, the window is hidden rather
  // than minimized, and the server still runs.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
  EXPECT_EQ(window->NotificationIcon->PopupMenu(), window->PopupMenu1);
  EXPECT_FALSE(window->isMinimized());
  EXPECT_TRUE(window->adapter->active);

  // Now the right click opens the popup and adds no click, so clicks keeps its single entry.
  window->NotificationIcon->HandleActivation(QSystemTrayIcon::Context, {10, 10});
  EXPECT_TRUE(window->PopupMenu1->isVisible());
  EXPECT_EQ(clicks.size(), 1u);
  // The menu is hidden again so the disabled-icon check starts from a closed menu.
  window->PopupMenu1->hide();
  // A disabled icon ignores the tray.
  window->NotificationIcon->SetEnabled(false);
  // A left click on the disabled icon raises no click either.
  window->NotificationIcon->HandleActivation(QSystemTrayIcon::Trigger, {});
  EXPECT_EQ(clicks.size(), 1u);
}

// Hint returns the text unchanged. The tip shows only the part before the first '|', cut to 127
// characters, with '\r' turned into '\n'. With 127 'b' before the bar, the part is exactly 127
// characters long, so nothing is cut.
TEST(TrayTipTest, ShowsThePartBeforeTheBarCutTo127Characters) {
  struct Case {
    std::string hint;
    QString shown;
  };
  const std::string long128(128, 'a');
  const Case cases[] = {
      {"Vorlin server stojí", "Vorlin server stojí"},
      {"krátký|dlouhý popis", "krátký"},
      {long128, QString(127, 'a')},
      {std::string(127, 'b') + "|c", QString(127, 'b')},
      {"a\rb", "a\nb"},
      {"", ""},
  };
  // Created before any icon is built, as in the other tests.
  Application();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint);
    TNotificationIcon icon;
    icon.SetHint(c.hint);
    EXPECT_EQ(icon.Hint(), c.hint);
    EXPECT_EQ(icon.ShownTip(), c.shown);
  }
}

// An icon starts active but without a picture. It is shown only while it is active and has a
// non-null icon, and clearing either hides it again.
TEST(TrayTipTest, TheIconShowsOnlyWhileActiveAndWithAPicture) {
  Application();
  TNotificationIcon icon;
  EXPECT_FALSE(icon.Shown());
  QPixmap picture(16, 16);
  picture.fill(Qt::red);
  icon.SetIcon(QIcon(picture));
  EXPECT_TRUE(icon.Shown());
  icon.SetActive(false);
  EXPECT_FALSE(icon.Shown());
  icon.SetActive(true);
  EXPECT_TRUE(icon.Shown());
  icon.SetIcon(QIcon());
  EXPECT_FALSE(icon.Shown());
}

TEST(VersionCaptionTest, MajorDotMinorAndRelease) {
  EXPECT_EQ(VersionCaptionText("3.2.1.45"), "3.21");
  EXPECT_EQ(VersionCaptionText("1.0.0.1"), "1.00");
  EXPECT_EQ(VersionCaptionText(""), "0.00");
  EXPECT_EQ(VersionCaptionText("1.2.3"), "0.00");
  EXPECT_EQ(VersionCaptionText("1.x.3.4"), "0.00");
}

// The server's own window over the real server in a temporary application
// folder: the tip follows the listeners.
class ServerWindowTest : public ::testing::Test {
 protected:
  // Saves the process values and points the configuration at vorlin.ini in the temporary folder.
  // TearDown puts them back so that later tests see the original values.
  void SetUp() override {
    Application();
    saved_ = ServerProcessValues();
    SetServerProcessValues({"LXRVorlin_Service", "Vorlin", app_.File("vorlin.ini")});
  }
  void TearDown() override { SetServerProcessValues(saved_); }

  // Each call rewrites the whole file. The document root is the folder itself, every address is
  // allowed, request logging is off, and the lines of the case are appended.
  void WriteOptions(const std::string& lines) {
    app_.Write("vorlin.ini", "[OPTIONS]\nDOCROOT=.\nIPALLOW=*\nLogRequests=0\n" + lines);
  }

  std::unique_ptr<TfrmMain> Created() {
    auto window = std::make_unique<TfrmMain>();
    window->FormCreate(1h);
    return window;
  }

  testing::TempAppFolder app_;
  TServerProcessValues saved_;
};

TEST_F(ServerWindowTest, TipTellsThePortsWhileRunningAndThatTheServerStands) {
  // Three separate free loopback ports, one each for the main listener, the extra listener and the
  // SSL listener.
  const int port = testing::FreeLoopbackPort();
  const int more = testing::FreeLoopbackPort();
  const int ssl = testing::FreeLoopbackPort();
  testing::TestCertificate cert = testing::MakeTestCertificate(app_.Path());
  struct Case {
    std::string options;
    std::string tip;
  };
  const std::string p = std::to_string(port), m = std::to_string(more), s = std::to_string(ssl);
  // One port uses the singular wording and two ports are joined with a comma. An SSL listener adds
  // a second line after '\r', which the tray shows as a new line. With both ports at 0 nothing
  // listens, and the tip is the stopped text.
  const Case cases[] = {
      {"Port=" + p + "\nSSLPort=0\n", "Vorlin server běží na portu " + p},
      {"Port=" + p + "\nMorePorts=" + m + "\nSSLPort=0\n", "Vorlin server běží na portech " + p + "," + m},
      {"Port=" + p + "\nSSLPort=" + s + "\nSSLCERT=" + cert.certFile + "\nSSLKEY=" + cert.keyFile +
           "\nSSLPSWD=" + cert.password + "\n",
       "Vorlin server běží na portu " + p + "\rVorlin SSL server běží na portu " + s},
      {"Port=0\nSSLPort=0\n", "Vorlin server stojí"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    WriteOptions(c.options);
    auto window = Created();
    EXPECT_EQ(window->NotificationIcon->Hint(), c.tip);
    // Start stays enabled after FormCreate only when no listener came up.
    EXPECT_EQ(window->actStartServer->isEnabled(), c.tip == "Vorlin server stojí");
    // Stopping always leaves the stopped text and an enabled Start, whatever was running before.
    window->actStopServer->trigger();
    EXPECT_EQ(window->NotificationIcon->Hint(), "Vorlin server stojí");
    EXPECT_TRUE(window->actStartServer->isEnabled());
  }
}

}  // namespace
}  // namespace vorlin

// The server program: decides its run mode from the command line, keeps one
// server per application folder, and runs as the installer, the service or
// the desktop program (the window with its tray icon, or the console).
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/AppPaths.h"
#include "platform/core/FormatSettings.h"
#include "platform/mail/BuiltInMail.h"
#include "platform/service/InstanceLock.h"
#include "platform/service/ServiceHost.h"
#include "server/host/LX_Common.h"
#include "server/host/LX_Svc.h"
#include "server/host/LX_WebModule.h"
#include "server/host/SvcMain.h"
#include "server/host/SvcMainBase.h"
#include "server/web/acgiModule.h"
#include "server/web/mainMdl.h"

namespace vorlin {
namespace {

constexpr char kServiceName[] = "LXRVorlin_Service";
constexpr char kDisplayWord[] = "Vorlin";
constexpr char kInstanceLockName[] = "LXRVorlin_APP";
constexpr int kAlreadyRunningExitCode = 1;

// The server's console host: the server's adapter and its status text.
class TConsoleMain : public TConsoleServiceMainBase {
 protected:
  std::unique_ptr<tServerAdapterObject> CreateAdapter() override {
    return std::make_unique<tLXRSoapServerAdapterObject>(nullptr);
  }
  std::string StatusText() const override {
    return ServerStatusText(dynamic_cast<const tLXRSoapServerAdapterObject*>(Adapter()));
  }
};

// Without the defaults file there is no application to build (a folder that
// serves static files only); its pages then say what is missing.
bool HasApplication() {
  std::error_code ignored;
  return std::filesystem::exists(TWModule::DefaultsFileName(TLX_WebServerOptions::OptionsFileName()), ignored);
}

void InitProcessValues() {
  SetServerProcessValues({kServiceName, kDisplayWord, PathInProgramFolder("vorlin.ini")});
  AddReleaseCachesOnServerStop();
  // Options objects read the options files; after a stop the next start
  // builds them again from the files as they are then.
  AddServerStoppedHook(&ReleaseWebAppOptions);
  // Every start builds the application's options and model before a
  // listener opens: a file that cannot be read stops the start with its
  // message. A reload builds them beside those in use.
  AddServerStartingHook([] {
    if (!HasApplication()) return;
    TmainModule module;
    module.GetOptions();
  });
  AddServerReloadHook([] {
    if (!HasApplication()) return;
    TmainModule module;
    module.RebuildOptions(true);
  });
  // The application's module answers every path that no other module takes.
  RegisterWebModuleClass(WebModuleClassOf<TmainModule>("TmainModule"));
  // Its pages that work on the database wait for the database in a line of
  // their own, so that the others never wait behind a slow database.
  WebRequestHandler().SetDatabaseTest(&TmainModule::NeedsDatabase);
  // The server sends mail with its own copy of the component; plug-ins
  // loaded into it then get that copy too, registered or not.
  mail::RegisterBuiltInMailComponent();
}

int RunInstaller(const TRunModeChoice& choice) {
  TServiceApplication application;
  TLXRSoap_Service service;
  service.Init(kServiceName);
  NormalizeDateFormat(FormatSettings());
  return application.RegisterServices({&service}, choice.Install, choice.Silent) ? 0 : 1;
}

int RunService() {
  TServiceApplication application;
  TLXRSoap_Service service;
  service.Init(kServiceName);
  NormalizeDateFormat(FormatSettings());
  return application.Run(service);
}

// The window with its tray when a display with a system tray is there;
// else the console, as on a server without a desktop.
int RunDesktop(int& argc, char** argv) {
  NormalizeDateFormat(FormatSettings());
  if (DesktopDisplayNamed())
    if (std::optional<int> exitCode = RunDesktopWindow(argc, argv)) return *exitCode;
  TConsoleMain host;
  return host.Run();
}

int Main(int argc, char** argv) {
  InitAppPaths(argc, argv);
  // The plug-ins this process loads find the class registry (for the mail
  // component they create) in the same application folder as the server,
  // also when --home named it.
  setenv("VORLIN_HOME", ProgramFolder().c_str(), 1);
  // A peer that closes its connection early must not end the server.
  std::signal(SIGPIPE, SIG_IGN);
  BlockControlSignals();
  InitProcessValues();
  TRunModeChoice choice = DecideRunMode(argc, argv);
  if (choice.RunMode == TRunMode::Install) return RunInstaller(choice);

  // Held until the process ends; the kernel drops it however the process ends.
  TInstanceLock instance(ProgramFolder(), kInstanceLockName);
  if (!instance.TryAcquire()) {
    // Not a success: whoever started this one (a terminal, a script, the
    // service manager's journal) must learn that it does not serve.
    std::fprintf(stderr, "LXRVorlin: Server je již spuštěn \n");
    return kAlreadyRunningExitCode;
  }
  instance.RecordPid();
  PrepareUserCookieSecret(TLX_WebServerOptions::OptionsFileName());
  return choice.RunMode == TRunMode::Service ? RunService() : RunDesktop(argc, argv);
}

}  // namespace
}  // namespace vorlin

int main(int argc, char** argv) {
  try {
    return vorlin::Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

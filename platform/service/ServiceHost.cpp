/*
 * Hosts a service object in this process: it writes or removes a systemd unit file and its wants
 * link, and it runs the service by turning signals read from a signalfd into calls of the
 * service's event methods. Run reports StartPending, calls OnStart, announces READY=1, and then
 * handles one signal at a time on the calling thread. Each transition sets a pending state and
 * reports it before calling the handler, then sets the final state from the handler's result. A
 * handler's exception is printed to standard error and never leaves Run.
 */
#include "platform/service/ServiceHost.h"

#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#ifdef VORLIN_HAVE_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

#include "platform/core/AppPaths.h"
#include "platform/service/UnitFile.h"

namespace vorlin {

namespace fs = std::filesystem;

namespace {

// The first argument 0 keeps NOTIFY_SOCKET in the environment, so later notifications still reach
// the manager; without libsystemd the message is dropped.
void NotifyManager(const std::string& state) {
#ifdef VORLIN_HAVE_SYSTEMD
  sd_notify(0, state.c_str());
#else
  (void)state;
#endif
}

bool IsPending(TServiceState state) {
  return state == TServiceState::StartPending || state == TServiceState::StopPending ||
         state == TServiceState::PausePending || state == TServiceState::ContinuePending;
}

// Named like the unit and placed in the folder that matches WantedBy=multi-user.target in
// UnitText.
std::string WantsLinkPath(const TService& service) {
  return UnitFolder() + "/multi-user.target.wants/" + service.Name + ".service";
}

// Type=notify only when the build can send READY=1; otherwise systemd would wait for a readiness
// message that never comes and fail the start on its timeout.
std::string UnitText(const TService& service) {
  std::string text;
  text += "[Unit]\n";
  text += "Description=" + service.DisplayName + "\n";
  text += "After=network.target\n\n";
  text += "[Service]\n";
#ifdef VORLIN_HAVE_SYSTEMD
  text += "Type=notify\n";
#else
  text += "Type=simple\n";
#endif
  text += "ExecStart=" + ServiceCommandLine() + "\n";
  // "systemctl reload" reads the options and the model again (SIGHUP).
  text += "ExecReload=/bin/kill -HUP $MAINPID\n";
  text += "\n";
  text += "[Install]\n";
  text += "WantedBy=multi-user.target\n";
  return text;
}

// lstat rather than stat, so a dangling symbolic link at the unit path also counts as existing and
// is not overwritten. OnAfterInstall runs only after both the file and the link exist.
void InstallService(TService& service) {
  std::string path = UnitFilePath(service.Name);
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) throw std::runtime_error("The unit file " + path + " already exists");
  TUnitFile::FromText(UnitText(service)).SaveToFile(path);
  std::error_code ec;
  std::string link = WantsLinkPath(service);
  fs::create_directories(fs::path(link).parent_path(), ec);
  if (!ec) {
    // create_symlink fails on an existing name, so an old link goes first; a missing one is no
    // error here.
    fs::remove(link, ec);
    fs::create_symlink(path, link, ec);
  }
  if (ec) throw std::system_error(ec, "Cannot link " + path + " into multi-user.target.wants");
  service.OnAfterInstall();
}

void UninstallService(TService& service) {
  std::string path = UnitFilePath(service.Name);
  std::error_code ec;
  fs::remove(WantsLinkPath(service), ec);
  if (ec) throw std::system_error(ec, "Cannot remove " + WantsLinkPath(service));
  // remove returns false with no error code when nothing was there, which becomes the "does not
  // exist" error; a missing link above is accepted.
  if (!fs::remove(path, ec)) {
    if (ec) throw std::system_error(ec, "Cannot remove " + path);
    throw std::runtime_error("The unit file " + path + " does not exist");
  }
}

// The format takes the display name, then the error text. The flush gets the line out before Run
// returns 1.
void PrintFailure(const char* format, const TService& service, const std::string& error) {
  std::fprintf(stderr, format, service.DisplayName.c_str(), error.c_str());
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace

// The word shown in STATUS=; "" only for a value outside the enum.
const char* ServiceStateName(TServiceState state) {
  switch (state) {
    case TServiceState::Stopped: return "Stopped";
    case TServiceState::StartPending: return "Starting";
    case TServiceState::StopPending: return "Stopping";
    case TServiceState::Running: return "Running";
    case TServiceState::ContinuePending: return "Continuing";
    case TServiceState::PausePending: return "Pausing";
    case TServiceState::Paused: return "Paused";
  }
  return "";
}

// Example: Running with StatusText "3 users" gives "STATUS=Running: 3 users". StartPending with
// WaitHint 5000 adds "EXTEND_TIMEOUT_USEC=5000000", converting ms to µs.
void TService::ReportStatus() const {
  TServiceState state = Status();
  std::string text = StatusText();
  std::string message = "STATUS=" + std::string(ServiceStateName(state)) + (text.empty() ? "" : ": " + text);
  if (IsPending(state)) message += "\nEXTEND_TIMEOUT_USEC=" + std::to_string(static_cast<long long>(WaitHint) * 1000);
  NotifyManager(message);
}

void BlockControlSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGUSR1);
  sigaddset(&set, SIGUSR2);
  if (int err = pthread_sigmask(SIG_BLOCK, &set, nullptr); err != 0)
    throw std::system_error(err, std::generic_category(), "Cannot block signals");
}

// The signals are blocked before the signalfd exists, since a signalfd only receives blocked
// signals; an unblocked one would still get its default action.
TSignalWaiter::TSignalWaiter(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : signals) sigaddset(&set, s);
  if (int err = pthread_sigmask(SIG_BLOCK, &set, nullptr); err != 0)
    throw std::system_error(err, std::generic_category(), "Cannot block signals");
  fd_ = ::signalfd(-1, &set, SFD_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "Cannot create signalfd");
}

TSignalWaiter::~TSignalWaiter() { ::close(fd_); }

// Number 0 in the returned value means the timeout passed. A short read loops back to poll.
TSignalWaiter::TSignal TSignalWaiter::WaitInfo(int timeoutMs) {
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    int n = ::poll(&p, 1, timeoutMs);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), "Cannot wait for signals");
    if (n == 0) return {};
    signalfd_siginfo info;
    ssize_t got = ::read(fd_, &info, sizeof info);
    if (got == static_cast<ssize_t>(sizeof info))
      return {static_cast<int>(info.ssi_signo), info.ssi_code == SI_QUEUE, info.ssi_int};
    if (got < 0 && errno != EINTR && errno != EAGAIN)
      throw std::system_error(errno, std::generic_category(), "Cannot read signals");
  }
}

std::string ServiceCommandLine() {
  return QuoteExecWord(ProgramFilePath()) + " --home " + QuoteExecWord(ProgramFolder());
}

// SIGHUP is taken too: its default action would end the service and cut
// the requests in work.
TServiceApplication::TServiceApplication()
    : signals_({SIGTERM, SIGINT, SIGTSTP, SIGCONT, SIGUSR1, SIGUSR2, SIGHUP}) {}

// Examples: plain SIGUSR1 gives 128; SIGUSR2 gives 129, queued or not; SIGUSR1 queued with 200
// gives 200, queued with 5 gives 0 and is ignored.
int TServiceApplication::ControlCodeOf(int signal, bool queued, int value) {
  if (signal == SIGUSR2) return kControlCodeSigusr2;
  if (signal != SIGUSR1) return 0;
  if (!queued) return kControlCodeSigusr1;
  return value >= 128 && value <= 255 ? value : 0;
}

// Each service is tried on its own, so one failure does not skip the rest. The systemd reload runs
// even after failures, so the changes that did succeed are picked up.
bool TServiceApplication::RegisterServices(const std::vector<TService*>& services, bool install, bool silent) {
  bool success = true;
  for (TService* service : services) {
    try {
      install ? InstallService(*service) : UninstallService(*service);
    } catch (const std::exception& e) {
      success = false;
      if (!silent)
        PrintFailure(install ? "Service \"%s\" failed to install with error: \"%s\""
                             : "Service \"%s\" failed to uninstall with error: \"%s\"",
                     *service, e.what());
    }
  }
  if (SystemdIsRunning()) {
    try {
      ReloadSystemdUnits();
    } catch (const std::exception& e) {
      success = false;
      if (!silent) std::fprintf(stderr, "%s\n", e.what());
    }
  }
  if (success && !silent) {
    std::printf("%s\n", install ? "Service installed successfully" : "Service uninstalled successfully");
    std::fflush(stdout);
  }
  return success;
}

// Returns 1 without ever sending READY=1 when OnStart fails or throws.
int TServiceApplication::Run(TService& service) {
  service.SetStatus(TServiceState::StartPending);
  service.ReportStatus();
  bool started = false;
  try {
    started = service.OnStart();
  } catch (const std::exception& e) {
    service.SetStatus(TServiceState::Stopped);
    NotifyManager("STATUS=Start failed: " + std::string(e.what()));
    PrintFailure("Service \"%s\" failed to start with error: \"%s\"", service, e.what());
    return 1;
  }
  if (!started) {
    service.SetStatus(TServiceState::Stopped);
    NotifyManager("STATUS=Start failed: " + service.NotStartedText());
    PrintFailure("Service \"%s\" failed to start: %s", service, service.NotStartedText());
    return 1;
  }
  service.SetStatus(TServiceState::Running);
  // Sent only after OnStart succeeded; MAINPID names this process as the one to signal.
  NotifyManager("READY=1\nMAINPID=" + std::to_string(::getpid()));
  service.ReportStatus();
  // Because the signals are blocked and read here, SIGTSTP never actually stops the process; it
  // only leads to Pause.
  for (;;) {
    const TSignalWaiter::TSignal received = signals_.WaitInfo(-1);
    const int signal = received.Number;
    if (signal == SIGTERM || signal == SIGINT) {
      // When OnStop fails, Stop restores the earlier state and the loop keeps waiting.
      if (Stop(service)) return 0;
    } else if (signal == SIGTSTP && service.Status() == TServiceState::Running) {
      Pause(service);
    } else if (signal == SIGCONT && service.Status() == TServiceState::Paused) {
      Continue(service);
    } else if (signal == SIGHUP) {
      Reload(service);
    } else if (const int code = ControlCodeOf(signal, received.Queued, received.Value); code != 0) {
      Control(service, code);
    }
  }
}

// The manager hears of the reload the way systemd's reload protocol says:
// RELOADING=1 with the monotonic time, then READY=1 once it is done.
void TServiceApplication::Reload(TService& service) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // Example: tv_sec 12 and tv_nsec 345678000 give 12345678 microseconds.
  const long long microseconds = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
  NotifyManager("RELOADING=1\nMONOTONIC_USEC=" + std::to_string(microseconds));
  try {
    service.OnReload();
  } catch (const std::exception& e) {
    PrintFailure("Service \"%s\" failed to read its configuration again with error: \"%s\"", service, e.what());
  }
  // Sent even when OnReload threw, so the manager never stays in its reloading state.
  NotifyManager("READY=1");
  service.ReportStatus();
}

void TServiceApplication::Control(TService& service, int code) {
  try {
    service.OnControl(code);
  } catch (const std::exception& e) {
    PrintFailure("Service \"%s\" failed to handle a control code with error: \"%s\"", service, e.what());
  }
}

void TServiceApplication::Pause(TService& service) {
  service.SetStatus(TServiceState::PausePending);
  service.ReportStatus();
  bool paused = false;
  try {
    paused = service.OnPause();
  } catch (const std::exception& e) {
    PrintFailure("Service \"%s\" failed to pause with error: \"%s\"", service, e.what());
  }
  // When OnPause returns false or throws, the service goes back to Running.
  service.SetStatus(paused ? TServiceState::Paused : TServiceState::Running);
  service.ReportStatus();
}

void TServiceApplication::Continue(TService& service) {
  service.SetStatus(TServiceState::ContinuePending);
  service.ReportStatus();
  bool continued = false;
  try {
    continued = service.OnContinue();
  } catch (const std::exception& e) {
    PrintFailure("Service \"%s\" failed to continue with error: \"%s\"", service, e.what());
  }
  // When OnContinue fails, the service stays Paused.
  service.SetStatus(continued ? TServiceState::Running : TServiceState::Paused);
  service.ReportStatus();
}

bool TServiceApplication::Stop(TService& service) {
  TServiceState before = service.Status();
  service.SetStatus(TServiceState::StopPending);
  // STOPPING=1 goes out before OnStop runs, so the manager treats the process as stopping while
  // the handler works.
  NotifyManager("STOPPING=1");
  service.ReportStatus();
  bool stopped = false;
  try {
    stopped = service.OnStop();
  } catch (const std::exception& e) {
    PrintFailure("Service \"%s\" failed to stop with error: \"%s\"", service, e.what());
  }
  service.SetStatus(stopped ? TServiceState::Stopped : before);
  service.ReportStatus();
  return stopped;
}

}  // namespace vorlin

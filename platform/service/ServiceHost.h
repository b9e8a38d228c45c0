// The platform's service host. A service is one object of a TService class
// hosted in this process; the service application registers it with the
// system's service manager (a systemd unit file) or runs it the way the
// manager drives it:
//   SIGTERM, SIGINT  stop       SIGTSTP  pause       SIGCONT  continue
//   SIGUSR1  control code 128    SIGUSR2  control code 129
//   SIGHUP   reload (read the configuration again, as daemons do)
// A SIGUSR1 sent with sigqueue carrying a number from 128 to 255 brings that
// control code instead (codes beyond the two that plain signals bring).
// Readiness and status go to the manager through sd_notify when the program
// is built with libsystemd and started by systemd; otherwise they go nowhere.
// Every event runs on the thread that called Run (the service thread), one at
// a time, never concurrently with another event.
#pragma once

#include <atomic>
#include <initializer_list>
#include <string>
#include <vector>

namespace vorlin {

// The control codes that the signals SIGUSR1 and SIGUSR2 bring.
constexpr int kControlCodeSigusr1 = 128;
constexpr int kControlCodeSigusr2 = 129;

// Blocks SIGUSR1 and SIGUSR2 in the calling thread (and the threads it
// starts later). Called first thing on the main thread: their default
// action ends the process, and a monitoring program may send them at any
// time once the process has recorded its id; a blocked one waits for the
// service's control handler, or is never taken by the desktop program.
void BlockControlSignals();

enum class TServiceState { Stopped, StartPending, StopPending, Running, ContinuePending, PausePending, Paused };

const char* ServiceStateName(TServiceState state);

class TService {
 public:
  TService() = default;
  virtual ~TService() = default;
  TService(const TService&) = delete;
  TService& operator=(const TService&) = delete;

  std::string Name;         // the unit's name, without ".service"
  std::string DisplayName;  // the unit's Description
  int WaitHint = 5000;      // ms a pending state may last before the manager judges the service hung

  // The events; the result is what the manager is told (true: done).
  virtual bool OnStart() { return true; }
  virtual bool OnStop() { return true; }
  virtual bool OnPause() { return true; }
  virtual bool OnContinue() { return true; }
  // The service's control handler for a code beyond the standard ones.
  // Runs between the other events, in the order the codes arrived; a code
  // that comes during the start waits for its end, one that comes during
  // the final stop is dropped. The platform itself then accepts the code
  // without effect. An exception is reported on standard error.
  virtual void OnControl(int code) { (void)code; }
  // Reads the configuration again while running (SIGHUP). Runs between the
  // other events like a control code; must not stop what is in work. An
  // exception is reported on standard error and the service goes on.
  virtual void OnReload() {}
  // Runs after the unit file is written; an exception fails the install.
  virtual void OnAfterInstall() {}
  // A line for the manager's status display ("" shows the state alone).
  virtual std::string StatusText() const { return {}; }
  // Why OnStart returned false, for the start failure message.
  virtual std::string NotStartedText() const { return "the service reported that it did not start"; }

  TServiceState Status() const { return status_.load(); }
  // Hands the current state to the manager with a fresh deadline of WaitHint
  // ms, so that a long start or pause is not judged hung.
  void ReportStatus() const;

 private:
  friend class TServiceApplication;
  void SetStatus(TServiceState state) { status_.store(state); }

  std::atomic<TServiceState> status_{TServiceState::Stopped};
};

// Takes a set of signals synchronously: blocks them in the calling thread and
// reads them through a signalfd. Threads created afterwards inherit the mask,
// so construct it on the main thread before any other thread starts. The
// signals stay blocked after destruction (a late SIGTSTP must not stop the
// process while it ends).
class TSignalWaiter {
 public:
  explicit TSignalWaiter(std::initializer_list<int> signals);
  ~TSignalWaiter();
  TSignalWaiter(const TSignalWaiter&) = delete;
  TSignalWaiter& operator=(const TSignalWaiter&) = delete;

  struct TSignal {
    int Number = 0;       // 0: none came
    bool Queued = false;  // sent with sigqueue
    int Value = 0;        // the number it carried
  };
  // The next signal of the set, or 0 when timeoutMs passed first (-1: no limit).
  int Wait(int timeoutMs) { return WaitInfo(timeoutMs).Number; }
  // The same with what came with the signal.
  TSignal WaitInfo(int timeoutMs);
  // Readable while a signal of the set is pending (for an event loop).
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// The command line that the unit starts: this program for this application
// folder ("--home DIR"), since systemd starts it with neither the installer's
// environment nor its working folder.
std::string ServiceCommandLine();

class TServiceApplication {
 public:
  // Blocks the service signals; construct on the main thread first thing.
  TServiceApplication();

  // Install: writes each service's unit (refusing to overwrite an existing
  // one), links it into multi-user.target.wants (start type automatic), runs
  // OnAfterInstall. Uninstall: removes unit and link. Then reloads systemd
  // when it runs. Unless silent, reports "Service installed successfully" /
  // "Service uninstalled successfully" on standard output, or each failure on
  // standard error. True when every service succeeded.
  bool RegisterServices(const std::vector<TService*>& services, bool install, bool silent);

  // Runs the service until it is stopped: 0 after a stop, 1 when the start
  // failed or raised an error (reported on standard error).
  int Run(TService& service);

  // The control code that a signal brings: 128 for a plain SIGUSR1, 129 for
  // SIGUSR2, the queued number (128-255) of a SIGUSR1 sent with sigqueue;
  // 0 for anything else.
  static int ControlCodeOf(int signal, bool queued, int value);

 private:
  void Pause(TService& service);
  void Continue(TService& service);
  bool Stop(TService& service);
  void Control(TService& service, int code);
  void Reload(TService& service);

  TSignalWaiter signals_;
};

}  // namespace vorlin

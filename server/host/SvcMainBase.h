// The server program's run modes: the command line switches that choose
// one, the date format rule applied in every mode, and the console host of
// run mode 3, which drives the server through its adapter and shows the
// status text whenever it changes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/FormatSettings.h"
#include "platform/service/ServiceHost.h"
#include "server/host/SvcBase.h"

namespace vorlin {

enum class TRunMode { Install = 1, Service = 2, Desktop = 3 };

struct TRunModeChoice {
  TRunMode RunMode = TRunMode::Desktop;
  bool Install = false;    // run mode 1: register the service
  bool Uninstall = false;  // run mode 1: remove it (when Install is false)
  bool Silent = false;     // run mode 1: no messages
};

// Whether an argument is "-name", "/name" or "\name", the name in any case.
bool FindCmdLineSwitch(int argc, char** argv, std::string_view name);

// INSTALL or UNINSTALL select run mode 1 (INSTALL wins when both are given),
// else AS_SERVICE run mode 2, else run mode 3.
TRunModeChoice DecideRunMode(int argc, char** argv);

// The desktop host of run mode 3 when no window can be shown: it creates the
// adapter, starts the server (a start that fails ends the program with the
// reason), prints the status text to standard output whenever it changes
// (checked every 500 ms), and on Ctrl-C, SIGTERM or a hang-up ("Konec")
// stops the server and frees the adapter.
class TConsoleServiceMainBase {
 public:
  // Blocks SIGINT, SIGTERM and SIGHUP; construct on the main thread before
  // any other thread starts.
  TConsoleServiceMainBase();
  virtual ~TConsoleServiceMainBase();

  // Returns the exit code: 0 after Konec; 1 when the start failed (an
  // error, or no listener opened), with the reason on standard error.
  int Run();

 protected:
  virtual std::unique_ptr<tServerAdapterObject> CreateAdapter() = 0;
  // The status text; its adapter may be none.
  virtual std::string StatusText() const = 0;
  tServerAdapterObject* Adapter() const { return adapter_.get(); }

 private:
  void ShowStatusWhenChanged();

  TSignalWaiter signals_;
  std::unique_ptr<tServerAdapterObject> adapter_;
  std::string shownStatus_;
  bool shown_ = false;
};

}  // namespace vorlin

// The small component through which the service reads and changes its own
// registration with the service manager. The registration is the service's
// systemd unit file; its command line is the unit's ExecStart.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace vorlin {

class TUnitFile;

class EZMQSvcMgrException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of a service manager error code followed by " Služba "<name>""
// and, when machineName is not empty, " Počítač "<machine>"". The codes are
// those of the service manager; a system errno without such a code reads
// "Chyba číslo <errno>.".
std::string SvcMgrErrorMessage(int code, const std::string& serviceName, const std::string& machineName = {});

// Whether a machine name addresses this computer: empty, "localhost" or the
// host's name, in any letter case.
bool IsLocalMachineName(const std::string& machineName);

// The service's status record as the service manager reports it; the states
// and controls use the manager's numbers (1 stopped, 2 start pending,
// 3 stop pending, 4 running; controls 1 stop, 2 pause and continue).
struct TServiceStatusRecord {
  int ServiceType = 0;
  int CurrentState = 0;
  int ControlsAccepted = 0;
  int Win32ExitCode = 0;
  int ServiceSpecificExitCode = 0;
  int CheckPoint = 0;
  int WaitHint = 0;
};

class TZMQServiceManager {
 public:
  TZMQServiceManager();
  ~TZMQServiceManager();

  const std::string& MachineName() const { return machineName_; }
  // Fails with "Manažer služby je aktivní." while Active. Only this
  // computer's manager can be reached: Open with another machine's name
  // fails as an unreachable manager.
  void SetMachineName(const std::string& name);
  const std::string& ServiceName() const { return serviceName_; }
  // Fails with "Manažer služby je aktivní." while Active.
  void SetServiceName(const std::string& name);

  // Whether the configuration and the status are loaded.
  bool Active() const { return config_ != nullptr; }
  // The message of the last failed Open ("" after a good one).
  const std::string& LastError() const { return lastError_; }

  // Close, then load the service's configuration (its unit file) and its
  // status (from systemctl while systemd runs, else stopped). Raises
  // nothing: a failure leaves its message in LastError and Active false.
  void Open();
  // Forgets configuration and status.
  void Close();
  // Cleared while not Active.
  const TServiceStatusRecord& Status() const { return status_; }

  // The registered command line. Fails with "Manažer služby není aktivní."
  // when not Active.
  std::string ServicePath() const;
  // Registers a new command line, every other setting of the unit unchanged,
  // then Close and Open. Fails with "Manažer služby není aktivní." when not
  // Active, and with EZMQSvcMgrException naming the service when the unit
  // cannot be rewritten (the old unit then stays whole).
  void SetServicePath(const std::string& path);

 private:
  std::string UnitPath() const;
  [[noreturn]] void FailWithCode(int code) const;

  std::string machineName_;
  std::string serviceName_;
  TServiceStatusRecord status_;
  std::string lastError_;
  std::unique_ptr<TUnitFile> config_;
};

}  // namespace vorlin

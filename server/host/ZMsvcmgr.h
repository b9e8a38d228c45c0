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

// The text of a service manager error code followed by " Služba "<name>"".
// The codes are those of the service manager; a system errno without such a
// code reads "Chyba číslo <errno>.".
std::string SvcMgrErrorMessage(int code, const std::string& serviceName);

class TZMQServiceManager {
 public:
  TZMQServiceManager();
  ~TZMQServiceManager();

  const std::string& ServiceName() const { return serviceName_; }
  // Fails with "Manažer služby je aktivní." while Active.
  void SetServiceName(const std::string& name);

  // Whether the configuration is loaded.
  bool Active() const { return config_ != nullptr; }
  // The message of the last failed Open ("" after a good one).
  const std::string& LastError() const { return lastError_; }

  // Close, then load the service's configuration. Raises nothing: a failure
  // leaves its message in LastError and Active false.
  void Open();
  void Close();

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

  std::string serviceName_;
  std::string lastError_;
  std::unique_ptr<TUnitFile> config_;
};

}  // namespace vorlin

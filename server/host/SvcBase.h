// The server's service class and the abstract link between a host (the
// service, or the desktop window) and the web server: hosts reach the server
// only through the adapter's operations.
#pragma once

#include <memory>
#include <string>

#include "platform/core/StringList.h"
#include "platform/service/ServiceHost.h"

namespace vorlin {

// Process-wide values, set once during start-up before the run mode is
// decided and never changed afterwards.
struct TServerProcessValues {
  std::string ServiceName;  // also the service's display name
  std::string DisplayWord;  // the server's word in status texts ("" reads "LXR Soap")
  std::string OptionsFile;  // the options file in the application folder
};
const TServerProcessValues& ServerProcessValues();
void SetServerProcessValues(TServerProcessValues values);

class TAppService;

class tServerAdapterObject {
 public:
  // service: the owning service in run mode 2, none in run mode 3.
  explicit tServerAdapterObject(TAppService* service) : Service(service) {}
  virtual ~tServerAdapterObject() = default;
  tServerAdapterObject(const tServerAdapterObject&) = delete;
  tServerAdapterObject& operator=(const tServerAdapterObject&) = delete;

  virtual void DisconnectAll() = 0;
  virtual bool PauseServer() = 0;
  virtual bool ContinueServer() = 0;
  virtual bool StartServer() = 0;
  virtual bool StopServer() = 0;
  virtual void GetClientList(TStringList& list) = 0;
  // -1 when clients are not counted.
  virtual int ClientCount() const = 0;
  virtual bool IsActive() const = 0;

  TAppService* const Service;
};

// Creates an adapter for a service; what AdapterClass names.
using TServerAdapterClass = std::unique_ptr<tServerAdapterObject> (*)(TAppService* service);

// A service whose events pass their work to an owned adapter; without an
// adapter every event reports failure.
class TAppService : public TService {
 public:
  TAppService() = default;
  // The destroy event: frees the adapter; the service stops being current.
  ~TAppService() override;

  // The part of creation that needs the derived class, run right after the
  // constructor: the service becomes the process's current service, an
  // adapter of AdapterClass (when it names one) is created for it, and both
  // Name and DisplayName become serviceName.
  void Init(const std::string& serviceName);

  virtual TServerAdapterClass AdapterClass() const { return nullptr; }
  tServerAdapterObject* Adapter() const { return adapter_.get(); }

  bool OnStart() override;
  bool OnStop() override;
  bool OnPause() override;
  bool OnContinue() override;
  // Appends " -AS_SERVICE" to the registered command line, so that the
  // manager starts the program as the service; errors name the service.
  void OnAfterInstall() override;

 private:
  std::unique_ptr<tServerAdapterObject> adapter_;
};

// The service of this process (set by TAppService::Init), or none.
TAppService* CurrentService();

}  // namespace vorlin

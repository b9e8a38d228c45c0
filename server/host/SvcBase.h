// The server's service class and the abstract link between a host (the
// service, or the desktop window) and the web server: hosts reach the server
// only through the adapter's operations.
#pragma once

#include <atomic>
#include <chrono>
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
  // DisconnectAll, and how many client connections it closed (-1: not
  // known, which is all the base can say).
  virtual int DisconnectAllCounted() {
    DisconnectAll();
    return -1;
  }
  // Reads the configuration again while serving, without stopping anything
  // in work; the base has nothing to read.
  virtual void ReloadServer() {}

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
  // The service's control handler: code 128 calls DisconnectAll of the
  // adapter (when there is one); code 129 builds the state reply and hands
  // it to a tPipesThread on the control pipe of this service; code 130
  // disconnects like 128 and hands the number of connections closed to a
  // tPipesThread in the same 4-byte form (-1 without adapter).
  void OnControl(int code) override;
  // The adapter's ReloadServer (when there is one).
  void OnReload() override;
  // Appends " -AS_SERVICE" to the registered command line, so that the
  // manager starts the program as the service; errors name the service.
  void OnAfterInstall() override;

 private:
  std::unique_ptr<tServerAdapterObject> adapter_;
};

// The service of this process (set by TAppService::Init), or none.
TAppService* CurrentService();

constexpr int kControlDisconnectAll = 128;
constexpr int kControlReportState = 129;
// The operator's tool asks for this one: disconnect and say how many.
constexpr int kControlDisconnectAndReport = 130;

// A signed 32-bit count as the control pipe carries it: 4 bytes, little-endian.
std::string PipeCount(int32_t count);

// The reply to code 129: Count as a signed 32-bit little-endian integer,
// then, only when Count > 0, the adapter's client list as lines each ended
// by CR LF. Count is -1 without adapter, 0 when the server is not active,
// else the adapter's ClientCount.
std::string BuildStateReply(tServerAdapterObject* adapter);

// One reply on the control pipe, written by a thread of its own that ends
// by itself: it makes the FIFO, waits for one reader and writes the reply.
// While a reply waits for its reader, a further one is dropped, so the
// first reader always gets the first reply.
class tPipesThread {
 public:
  // How long a reply waits for its reader before the thread gives up.
  static constexpr std::chrono::milliseconds kReaderWait{10000};

  // Starts the thread with its own copy of data; false (nothing started)
  // when an earlier reply still waits.
  static bool Start(const std::string& pipePath, std::string data,
                    std::chrono::milliseconds readerWait = kReaderWait);
  // Whether a reply waits for its reader now.
  static bool ReplyPending();

 private:
  static std::atomic<bool> pending_;
};

}  // namespace vorlin

// Web module hosting: the web module class registry, the module factories,
// the web request handler with its pool of module sets, and the app module
// TmdlLXRSOAP that every request reaches first.
//
// Routes of TmdlLXRSOAP with SOAP on: "/" the service information page,
// "soap*" the SOAP end point, "wsdl*" the WSDL documents, every other path
// the adapters of the registered module classes (and, when no adapter takes
// it, the default action: the service information page). With SOAP off every
// path goes to the adapters.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/web/HTTPApp.h"
#include "platform/web/SoapPublisher.h"
#include "platform/web/WebModule.h"

namespace vorlin {

// Hands one request to a module set from the process's pool; true when a
// module handled it. Throws what TWebRequestHandler::HandleRequest throws:
// EServiceUnavailable, which the bridge answers with 503 at once, and
// std::runtime_error, answered with 500.
bool HandleWebRequest(TWebRequest& request, TWebResponse& response);

// ---- the process's exception handler ----

using TApplicationExceptionHandler = std::function<void(const std::exception&)>;

// Receives the errors that escape a web module's dispatch. The default
// writes the message to the server log. Setting an empty handler restores
// the default. Returns the handler that was set before.
TApplicationExceptionHandler SetApplicationExceptionHandler(TApplicationExceptionHandler handler);
void ApplicationHandleException(const std::exception& error);

// ---- the web module class registry ----

struct TDispatchItemInfo {
  TWebModuleClass ModuleClass;
  std::string PathInfo;
};

// An ordered list of module classes with the path each one hosts. A class is
// known by its name; adding one that is present does nothing. Thread-safe.
class TWebModuleClassRegistry {
 public:
  void Add(TWebModuleClass moduleClass, std::string pathInfo);
  // A copy of the items, in the order added.
  std::vector<TDispatchItemInfo> Items() const;

  // The process's registry (lives until process end).
  static TWebModuleClassRegistry& Instance();

 private:
  mutable std::mutex lock_;
  std::vector<TDispatchItemInfo> items_;
};

// Adds to the process's registry.
void RegisterWebModuleClass(TWebModuleClass moduleClass, std::string pathInfo = {});

// ---- factories ----

enum class TWebModuleCacheMode { caCache = 0, caDestroy = 1 };   // keep after a request, or destroy
enum class TWebModuleCreateMode { crOnDemand = 0, crAlways = 1 };  // made when needed, or with every set

class TBaseLXRSOAPWebModuleFactory {
 public:
  TBaseLXRSOAPWebModuleFactory(TWebModuleClass componentClass, TWebModuleCacheMode cacheMode,
                               TWebModuleCreateMode createMode);
  virtual ~TBaseLXRSOAPWebModuleFactory() = default;

  // The class name without its first character ("mdlLXRSOAP").
  virtual std::string GetModuleName() const;
  virtual bool GetIsAppModule() const { return false; }
  virtual TWebModuleCreateMode GetCreateMode() const { return createMode_; }
  virtual TWebModuleCacheMode GetCacheMode() const { return cacheMode_.load(); }
  virtual const TWebModuleClass& GetComponentClass() const { return componentClass_; }
  // A new instance of the class.
  virtual std::unique_ptr<TWebModule> GetModule();
  // From now on modules are kept after their request.
  virtual void PreventDestruction() { cacheMode_ = TWebModuleCacheMode::caCache; }

 private:
  TWebModuleClass componentClass_;
  std::atomic<TWebModuleCacheMode> cacheMode_;
  TWebModuleCreateMode createMode_;
};

// The factory of the app module: the module that requests are dispatched to.
class TLXRSOAPWebAppDataModuleFactory : public TBaseLXRSOAPWebModuleFactory {
 public:
  using TBaseLXRSOAPWebModuleFactory::TBaseLXRSOAPWebModuleFactory;
  bool GetIsAppModule() const override { return true; }
};

// ---- the web request handler ----

// Places for requests, handed out first come, first served: a request that
// finds every place taken waits in line until one is given back. The line is
// bounded in length and in time: a request that finds it full, or whose wait
// ends without a place, is refused at once with EServiceUnavailable (the
// busy message and a Retry-After), so that requests beyond what the server
// can do cost a quick refusal instead of a thread that waits. The first
// refusal of a busy spell and the end of the spell are written to the
// server log. Thread-safe.
class TPlaceLine {
 public:
  struct TLimits {
    int Places;
    int MaxWaiting;  // requests in line at most; 0: none waits
    std::chrono::milliseconds Wait;
  };
  static constexpr int kRetryAfterSeconds = 5;

  TPlaceLine(std::string name, std::string busyMessage, TLimits limits);
  TPlaceLine(const TPlaceLine&) = delete;
  TPlaceLine& operator=(const TPlaceLine&) = delete;

  // For the places taken from now on; places already taken stay.
  void SetLimits(TLimits limits);
  TLimits Limits() const;
  // Returns holding a place, or throws EServiceUnavailable. Those already
  // in line come first, even when a place is free right now.
  void Take();
  // Gives a place back: to the first in line, else free.
  void Give();
  int Taken() const;    // places in work and places handed to waiters
  int Waiting() const;  // requests in line

 private:
  // A request in line; lives on the waiting thread's stack.
  struct TWaiter {
    std::condition_variable granted;
    bool hasPlace = false;
  };
  [[noreturn]] void Refuse(std::unique_lock<std::mutex>& guard);  // under lock_

  const std::string name_;
  const std::string busyMessage_;
  mutable std::mutex lock_;
  TLimits limits_;
  std::deque<TWaiter*> waiting_;
  int taken_ = 0;
  bool busy_ = false;  // refusing since the last time the line emptied
};

// Keeps a pool of module sets: one set per request in work, at most
// maxActiveSets at once; sets are kept after their request and reused,
// the one given back first is taken first. Taking and giving back a set
// happen under one lock; dispatching runs outside it.
//
// A request that finds every set in work waits in line (TPlaceLine) for one
// to be given back; a full line or a wait without result refuses it with
// EServiceUnavailable ("Maximum number of concurrent connections exceeded.
// Please try again later"). Requests that work on the database (the
// database test, see SetDatabaseTest) first take one of the database
// places, in a line of their own, so that a slow database holds at most
// those places' sets: pages that need no database find a set beside them.
class TWebRequestHandler {
 public:
  static constexpr int kMaxActiveSets = 32;
  static constexpr std::chrono::milliseconds kDefaultSetWait{30000};
  static constexpr int kDefaultMaxWaiting = 32;
  // Sets that requests without database work always find.
  static constexpr int kSetsBesideTheDatabase = 8;

  explicit TWebRequestHandler(int maxActiveSets = kMaxActiveSets,
                              std::chrono::milliseconds setWait = kDefaultSetWait,
                              int maxWaiting = kDefaultMaxWaiting);
  ~TWebRequestHandler();
  TWebRequestHandler(const TWebRequestHandler&) = delete;
  TWebRequestHandler& operator=(const TWebRequestHandler&) = delete;

  void AddFactory(std::unique_ptr<TBaseLXRSOAPWebModuleFactory> factory);

  // Which requests work on the database; none when not set.
  void SetDatabaseTest(std::function<bool(TWebRequest&)> needsDatabase);
  // The database places (at most maxActiveSets - kSetsBesideTheDatabase,
  // at least 1) and their line: at most maxWaiting requests, each waiting
  // at most wait. The set line gets the same length and wait.
  void SetLines(int databasePlaces, int maxWaiting, std::chrono::milliseconds wait);

  // Takes a database place when the request needs one, then a set,
  // dispatches the request to the set's app module, sends a handled response
  // that was not sent yet, gives the set and the place back. Errors of the
  // dispatch go to ApplicationHandleException and count as not handled.
  // Throws EServiceUnavailable when no place or set can be had (see above),
  // std::runtime_error with "No data modules registered" or "No automatically
  // activated data modules"; an error while creating a module (its options
  // cannot be read) leaves it as well. The set goes back to the pool in
  // every case.
  bool HandleRequest(TWebRequest& request, TWebResponse& response);

  int ActiveSetCount() const;
  int InactiveSetCount() const;
  // Requests waiting for a set.
  int WaitingCount() const;
  // Requests working on the database, and those waiting to.
  int DatabaseCount() const;
  int DatabaseWaitingCount() const;
  // The longest wait for a set; 0 refuses at once when every set is in work.
  std::chrono::milliseconds SetWait() const;
  void SetSetWait(std::chrono::milliseconds setWait);
  // Frees the cached sets; sets in work are freed when given back. Run at
  // every stop of the listeners, so that the modules of the next start are
  // made with the options read then.
  void ReleaseCachedSets();

 private:
  class TModuleSet;
  class TSetLease;
  class TDatabaseLease;

  std::unique_ptr<TModuleSet> TakeSet();
  void GiveBack(std::unique_ptr<TModuleSet> set);
  bool NeedsDatabase(TWebRequest& request) const;

  const int maxActiveSets_;
  TPlaceLine setPlaces_;
  TPlaceLine databasePlaces_;
  mutable std::mutex lock_;
  std::function<bool(TWebRequest&)> needsDatabase_;
  std::vector<std::unique_ptr<TBaseLXRSOAPWebModuleFactory>> factories_;
  std::deque<std::unique_ptr<TModuleSet>> inactiveSets_;
  unsigned generation_ = 0;
};

// The process's handler, created on first use with the factory of
// TmdlLXRSOAP (cache mode keep, create mode always). Lives until process end.
TWebRequestHandler& WebRequestHandler();

// ---- the modules ----

// Hands the requests of its mask to a hosted web module.
class TWebModuleAdapterDispatcher : public IWebDispatch {
 public:
  TWebModuleAdapterDispatcher() : pathInfo_("*"), mask_(pathInfo_) {}

  const std::string& PathInfo() const { return pathInfo_; }
  // Storing a different value recompiles the mask: "*" for an empty text,
  // the text itself when it is "*" or begins with "/", else "/" + text.
  void SetPathInfo(const std::string& pathInfo);
  const TWebPathMask& Mask() const { return mask_; }

  // Creates the hosted module, owned by the adapter (replacing one it had).
  void CreateDispatcher(const TWebModuleClass& moduleClass);
  TWebModule* Dispatcher() const { return dispatcher_.get(); }

  bool DispatchEnabled() const override { return dispatcher_ != nullptr; }
  TMethodType DispatchMethodType() const override { return TMethodType::mtAny; }
  const TWebPathMask& DispatchMask() const override { return mask_; }
  bool DispatchRequest(TWebRequest& request, TWebResponse& response) override;

 private:
  std::string pathInfo_;
  TWebPathMask mask_;
  std::unique_ptr<TWebModule> dispatcher_;
};

// The app module. At creation it reads SOAP and SSLPort from the server
// options and makes one adapter per item of the registry, in order.
class TmdlLXRSOAP : public TWebModule {
 public:
  TmdlLXRSOAP();  // the process's registry
  explicit TmdlLXRSOAP(const TWebModuleClassRegistry& registry);

  TWebActionItem& DefaultHandler() { return defaultHandler_; }
  THTTPSoapDispatcher& HTTPSoapDispatcher1() { return soapDispatcher_; }
  TWSDLHTMLPublish& WSDLHTMLPublish1() { return wsdlPublisher_; }
  int AdapterCount() const { return static_cast<int>(adapters_.size()); }
  TWebModuleAdapterDispatcher& Adapter(int index) { return *adapters_.at(static_cast<size_t>(index)); }

  // Answers with the service information page.
  void LXRSOAPDefaultHandlerAction(TWebRequest& request, TWebResponse& response, bool& handled);

 private:
  THTTPSoapDispatcher soapDispatcher_;
  TWSDLHTMLPublish wsdlPublisher_;
  TWebActionItem& defaultHandler_;
  std::vector<TWebModuleAdapterDispatcher*> adapters_;  // owned as dispatch components
};

}  // namespace vorlin

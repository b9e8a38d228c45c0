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
// module handled it. Throws std::runtime_error with the handler's messages
// ("Maximum number of concurrent connections exceeded.  Please try again
// later", ...), which the bridge answers with status 500.
bool HandleWebRequest(TWebRequest& request, TWebResponse& response);

// ---- the process's exception handler ----

using TApplicationExceptionHandler = std::function<void(const std::exception&)>;

// Receives the errors that escape a web module's dispatch. The default
// writes the message to standard error. Setting an empty handler restores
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

// Keeps a pool of module sets: one set per request in work, at most
// maxActiveSets at once; sets are kept after their request and reused,
// the one given back first is taken first. Taking and giving back a set
// happen under one lock; dispatching runs outside it.
//
// A request that finds every set in work waits in line (first come, first
// served) for one to be given back, at most setWait; only then is it
// refused. So a burst of more clients than sets is served, one a little
// later, and only a pool held up that long refuses work.
class TWebRequestHandler {
 public:
  static constexpr int kMaxActiveSets = 32;
  static constexpr std::chrono::milliseconds kDefaultSetWait{30000};

  explicit TWebRequestHandler(int maxActiveSets = kMaxActiveSets,
                              std::chrono::milliseconds setWait = kDefaultSetWait);
  ~TWebRequestHandler();
  TWebRequestHandler(const TWebRequestHandler&) = delete;
  TWebRequestHandler& operator=(const TWebRequestHandler&) = delete;

  void AddFactory(std::unique_ptr<TBaseLXRSOAPWebModuleFactory> factory);

  // Takes a set, dispatches the request to its app module, sends a handled
  // response that was not sent yet, gives the set back. Errors of the
  // dispatch go to ApplicationHandleException and count as not handled.
  // Throws std::runtime_error when no set can be had: "Maximum number of
  // concurrent connections exceeded.  Please try again later" (every set
  // stayed in work for the whole wait), "No data
  // modules registered", "No automatically activated data modules"; an
  // error while creating a module (its options cannot be read) leaves it as
  // well. The set goes back to the pool in every case.
  bool HandleRequest(TWebRequest& request, TWebResponse& response);

  int ActiveSetCount() const;
  int InactiveSetCount() const;
  // Requests waiting for a set.
  int WaitingCount() const;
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
  // A request in line for a set; lives on the waiting thread's stack.
  struct TWaiter {
    std::condition_variable granted;
    bool hasPlace = false;
  };

  std::unique_ptr<TModuleSet> TakeSet();
  // Returns with a place among the active sets, or throws when none came
  // within the wait. Under lock_.
  void WaitForPlace(std::unique_lock<std::mutex>& guard);
  // Hands a place that ends to the first waiter, else frees it. Under lock_.
  void ReleasePlace();
  void GiveBack(std::unique_ptr<TModuleSet> set);

  const int maxActiveSets_;
  std::chrono::milliseconds setWait_;
  mutable std::mutex lock_;
  std::deque<TWaiter*> waiting_;
  std::vector<std::unique_ptr<TBaseLXRSOAPWebModuleFactory>> factories_;
  std::deque<std::unique_ptr<TModuleSet>> inactiveSets_;
  int activeSets_ = 0;  // places taken: sets in work and places handed to waiters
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

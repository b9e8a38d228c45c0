/*
 * Gives the web server its request path: a replaceable process exception handler, a registry of
 * web module classes, and TWebRequestHandler, which hands each request a pooled set of modules.
 * Two TPlaceLine queues bound concurrency: one for module sets and one for requests that need the
 * database, each taken through a lease object that gives the place back when the request ends,
 * even on an exception. Cached sets carry a generation number, and a server stop raises it so that
 * modules built with old options are dropped. TmdlLXRSOAP, the module in every set, builds its
 * actions and dispatchers from the registry and the current server options.
 */
#include "server/host/LX_WebModule.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/core/ServerLog.h"
#include "server/host/LX_Common.h"

namespace vorlin {

// ---- the process's exception handler ----

namespace {

std::mutex& ExceptionHandlerLock() {
  static std::mutex lock;
  return lock;
}

TApplicationExceptionHandler& CurrentExceptionHandler() {
  static TApplicationExceptionHandler handler;
  return handler;
}

void WriteToServerLog(const std::exception& error) { ServerLog(TLogLevel::Error, error.what()); }

}  // namespace

TApplicationExceptionHandler SetApplicationExceptionHandler(TApplicationExceptionHandler handler) {
  std::lock_guard guard(ExceptionHandlerLock());
  // The old handler is handed back to the caller, so a temporary handler can be undone by setting
  // the returned one again.
  TApplicationExceptionHandler previous = std::move(CurrentExceptionHandler());
  CurrentExceptionHandler() = std::move(handler);
  return previous;
}

void ApplicationHandleException(const std::exception& error) {
  // The handler is copied under the lock and called outside it, so a handler that calls
  // SetApplicationExceptionHandler cannot deadlock, and a slow handler does not block other
  // threads.
  TApplicationExceptionHandler handler;
  {
    std::lock_guard guard(ExceptionHandlerLock());
    handler = CurrentExceptionHandler();
  }
  if (handler)
    handler(error);
  else
    WriteToServerLog(error);
}

// ---- the web module class registry ----

void TWebModuleClassRegistry::Add(TWebModuleClass moduleClass, std::string pathInfo) {
  std::lock_guard guard(lock_);
  // A class name already present is ignored, so the first registration's path info wins.
  for (const TDispatchItemInfo& item : items_)
    if (item.ModuleClass.ClassName == moduleClass.ClassName) return;
  items_.push_back({std::move(moduleClass), std::move(pathInfo)});
}

std::vector<TDispatchItemInfo> TWebModuleClassRegistry::Items() const {
  std::lock_guard guard(lock_);
  // Returns a copy, so callers can walk the items without holding the lock.
  return items_;
}

TWebModuleClassRegistry& TWebModuleClassRegistry::Instance() {
  static TWebModuleClassRegistry registry;
  return registry;
}

void RegisterWebModuleClass(TWebModuleClass moduleClass, std::string pathInfo) {
  TWebModuleClassRegistry::Instance().Add(std::move(moduleClass), std::move(pathInfo));
}

// ---- factories ----

TBaseLXRSOAPWebModuleFactory::TBaseLXRSOAPWebModuleFactory(TWebModuleClass componentClass,
                                                           TWebModuleCacheMode cacheMode,
                                                           TWebModuleCreateMode createMode)
    : componentClass_(std::move(componentClass)), cacheMode_(cacheMode), createMode_(createMode) {}

std::string TBaseLXRSOAPWebModuleFactory::GetModuleName() const {
  const std::string& name = componentClass_.ClassName;
  // Drops the first character ("TmdlLXRSOAP" gives "mdlLXRSOAP"); the empty check is needed
  // because substr(1) on an empty string throws.
  return name.empty() ? std::string() : name.substr(1);
}

std::unique_ptr<TWebModule> TBaseLXRSOAPWebModuleFactory::GetModule() { return componentClass_.Create(); }

// ---- the web request handler ----

// One module slot per factory; a slot is filled when its module is created.
class TWebRequestHandler::TModuleSet {
 public:
  struct Slot {
    TBaseLXRSOAPWebModuleFactory* factory;
    std::unique_ptr<TWebModule> module;
  };

  // Adds slots for factories registered after the set was built.
  void CoverFactories(const std::vector<std::unique_ptr<TBaseLXRSOAPWebModuleFactory>>& factories) {
    // Slots are matched to factories by index, which relies on factories_ only ever being appended
    // to: a set with 1 slot and 3 factories gains slots for factories 1 and 2.
    for (size_t i = slots_.size(); i < factories.size(); ++i) slots_.push_back({factories[i].get(), nullptr});
  }

  // Creates the modules whose factory says "always"; true when the set then
  // holds any module.
  bool CreateAutomaticModules() {
    bool any = false;
    for (Slot& slot : slots_) {
      // Only crAlways factories are created here; a module of any other mode is never created by
      // this set.
      if (!slot.module && slot.factory->GetCreateMode() == TWebModuleCreateMode::crAlways)
        slot.module = slot.factory->GetModule();
      // Modules left from an earlier request count too, so a cached set returns true without
      // creating anything.
      any = any || slot.module != nullptr;
    }
    return any;
  }

  // The app module's instance, else the first module.
  TWebModule& AppModule() {
    // The app module takes precedence; otherwise the first filled slot in factory order answers.
    for (Slot& slot : slots_)
      if (slot.module && slot.factory->GetIsAppModule()) return *slot.module;
    for (Slot& slot : slots_)
      if (slot.module) return *slot.module;
    throw std::logic_error("module set without modules");
  }

  // The handler's generation when the set was built; a set of an older
  // generation is not taken back into the pool.
  unsigned generation = 0;

  // caDestroy modules are freed after every request, while caCache modules stay with the set for
  // its next use.
  void DestroyUncachedModules() {
    for (Slot& slot : slots_)
      if (slot.factory->GetCacheMode() == TWebModuleCacheMode::caDestroy) slot.module.reset();
  }

 private:
  std::vector<Slot> slots_;
};

// Gives the set back to the pool however the request ends.
class TWebRequestHandler::TSetLease {
 public:
  TSetLease(TWebRequestHandler& handler, std::unique_ptr<TModuleSet> set)
      : handler_(handler), set_(std::move(set)) {}
  // Runs on every exit from HandleRequest, so the set place is always given back.
  ~TSetLease() { handler_.GiveBack(std::move(set_)); }
  TSetLease(const TSetLease&) = delete;
  TSetLease& operator=(const TSetLease&) = delete;
  TModuleSet& operator*() { return *set_; }
  TModuleSet* operator->() { return set_.get(); }

 private:
  TWebRequestHandler& handler_;
  std::unique_ptr<TModuleSet> set_;
};

// ---- the line of places ----

TPlaceLine::TPlaceLine(std::string name, std::string busyMessage, TLimits limits)
    : name_(std::move(name)), busyMessage_(std::move(busyMessage)), limits_(limits) {}

void TPlaceLine::SetLimits(TLimits limits) {
  std::lock_guard guard(lock_);
  limits_ = limits;
}

TPlaceLine::TLimits TPlaceLine::Limits() const {
  std::lock_guard guard(lock_);
  return limits_;
}

int TPlaceLine::Taken() const {
  std::lock_guard guard(lock_);
  return taken_;
}

int TPlaceLine::Waiting() const {
  std::lock_guard guard(lock_);
  return static_cast<int>(waiting_.size());
}

void TPlaceLine::Take() {
  std::unique_lock guard(lock_);
  // The fast path is allowed only while nobody waits, so a newcomer cannot overtake the queue and
  // waiters are served first come, first served.
  if (taken_ < limits_.Places && waiting_.empty()) {
    ++taken_;
    return;
  }
  // With MaxWaiting 0, a request that finds no free place is refused at once.
  if (static_cast<int>(waiting_.size()) >= limits_.MaxWaiting) Refuse(guard);
  TWaiter waiter;
  waiting_.push_back(&waiter);
  // The predicate is checked again after a timeout, so a place granted at the last moment is still
  // taken.
  waiter.granted.wait_for(guard, limits_.Wait, [&] { return waiter.hasPlace; });
  if (waiter.hasPlace) return;
  // The waiter is still queued here, since Give removes a waiter only when it grants the place.
  waiting_.erase(std::find(waiting_.begin(), waiting_.end(), &waiter));
  Refuse(guard);
}

void TPlaceLine::Refuse(std::unique_lock<std::mutex>& guard) {
  // Only the first refusal of a busy period is logged; Give clears busy_ once the queue empties.
  const bool first = !busy_;
  busy_ = true;
  const std::string state = std::to_string(taken_) + " in work, " + std::to_string(waiting_.size()) + " waiting";
  // The lock is released before logging and throwing, so the log write does not hold up the line.
  guard.unlock();
  if (first) ServerLog(TLogLevel::Warning, name_ + " is full (" + state + "): requests are refused with 503");
  throw EServiceUnavailable(busyMessage_, kRetryAfterSeconds);
}

void TPlaceLine::Give() {
  std::unique_lock guard(lock_);
  // taken_ above Places happens after SetLimits lowered the limit: with Places cut from 4 to 2 and
  // 4 taken, a Give lowers taken_ to 3 instead of handing the place on, until the count fits the
  // new limit.
  if (waiting_.empty() || taken_ > limits_.Places) {
    --taken_;
    if (!waiting_.empty() || !busy_) return;
    busy_ = false;
    guard.unlock();
    ServerLog(TLogLevel::Notice, name_ + " has room again");
    return;
  }
  // A handed-over place keeps taken_ unchanged: it passes straight from the giver to the first
  // waiter.
  TWaiter* next = waiting_.front();
  waiting_.pop_front();
  next->hasPlace = true;
  // Still under the lock: the waiter cannot have left (its wait ends only
  // once it holds the lock), so its condition variable is alive.
  next->granted.notify_one();
}

// ---- the web request handler ----

namespace {
constexpr char kSetsBusy[] = "Maximum number of concurrent connections exceeded.  Please try again later";
constexpr char kDatabaseBusy[] =
    "Server je právě přetížen: na databázi čeká příliš mnoho požadavků. Zkuste to prosím za chvíli znovu.";

int DatabasePlacesWithin(int maxActiveSets, int wanted) {
  // Keeps database places between 1 and maxActiveSets minus kSetsBesideTheDatabase (never below
  // 1), so some sets stay free for requests that do not use the database; a wanted value of 0
  // becomes 1.
  return std::clamp(wanted, 1, std::max(1, maxActiveSets - TWebRequestHandler::kSetsBesideTheDatabase));
}
}  // namespace

// A database place for the whole request, when it needs one.
class TWebRequestHandler::TDatabaseLease {
 public:
  // If Take throws, the constructor does not finish and the destructor never runs, so Give is
  // called only for a place actually taken.
  TDatabaseLease(TPlaceLine& line, bool needed) : line_(needed ? &line : nullptr) {
    if (line_) line_->Take();
  }
  ~TDatabaseLease() {
    if (line_) line_->Give();
  }
  TDatabaseLease(const TDatabaseLease&) = delete;
  TDatabaseLease& operator=(const TDatabaseLease&) = delete;

 private:
  TPlaceLine* line_;
};

// The database line starts at its ceiling; SetLines can lower it later.
TWebRequestHandler::TWebRequestHandler(int maxActiveSets, std::chrono::milliseconds setWait, int maxWaiting)
    : maxActiveSets_(maxActiveSets),
      setPlaces_("The pool of module sets", kSetsBusy, {maxActiveSets, maxWaiting, setWait}),
      databasePlaces_("The line for the database", kDatabaseBusy,
                      {DatabasePlacesWithin(maxActiveSets, maxActiveSets), maxWaiting, setWait}) {}

TWebRequestHandler::~TWebRequestHandler() = default;

void TWebRequestHandler::AddFactory(std::unique_ptr<TBaseLXRSOAPWebModuleFactory> factory) {
  std::lock_guard guard(lock_);
  factories_.push_back(std::move(factory));
}

void TWebRequestHandler::SetDatabaseTest(std::function<bool(TWebRequest&)> needsDatabase) {
  std::lock_guard guard(lock_);
  needsDatabase_ = std::move(needsDatabase);
}

void TWebRequestHandler::SetLines(int databasePlaces, int maxWaiting, std::chrono::milliseconds wait) {
  // A negative maxWaiting becomes 0, meaning no waiting at all.
  maxWaiting = std::max(maxWaiting, 0);
  setPlaces_.SetLimits({maxActiveSets_, maxWaiting, wait});
  databasePlaces_.SetLimits({DatabasePlacesWithin(maxActiveSets_, databasePlaces), maxWaiting, wait});
}

bool TWebRequestHandler::NeedsDatabase(TWebRequest& request) const {
  std::function<bool(TWebRequest&)> test;
  {
    std::lock_guard guard(lock_);
    test = needsDatabase_;
  }
  return test && test(request);
}

// Counts set places taken, including requests still building or waiting for their set.
int TWebRequestHandler::ActiveSetCount() const { return setPlaces_.Taken(); }

int TWebRequestHandler::InactiveSetCount() const {
  std::lock_guard guard(lock_);
  return static_cast<int>(inactiveSets_.size());
}

int TWebRequestHandler::WaitingCount() const { return setPlaces_.Waiting(); }

int TWebRequestHandler::DatabaseCount() const { return databasePlaces_.Taken(); }

int TWebRequestHandler::DatabaseWaitingCount() const { return databasePlaces_.Waiting(); }

std::chrono::milliseconds TWebRequestHandler::SetWait() const { return setPlaces_.Limits().Wait; }

void TWebRequestHandler::SetSetWait(std::chrono::milliseconds setWait) {
  TPlaceLine::TLimits limits = setPlaces_.Limits();
  limits.Wait = setWait;
  setPlaces_.SetLimits(limits);
}

std::unique_ptr<TWebRequestHandler::TModuleSet> TWebRequestHandler::TakeSet() {
  // The place is taken before the lock, so a request that waits in the line does not block the
  // pool.
  setPlaces_.Take();
  std::unique_lock guard(lock_);
  std::unique_ptr<TModuleSet> set;
  if (!inactiveSets_.empty()) {
    set = std::move(inactiveSets_.front());
    inactiveSets_.pop_front();
  } else {
    if (factories_.empty()) {
      guard.unlock();
      // The handler lock is released first; without this Give the failed request would hold a
      // place forever.
      setPlaces_.Give();
      throw std::runtime_error("No data modules registered");
    }
    set = std::make_unique<TModuleSet>();
    set->generation = generation_;
  }
  // Done under lock_ because factories_ is guarded by it.
  set->CoverFactories(factories_);
  return set;
}

void TWebRequestHandler::GiveBack(std::unique_ptr<TModuleSet> set) {
  // Modules of destroy-mode factories go outside the lock: their destructors
  // may take time.
  set->DestroyUncachedModules();
  {
    std::lock_guard guard(lock_);
    // Sets of an older generation are left in set and freed when this function returns.
    if (set->generation == generation_) inactiveSets_.push_back(std::move(set));
  }
  setPlaces_.Give();
  // A set built before the last stop is freed here, with its old options.
}

void TWebRequestHandler::ReleaseCachedSets() {
  std::deque<std::unique_ptr<TModuleSet>> released;
  {
    std::lock_guard guard(lock_);
    // Raising the generation also marks sets now in use, so they are freed on return and not
    // pooled.
    ++generation_;
    // The released sets are destroyed at the end of this function, outside the lock.
    released.swap(inactiveSets_);
  }
}

bool TWebRequestHandler::HandleRequest(TWebRequest& request, TWebResponse& response) {
  // The database place is taken before the set, so a request waiting for the database holds no
  // module set; leases are released in reverse order, the set first.
  TDatabaseLease database(databasePlaces_, NeedsDatabase(request));
  TSetLease set(*this, TakeSet());
  // Errors here and from the two lines are not caught below; they leave HandleRequest as
  // exceptions (EServiceUnavailable from a full line).
  if (!set->CreateAutomaticModules()) throw std::runtime_error("No automatically activated data modules");

  bool handled;
  try {
    // Errors thrown by the module go to the process exception handler and count as not handled.
    handled = set->AppModule().HandleRequest(request, response);
  } catch (const std::exception& error) {
    ApplicationHandleException(error);
    handled = false;
  } catch (...) {
    ApplicationHandleException(std::runtime_error("Unknown error in a web module"));
    handled = false;
  }
  // Sends the response when the module handled the request but did not send it itself.
  if (handled && !response.Sent()) response.SendResponse();
  return handled;
}

TWebRequestHandler& WebRequestHandler() {
  // Never destroyed: connection threads may still be finishing a request
  // while the process exits, and the modules' destructors must not run after
  // the process-wide objects they use are gone.
  static TWebRequestHandler& handler = []() -> TWebRequestHandler& {
    auto* created = new TWebRequestHandler();
    // Every set gets a TmdlLXRSOAP, cached with the set and created on its first use.
    created->AddFactory(std::make_unique<TLXRSOAPWebAppDataModuleFactory>(
        WebModuleClassOf<TmdlLXRSOAP>("TmdlLXRSOAP"), TWebModuleCacheMode::caCache,
        TWebModuleCreateMode::crAlways));
    // Modules read the server options when they are created; after a stop
    // the next start must build them again from the options read then.
    AddServerStoppedHook([created] { created->ReleaseCachedSets(); });
    return *created;
  }();
  return handler;
}

bool HandleWebRequest(TWebRequest& request, TWebResponse& response) {
  return WebRequestHandler().HandleRequest(request, response);
}

// ---- the modules ----

void TWebModuleAdapterDispatcher::SetPathInfo(const std::string& pathInfo) {
  // The path mask is rebuilt only when the path changes.
  if (pathInfo == pathInfo_) return;
  pathInfo_ = pathInfo;
  mask_ = TWebPathMask(pathInfo_);
}

void TWebModuleAdapterDispatcher::CreateDispatcher(const TWebModuleClass& moduleClass) {
  dispatcher_ = moduleClass.Create();
}

bool TWebModuleAdapterDispatcher::DispatchRequest(TWebRequest& request, TWebResponse& response) {
  return dispatcher_->HandleRequest(request, response);
}

TmdlLXRSOAP::TmdlLXRSOAP() : TmdlLXRSOAP(TWebModuleClassRegistry::Instance()) {}

TmdlLXRSOAP::TmdlLXRSOAP(const TWebModuleClassRegistry& registry)
    : defaultHandler_(AddAction("DefaultHandler", "/", TMethodType::mtAny, &TmdlLXRSOAP::LXRSOAPDefaultHandlerAction)) {
  defaultHandler_.SetDefault(true);
  AddDispatcher(soapDispatcher_);
  AddDispatcher(wsdlPublisher_);

  // The options are read here, once per module, which is why a stop drops the cached sets.
  const TLX_WebServerOptions& options = TLX_WebServerOptions::Instance();
  const int sslPort = options.SSLPort;
  const bool soapEnabled = options.SoapEnabled;
  if (sslPort != 0) wsdlPublisher_.SetSecurePort(sslPort);

  // One adapter per registered class, in registration order, after the SOAP and WSDL dispatchers.
  for (const TDispatchItemInfo& item : registry.Items()) {
    auto adapter = std::make_unique<TWebModuleAdapterDispatcher>();
    adapter->SetPathInfo(item.PathInfo);
    adapter->CreateDispatcher(item.ModuleClass);
    // adapters_ keeps a non-owning pointer; AddDispatcher takes ownership.
    adapters_.push_back(adapter.get());
    AddDispatcher(std::move(adapter));
  }

  // With SOAP off, only the registered modules' adapters stay enabled.
  if (!soapEnabled) {
    defaultHandler_.SetDefault(false);
    defaultHandler_.SetEnabled(false);
    soapDispatcher_.SetEnabled(false);
    wsdlPublisher_.SetEnabled(false);
  }
}

void TmdlLXRSOAP::LXRSOAPDefaultHandlerAction(TWebRequest& request, TWebResponse& response, bool& handled) {
  // The default action serves the WSDL publisher's service information page.
  wsdlPublisher_.ServiceInfo(request, response, handled);
}

}  // namespace vorlin

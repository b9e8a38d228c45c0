// Web module hosting: the class registry, the adapters, the factories, the
// app module's routes under the server options, and the pool of module sets.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "server/host/LX_Common.h"
#include "server/host/LX_WebModule.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/MemoryWebExchange.h"
#include "tests/support/TempDir.h"

namespace vorlin {
namespace {

using testing::TMemoryWebRequest;
using testing::TMemoryWebResponse;

// An application folder whose vorlin.ini holds the given OPTIONS lines; the
// server options are built again from it.
class OptionsFolder {
 public:
  // folder_ is built before the body runs, so the ini exists when the singleton is released and
  // rebuilt from it on next use.
  explicit OptionsFolder(const std::string& optionLines) {
    folder_.Write("vorlin.ini", "[OPTIONS]\n" + optionLines);
    TLX_WebServerOptions::ReleaseInstance();
  }
  // The singleton is released before folder_ is destroyed (members go after the destructor body),
  // so later tests do not keep options read from a removed folder.
  ~OptionsFolder() { TLX_WebServerOptions::ReleaseInstance(); }
  // Copying is deleted because each object owns its folder and resets the shared options.
  OptionsFolder(const OptionsFolder&) = delete;
  OptionsFolder& operator=(const OptionsFolder&) = delete;

 private:
  testing::TempAppFolder folder_;
};

// A hosted module that answers every path with "probe <path>".
class ProbeModule : public TWebModule {
 public:
  ProbeModule() {
    // The empty mask with SetDefault(true) makes this action answer paths no other action takes,
    // whatever the method.
    AddAction("waDefault", "", TMethodType::mtAny, [](TWebRequest& request, TWebResponse& response, bool&) {
      response.SetContent("probe " + request.PathInfo());
    }).SetDefault(true);
  }
};

// The name is the registry's key: adding a class name again is ignored.
TWebModuleClass ProbeClass(std::string name = "TProbeModule") { return WebModuleClassOf<ProbeModule>(name); }

TWebModuleClass AppModuleClass(const TWebModuleClassRegistry& registry) {
  // The registry is captured by reference, so the class must not outlive it.
  return {"TmdlLXRSOAP", [&registry] { return std::make_unique<TmdlLXRSOAP>(registry); }};
}

// The caCache, crAlways pair is the one GetIsAppModule reports true for in the factory test.
std::unique_ptr<TLXRSOAPWebAppDataModuleFactory> AppFactory(TWebModuleClass moduleClass) {
  return std::make_unique<TLXRSOAPWebAppDataModuleFactory>(std::move(moduleClass), TWebModuleCacheMode::caCache,
                                                           TWebModuleCreateMode::crAlways);
}

// ---- registry, adapters, factories ----

TEST(WebModuleClassRegistry, AddingAPresentClassDoesNothing) {
  TWebModuleClassRegistry registry;
  registry.Add(ProbeClass("TFirst"), "/a");
  registry.Add(ProbeClass("TSecond"), "");
  // TFirst is already present, so its path stays "/a" and it keeps its place.
  registry.Add(ProbeClass("TFirst"), "/other");
  auto items = registry.Items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].ModuleClass.ClassName, "TFirst");
  EXPECT_EQ(items[0].PathInfo, "/a");
  EXPECT_EQ(items[1].ModuleClass.ClassName, "TSecond");
}

TEST(WebModuleAdapterDispatcher, MaskTextRules) {
  // An empty path becomes "*", a path without a leading slash gets one, and "*" and wildcard
  // suffixes are kept.
  const std::pair<const char*, const char*> cases[] = {{"", "*"}, {"*", "*"}, {"/x", "/x"}, {"x", "/x"},
                                                       {"x*", "/x*"}};
  TWebModuleAdapterDispatcher adapter;
  EXPECT_EQ(adapter.PathInfo(), "*");
  EXPECT_EQ(adapter.Mask().Text(), "*");
  for (const auto& [pathInfo, mask] : cases) {
    adapter.SetPathInfo(pathInfo);
    EXPECT_EQ(adapter.PathInfo(), pathInfo);
    // PathInfo is stored as given; only the dispatch mask is normalised.
    EXPECT_EQ(adapter.DispatchMask().Text(), mask) << "PathInfo \"" << pathInfo << "\"";
  }
}

TEST(WebModuleAdapterDispatcher, HandsRequestsToItsHostedModule) {
  TWebModuleAdapterDispatcher adapter;
  // The adapter cannot dispatch until a dispatcher has been created for it.
  EXPECT_FALSE(adapter.DispatchEnabled());
  adapter.CreateDispatcher(ProbeClass());
  EXPECT_TRUE(adapter.DispatchEnabled());
  EXPECT_EQ(adapter.DispatchMethodType(), TMethodType::mtAny);
  TMemoryWebRequest request("POST", "/anything");
  TMemoryWebResponse response(request);
  // The probe's default action takes any method and path, so the request is handled.
  EXPECT_TRUE(adapter.DispatchRequest(request, response));
  EXPECT_EQ(response.Content(), "probe /anything");
}

TEST(LXRSOAPWebModuleFactory, Operations) {
  TBaseLXRSOAPWebModuleFactory base(ProbeClass("TmdlLXRSOAP"), TWebModuleCacheMode::caDestroy,
                                    TWebModuleCreateMode::crOnDemand);
  // The module name is the class name without its leading "T".
  EXPECT_EQ(base.GetModuleName(), "mdlLXRSOAP");
  EXPECT_FALSE(base.GetIsAppModule());
  EXPECT_EQ(base.GetCreateMode(), TWebModuleCreateMode::crOnDemand);
  EXPECT_EQ(base.GetCacheMode(), TWebModuleCacheMode::caDestroy);
  EXPECT_EQ(base.GetComponentClass().ClassName, "TmdlLXRSOAP");
  auto first = base.GetModule();
  auto second = base.GetModule();
  EXPECT_NE(first, nullptr);
  // Each GetModule call makes a new module, even in destroy mode.
  EXPECT_NE(first.get(), second.get());
  base.PreventDestruction();
  // PreventDestruction turns the destroy cache mode into caCache.
  EXPECT_EQ(base.GetCacheMode(), TWebModuleCacheMode::caCache);
  EXPECT_TRUE(AppFactory(ProbeClass())->GetIsAppModule());
}

// ---- the app module's routes ----

enum class Answer { InfoPage, Wsdl, Soap, Probe, NotHandled };

// The answer is classified by markers in the content. The probe prefix is checked first because a
// probe answer echoes the path, which could contain the other markers.
Answer Route(TmdlLXRSOAP& module, const char* method, const char* path) {
  std::string body;
  // A POST carries a minimal SOAP call to GetPortTypeList so the SOAP dispatcher has a request to
  // answer.
  if (std::string(method) == "POST")
    body = "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body>"
           "<m:GetPortTypeList xmlns:m=\"http://tempuri.org/\"/></e:Body></e:Envelope>";
  TMemoryWebRequest request(method, path, body);
  TMemoryWebResponse response(request);
  if (!module.HandleRequest(request, response)) return Answer::NotHandled;
  const std::string content = response.Content();
  // rfind with position 0 tests only for a prefix.
  if (content.rfind("probe ", 0) == 0) return Answer::Probe;
  if (content.find("<h1>Web services</h1>") != std::string::npos) return Answer::InfoPage;
  if (content.find("wsdl:definitions") != std::string::npos) return Answer::Wsdl;
  if (content.find("GetPortTypeListResponse") != std::string::npos) return Answer::Soap;
  return Answer::NotHandled;
}

struct RouteCase {
  const char* method;
  const char* path;
  Answer withSoap;
  Answer withoutSoap;
};

// With SOAP on, the root, the WSDL path, "/wsdl" and both SOAP paths are taken before the hosted
// module, while "/main" and "/Register" still reach it. With SOAP off, every path reaches the
// probe.
TEST(TmdlLXRSOAP, RoutesWithSoapOnAndOff) {
  TWebModuleClassRegistry registry;
  registry.Add(ProbeClass(), "");
  const RouteCase cases[] = {
      {"GET", "/", Answer::InfoPage, Answer::Probe},
      {"GET", "/wsdl/IWSDLPublish", Answer::Wsdl, Answer::Probe},
      {"GET", "/wsdl", Answer::InfoPage, Answer::Probe},
      {"POST", "/soap/IWSDLPublish", Answer::Soap, Answer::Probe},
      {"POST", "/SOAP", Answer::Soap, Answer::Probe},
      {"GET", "/main", Answer::Probe, Answer::Probe},
      {"POST", "/Register", Answer::Probe, Answer::Probe},
  };
  for (bool soap : {true, false}) {
    // Each pass gets a fresh options folder, and the module is built afterwards so it reads that
    // pass's SOAP value.
    OptionsFolder options(soap ? "SOAP=1\n" : "SOAP=0\n");
    TmdlLXRSOAP module(registry);
    ASSERT_EQ(module.AdapterCount(), 1);
    for (const RouteCase& c : cases) {
      SCOPED_TRACE(std::string(soap ? "SOAP on " : "SOAP off ") + c.method + " " + c.path);
      EXPECT_EQ(Route(module, c.method, c.path), soap ? c.withSoap : c.withoutSoap);
    }
  }
}

TEST(TmdlLXRSOAP, SoapOffDisablesItsOwnEndPoints) {
  TWebModuleClassRegistry registry;
  OptionsFolder options("SOAP=0\n");
  TmdlLXRSOAP module(registry);
  // With SOAP off, the default handler is neither enabled nor the default, so the module has no
  // default action.
  EXPECT_FALSE(module.DefaultHandler().Enabled());
  EXPECT_FALSE(module.DefaultHandler().Default());
  EXPECT_EQ(module.Actions().DefaultAction(), nullptr);
  EXPECT_FALSE(module.HTTPSoapDispatcher1().DispatchEnabled());
  EXPECT_FALSE(module.WSDLHTMLPublish1().DispatchEnabled());
  // Nothing is left to answer without a hosted module.
  EXPECT_EQ(Route(module, "GET", "/"), Answer::NotHandled);
}

TEST(TmdlLXRSOAP, WithoutHostedModulesTheDefaultActionAnswersEveryPath) {
  TWebModuleClassRegistry registry;
  // With no SOAP line the info page is served, so SOAP counts as on. With no adapters the default
  // action takes "/main" too.
  OptionsFolder options("");
  TmdlLXRSOAP module(registry);
  EXPECT_EQ(module.AdapterCount(), 0);
  EXPECT_TRUE(module.DefaultHandler().Default());
  EXPECT_EQ(Route(module, "GET", "/"), Answer::InfoPage);
  EXPECT_EQ(Route(module, "GET", "/main"), Answer::InfoPage);
}

TEST(TmdlLXRSOAP, AdaptersFollowTheRegistryOrder) {
  TWebModuleClassRegistry registry;
  registry.Add(ProbeClass("TOne"), "one");
  registry.Add(ProbeClass("TAll"), "");
  OptionsFolder options("SOAP=0\n");
  TmdlLXRSOAP module(registry);
  ASSERT_EQ(module.AdapterCount(), 2);
  // The masks follow the rules above: "one" becomes "/one" and an empty path becomes "*".
  EXPECT_EQ(module.Adapter(0).Mask().Text(), "/one");
  EXPECT_EQ(module.Adapter(1).Mask().Text(), "*");
  EXPECT_NE(module.Adapter(0).Dispatcher(), nullptr);
  // The SOAP components come before the adapters.
  ASSERT_EQ(module.DispatcherCount(), 4);
  EXPECT_EQ(&module.Dispatcher(0), &module.HTTPSoapDispatcher1());
  EXPECT_EQ(&module.Dispatcher(1), &module.WSDLHTMLPublish1());
  EXPECT_EQ(&module.Dispatcher(2), &module.Adapter(0));
}

std::string WsdlLocation(TmdlLXRSOAP& module) {
  TMemoryWebRequest request("GET", "/wsdl/IWSDLPublish");
  TMemoryWebResponse response(request);
  EXPECT_TRUE(module.HandleRequest(request, response));
  pugi::xml_document doc;
  const std::string content = response.Content();
  EXPECT_TRUE(doc.load_string(content.c_str()));
  // The location is read from the first element whose local name is address, whatever its
  // namespace prefix. The result is empty when none is found.
  return doc.select_node("//*[local-name()='address']").node().attribute("location").value();
}

TEST(TmdlLXRSOAP, SslPortMakesTheLocationsSecure) {
  TWebModuleClassRegistry registry;
  {
    // A non-zero SSL port makes the location https on that port; with 0 it is plain http.
    OptionsFolder options("SSLPort=8443\n");
    TmdlLXRSOAP module(registry);
    EXPECT_EQ(WsdlLocation(module), "https://example.test:8443/soap/IWSDLPublish");
  }
  {
    OptionsFolder options("SSLPort=0\n");
    TmdlLXRSOAP module(registry);
    EXPECT_EQ(WsdlLocation(module), "http://example.test:8080/soap/IWSDLPublish");
  }
}

// ---- the web request handler ----

// Lets requests in and holds them until opened; opens itself when the test
// ends early so that no thread is left waiting.
class Gate {
 public:
  ~Gate() { Open(); }
  // The arrival is counted and signalled before waiting, so WaitForEntered wakes. One condition
  // variable serves both the count and the opening.
  void Enter() {
    std::unique_lock lock(mutex_);
    ++entered_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  // It gives up after 60 seconds and returns false, so a test fails rather than hangs.
  bool WaitForEntered(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return entered_ >= count; });
  }
  // open_ is never reset, so every later Enter passes straight through.
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Paths are recorded after the gate, in the order requests got through it.
  void Served(const std::string& path) {
    std::lock_guard lock(mutex_);
    served_.push_back(path);
  }
  std::vector<std::string> ServedPaths() {
    std::lock_guard lock(mutex_);
    return served_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  bool open_ = false;
  std::vector<std::string> served_;
};

// A hosted module that numbers its instances, holds "/hold" requests at the
// gate and answers with its number.
class GatedModule : public TWebModule {
 public:
  // Pre-incrementing the shared counter numbers the first module 1, and the counter ends as the
  // number of modules all sets created.
  GatedModule(Gate& gate, std::atomic<int>& instances) : number_(++instances) {
    AddAction("waAll", "*", TMethodType::mtAny, [this, &gate](TWebRequest& request, TWebResponse& response, bool&) {
      if (request.PathInfo() == "/hold") gate.Enter();
      gate.Served(request.PathInfo());
      response.SetContent("module " + std::to_string(number_));
    });
  }

 private:
  int number_;
};

// The handler is declared after the registry and so destroyed before it. Its factory reaches the
// registry by reference.
struct GatedHandler {
  Gate gate;
  std::atomic<int> instances{0};
  TWebModuleClassRegistry registry;
  TWebRequestHandler handler;

  explicit GatedHandler(int maxActiveSets = TWebRequestHandler::kMaxActiveSets,
                        std::chrono::milliseconds setWait = TWebRequestHandler::kDefaultSetWait,
                        int maxWaiting = TWebRequestHandler::kDefaultMaxWaiting)
      : handler(maxActiveSets, setWait, maxWaiting) {
    // The empty path lets the gated module take every path.
    registry.Add({"TGatedModule", [this] { return std::make_unique<GatedModule>(gate, instances); }}, "");
    handler.AddFactory(AppFactory(AppModuleClass(registry)));
  }

  std::string Get(const char* path) {
    TMemoryWebRequest request("GET", path);
    TMemoryWebResponse response(request);
    // Each request must be handled and its response sent exactly once.
    EXPECT_TRUE(handler.HandleRequest(request, response));
    EXPECT_EQ(response.SendCount(), 1);
    return response.Content();
  }
};

// A refusal is a thrown runtime_error with the fixed message, and the response is never sent.
void ExpectRefused(TWebRequestHandler& handler) {
  TMemoryWebRequest request("GET", "/hold");
  TMemoryWebResponse response(request);
  try {
    handler.HandleRequest(request, response);
    ADD_FAILURE() << "the request was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Maximum number of concurrent connections exceeded.  Please try again later");
  }
  EXPECT_FALSE(response.Sent());
}

TEST(WebRequestHandler, RefusesThe33rdConcurrentRequestAfterTheWaitAndReusesSets) {
  OptionsFolder options("");
  GatedHandler pool(TWebRequestHandler::kMaxActiveSets, std::chrono::milliseconds(50));
  std::vector<std::thread> threads;
  // Each held request keeps one set busy, so 32 of them use up the pool.
  for (int i = 0; i < TWebRequestHandler::kMaxActiveSets; ++i)
    threads.emplace_back([&] { pool.Get("/hold"); });
  ASSERT_TRUE(pool.gate.WaitForEntered(TWebRequestHandler::kMaxActiveSets));
  EXPECT_EQ(pool.handler.ActiveSetCount(), 32);

  const auto start = std::chrono::steady_clock::now();
  ExpectRefused(pool.handler);
  // The refusal comes only after the 50 ms set wait, and the refused request then leaves the line.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50)) << "refused without waiting";
  EXPECT_EQ(pool.handler.WaitingCount(), 0);
  // With no wait, the request is refused without waiting.
  pool.handler.SetSetWait(std::chrono::milliseconds(0));
  ExpectRefused(pool.handler);

  pool.gate.Open();
  for (auto& t : threads) t.join();
  EXPECT_EQ(pool.handler.ActiveSetCount(), 0);
  // Every set went back to the inactive pool, and each set made one module: 32 in all.
  EXPECT_EQ(pool.handler.InactiveSetCount(), 32);
  EXPECT_EQ(pool.instances.load(), 32);

  pool.Get("/next");
  EXPECT_EQ(pool.instances.load(), 32) << "a finished set is reused";
  EXPECT_EQ(pool.handler.InactiveSetCount(), 32);
}

TEST(WebRequestHandler, WaitingRequestsGetTheSetsGivenBackInArrivalOrder) {
  OptionsFolder options("");
  // There is one set and a 60 second wait, so the requests below queue instead of being refused.
  GatedHandler pool(1, std::chrono::seconds(60));
  std::thread held([&] { pool.Get("/hold"); });
  ASSERT_TRUE(pool.gate.WaitForEntered(1));
  std::vector<std::thread> waiting;
  for (const char* path : {"/first", "/second", "/third"}) {
    const int before = pool.handler.WaitingCount();
    waiting.emplace_back([&pool, path] { EXPECT_EQ(pool.Get(path), "module 1"); });
    // Each waiter starts only after the previous one joined the line, so the arrival order is
    // fixed.
    ASSERT_TRUE(vorlin::test::WaitUntil([&] { return pool.handler.WaitingCount() == before + 1; }));
  }
  pool.gate.Open();
  held.join();
  for (auto& t : waiting) t.join();
  // Served in arrival order, all by module 1 once the held set was given back.
  EXPECT_EQ(pool.gate.ServedPaths(), (std::vector<std::string>{"/hold", "/first", "/second", "/third"}));
  EXPECT_EQ(pool.instances.load(), 1) << "the one set served them all";
  EXPECT_EQ(pool.handler.ActiveSetCount(), 0);
  EXPECT_EQ(pool.handler.WaitingCount(), 0);
}

// The Retry-After of the refusal of a request for path; -1 when it was taken.
int RefusalOf(TWebRequestHandler& handler, const char* path) {
  TMemoryWebRequest request("GET", path);
  TMemoryWebResponse response(request);
  try {
    handler.HandleRequest(request, response);
  } catch (const EServiceUnavailable& busy) {
    EXPECT_FALSE(response.Sent());
    return busy.RetryAfterSeconds;
  }
  return -1;
}

// Whether a request for path was refused within a few seconds, though the
// line would let it wait a minute: a full line does not keep it.
bool RefusedAtOnce(TWebRequestHandler& handler, const char* path) {
  // The request runs on its own thread so a request kept waiting cannot block the test beyond the
  // 10 second check.
  auto refusal = std::async(std::launch::async, [&handler, path] { return RefusalOf(handler, path); });
  if (refusal.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return false;
  // A refusal from a full line carries TPlaceLine::kRetryAfterSeconds.
  return refusal.get() == TPlaceLine::kRetryAfterSeconds;
}

TEST(WebRequestHandler, AFullLineRefusesAtOnce) {
  OptionsFolder options("");
  // One set and a line of one: the second request waits, and a third finds the line full.
  GatedHandler pool(1, std::chrono::seconds(60), 1);
  std::thread held([&] { pool.Get("/hold"); });
  ASSERT_TRUE(pool.gate.WaitForEntered(1));
  std::thread waiting([&] { EXPECT_EQ(pool.Get("/next"), "module 1"); });
  ASSERT_TRUE(vorlin::test::WaitUntil([&] { return pool.handler.WaitingCount() == 1; }));
  EXPECT_TRUE(RefusedAtOnce(pool.handler, "/third"));
  pool.gate.Open();
  held.join();
  waiting.join();
  // The refused third request never reached the module.
  EXPECT_EQ(pool.gate.ServedPaths(), (std::vector<std::string>{"/hold", "/next"}));
}

// Requests that work on the database take a place of the database's first,
// in a line of their own: while the database holds its places and its line
// is full, they are refused at once, and requests without database work
// find a set as ever (the ones in line hold none).
TEST(WebRequestHandler, RequestsWithoutDatabaseWorkDoNotWaitBehindTheDatabase) {
  OptionsFolder options("");
  GatedHandler pool;
  // Only "/hold" counts as database work.
  pool.handler.SetDatabaseTest([](TWebRequest& request) { return request.PathInfo() == "/hold"; });
  // From the counts checked below, two database requests get places and one waits in the database
  // line.
  pool.handler.SetLines(2, 1, std::chrono::seconds(60));
  std::vector<std::thread> database;
  for (int i = 0; i < 3; ++i) database.emplace_back([&] { pool.Get("/hold"); });
  ASSERT_TRUE(pool.gate.WaitForEntered(2));
  ASSERT_TRUE(vorlin::test::WaitUntil([&] { return pool.handler.DatabaseWaitingCount() == 1; }));
  EXPECT_EQ(pool.handler.DatabaseCount(), 2);
  EXPECT_EQ(pool.handler.ActiveSetCount(), 2);
  // A fourth database request finds both places and the line taken, and is refused at once.
  EXPECT_TRUE(RefusedAtOnce(pool.handler, "/hold"));
  // Module 3: the two database holders have sets 1 and 2, and the one in line holds none, so a new
  // set is made.
  EXPECT_EQ(pool.Get("/quick"), "module 3");
  pool.gate.Open();
  for (auto& t : database) t.join();
  EXPECT_EQ(pool.handler.DatabaseCount(), 0);
  EXPECT_EQ(pool.handler.ActiveSetCount(), 0);
}

TEST(WebRequestHandler, TakesTheSetThatWasGivenBackFirst) {
  OptionsFolder options("");
  GatedHandler pool;
  std::thread held([&] { EXPECT_EQ(pool.Get("/hold"), "module 1"); });
  ASSERT_TRUE(pool.gate.WaitForEntered(1));
  // Set 1 is held at the gate, so this request needs a second module.
  EXPECT_EQ(pool.Get("/quick"), "module 2");  // a second set while the first is in work
  pool.gate.Open();
  held.join();
  // Given back in the order 2, 1: taken in that order.
  EXPECT_EQ(pool.Get("/quick"), "module 2");
  EXPECT_EQ(pool.Get("/quick"), "module 1");
  // Only two modules were ever made: the sets were reused.
  EXPECT_EQ(pool.instances.load(), 2);
}

TEST(WebRequestHandler, FailuresToGetAModuleSet) {
  TMemoryWebRequest request("GET", "/");
  TMemoryWebResponse response(request);

  // A handler with no factories refuses every request.
  TWebRequestHandler empty;
  try {
    empty.HandleRequest(request, response);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "No data modules registered");
  }
  EXPECT_EQ(empty.ActiveSetCount(), 0);

  // A factory that creates only on demand leaves the set with no module made automatically.
  TWebRequestHandler onDemandOnly;
  onDemandOnly.AddFactory(std::make_unique<TLXRSOAPWebAppDataModuleFactory>(
      ProbeClass(), TWebModuleCacheMode::caCache, TWebModuleCreateMode::crOnDemand));
  // The second attempt gets the same set again, after the first failure gave it back.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      onDemandOnly.HandleRequest(request, response);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "No automatically activated data modules");
    }
  }
  // The set went back: failures do not use up the pool.
  EXPECT_EQ(onDemandOnly.ActiveSetCount(), 0);
  EXPECT_EQ(onDemandOnly.InactiveSetCount(), 1);
}

class ThrowingModule : public TWebModule {
 public:
  ThrowingModule() {
    AddAction("waAll", "*", TMethodType::mtAny,
              [](TWebRequest&, TWebResponse&, bool&) { throw std::runtime_error("database gone"); });
  }
};

TEST(WebRequestHandler, ErrorsOfTheDispatchGoToTheProcessExceptionHandler) {
  std::vector<std::string> reported;
  // The previous process handler is kept and restored, so the capture does not leak into other
  // tests.
  auto previous = SetApplicationExceptionHandler([&](const std::exception& e) { reported.push_back(e.what()); });
  TWebRequestHandler handler;
  handler.AddFactory(AppFactory(WebModuleClassOf<ThrowingModule>("TThrowingModule")));
  TMemoryWebRequest request("GET", "/x");
  TMemoryWebResponse response(request);
  // A throwing action makes HandleRequest return false. The error goes to the process handler, not
  // to the caller.
  EXPECT_FALSE(handler.HandleRequest(request, response));
  SetApplicationExceptionHandler(previous);
  EXPECT_EQ(reported, std::vector<std::string>{"database gone"});
  EXPECT_FALSE(response.Sent());
  EXPECT_EQ(handler.ActiveSetCount(), 0);
  EXPECT_EQ(handler.InactiveSetCount(), 1);
}

class SendingModule : public TWebModule {
 public:
  SendingModule() {
    // The action sends its own redirect.
    AddAction("waAll", "*", TMethodType::mtAny,
              [](TWebRequest&, TWebResponse& response, bool&) { response.SendRedirect("/elsewhere"); });
  }
};

TEST(WebRequestHandler, SendsAHandledResponseOnce) {
  TWebRequestHandler handler;
  handler.AddFactory(AppFactory(WebModuleClassOf<SendingModule>("TSendingModule")));
  TMemoryWebRequest request("GET", "/x");
  TMemoryWebResponse response(request);
  EXPECT_TRUE(handler.HandleRequest(request, response));
  // The handler does not send a response that was already sent: one send, status 302.
  EXPECT_EQ(response.SendCount(), 1);
  EXPECT_EQ(response.StatusCode(), 302);
}

TEST(WebRequestHandler, DestroyModeModulesAreMadeForEachRequest) {
  std::atomic<int> created{0};
  TWebRequestHandler handler;
  handler.AddFactory(std::make_unique<TLXRSOAPWebAppDataModuleFactory>(
      TWebModuleClass{"TCounted",
                      [&] {
                        ++created;
                        return std::unique_ptr<TWebModule>(std::make_unique<ProbeModule>());
                      }},
      TWebModuleCacheMode::caDestroy, TWebModuleCreateMode::crAlways));
  for (int i = 0; i < 2; ++i) {
    TMemoryWebRequest request("GET", "/x");
    TMemoryWebResponse response(request);
    EXPECT_TRUE(handler.HandleRequest(request, response));
    EXPECT_EQ(response.Content(), "probe /x");
  }
  EXPECT_EQ(created.load(), 2);
  // The module is destroyed but its set is kept for reuse.
  EXPECT_EQ(handler.InactiveSetCount(), 1);
}

TEST(HandleWebRequest, TheProcessHandlerAnswersWithTheServiceInformationPage) {
  // The process's registry is empty until the main module registers itself.
  ASSERT_TRUE(TWebModuleClassRegistry::Instance().Items().empty());
  // With SOAP on, the default action answers "/" with the information page.
  OptionsFolder options("SOAP=1\n");
  TMemoryWebRequest request("GET", "/");
  TMemoryWebResponse response(request);
  // HandleWebRequest goes through the process-wide registry and options.
  EXPECT_TRUE(HandleWebRequest(request, response));
  EXPECT_EQ(response.SendCount(), 1);
  EXPECT_NE(response.Content().find("<h1>Web services</h1>"), std::string::npos);
}

}  // namespace
}  // namespace vorlin

// The dispatch rules of a web module, as a table: which steps run, in which
// order, and what the module reports.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/web/WebModule.h"
#include "tests/support/MemoryWebExchange.h"

namespace vorlin {
namespace {

using testing::TMemoryWebRequest;
using testing::TMemoryWebResponse;
using Trace = std::vector<std::string>;

// Short names for the method types used throughout the case table.
constexpr TMethodType kAny = TMethodType::mtAny;
constexpr TMethodType kGet = TMethodType::mtGet;
constexpr TMethodType kPost = TMethodType::mtPost;

// What a step does besides recording its name.
enum Flags : unsigned {
  kNone = 0,
  kDisabled = 1,     // action or component disabled
  kDefault = 2,      // the module's default action
  kDeclines = 4,     // action clears handled; component returns false; before/after clear handled
  kSends = 8,        // sends the response
  kSetsHandled = 16  // before-dispatch sets handled
};

struct TestStep {
  const char* name;
  const char* path;
  TMethodType method;
  unsigned flags;
};

// A component whose dispatch answers come from its step and which records the step's name each
// time it is asked to dispatch.
class RecordingDispatcher : public IWebDispatch {
 public:
  // The mask is built once from the step's path text; trace is held by reference and must outlive
  // the dispatcher.
  RecordingDispatcher(const TestStep& step, Trace& trace) : step_(step), mask_(step.path), trace_(trace) {}
  bool DispatchEnabled() const override { return !(step_.flags & kDisabled); }
  TMethodType DispatchMethodType() const override { return step_.method; }
  const TWebPathMask& DispatchMask() const override { return mask_; }
  bool DispatchRequest(TWebRequest&, TWebResponse& response) override {
    trace_.push_back(step_.name);
    if (step_.flags & kSends) response.SendResponse();
    // Returning false tells the module the request was not taken, so the next matching component
    // is asked.
    return !(step_.flags & kDeclines);
  }

 private:
  TestStep step_;
  TWebPathMask mask_;
  Trace& trace_;
};

// before and after are flag sets for the two hooks; expectedTrace lists the steps in the order
// they must run; sentBeforehand sends the response before HandleRequest is called.
struct DispatchCase {
  const char* title;
  std::vector<TestStep> actions;
  std::vector<TestStep> dispatchers;
  unsigned before;
  unsigned after;
  const char* method;
  const char* path;
  Trace expectedTrace;
  bool expectedHandled;
  bool sentBeforehand = false;
};

// Builds a module whose every step records its name in trace.
std::unique_ptr<TWebModule> BuildModule(const DispatchCase& c, Trace& trace,
                                        std::vector<std::unique_ptr<RecordingDispatcher>>& keep) {
  auto module = std::make_unique<TWebModule>();
  for (const TestStep& step : c.actions) {
    TWebActionItem& action = module->AddAction(
        step.name, step.path, step.method, [step, &trace](TWebRequest&, TWebResponse& response, bool& handled) {
          trace.push_back(step.name);
          if (step.flags & kSends) response.SendResponse();
          if (step.flags & kDeclines) handled = false;
        });
    action.SetEnabled(!(step.flags & kDisabled));
    // Only flagged actions become the default; setting it on one clears it on any other, as
    // OnlyOneActionIsTheDefault shows.
    if (step.flags & kDefault) action.SetDefault(true);
  }
  for (size_t i = 0; i < c.dispatchers.size(); ++i) {
    // Half the components owned by the module, half only referred to.
    auto component = std::make_unique<RecordingDispatcher>(c.dispatchers[i], trace);
    if (i % 2 == 0) {
      module->AddDispatcher(std::move(component));
    } else {
      // The module keeps only a reference here, so keep must hold the component for as long as the
      // module can dispatch to it.
      module->AddDispatcher(*component);
      keep.push_back(std::move(component));
    }
  }
  // The hook first checks that handled starts out false; the flags are copied into the capture.
  module->OnBeforeDispatch = [&trace, flags = c.before](TWebRequest&, TWebResponse& response, bool& handled) {
    EXPECT_FALSE(handled);
    trace.push_back("before");
    if (flags & kSends) response.SendResponse();
    if (flags & kSetsHandled) handled = true;
  };
  // The hook runs only when handled is true, and clearing it turns the module's result to false.
  module->OnAfterDispatch = [&trace, flags = c.after](TWebRequest&, TWebResponse&, bool& handled) {
    EXPECT_TRUE(handled);
    trace.push_back("after");
    if (flags & kDeclines) handled = false;
  };
  return module;
}

// Example, "a matching default action runs as an action and again as the default": Def matches
// "/x" and clears handled, D matches "*" and returns false, so nothing took the request; Def then
// runs as the default, clears handled again, and the result is false with no after step. A default
// action runs regardless of its enabled flag, method and mask, and any step that sends the
// response ends dispatch before the after step.
const DispatchCase kCases[] = {
    {"first matching action runs, later ones do not",
     {{"A", "/a", kAny, kNone}, {"B", "/a", kAny, kNone}}, {}, kNone, kNone,
     "GET", "/a", {"before", "A", "after"}, true},
    {"actions run in the order added",
     {{"B", "/x", kAny, kNone}, {"A", "/x", kAny, kNone}}, {}, kNone, kNone,
     "GET", "/x", {"before", "B", "after"}, true},
    {"mask letters match regardless of case",
     {{"A", "/Page", kGet, kNone}}, {}, kNone, kNone,
     "GET", "/pAGE", {"before", "A", "after"}, true},
    {"wildcard mask",
     {{"A", "/show*", kAny, kNone}}, {}, kNone, kNone,
     "GET", "/ShowList", {"before", "A", "after"}, true},
    {"a path text without leading slash gets one",
     {{"A", "x?z", kAny, kNone}}, {}, kNone, kNone,
     "GET", "/xyz", {"before", "A", "after"}, true},
    {"a mask is matched against the whole path",
     {{"A", "/a", kAny, kNone}, {"B", "*", kAny, kNone}}, {}, kNone, kNone,
     "GET", "/ab", {"before", "B", "after"}, true},
    {"an action of another method is skipped",
     {{"A", "/x", kPost, kNone}, {"B", "/x", kAny, kNone}}, {}, kNone, kNone,
     "GET", "/x", {"before", "B", "after"}, true},
    {"an action of the request's method runs",
     {{"A", "/x", kGet, kNone}, {"B", "/x", kPost, kNone}}, {}, kNone, kNone,
     "POST", "/x", {"before", "B", "after"}, true},
    {"an unknown method matches only actions of any method",
     {{"A", "/x", kGet, kNone}, {"B", "/x", kAny, kNone}}, {}, kNone, kNone,
     "DELETE", "/x", {"before", "B", "after"}, true},
    {"a disabled action is skipped",
     {{"A", "/x", kAny, kDisabled}, {"B", "/x", kAny, kNone}}, {}, kNone, kNone,
     "GET", "/x", {"before", "B", "after"}, true},
    {"an action that clears handled lets the next one run",
     {{"A", "/x", kAny, kDeclines}, {"B", "/x", kAny, kNone}}, {}, kNone, kNone,
     "GET", "/x", {"before", "A", "B", "after"}, true},
    {"an action that sends skips the after step",
     {{"A", "/x", kAny, kSends}}, {}, kNone, kNone,
     "GET", "/x", {"before", "A"}, true},
    {"components are asked in the order added until one handles",
     {}, {{"D1", "/d*", kAny, kDeclines}, {"D2", "/d*", kAny, kNone}, {"D3", "/d*", kAny, kNone}}, kNone, kNone,
     "GET", "/data", {"before", "D1", "D2", "after"}, true},
    {"disabled components and components of another method are skipped",
     {}, {{"D1", "/d", kAny, kDisabled}, {"D2", "/d", kPost, kNone}, {"D3", "d", kGet, kNone}}, kNone, kNone,
     "GET", "/D", {"before", "D3", "after"}, true},
    {"an action takes the request before any component",
     {{"A", "/d", kAny, kNone}}, {{"D", "/d*", kAny, kNone}}, kNone, kNone,
     "GET", "/d", {"before", "A", "after"}, true},
    {"the default action runs when nothing else took the request, disabled and of another method and path",
     {{"Def", "/elsewhere", kPost, kDisabled | kDefault}, {"A", "/a", kAny, kNone}},
     {{"D", "/d", kAny, kNone}}, kNone, kNone,
     "GET", "/nothing", {"before", "Def", "after"}, true},
    {"a matching default action runs as an action and again as the default",
     {{"Def", "/x", kAny, kDefault | kDeclines}}, {{"D", "*", kAny, kDeclines}}, kNone, kNone,
     "GET", "/x", {"before", "Def", "D", "Def"}, false},
    {"nothing matches and no default: not handled, no after step",
     {{"A", "/a", kAny, kNone}}, {{"D", "/d", kAny, kNone}}, kNone, kNone,
     "GET", "/b", {"before"}, false},
    {"before-dispatch that handles skips the actions",
     {{"A", "*", kAny, kNone}}, {}, kSetsHandled, kNone,
     "GET", "/a", {"before", "after"}, true},
    {"before-dispatch that sends counts as handled",
     {{"A", "*", kAny, kNone}}, {}, kSends, kNone,
     "GET", "/a", {"before"}, true},
    {"after-dispatch decides the result",
     {{"A", "*", kAny, kNone}}, {}, kNone, kDeclines,
     "GET", "/a", {"before", "A", "after"}, false},
    {"a response sent before handling: handled, nothing runs",
     {{"A", "*", kAny, kNone}}, {}, kNone, kNone,
     "GET", "/a", {}, true, true},
};

TEST(WebModuleDispatch, FollowsTheDispatchRules) {
  // Each case gets a fresh module and trace; keep is declared before the module, so the components
  // it holds are destroyed after the module that refers to them.
  for (const DispatchCase& c : kCases) {
    SCOPED_TRACE(c.title);
    Trace trace;
    std::vector<std::unique_ptr<RecordingDispatcher>> keep;
    auto module = BuildModule(c, trace, keep);
    TMemoryWebRequest request(c.method, c.path);
    TMemoryWebResponse response(request);
    // Sending first makes the module see a response that is already sent, so no step may run.
    if (c.sentBeforehand) response.SendResponse();
    EXPECT_EQ(module->HandleRequest(request, response), c.expectedHandled);
    EXPECT_EQ(trace, c.expectedTrace);
  }
}

// Handlers may be null here because these actions are never dispatched.
TEST(WebModuleDispatch, OnlyOneActionIsTheDefault) {
  TWebModule module;
  TWebActionItem& a = module.AddAction("A", "/a", kAny, nullptr);
  TWebActionItem& b = module.AddAction("B", "/b", kAny, nullptr);
  a.SetDefault(true);
  b.SetDefault(true);
  // Setting b as the default cleared the flag on a.
  EXPECT_FALSE(a.Default());
  EXPECT_TRUE(b.Default());
  EXPECT_EQ(module.Actions().DefaultAction(), &b);
  b.SetDefault(false);
  EXPECT_EQ(module.Actions().DefaultAction(), nullptr);
  // Find with "a" gives the action named A whose path is "/a".
  EXPECT_EQ(module.Actions().Find("a"), &a);
}

TEST(WebModuleDispatch, ChangedPathInfoIsRecompiled) {
  TWebModule module;
  bool ran = false;
  TWebActionItem& a = module.AddAction("A", "/old", kAny, [&](TWebRequest&, TWebResponse&, bool&) { ran = true; });
  // SetPathInfo adds the missing leading slash and rebuilds the mask, so "/NewThing" matches
  // "/new*" regardless of case.
  a.SetPathInfo("new*");
  EXPECT_EQ(a.Mask().Text(), "/new*");
  TMemoryWebRequest request("GET", "/NewThing");
  TMemoryWebResponse response(request);
  EXPECT_TRUE(module.HandleRequest(request, response));
  EXPECT_TRUE(ran);
}

// Request and Response point to the exchange only while HandleRequest runs and are null again
// afterwards.
TEST(WebModuleDispatch, ExchangeIsVisibleDuringDispatchOnly) {
  TWebModule module;
  TMemoryWebRequest request("GET", "/a");
  TMemoryWebResponse response(request);
  module.AddAction("A", "*", kAny, [&](TWebRequest&, TWebResponse&, bool&) {
    EXPECT_EQ(module.Request(), &request);
    EXPECT_EQ(module.Response(), &response);
  });
  EXPECT_TRUE(module.HandleRequest(request, response));
  EXPECT_EQ(module.Request(), nullptr);
  EXPECT_EQ(module.Response(), nullptr);
}

// Without OnException the exception leaves HandleRequest; the inner catch checks its message and
// rethrows it for EXPECT_THROW. The after hook does not run, and Request is still cleared on the
// way out.
TEST(WebModuleDispatch, ErrorLeavesWithoutAnExceptionHandler) {
  TWebModule module;
  bool afterRan = false;
  module.AddAction("A", "*", kAny, [](TWebRequest&, TWebResponse&, bool&) { throw std::runtime_error("boom"); });
  module.OnAfterDispatch = [&](TWebRequest&, TWebResponse&, bool&) { afterRan = true; };
  TMemoryWebRequest request("GET", "/a");
  TMemoryWebResponse response(request);
  EXPECT_THROW(
      {
        try {
          module.HandleRequest(request, response);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "boom");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_FALSE(afterRan);
  EXPECT_EQ(module.Request(), nullptr);
}

// With OnException set, an exception from the before hook goes to that handler, HandleRequest
// returns true, the after hook still runs, and the response keeps the handler's content.
TEST(WebModuleDispatch, ExceptionHandlerAnswersTheError) {
  TWebModule module;
  Trace trace;
  module.OnBeforeDispatch = [](TWebRequest&, TWebResponse&, bool&) { throw std::runtime_error("before failed"); };
  module.OnException = [&](const std::exception& e, TWebRequest&, TWebResponse& response) {
    trace.push_back(std::string("error:") + e.what());
    response.SetContent("error page");
  };
  module.OnAfterDispatch = [&](TWebRequest&, TWebResponse&, bool&) { trace.push_back("after"); };
  TMemoryWebRequest request("GET", "/a");
  TMemoryWebResponse response(request);
  EXPECT_TRUE(module.HandleRequest(request, response));
  EXPECT_EQ(trace, (Trace{"error:before failed", "after"}));
  EXPECT_EQ(response.Content(), "error page");
}

class MemberHandlerModule : public TWebModule {
 public:
  // AddAction takes a pointer to a member function of the derived module; the private handler can
  // be named here because this code is inside the class.
  MemberHandlerModule() { AddAction("waPage", "/Page", kGet, &MemberHandlerModule::PageAction); }
  int calls = 0;

 private:
  void PageAction(TWebRequest&, TWebResponse& response, bool&) {
    ++calls;
    response.SetContent("page");
  }
};

TEST(WebModuleDispatch, MemberFunctionsServeAsHandlers) {
  MemberHandlerModule module;
  // The request path "/page" matches the mask "/Page" regardless of case, with GET as the action's
  // method.
  TMemoryWebRequest request("GET", "/page");
  TMemoryWebResponse response(request);
  EXPECT_TRUE(module.HandleRequest(request, response));
  EXPECT_EQ(module.calls, 1);
  EXPECT_EQ(response.Content(), "page");
}

}  // namespace
}  // namespace vorlin

// The web dispatch framework: a web module answers a request through its
// before-dispatch step, its ordered actions, its web dispatch components, its
// default action and its after-dispatch step.
//
// Dispatch rules of TWebModule::HandleRequest:
//  1. A response that was already sent counts as handled; nothing else runs.
//  2. BeforeDispatch runs with handled = false and may set it; a response sent
//     during it also counts as handled.
//  3. While not handled, every enabled action whose method type is any or the
//     request's and whose path mask matches the path runs with handled = true
//     (its handler may clear it), in the order the actions were added.
//  4. While not handled, every enabled dispatch component of method type any
//     or the request's whose mask matches the path dispatches the request, in
//     the order the components were added; its result is handled.
//  5. While not handled, the default action (if any) runs with handled = true,
//     even when disabled and whatever the path and method.
//  6. When handled and the response was not sent, AfterDispatch runs with
//     handled = true; its value is the result.
// An error in steps 2 to 5 goes to HandleException; when that declines it (the
// default without an OnException handler) the error leaves HandleRequest.
//
// A module serves one request at a time; it is not thread-safe.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web/HTTPApp.h"

namespace vorlin {

// A path mask of an action or dispatch component. Paths always begin with
// "/", so the stored path text is completed into a mask: empty text matches
// every path, "*" and texts beginning with "/" stay as they are, anything
// else gets "/" in front ("wsdl*" matches "/wsdl/x"). Letters match
// regardless of case.
class TWebPathMask {
 public:
  TWebPathMask() : text_("*") {}
  explicit TWebPathMask(std::string_view pathInfo) : text_(MaskTextFor(pathInfo)) {}

  static std::string MaskTextFor(std::string_view pathInfo);

  const std::string& Text() const { return text_; }
  bool Matches(std::string_view path) const;

 private:
  std::string text_;
};

// What an action's handler receives: the request, the response and the
// handled flag (true on entry; clearing it lets dispatch go on).
using TWebActionHandler = std::function<void(TWebRequest&, TWebResponse&, bool& handled)>;

class TWebActionItems;

// One action of a web module: name, enabled flag, default flag, method type,
// path info (kept compiled as a mask) and handler.
class TWebActionItem {
 public:
  TWebActionItem(TWebActionItems& collection, std::string name, std::string_view pathInfo, TMethodType methodType,
                 TWebActionHandler handler);

  const std::string& Name() const { return name_; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  // At most one action of a module is the default: setting it clears the
  // flag of the one that had it.
  bool Default() const { return default_; }
  void SetDefault(bool isDefault);
  TMethodType MethodType() const { return methodType_; }
  void SetMethodType(TMethodType methodType) { methodType_ = methodType; }
  const std::string& PathInfo() const { return pathInfo_; }
  void SetPathInfo(std::string_view pathInfo);
  const TWebPathMask& Mask() const { return mask_; }
  void SetHandler(TWebActionHandler handler) { handler_ = std::move(handler); }

  // Enabled, method type any or the given one, and the mask matches.
  bool Accepts(TMethodType method, std::string_view path) const;
  // Runs the handler (nothing when there is none; handled stays as given).
  void Run(TWebRequest& request, TWebResponse& response, bool& handled) const;

 private:
  friend class TWebActionItems;
  TWebActionItems& collection_;
  std::string name_;
  bool enabled_ = true;
  bool default_ = false;
  TMethodType methodType_;
  std::string pathInfo_;
  TWebPathMask mask_;
  TWebActionHandler handler_;
};

// The ordered actions of a module. Items keep their addresses for the
// module's lifetime, so a module may hold references to its actions.
class TWebActionItems {
 public:
  TWebActionItems() = default;
  TWebActionItems(const TWebActionItems&) = delete;
  TWebActionItems& operator=(const TWebActionItems&) = delete;

  TWebActionItem& Add(std::string name, std::string_view pathInfo, TMethodType methodType,
                      TWebActionHandler handler);
  int Count() const { return static_cast<int>(items_.size()); }
  TWebActionItem& operator[](int index) { return *items_.at(static_cast<size_t>(index)); }
  const TWebActionItem& operator[](int index) const { return *items_.at(static_cast<size_t>(index)); }
  // By name, regardless of case; nullptr when absent.
  TWebActionItem* Find(std::string_view name);
  // nullptr when no action is the default.
  TWebActionItem* DefaultAction() const { return default_; }

 private:
  friend class TWebActionItem;
  std::vector<std::unique_ptr<TWebActionItem>> items_;
  TWebActionItem* default_ = nullptr;
};

// A web dispatch component: takes the requests whose method and path fit it.
class IWebDispatch {
 public:
  virtual ~IWebDispatch() = default;
  virtual bool DispatchEnabled() const = 0;
  virtual TMethodType DispatchMethodType() const = 0;
  virtual const TWebPathMask& DispatchMask() const = 0;
  // True when the component handled the request.
  virtual bool DispatchRequest(TWebRequest& request, TWebResponse& response) = 0;
};

class TWebModule {
 public:
  TWebModule() = default;
  TWebModule(const TWebModule&) = delete;
  TWebModule& operator=(const TWebModule&) = delete;
  virtual ~TWebModule();

  // The dispatch rules above; true when the request was handled.
  bool HandleRequest(TWebRequest& request, TWebResponse& response);

  TWebActionItems& Actions() { return actions_; }

  // Declares an action; the returned item stays valid for the module's life.
  TWebActionItem& AddAction(std::string name, std::string_view pathInfo, TMethodType methodType,
                            TWebActionHandler handler) {
    return actions_.Add(std::move(name), pathInfo, methodType, std::move(handler));
  }
  // The same with a member function of the derived module as handler:
  //   AddAction("waPage", "/Page", TMethodType::mtGet, &TWModule::WModulewaPageAction);
  template <class Module>
  TWebActionItem& AddAction(std::string name, std::string_view pathInfo, TMethodType methodType,
                            void (Module::*handler)(TWebRequest&, TWebResponse&, bool&)) {
    Module* self = static_cast<Module*>(this);
    return AddAction(std::move(name), pathInfo, methodType,
                     [self, handler](TWebRequest& rq, TWebResponse& rs, bool& h) { (self->*handler)(rq, rs, h); });
  }

  // Dispatch components, consulted in the order added. The first form keeps
  // the component with the module; the second only refers to one that the
  // derived module keeps itself (it must outlive its registration).
  IWebDispatch& AddDispatcher(std::unique_ptr<IWebDispatch> component);
  void AddDispatcher(IWebDispatch& component);
  int DispatcherCount() const { return static_cast<int>(dispatchers_.size()); }
  IWebDispatch& Dispatcher(int index) { return *dispatchers_.at(static_cast<size_t>(index)); }

  // Event handlers, used by the default BeforeDispatch, AfterDispatch and
  // HandleException. Same meaning as the virtual operations.
  TWebActionHandler OnBeforeDispatch;
  TWebActionHandler OnAfterDispatch;
  std::function<void(const std::exception&, TWebRequest&, TWebResponse&)> OnException;

  // The request and response in work; nullptr outside HandleRequest.
  TWebRequest* Request() const { return request_; }
  TWebResponse* Response() const { return response_; }

 protected:
  virtual void BeforeDispatch(TWebRequest& request, TWebResponse& response, bool& handled);
  virtual void AfterDispatch(TWebRequest& request, TWebResponse& response, bool& handled);
  // An error of the dispatch: true when the module answered it (the request
  // then counts as handled); false lets the error leave HandleRequest.
  virtual bool HandleException(const std::exception& error, TWebRequest& request, TWebResponse& response);

 private:
  bool Dispatch(TWebRequest& request, TWebResponse& response);
  bool RunActions(TWebRequest& request, TWebResponse& response, TMethodType method, std::string_view path);
  bool RunDispatchers(TWebRequest& request, TWebResponse& response, TMethodType method, std::string_view path);

  TWebActionItems actions_;
  std::vector<IWebDispatch*> dispatchers_;
  std::vector<std::unique_ptr<IWebDispatch>> ownedDispatchers_;
  TWebRequest* request_ = nullptr;
  TWebResponse* response_ = nullptr;
};

// A web module class as the hosting layer needs it: a name and a way to make
// an instance (C++ has no class references).
struct TWebModuleClass {
  std::string ClassName;
  std::function<std::unique_ptr<TWebModule>()> Create;
};

template <class Module>
TWebModuleClass WebModuleClassOf(std::string className) {
  return {std::move(className), [] { return std::unique_ptr<TWebModule>(std::make_unique<Module>()); }};
}

}  // namespace vorlin

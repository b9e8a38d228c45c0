/*
 * Implements the module's dispatch. HandleRequest makes the request and response the module's
 * current pair through TActiveExchange, runs Dispatch inside a catch that passes std::exception
 * errors to HandleException, then runs AfterDispatch. Dispatch tries BeforeDispatch, the actions,
 * the dispatch components and the default action in that order, and stops at the first one that
 * reports the request handled. Each action item holds a reference to its collection, so SetDefault
 * can keep the collection's single default pointer in step with the items' flags. Path masks are
 * compiled when path info is set and are matched once per request.
 */
#include "platform/web/WebModule.h"

#include "platform/core/TextUtil.h"

namespace vorlin {

namespace {

// Method type any on the wanted side accepts every request method; any other wanted type fits only
// an equal method.
bool MethodFits(TMethodType wanted, TMethodType method) {
  return wanted == TMethodType::mtAny || wanted == method;
}

// Sets the module's Request()/Response() for one dispatch and restores them
// afterwards, also when an error leaves the dispatch.
class TActiveExchange {
 public:
  // Holds references to the module's own slots, so the destructor writes back the pointers that
  // were there before. A nested HandleRequest on the same module leaves the outer pair in place
  // once it returns.
  TActiveExchange(TWebRequest*& requestSlot, TWebResponse*& responseSlot, TWebRequest& request,
                  TWebResponse& response)
      : requestSlot_(requestSlot),
        responseSlot_(responseSlot),
        oldRequest_(requestSlot),
        oldResponse_(responseSlot) {
    requestSlot_ = &request;
    responseSlot_ = &response;
  }
  ~TActiveExchange() {
    requestSlot_ = oldRequest_;
    responseSlot_ = oldResponse_;
  }
  TActiveExchange(const TActiveExchange&) = delete;
  TActiveExchange& operator=(const TActiveExchange&) = delete;

 private:
  TWebRequest*& requestSlot_;
  TWebResponse*& responseSlot_;
  TWebRequest* oldRequest_;
  TWebResponse* oldResponse_;
};

}  // namespace

std::string TWebPathMask::MaskTextFor(std::string_view pathInfo) {
  if (pathInfo.empty()) return "*";
  if (pathInfo == "*" || pathInfo.front() == '/') return std::string(pathInfo);
  std::string text;
  text.reserve(pathInfo.size() + 1);
  text += '/';
  text += pathInfo;
  return text;
}

bool TWebPathMask::Matches(std::string_view path) const { return MatchesMask(path, text_); }

TWebActionItem::TWebActionItem(TWebActionItems& collection, std::string name, std::string_view pathInfo,
                               TMethodType methodType, TWebActionHandler handler)
    : collection_(collection),
      name_(std::move(name)),
      methodType_(methodType),
      pathInfo_(pathInfo),
      mask_(pathInfo),
      handler_(std::move(handler)) {}

// Setting true clears the previous default's flag through the shared collection and takes its
// place. Setting false on the current default leaves the collection with none. The early return
// stops a false on a non-default item from clearing another item's default.
void TWebActionItem::SetDefault(bool isDefault) {
  if (isDefault == default_) return;
  if (isDefault) {
    if (collection_.default_ != nullptr) collection_.default_->default_ = false;
    collection_.default_ = this;
  } else {
    collection_.default_ = nullptr;
  }
  default_ = isDefault;
}

// The mask is rebuilt only when the text changes. The comparison is exact, so a change of case
// alone still rebuilds it.
void TWebActionItem::SetPathInfo(std::string_view pathInfo) {
  if (pathInfo == pathInfo_) return;
  pathInfo_ = pathInfo;
  mask_ = TWebPathMask(pathInfo);
}

bool TWebActionItem::Accepts(TMethodType method, std::string_view path) const {
  return enabled_ && MethodFits(methodType_, method) && mask_.Matches(path);
}

void TWebActionItem::Run(TWebRequest& request, TWebResponse& response, bool& handled) const {
  if (handler_) handler_(request, response, handled);
}

TWebActionItem& TWebActionItems::Add(std::string name, std::string_view pathInfo, TMethodType methodType,
                                     TWebActionHandler handler) {
  // Each item lives behind its own unique_ptr, so a growing vector moves pointers and not items,
  // and the returned reference stays valid.
  return *items_.emplace_back(
      std::make_unique<TWebActionItem>(*this, std::move(name), pathInfo, methodType, std::move(handler)));
}

// When names differ only by case, the first match in adding order is returned.
TWebActionItem* TWebActionItems::Find(std::string_view name) {
  for (auto& item : items_)
    if (SameText(item->Name(), name)) return item.get();
  return nullptr;
}

TWebModule::~TWebModule() = default;

// The reference is taken before the move, because component is empty afterwards. Ownership and
// order are kept in separate vectors, so owned and borrowed components share one dispatch order.
IWebDispatch& TWebModule::AddDispatcher(std::unique_ptr<IWebDispatch> component) {
  IWebDispatch& ref = *component;
  ownedDispatchers_.push_back(std::move(component));
  dispatchers_.push_back(&ref);
  return ref;
}

void TWebModule::AddDispatcher(IWebDispatch& component) { dispatchers_.push_back(&component); }

// A response that was already sent returns before the pair is swapped in, so Request() and
// Response() stay unchanged.
bool TWebModule::HandleRequest(TWebRequest& request, TWebResponse& response) {
  if (response.Sent()) return true;
  TActiveExchange active(request_, response_, request, response);
  bool handled;
  // Only std::exception types are caught; anything else passes through, with the old pair still
  // restored by the destructor of active. The bare throw rethrows the original exception object.
  try {
    handled = Dispatch(request, response);
  } catch (const std::exception& error) {
    if (!HandleException(error, request, response)) throw;
    handled = true;
  }
  // An error that HandleException answered also reaches AfterDispatch while the response is
  // unsent. Because handled is passed by reference, AfterDispatch can change the result, for
  // example clear it.
  if (handled && !response.Sent()) AfterDispatch(request, response, handled);
  return handled;
}

bool TWebModule::Dispatch(TWebRequest& request, TWebResponse& response) {
  bool handled = false;
  BeforeDispatch(request, response, handled);
  // A response sent during BeforeDispatch ends dispatch even when handled stayed false.
  if (handled || response.Sent()) return true;

  const TMethodType method = request.MethodType();
  // The path is copied once, and every action and component below matches against this one value.
  const std::string path = request.PathInfo();
  if (RunActions(request, response, method, path)) return true;
  if (RunDispatchers(request, response, method, path)) return true;

  TWebActionItem* defaultAction = actions_.DefaultAction();
  if (defaultAction == nullptr) return false;
  handled = true;
  defaultAction->Run(request, response, handled);
  return handled;
}

bool TWebModule::RunActions(TWebRequest& request, TWebResponse& response, TMethodType method,
                            std::string_view path) {
  // By index: a handler may add actions; those added are seen as well.
  for (int i = 0; i < actions_.Count(); ++i) {
    const TWebActionItem& action = actions_[i];
    if (!action.Accepts(method, path)) continue;
    bool handled = true;
    action.Run(request, response, handled);
    if (handled) return true;
  }
  return false;
}

bool TWebModule::RunDispatchers(TWebRequest& request, TWebResponse& response, TMethodType method,
                                std::string_view path) {
  // The size is read again on each round and the vector is indexed, so components added during
  // dispatch are still consulted.
  for (size_t i = 0; i < dispatchers_.size(); ++i) {
    IWebDispatch& component = *dispatchers_[i];
    if (!component.DispatchEnabled() || !MethodFits(component.DispatchMethodType(), method) ||
        !component.DispatchMask().Matches(path))
      continue;
    // A component that returns false lets later components and then the default action try.
    if (component.DispatchRequest(request, response)) return true;
  }
  return false;
}

void TWebModule::BeforeDispatch(TWebRequest& request, TWebResponse& response, bool& handled) {
  if (OnBeforeDispatch) OnBeforeDispatch(request, response, handled);
}

void TWebModule::AfterDispatch(TWebRequest& request, TWebResponse& response, bool& handled) {
  if (OnAfterDispatch) OnAfterDispatch(request, response, handled);
}

// With no OnException the error is declined and rethrown by HandleRequest. With one, the request
// counts as handled whatever the handler wrote.
bool TWebModule::HandleException(const std::exception& error, TWebRequest& request, TWebResponse& response) {
  if (!OnException) return false;
  OnException(error, request, response);
  return true;
}

}  // namespace vorlin

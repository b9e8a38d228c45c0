#include "plugins/contract/IActionsClass.h"

#include <exception>
#include <stdexcept>

#include "platform/db/DbError.h"

namespace vorlin {

namespace {

using ListCall = HRESULT (IVorlinRegisteredRequestContext::*)(IStrings**, HRESULT*);

// A failed call or a failed outcome both raise, so the guarded block of
// Execute reports them as the action's failure.
std::vector<std::string> FetchList(IVorlinRegisteredRequestContext& context, ListCall call, const char* name) {
  ComPtr<IStrings> list;
  HRESULT result = E_UNEXPECTED;
  HRESULT status = (context.*call)(list.Receive(), &result);
  if (Failed(status)) throw std::runtime_error(std::string(name) + " failed with " + HResultText(status));
  if (Failed(result)) throw std::runtime_error(std::string(name) + " returned " + HResultText(result));
  if (!list) throw std::runtime_error(std::string(name) + " delivered no list");
  return ReadStrings(*list);
}

}  // namespace

std::string TActionStrings::Value(std::string_view name) const {
  for (const std::string& line : lines_) {
    size_t equals = line.find('=');
    if (equals != std::string::npos && SameAsciiText(std::string_view(line).substr(0, equals), name)) {
      return line.substr(equals + 1);
    }
  }
  return {};
}

// Initialize is virtual, yet runs here in the base's constructor, so a
// derived class's override would not be called; derived classes that need
// set-up of their own do it in their constructor.
tVorlinAction::tVorlinAction() { tVorlinAction::Initialize(); }

void tVorlinAction::Initialize() {
  _AccountParams.Clear();
  _OptionsFields.Clear();
  _RequestFields.Clear();
}

Variant tVorlinAction::inner_Execute(const Variant& /*params*/) { return {}; }

Variant tVorlinAction::inner_GetResultPage() { return Variant::Null(); }

HRESULT tVorlinAction::Execute(IVorlinRegisteredRequestContext* context, const Variant* params, Variant* resultValue,
                               HRESULT* outcome) {
  if (resultValue == nullptr || outcome == nullptr || params == nullptr) return E_POINTER;
  try {
    ComPtr<IVorlinRegisteredRequestContext> held(context);
    *resultValue = Variant();
    *outcome = S_OK;
    _OptionsFields.Clear();
    _RequestFields.Clear();
    _AccountParams.Clear();
    try {
      RunSteps(context, *params, *resultValue);
    } catch (const EDatabaseOutcomeUnknown&) {
      *resultValue = Variant(std::string(kActionOutcomeUnknown));
      *outcome = E_UNEXPECTED;
    } catch (const std::exception& error) {
      std::string message = error.what();
      *resultValue = Variant(message.empty() ? std::string("Internal Vorlin error") : message);
      *outcome = E_UNEXPECTED;
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

void tVorlinAction::RunSteps(IVorlinRegisteredRequestContext* context, const Variant& params, Variant& resultValue) {
  ContextValue = context;
  if (!context) throw std::runtime_error("The action has no request context");
  _RequestFields.Assign(
      FetchList(*context, &IVorlinRegisteredRequestContext::ircGetRequestFields, "ircGetRequestFields"));
  _AccountParams.Assign(
      FetchList(*context, &IVorlinRegisteredRequestContext::ircGetAccountParams, "ircGetAccountParams"));
  _OptionsFields.Assign(
      FetchList(*context, &IVorlinRegisteredRequestContext::ircGetOptionsFields, "ircGetOptionsFields"));
  PID = params[0].AsText();
  PID2 = params[1].AsText();
  FID = params[2].AsText();
  resultValue = inner_Execute(params);
}

Variant tVorlinAction::GetResultPage() {
  try {
    return inner_GetResultPage();
  } catch (...) {
    // A plain method has no way to report a failure; no page is the safe
    // answer.
    return Variant::Null();
  }
}

}  // namespace vorlin

// tVorlinAction: the base of every action plug-in class. Its Execute copies
// the request's fields, the account parameters, the server's options and the
// three arguments into plain members and then calls inner_Execute, which a
// plug-in overrides; an exception of the std::exception family raised there
// becomes a failed outcome whose result text is the exception's message.
//
// A plug-in class derives from it, overrides inner_Execute and, if it has a
// page of its own, inner_GetResultPage, and provides two static members:
//   static CLSID ActionClassID();
//   static std::string ActionClassDescription();   // the base's is ""
// VORLIN_ACTION_SERVER(TMyAction) in one source file of the library then
// exports the library's entry points for that class.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/ComServer.h"
#include "plugins/contract/IActionsBase.h"

namespace vorlin {

// A copied list of "Name=Value" lines.
class TActionStrings {
 public:
  const std::vector<std::string>& Lines() const { return lines_; }
  size_t Count() const { return lines_.size(); }
  void Clear() { lines_.clear(); }
  void Assign(std::vector<std::string> lines) { lines_ = std::move(lines); }
  // The value of the first line whose name (the text before the first "=")
  // equals name, ignoring ASCII case; "" when there is none.
  std::string Value(std::string_view name) const;

 private:
  std::vector<std::string> lines_;
};

class tVorlinAction : public ComObject<IVorlinAction> {
 public:
  tVorlinAction();

  HRESULT Execute(IVorlinRegisteredRequestContext* context, const Variant* params, Variant* resultValue,
                  HRESULT* outcome) final;
  Variant GetResultPage() final;

  static std::string ActionClassDescription() { return {}; }

 protected:
  virtual void Initialize();
  // Base: an Empty result.
  virtual Variant inner_Execute(const Variant& params);
  // Base: Null (no page of its own).
  virtual Variant inner_GetResultPage();

  ComPtr<IVorlinRegisteredRequestContext> ContextValue;
  std::string FID;
  std::string PID;
  std::string PID2;
  TActionStrings _AccountParams;
  TActionStrings _OptionsFields;
  TActionStrings _RequestFields;

 private:
  void RunSteps(IVorlinRegisteredRequestContext* context, const Variant& params, Variant& resultValue);
};

}  // namespace vorlin

#define VORLIN_ACTION_SERVER(Type) \
  VORLIN_INPROC_SERVER(Type, #Type, Type::ActionClassID(), Type::ActionClassDescription())

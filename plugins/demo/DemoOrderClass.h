// The demo's plug-in action "Potvrzení objednávky": the logged-in customer
// gets a printable confirmation of one of his orders as the action's own
// page. An order of another customer, or none at all, fails the action.
#pragma once

#include <string>

#include "plugins/contract/IActionsClass.h"

namespace vorlin {

inline constexpr const char* kDemoOrderClassID = "{921A92DD-AB7C-4E7B-8223-E8563D39EA12}";

class tDemoOrderVorlinAction final : public tVorlinAction {
 public:
  static CLSID ActionClassID();
  static std::string ActionClassDescription() { return "Vorlin demo order confirmation action"; }

 protected:
  // The order's number; raises with the user's message when the order is
  // not one of the account's customer.
  Variant inner_Execute(const Variant& params) override;
  // The confirmation page of the last Execute.
  Variant inner_GetResultPage() override { return Variant(resultPage_); }

 private:
  std::string resultPage_;
};

}  // namespace vorlin

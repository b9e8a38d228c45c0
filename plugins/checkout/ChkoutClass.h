// The e-shop checkout action: the visitor's basket becomes an order of the
// shop's database through its order procedure, the order number is the
// action's result, and the visitor gets a confirmation mail.
#pragma once

#include <string>

#include "plugins/contract/IActionsClass.h"

namespace vorlin {

inline constexpr const char* kChkoutClassID = "{2DA81B2B-5329-4CFB-A797-60CC87262897}";

class tChkoutVorlinAction final : public tVorlinAction {
 public:
  static CLSID ActionClassID();
  static std::string ActionClassDescription() { return "RXVT Vorlin Tobrin checkout action"; }

 protected:
  // The order number; raises "Nepodařilo se vytvořit objednávku" when the
  // shop made no order.
  Variant inner_Execute(const Variant& params) override;

 private:
  std::string ProcessEshopCheckout();
};

}  // namespace vorlin

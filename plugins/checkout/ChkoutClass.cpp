/*
 * Runs the checkout: the security code check, then the order through CheckoutOrder, then the
 * confirmation mail, each database step with its own pooled connection.
 */
#include "plugins/checkout/ChkoutClass.h"

#include <stdexcept>

#include "platform/core/Guid.h"
#include "plugins/checkout/CheckoutMail.h"
#include "plugins/checkout/CheckoutOrder.h"
#include "plugins/common/ActionSupport.h"

namespace vorlin {

// The class identifier is parsed from kChkoutClassID on each call.
CLSID tChkoutVorlinAction::ActionClassID() { return StringToGUID(kChkoutClassID); }

Variant tChkoutVorlinAction::inner_Execute(const Variant& /*params*/) { return Variant(ProcessEshopCheckout()); }

std::string tChkoutVorlinAction::ProcessEshopCheckout() {
  // Nothing is ordered before the code has passed.
  CheckSecurityCode(*ContextValue, _RequestFields);
  std::string orderNumber;
  {
    // This connection lives only inside the block, so it returns to the pool before the mail step
    // opens its own. The user 0 sends Uzivatel as Null.
    TPooledConnection connection = OpenContextConnection(*ContextValue);
    orderNumber =
        CreateEshopOrder(*connection, ReadEshopOrder(_RequestFields, ContextSessionID(*ContextValue), 0));
  }
  if (orderNumber.empty()) throw std::runtime_error("Nepodařilo se vytvořit objednávku");
  try {
    TPooledConnection connection = OpenContextConnection(*ContextValue);
    SendEshopOrderMail(*connection, _OptionsFields, _RequestFields, orderNumber);
  } catch (const std::exception&) {
    // The order stands whatever the mail does.
  }
  return orderNumber;
}

}  // namespace vorlin

using vorlin::tChkoutVorlinAction;
VORLIN_ACTION_SERVER(tChkoutVorlinAction)

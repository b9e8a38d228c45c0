#include "plugins/demo/DemoOrderClass.h"

#include <charconv>
#include <optional>
#include <stdexcept>

#include "platform/core/Guid.h"
#include "plugins/common/ActionSupport.h"
#include "plugins/demo/OrderConfirmation.h"

namespace vorlin {

namespace {

// A key of the demo's integer columns; nullopt for anything else (another
// text, a number out of their range), which can name no row.
std::optional<int32_t> WholeNumber(const std::string& text) {
  int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

CLSID tDemoOrderVorlinAction::ActionClassID() { return StringToGUID(kDemoOrderClassID); }

Variant tDemoOrderVorlinAction::inner_Execute(const Variant& /*params*/) {
  resultPage_.clear();
  // The account's customer number, as the demo's lists bind it.
  std::optional<int32_t> customer = WholeNumber(_AccountParams.Value("zakaznik"));
  if (!customer) throw std::runtime_error(kNotACustomer);
  std::optional<int32_t> order = WholeNumber(PID);
  if (!order) throw std::runtime_error(kOrderNotFound);
  TPooledConnection connection = OpenContextConnection(*ContextValue);
  TOrderConfirmation confirmation = BuildOrderConfirmation(*connection, *order, *customer);
  resultPage_ = std::move(confirmation.page);
  return Variant(confirmation.orderNumber);
}

}  // namespace vorlin

using vorlin::tDemoOrderVorlinAction;
VORLIN_ACTION_SERVER(tDemoOrderVorlinAction)

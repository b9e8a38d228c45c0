/*
 * Creates the mail component by its class and builds the address text that its address setters
 * take.
 */
#include "plugins/contract/LXRMailTLBUtils.h"

#include "platform/com/ComActivation.h"

namespace vorlin {

ComPtr<ILXREmail> CreateLXREmail() { return CreateComObject<ILXREmail>(CLSID_CoLXREmail); }

std::string LXREmailCreateAddress(const std::string& address, const std::string& name) {
  if (name.empty()) return address;
  // Name Ann with address a@x gives "Ann" <a@x>.
  return "\"" + name + "\" <" + address + ">";
}

}  // namespace vorlin

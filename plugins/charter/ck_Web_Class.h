// The charter booking action: a travel agency's visitor orders the services
// of a trip for a date (CK_WEB_Action 0), checks the booking out into an
// order of the agency (CK_WEB_Action 1) or opens the contract of an order
// (COL_YACHT_Action 3). The booking in progress lives in the session's
// working tables until its checkout.
#pragma once

#include <string>

#include "platform/db/Connection.h"
#include "plugins/contract/IActionsClass.h"

namespace vorlin {

inline constexpr const char* kCharterClassID = "{E5DC3F1A-C310-4E71-88C8-DC373C388ADB}";

class tck_Web_VorlinAction final : public tVorlinAction {
 public:
  static CLSID ActionClassID();
  static std::string ActionClassDescription() { return "RX Web Interface actions"; }

 protected:
  // Action 0: the trip key as text; action 1: the new order's key; else "".
  Variant inner_Execute(const Variant& params) override;
  // The contract page after action 3; Null otherwise.
  Variant inner_GetResultPage() override;

 private:
  // Stores the quantities and the number of rooms or persons of one trip
  // and accommodation for the session; returns the request's IdZajezdy.
  std::string process_Objednavka_sluzeb_na_termin(TADOConnection& connection, const std::string& sessionID);
  // Checks the code and the transport, makes the order and clears the
  // session's booking in one transaction, and mails a confirmation; returns
  // the order's key.
  int processCheckout(TADOConnection& connection, const std::string& sessionID);
  void SendConfirmationMail(TADOConnection& connection, int orderKey, const std::string& email) const;

  std::string ActionContentResult;
};

}  // namespace vorlin

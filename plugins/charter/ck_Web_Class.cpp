/*
 * Dispatches the charter action's requests. A CK_WEB_Action value chooses between storing a trip's
 * services and checking the booking out. Only when that field is empty is COL_YACHT_Action 3
 * considered; it builds a contract page, which inner_GetResultPage then returns instead of the
 * default page. Checkout checks the security code and the transport seats, makes the order, and
 * mails a confirmation whose failure does not undo the order.
 */
#include "plugins/charter/ck_Web_Class.h"

#include <stdexcept>

#include "platform/core/FormatSettings.h"
#include "platform/core/Guid.h"
#include "plugins/charter/ChkoutData.h"
#include "plugins/charter/YachtData.h"
#include "plugins/charter/ck_Objednavka.h"
#include "plugins/charter/ck_Sluzby.h"
#include "plugins/common/ActionMail.h"
#include "plugins/common/ActionSupport.h"

namespace vorlin {

CLSID tck_Web_VorlinAction::ActionClassID() { return StringToGUID(kCharterClassID); }

Variant tck_Web_VorlinAction::inner_Execute(const Variant& /*params*/) {
  // Cleared on each call so a contract page from an earlier request is not shown again.
  ActionContentResult.clear();
  std::string session = ContextSessionID(*ContextValue);
  TPooledConnection connection = OpenContextConnection(*ContextValue);

  std::string action = _RequestFields.Value("CK_WEB_Action");
  if (!action.empty()) {
    switch (StrToInt(action)) {
      case 0:
        return Variant(process_Objednavka_sluzeb_na_termin(*connection, session));
      case 1:
        return Variant(static_cast<int32_t>(processCheckout(*connection, session)));
      default:
        return Variant(std::string());
    }
  }
  std::string contract = _RequestFields.Value("COL_YACHT_Action");
  if (!contract.empty() && StrToInt(contract) == 3) {
    // The contract is built for the order key parsed from PID, with the session and the account's
    // e-mail.
    ActionContentResult =
        GetContent_Smlouva(*connection, StrToInt(PID), {session, _AccountParams.Value("#AccountE_mail")});
  }
  return Variant(std::string());
}

Variant tck_Web_VorlinAction::inner_GetResultPage() {
  return ActionContentResult.empty() ? tVorlinAction::inner_GetResultPage() : Variant(ActionContentResult);
}

std::string tck_Web_VorlinAction::process_Objednavka_sluzeb_na_termin(TADOConnection& connection,
                                                                       const std::string& sessionID) {
  return OrderServicesForDate(connection, sessionID, _RequestFields);
}

int tck_Web_VorlinAction::processCheckout(TADOConnection& connection, const std::string& sessionID) {
  CheckSecurityCode(*ContextValue, _RequestFields);
  std::string refusal = test_Pobjednav_OK(connection, sessionID);
  // A full transport line stops the checkout here, with the refusal as its message.
  if (!refusal.empty()) throw std::runtime_error(refusal);
  std::string email;
  int orderKey = create_Pobjednav(connection, sessionID, email);
  // A key of 0 is taken as a failed order.
  if (orderKey == 0) throw std::runtime_error("Nepodařilo se vytvořit objednávku");
  // The order is made; the mail may fail without undoing it.
  try {
    SendConfirmationMail(connection, orderKey, email);
  } catch (const std::exception&) {
  }
  return orderKey;
}

void tck_Web_VorlinAction::SendConfirmationMail(TADOConnection& connection, int orderKey,
                                                const std::string& email) const {
  TActionMail mail;
  mail.agent = "Vorlin CK";
  mail.senderName = "Vorlin CK";
  mail.to = email;
  mail.subject = "Rezervace zajezdu";
  std::string bcc = _OptionsFields.Value("EMAIL_Bcc_To");
  // A blind copy is added only when the address is given and EMAIL_Bcc_Enable is set.
  if (!bcc.empty() && OptionFlagSet(_OptionsFields.Value("EMAIL_Bcc_Enable"))) mail.bcc = bcc;
  CreateMailContent(connection, orderKey, mail.htmlBody, mail.textBody);
  SendActionMail(_OptionsFields, mail);
}

}  // namespace vorlin

using vorlin::tck_Web_VorlinAction;
VORLIN_ACTION_SERVER(tck_Web_VorlinAction)

// Sending one message of an action plug-in through the mail component, with
// the transport settings taken from the server's options.
#pragma once

#include <string>

#include "plugins/contract/IActionsClass.h"

namespace vorlin {

struct TActionMail {
  std::string agent = "Vorlin";  // the mailer's name the component announces
  std::string senderName;  // shown beside EMAIL_Registrace_From
  std::string to;
  std::string bcc;  // empty: none
  std::string subject;
  std::string textBody;  // either body is left out when empty
  std::string htmlBody;
};

// Sends mail synchronously. Raises "Cílová e-mail
// adresa musí být nastavena" for an empty target, "SMTP server musí být
// nastaven" when the options name no server, and the component's own text
// when sending fails. The SMTP password never appears in a message.
void SendActionMail(const TActionStrings& options, const TActionMail& mail);

// Whether an option's text is a true flag: it begins with 1, A, T, a or t.
bool OptionFlagSet(const std::string& text);

}  // namespace vorlin

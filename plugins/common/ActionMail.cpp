/*
 * Sends one message through the mail component. The server's option lines are read into mail
 * settings, the component is set up from them, then each address, the subject and the bodies are
 * set and the message is sent synchronously. Every step the component refuses is raised as an
 * error.
 */
#include "plugins/common/ActionMail.h"

#include <stdexcept>

#include "common/model/UserSettingsStore.h"
#include "common/model/ZMVisited.h"
#include "plugins/contract/LXRMailTLBUtils.h"
#include "plugins/contract/VorlinSMTP.h"

namespace vorlin {

namespace {

TUserMailSettings MailSettingsFromOptions(const TActionStrings& options) {
  TUserMailSettings settings;
  TStringList lines;
  for (const std::string& line : options.Lines()) lines.Add(line);
  Visited_ReadFromStrings(settings, lines, false);
  return settings;
}

// A failing status from a component setter raises "Mail component refused " plus the step, for
// example "Mail component refused the subject".
void Check(HRESULT status, const char* step) {
  if (Failed(status)) throw std::runtime_error(std::string("Mail component refused ") + step);
}

}  // namespace

bool OptionFlagSet(const std::string& text) {
  // Only the first character counts: "true", "Ano" and "1" are true, while "0", "yes" and "" are
  // false.
  return !text.empty() && std::string_view("1ATat").find(text.front()) != std::string_view::npos;
}

void SendActionMail(const TActionStrings& options, const TActionMail& mail) {
  if (mail.to.empty()) throw std::runtime_error("Cílová e-mail adresa musí být nastavena");
  TUserMailSettings settings = MailSettingsFromOptions(options);
  if (settings.SMTPServer.empty()) throw std::runtime_error("SMTP server musí být nastaven");
  // The server's options carry no security setting; 1 lets the component
  // choose.
  settings.SMTPSecurity = 1;

  ComPtr<ILXREmail> component = CreateLXREmail();
  SetupSMTPComponent(settings, mail.agent, *component);
  Check(component->SetEMAIL_From(Variant(LXREmailCreateAddress(settings.EMAIL_Registrace_From, mail.senderName))),
        "the sender");
  Check(component->SetEMAIL_To(Variant(mail.to)), "the target");
  if (!mail.bcc.empty()) Check(component->SetEMAIL_Bcc(Variant(mail.bcc)), "the blind copy");
  Check(component->SetEMAIL_Subject(Variant(mail.subject)), "the subject");
  if (!mail.textBody.empty()) Check(component->SetEMAIL_Body(Variant(mail.textBody)), "the text");
  if (!mail.htmlBody.empty()) Check(component->SetEMAIL_HTMLBody(Variant(mail.htmlBody)), "the page");

  Variant errorText;
  int16_t sent = 0;
  Check(component->SendSync(&errorText, &sent), "to send");
  // The send call can succeed while the message still goes unsent; in that case the component's
  // error text becomes the exception's message.
  if (sent == 0) throw std::runtime_error(errorText.AsText());
}

}  // namespace vorlin

/*
 * Copies a program's mail settings into the mail component one setter at a time. Each setter's
 * status is checked at once, so the first refused value stops the setup with a std::runtime_error
 * naming that setting and the status text.
 */
#include "plugins/contract/VorlinSMTP.h"

#include <stdexcept>

namespace vorlin {

namespace {

// Adds the setting's name, so a refused port reads "the setting SMTPPort".
void Require(HRESULT status, const char* setting) { RequireMailCall(status, std::string("the setting ") + setting); }

}  // namespace

void RequireMailCall(HRESULT status, const std::string& what) {
  if (Failed(status))
    throw std::runtime_error("The mail component refused " + what + " (" + HResultText(status) + ")");
}

void SetupSMTPComponent(const TUserMailSettings& settings, const std::string& agent, ILXREmail& mail) {
  // An empty agent makes no call at all; every other value is passed on even when it is empty.
  if (!agent.empty()) Require(mail.SetAgent(Variant(agent)), "Agent");
  Require(mail.SetSMTPServer(Variant(settings.SMTPServer)), "SMTPServer");
  Require(mail.SetSMTPPort(settings.SMTPPort), "SMTPPort");
  Require(mail.SetSMTPAuthType(settings.SMTPAuthType), "SMTPAuthType");
  Require(mail.SetSMTPUserName(Variant(settings.SMTPUserName)), "SMTPUserName");
  Require(mail.SetSMTPPassword(Variant(settings.SMTPPassword)), "SMTPPassword");
  Require(mail.SetSMTPSecurity(settings.SMTPSecurity), "SMTPSecurity");
}

}  // namespace vorlin

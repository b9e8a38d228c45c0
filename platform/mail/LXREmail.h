// The mail component: keeps the transport settings and the message handed to
// it through ILXREmail and sends the message on SendSync. Values are taken as
// given; they are checked when the message is built, so that SendSync
// reports every problem the same way (false and a text).
#pragma once

#include "platform/com/ComBase.h"
#include "platform/mail/MailMessage.h"
#include "platform/mail/SmtpTransport.h"
#include "plugins/contract/LXRMailTLB.h"

namespace vorlin::mail {

class TLXREmail final : public ComObject<ILXREmail> {
 public:
  TLXREmail() = default;
  // Tests shorten the time-outs and trust their own certificate authority.
  TLXREmail(const TSmtpTimeouts& timeouts, const std::string& caFile);

  HRESULT SetAgent(const Variant& agent) override;
  HRESULT SetSMTPServer(const Variant& host) override;
  HRESULT SetSMTPPort(int32_t port) override;
  HRESULT SetSMTPAuthType(int32_t authType) override;
  HRESULT SetSMTPUserName(const Variant& user) override;
  HRESULT SetSMTPPassword(const Variant& password) override;
  HRESULT SetSMTPSecurity(int32_t security) override;
  HRESULT SetEMAIL_From(const Variant& address) override;
  HRESULT SetEMAIL_To(const Variant& addresses) override;
  HRESULT SetEMAIL_Subject(const Variant& subject) override;
  HRESULT SetEMAIL_Bcc(const Variant& addresses) override;
  HRESULT SetEMAIL_Body(const Variant& text) override;
  HRESULT SetEMAIL_HTMLBody(const Variant& html) override;
  HRESULT SendSync(Variant* errorText, int16_t* sent) override;

 private:
  TSmtpSettings smtp_;
  TMailContent content_;
};

}  // namespace vorlin::mail

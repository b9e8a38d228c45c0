/*
 * Implements the mail component. Each setter copies one value into the transport settings or the
 * message content. SendSync builds the message from whatever is stored, sends it over SMTP and
 * turns every failure into a text. Stored values persist, so one object can send again after some
 * of them change.
 */
#include "platform/mail/LXREmail.h"

#include <ctime>
#include <exception>
#include <new>

namespace vorlin::mail {

namespace {

// Text setters store a copy; only running out of memory can fail them, and
// that must not leave the object as an exception.
HRESULT Store(std::string& field, const Variant& value) noexcept {
  try {
    field = value.AsText();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// The number setters also go through Store so that every setter has the same shape; storing an int
// cannot fail.
HRESULT Store(int& field, int32_t value) noexcept {
  field = value;
  return S_OK;
}

}  // namespace

TLXREmail::TLXREmail(const TSmtpTimeouts& timeouts, const std::string& caFile) {
  smtp_.timeouts = timeouts;
  smtp_.caFile = caFile;
}

HRESULT TLXREmail::SetAgent(const Variant& agent) { return Store(content_.agent, agent); }
HRESULT TLXREmail::SetSMTPServer(const Variant& host) { return Store(smtp_.server, host); }
HRESULT TLXREmail::SetSMTPPort(int32_t port) { return Store(smtp_.port, port); }
HRESULT TLXREmail::SetSMTPAuthType(int32_t authType) { return Store(smtp_.authType, authType); }
HRESULT TLXREmail::SetSMTPUserName(const Variant& user) { return Store(smtp_.userName, user); }
HRESULT TLXREmail::SetSMTPPassword(const Variant& password) { return Store(smtp_.password, password); }
HRESULT TLXREmail::SetSMTPSecurity(int32_t security) { return Store(smtp_.security, security); }
HRESULT TLXREmail::SetEMAIL_From(const Variant& address) { return Store(content_.from, address); }
HRESULT TLXREmail::SetEMAIL_To(const Variant& addresses) { return Store(content_.to, addresses); }
HRESULT TLXREmail::SetEMAIL_Subject(const Variant& subject) { return Store(content_.subject, subject); }
HRESULT TLXREmail::SetEMAIL_Bcc(const Variant& addresses) { return Store(content_.bcc, addresses); }
HRESULT TLXREmail::SetEMAIL_Body(const Variant& text) { return Store(content_.plainBody, text); }
HRESULT TLXREmail::SetEMAIL_HTMLBody(const Variant& html) { return Store(content_.htmlBody, html); }

HRESULT TLXREmail::SendSync(Variant* errorText, int16_t* sent) {
  if (errorText == nullptr || sent == nullptr) return E_POINTER;
  *sent = 0;
  // Once both pointers are given, the result is always S_OK and the outcome is in *sent. It stays
  // 0 on any failure and becomes -1 only after SendSmtp returns; *errorText is then empty, and
  // otherwise holds the exception's message, such as an EMailError naming the wrong value.
  try {
    TBuiltMail mail = BuildMail(content_, std::time(nullptr));
    SendSmtp(smtp_, mail.envelope, mail.text);
    *errorText = Variant(std::string());
    *sent = -1;
  } catch (const std::exception& e) {
    *errorText = Variant(e.what());
  } catch (...) {
    *errorText = Variant("Sending mail failed");
  }
  return S_OK;
}

}  // namespace vorlin::mail

// The mail component: one object per message (a bulk sender may reuse one and
// renews it after a failure). Callers set the transport with
// SetupSMTPComponent (VorlinSMTP.h), then the message, then SendSync.
//
// Binary form as in IActionsBase.h: every argument is a Variant holding UTF-8
// text, except the integers of port, authentication and security.
#pragma once

#include <cstdint>

#include "platform/com/ComBase.h"
#include "platform/com/Variant.h"

namespace vorlin {

class ILXREmail : public IUnknown {
 public:
  static constexpr IID iid{0x6876E4F9, 0x082E, 0x4886, {0xBD, 0x83, 0xC3, 0xDB, 0xC9, 0x4F, 0xF1, 0x0C}};
  virtual HRESULT SetAgent(const Variant& agent) = 0;          // slot 3
  virtual HRESULT SetSMTPServer(const Variant& host) = 0;      // 4
  virtual HRESULT SetSMTPPort(int32_t port) = 0;               // 5
  virtual HRESULT SetSMTPAuthType(int32_t authType) = 0;       // 6
  virtual HRESULT SetSMTPUserName(const Variant& user) = 0;    // 7
  virtual HRESULT SetSMTPPassword(const Variant& password) = 0;  // 8
  virtual HRESULT SetSMTPSecurity(int32_t security) = 0;       // 9
  virtual HRESULT SetEMAIL_From(const Variant& address) = 0;   // 10
  virtual HRESULT SetEMAIL_To(const Variant& addresses) = 0;   // 11
  virtual HRESULT SetEMAIL_Subject(const Variant& subject) = 0;  // 12
  virtual HRESULT SetEMAIL_Bcc(const Variant& addresses) = 0;  // 13
  virtual HRESULT SetEMAIL_Body(const Variant& text) = 0;      // 14
  virtual HRESULT SetEMAIL_HTMLBody(const Variant& html) = 0;  // 15
  // Sends before returning. *sent is -1 (true) on success, 0 otherwise, and
  // then *errorText says why; the return value is the call's own status.
  virtual HRESULT SendSync(Variant* errorText, int16_t* sent) = 0;  // 16

 protected:
  ~ILXREmail() = default;
};

// The component's class.
inline constexpr CLSID CLSID_CoLXREmail{0xF49C91C0, 0x45A4, 0x4707, {0xA8, 0x7B, 0x0C, 0xEB, 0x97, 0x04, 0x26, 0xBF}};

}  // namespace vorlin

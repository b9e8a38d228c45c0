/*
 * Registers the mail component's class factory under CLSID_CoLXREmail, so creating it needs no
 * registry entry.
 */
#include "platform/mail/BuiltInMail.h"

#include "platform/com/ComActivation.h"
#include "platform/com/ComServer.h"
#include "platform/mail/LXREmail.h"

namespace vorlin::mail {

void RegisterBuiltInMailComponent() {
  RegisterClassFactory(CLSID_CoLXREmail, new TComClassFactory<TLXREmail>());
}

}  // namespace vorlin::mail

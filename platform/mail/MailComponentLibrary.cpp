// The mail component as a library of its own, for plug-ins that create it
// through the class registry.
#include "platform/com/ComServer.h"
#include "platform/mail/LXREmail.h"

VORLIN_INPROC_SERVER(vorlin::mail::TLXREmail, "CoLXREmail", vorlin::CLSID_CoLXREmail, "Vorlin mail component")

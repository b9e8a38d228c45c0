// Helpers around the mail component.
#pragma once

#include <string>

#include "platform/com/ComBase.h"
#include "plugins/contract/LXRMailTLB.h"

namespace vorlin {

// A new mail component (class CLSID_CoLXREmail). Raises EComError when the
// class cannot be created.
ComPtr<ILXREmail> CreateLXREmail();

// address alone when name is empty, else "name" <address>.
std::string LXREmailCreateAddress(const std::string& address, const std::string& name);

}  // namespace vorlin

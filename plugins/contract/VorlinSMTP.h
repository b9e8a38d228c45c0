// Setting up the mail component from a program's mail settings.
#pragma once

#include <string>

#include "common/model/UserSettingsStore.h"
#include "plugins/contract/LXRMailTLB.h"

namespace vorlin {

// Hands the transport settings to mail in the component's order: the agent
// (only when not empty), server, port, authentication, user name, password,
// security. Raises std::runtime_error when the component refuses a value.
void SetupSMTPComponent(const TUserMailSettings& settings, const std::string& agent, ILXREmail& mail);

// Raises std::runtime_error ("The mail component refused <what> (<reason>)")
// when a call of the component failed.
void RequireMailCall(HRESULT status, const std::string& what);

}  // namespace vorlin

// Programs that carry the mail component (the server, the administration
// program) register it in the process at start-up, so that creating it by
// its class works without a class registry entry.
#pragma once

namespace vorlin::mail {

void RegisterBuiltInMailComponent();

}  // namespace vorlin::mail

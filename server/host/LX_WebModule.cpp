// Placeholder until the module lands: no module handles anything yet.
#include "server/host/LX_WebModule.h"

namespace vorlin {
bool HandleWebRequest(TWebRequest&, TWebResponse&) { return false; }
}  // namespace vorlin

// Web module hosting: the web request handler with its pool of module sets,
// the web module class registry and the app module that every request
// reaches first.
#pragma once

#include "platform/web/HTTPApp.h"

namespace vorlin {

// Hands one request to a module set from the pool; true when a module
// handled it. Throws std::runtime_error with the handler's messages
// ("Maximum number of concurrent connections exceeded.  Please try again
// later", ...), which the bridge answers with status 500.
bool HandleWebRequest(TWebRequest& request, TWebResponse& response);

}  // namespace vorlin

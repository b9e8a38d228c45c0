// The contract ("smlouva") of an order as an HTML page made from the
// template "yachtck.html" beside the plug-in library: the order, its lines,
// the extras attached to it, the boat's base and the agency's bank account.
#pragma once

#include <string>

#include "platform/db/Connection.h"

namespace vorlin {

// Who asks for a contract: the web session and the logged-in account's
// e-mail address ("" when nobody is logged in).
struct TContractViewer {
  std::string sessionID;
  std::string accountEmail;
};

// The contract page of the order. Only the session that made the order, or
// an account whose e-mail address is that of the order's customer, sees it;
// anyone else, like a missing order, gets "Objednávka nebyla nalezena".
// Raises "Soubor s templátem nenalezen (<path>)" when the template is
// missing, and the database's errors.
std::string GetContent_Smlouva(TADOConnection& connection, int orderKey, const TContractViewer& viewer);

}  // namespace vorlin

// The confirmation mail of a new booking: the page made from the template
// "ChkoutCK.htm" beside the plug-in library, with the order, the agency's
// company data of the order's year and a table of the order's lines.
#pragma once

#include <string>

#include "platform/db/Connection.h"

namespace vorlin {

// Fills htmlBody with the page of the order and textBody with ""; returns
// the order's number (CDOKL). Raises "Soubor s templátem nenalezen (<path>)"
// when the template is missing, and the database's errors.
std::string CreateMailContent(TADOConnection& connection, int orderKey, std::string& htmlBody,
                              std::string& textBody);

}  // namespace vorlin

// The order confirmation mail: the page made from the template "Chkout.htm"
// beside the plug-in library, with the order, the shop's company data of
// the order's year and a table of the order's lines.
#pragma once

#include <string>

#include "platform/db/Connection.h"
#include "plugins/contract/IActionsClass.h"

namespace vorlin {

// The page of the newest order with the number. Raises "Soubor s templátem
// nenalezen (<path>)" when the template is missing.
std::string CreateMailContent(TADOConnection& connection, const std::string& orderNumber);

// Mails the page to the request field email, with the blind copy of the
// options when it is enabled. Raises as SendActionMail does.
void SendEshopOrderMail(TADOConnection& connection, const TActionStrings& optionsFields,
                        const TActionStrings& requestFields, const std::string& orderNumber);

}  // namespace vorlin

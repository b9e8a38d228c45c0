// The confirmation page of a cost centre's open payroll rows, made from the
// template "dochaz.htm" beside the plug-in library.
#pragma once

#include <string>
#include <vector>

#include "platform/db/Connection.h"

namespace vorlin {

// The template is cut at its lines containing TEMPLATEDIVIDER (which are
// dropped) into head, row and foot: the page is the head, the row once per
// open row (by name, year, month) and the foot. Tags: tag_nazev_uctu (the
// account name), tag_uzivatel (the user name), tag_date (now, in the locale's
// format) and any column of the row, HTML-encoded. Raises "Soubor s templátem
// nenalezen (<path>)" when the template is missing. The rows shown stay
// locked until the connection's transaction ends; shownRows receives their
// GUIDs.
std::string BuildAttendancePage(TADOConnection& connection, const std::string& accountName,
                                const std::string& userName, int centre, std::vector<std::string>& shownRows);

}  // namespace vorlin

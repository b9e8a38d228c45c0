// The checkout of a session's booking: the transport's free seats and the
// order made from the working tables in one transaction.
#pragma once

#include <string>

#include "platform/db/Connection.h"

namespace vorlin {

// "" when every transport line the session's participants chose has a seat
// for each of them; else the refusal naming the first full line.
std::string test_Pobjednav_OK(TADOConnection& connection, const std::string& sessionID);

// Makes the order of the session's booking: the order row, a line for each
// component with a quantity, a participant row with its transport for each
// participant, and the agency's procedures' work, and clears the booking
// (ACT_CHARTER_up_ClearSession), all or nothing. Returns the order's key;
// email receives the orderer's address. The booking's working rows are
// locked first, so a second checkout of the same booking waits for the
// first and then finds no booking. The session's transport lines stay
// locked until the order is made, and their seats are counted again under
// that lock: a line another order filled meanwhile raises
// test_Pobjednav_OK's refusal. Raises "Alespoň jeden z účastníků musí být
// označen jako objednavatel." without an orderer (or without any
// participant to write), the order number's messages (CreateCPobjednavky)
// and the database's; nothing of the order remains then, and the session's
// booking stays as it was.
int create_Pobjednav(TADOConnection& connection, const std::string& sessionID, std::string& email);

}  // namespace vorlin

// The order of a trip's services for a date: the visitor's quantities of
// the trip's priced components and the number of rooms or persons, checked
// and kept in the session's working tables until checkout.
#pragma once

#include <string>

#include "platform/db/Connection.h"
#include "plugins/contract/IActionsClass.h"

namespace vorlin {

// Replaces the session's stored quantities of the trip (IdZajezdy) and
// accommodation (IdUbytovani) with the request's mnozstvi<component key>
// fields, then stores the count. Returns the request's IdZajezdy as given.
// Raises, storing nothing, for a trip or accommodation that is no integer,
// a quantity that is no number or lies outside the component's limits;
// raises after storing the quantities for a count that is unknown or below
// 1; raises "OK" after storing everything when the request has recalc.
std::string OrderServicesForDate(TADOConnection& connection, const std::string& sessionID,
                                 const TActionStrings& requestFields);

}  // namespace vorlin

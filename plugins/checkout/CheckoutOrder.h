// An e-shop order from the checkout form: the security code check, the
// order record read from the request and the shop's order procedure, which
// makes the order from the session's basket.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/Connection.h"
#include "plugins/contract/IActionsClass.h"

namespace vorlin {

// The order record, as the shop's procedure takes it. Empty texts and the
// numbers 0 of IdAdresar and Uzivatel reach the procedure as Null.
struct TPobjednFromTobrinParams {
  int32_t IdAdresar = 0;
  std::string SessionID;
  std::string Ico, Dic, Nazev, Nazev2, Ulice, Obec, Psc, Zastupce, Tel1, Tel2, Fax;
  std::string Pozn, Email;
  int32_t Forma = 0;  // a 16-bit value in the procedure
  int32_t Doprava = 0;
  int32_t Uzivatel = 0;
  std::string prijNAZEV, prijPRIJMENI, prijJMENO, prijULICE, prijOBEC, prijPSC, prijEMAIL, prijTELEFON, prijMOBIL,
      prijFAX;
};

// The record of the checkout form's fields. Missing or unreadable numbers
// read as 0.
TPobjednFromTobrinParams ReadEshopOrder(const TActionStrings& requestFields, const std::string& sessionID,
                                        int32_t user);

// Calls up_create_I_POBJEDN; returns the order number, empty when the shop
// made no order. Raises "Chybná forma platby" and "Chybný způsob odběru" for
// a payment form or delivery method outside 0 to 32767, and the database's
// message when the procedure fails.
std::string CreateEshopOrder(TADOConnection& connection, const TPobjednFromTobrinParams& order);

}  // namespace vorlin

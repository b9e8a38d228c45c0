// The printable confirmation of a demo order, made from the template
// "potvrzeni.htm" beside the plug-in library.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/Connection.h"

namespace vorlin {

// The messages of the failed action.
inline constexpr const char* kNotACustomer = "Potvrzení objednávky je jen pro přihlášené zákazníky";
// One text for an unknown order and another customer's, so the answer tells
// nobody which order numbers exist.
inline constexpr const char* kOrderNotFound = "Objednávka nebyla mezi vašimi objednávkami nalezena";

struct TOrderConfirmation {
  std::string orderNumber;
  std::string page;
};

// The template is cut into head, row and foot (ReadTemplateSections): the
// page is the head, the row once per order line and the foot. Tags, all
// HTML-encoded: tag_date (now), the order's columns cislo, datum, stav,
// celkem, poznamka and the customer's zakaznik, ico, ulice, mesto, psc
// anywhere, and in the row also the line's kod, zbozi, mnozstvi, cena_za_kus
// and castka, each as ColumnTagText shows it. Raises kOrderNotFound when the
// order is not the customer's.
TOrderConfirmation BuildOrderConfirmation(TADOConnection& connection, int32_t order, int32_t customer);

}  // namespace vorlin

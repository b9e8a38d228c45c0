// The charter booking's small rules: order numbers, text clean-up, the
// fiscal year, the line price and copying texts into sized columns.
#pragma once

#include <string>

#include "platform/core/DateTime.h"
#include "platform/db/Field.h"

namespace vorlin {

// Up to count characters (not bytes) of UTF-8 text from the 1-based
// character position from on.
std::string CopyCharacters(const std::string& text, size_t from, size_t count);

// A component's name as the visitor sees it: characters 4 to 23, without
// the three-character sorting prefix ("12 Zájezd" is "Zájezd").
std::string ComponentCaption(const std::string& name);

// text without any ch; "" for "" or a text of ch alone.
std::string ZnakLess(const std::string& text, char ch);

// The fiscal year of a month when the fiscal year begins with firstMonth:
// year for a calendar fiscal year, the next year from firstMonth on, the
// year itself before it.
int Calc_GetMesicUcetRok(int year, int month, int firstMonth);

// The order number of the kind the agency chose (Firma.VarSymbolCK):
// 0 the orderer's birth number without "/", 1 characters 3 to 6 of the trip
// code and the start date as ddmmyy, 2 extra, 3 the first three characters
// of start and end day-and-month ("dm"). Raises "Zájezd nemá nastaven
// \"Termín od\"" without a start date, "Není uvedeno rodné číslo
// objednavatele" for kind 0 without a birth number and "Neznámý typ
// \"Generování var.symbolu\"" for another kind.
std::string CreateCPobjednavky(int kind, const std::string& tripCode, const std::string& birthNumber,
                               const std::string& extra, TDateTime dateFrom, TDateTime dateTo);

// A line's price from its unit price (four decimals) and quantity: the
// product in whole hundredths, halves to the even hundredth.
double LinePrice(double unitPrice, double quantity);

// Sets the appended record's string field to the source's text cut to the
// field's size; a Null source (or an empty text) leaves the field as it is.
void FillStringField(const TField& source, TField& target);
void FillStringField(const std::string& text, TField& target);

}  // namespace vorlin

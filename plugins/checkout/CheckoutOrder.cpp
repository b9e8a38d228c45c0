/*
 * Turns the checkout form's fields into an order record and passes that record to the shop's
 * procedure up_create_I_POBJEDN, returning the order number the procedure writes back.
 * ReadEshopOrder fills the record, then CreateEshopOrder binds its members as the procedure's
 * parameters, with the two tables supplying the text members. Empty texts and zero keys become
 * Null, and each text is cut to its column's length in characters.
 */
#include "plugins/checkout/CheckoutOrder.h"

#include <charconv>
#include <limits>
#include <stdexcept>

#include "platform/db/Command.h"
#include "plugins/common/ActionText.h"

namespace vorlin {

namespace {

// As the form's integers have always been read: anything but a whole
// number is 0.
int32_t IntegerOrZero(const std::string& text) {
  // from_chars accepts only an optional minus sign and digits, and the whole text must be
  // consumed. So "12" gives 12, while " 12", "+12", "12a", "" and any value beyond the 32-bit
  // range all give 0.
  int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// One text parameter of the procedure: its name, the record member it is read from (through a
// pointer to member) and the most characters it may carry.
struct TTextParameter {
  const char* name;
  const std::string TPobjednFromTobrinParams::*field;
  size_t size;
};

// In the procedure's order, between the address key and the payment form.
const TTextParameter kCustomerTexts[] = {
    {"ICO", &TPobjednFromTobrinParams::Ico, 8},         {"DIC", &TPobjednFromTobrinParams::Dic, 14},
    {"NAZEV", &TPobjednFromTobrinParams::Nazev, 50},    {"NAZEV2", &TPobjednFromTobrinParams::Nazev2, 50},
    {"ULICE", &TPobjednFromTobrinParams::Ulice, 40},    {"OBEC", &TPobjednFromTobrinParams::Obec, 50},
    {"PSC", &TPobjednFromTobrinParams::Psc, 15},        {"ZASTUPCE", &TPobjednFromTobrinParams::Zastupce, 40},
    {"TEL1", &TPobjednFromTobrinParams::Tel1, 25},      {"TEL2", &TPobjednFromTobrinParams::Tel2, 25},
    {"FAX", &TPobjednFromTobrinParams::Fax, 25},        {"POZN", &TPobjednFromTobrinParams::Pozn, 999},
    {"EMAIL", &TPobjednFromTobrinParams::Email, 50},
};

// After the user, 50 characters each.
const TTextParameter kRecipientTexts[] = {
    {"prijNAZEV", &TPobjednFromTobrinParams::prijNAZEV, 50},
    {"prijPRIJMENI", &TPobjednFromTobrinParams::prijPRIJMENI, 50},
    {"prijJMENO", &TPobjednFromTobrinParams::prijJMENO, 50},
    {"prijULICE", &TPobjednFromTobrinParams::prijULICE, 50},
    {"prijOBEC", &TPobjednFromTobrinParams::prijOBEC, 50},
    {"prijPSC", &TPobjednFromTobrinParams::prijPSC, 50},
    {"prijEMAIL", &TPobjednFromTobrinParams::prijEMAIL, 50},
    {"prijTELEFON", &TPobjednFromTobrinParams::prijTELEFON, 50},
    {"prijMOBIL", &TPobjednFromTobrinParams::prijMOBIL, 50},
    {"prijFAX", &TPobjednFromTobrinParams::prijFAX, 50},
};

// Counts characters, not bytes, so a 60-character firm name reaches NAZEV as its first 50
// characters.
TDbValue TextOrNull(const std::string& text, size_t size) {
  return text.empty() ? TDbValue() : TDbValue(FirstCharacters(text, size));
}

// Zero stands for no key, so an IdAdresar or Uzivatel of 0 reaches the procedure as Null.
TDbValue IntegerOrNull(int32_t value) { return value == 0 ? TDbValue() : TDbValue(value); }

void AddTexts(TParameters& parameters, const TPobjednFromTobrinParams& order, const TTextParameter* begin,
              const TTextParameter* end) {
  for (const TTextParameter* text = begin; text != end; ++text) {
    parameters.Add(text->name, TFieldType::ftString, TParameterDirection::pdInput,
                   TextOrNull(order.*(text->field), text->size));
  }
}

// Payment form and delivery go to the procedure as 16-bit values. Values from 0 to 32767 pass,
// while -1 or 40000 raise the given message instead of wrapping.
int16_t CheckedSmallint(int32_t value, const char* message) {
  if (value < 0 || value > std::numeric_limits<int16_t>::max()) throw std::runtime_error(message);
  return static_cast<int16_t>(value);
}

}  // namespace

TPobjednFromTobrinParams ReadEshopOrder(const TActionStrings& fields, const std::string& sessionID, int32_t user) {
  TPobjednFromTobrinParams order;
  order.IdAdresar = IntegerOrZero(fields.Value("IDADRESAR"));
  order.SessionID = sessionID;
  order.Ico = fields.Value("IC");
  order.Dic = fields.Value("DIC");
  order.Nazev = fields.Value("firma");
  order.Nazev2 = fields.Value("firma2");
  order.Ulice = fields.Value("ulice");
  order.Obec = fields.Value("obec");
  order.Psc = fields.Value("PSC");
  std::string firstName = fields.Value("jmeno");
  // Without a first name the representative is the surname alone, so no leading blank appears;
  // first name A and surname B give "A B".
  order.Zastupce = firstName.empty() ? fields.Value("prijmeni") : firstName + " " + fields.Value("prijmeni");
  order.Tel1 = fields.Value("telefon");
  order.Tel2 = fields.Value("mobil");
  order.Pozn = fields.Value("sdeleni");
  order.Email = fields.Value("email");
  order.Forma = IntegerOrZero(fields.Value("forma"));
  order.Doprava = IntegerOrZero(fields.Value("doprava"));
  order.Uzivatel = user;
  order.prijNAZEV = fields.Value("prijemcefirma");
  order.prijPRIJMENI = fields.Value("prijemceprijmeni");
  order.prijJMENO = fields.Value("prijemcejmeno");
  order.prijULICE = fields.Value("prijemceulice");
  order.prijOBEC = fields.Value("prijemceobec");
  order.prijPSC = fields.Value("prijemcePSC");
  order.prijEMAIL = fields.Value("prijemceemail");
  order.prijTELEFON = fields.Value("prijemcetelefon");
  order.prijMOBIL = fields.Value("prijemcemobil");
  order.prijFAX = fields.Value("prijemcefax");
  // Fax is not read from the form, so it stays empty and reaches the procedure as Null.
  return order;
}

std::string CreateEshopOrder(TADOConnection& connection, const TPobjednFromTobrinParams& order) {
  // Both values are checked before the command is built, so an out-of-range value raises without
  // the procedure being called.
  int16_t form = CheckedSmallint(order.Forma, "Chybná forma platby");
  int16_t delivery = CheckedSmallint(order.Doprava, "Chybný způsob odběru");

  TADOStoredProc call(connection);
  call.ProcedureName = "up_create_I_POBJEDN";
  TParameters& parameters = call.Parameters();
  // The session identifier goes as a GUID parameter, cut to 38 characters, the length of a braced
  // GUID text.
  parameters.Add("SESSIONID", TFieldType::ftGuid, TParameterDirection::pdInput, TextOrNull(order.SessionID, 38));
  parameters.Add("IN_IDADRESAR", TFieldType::ftInteger, TParameterDirection::pdInput, IntegerOrNull(order.IdAdresar));
  AddTexts(parameters, order, std::begin(kCustomerTexts), std::end(kCustomerTexts));
  parameters.Add("FORMA", TFieldType::ftSmallint, TParameterDirection::pdInput, TDbValue(form));
  parameters.Add("Doprava", TFieldType::ftSmallint, TParameterDirection::pdInput, TDbValue(delivery));
  parameters.Add("UZIVATEL", TFieldType::ftInteger, TParameterDirection::pdInput, IntegerOrNull(order.Uzivatel));
  AddTexts(parameters, order, std::begin(kRecipientTexts), std::end(kRecipientTexts));
  // The order number is an input-output parameter of 10 characters, added last and without a
  // value, and read back after ExecProc.
  TParameter& number = parameters.Add("CISLOOBJEDN", TFieldType::ftString, TParameterDirection::pdInputOutput);
  number.Size = 10;
  call.ExecProc();
  // A failing procedure raises from ExecProc, so this line is reached only when the procedure ran.
  return parameters.ParamByName("CISLOOBJEDN").Value.AsString();
}

}  // namespace vorlin

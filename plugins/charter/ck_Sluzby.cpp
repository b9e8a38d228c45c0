/*
 * Keeps a visitor's order of a trip's services for one date in the session's working tables. Each
 * request quantity for a component the trip offers is checked against that component's limits. The
 * checked quantities then replace the session's rows for that trip and accommodation in one
 * transaction. Only after that is the number of rooms or persons found, either summed from the
 * stored rows of the count component or read from PocetUbyt, and it is written as a row of its
 * own.
 */
#include "plugins/charter/ck_Sluzby.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "common/html/acgiLow.h"
#include "platform/core/FormatSettings.h"
#include "platform/db/Command.h"
#include "plugins/charter/ck_Helpers.h"
#include "plugins/common/ActionSupport.h"

namespace vorlin {

namespace {

// The component whose quantity is the number of rooms or persons of a trip
// counted by components.
const char* const kCountComponent = "12 Zájezd";

// Kind 0 belongs to every trip, kind 1 to the trips whose code begins with
// its CZajezdu; the trip's own components are those of this accommodation
// or of none that the web shows.
const char* const kComponentsText =
    "select SZ.IdSlozkyZajezdu, SZ.NAZEV, SZ.MINHODNOTA, SZ.MAXHODNOTA"
    " from SlozkyZajezdu SZ join Zajezdy Z on Z.IdZajezdy = :trip"
    " where (SZ.Druh = 0)"
    " or ((SZ.IdZajezdy = :trip) and ((SZ.Ubytovani is null) or (SZ.Ubytovani = :accommodation))"
    " and (SZ.KdeZobrazit in (0, 2)))"
    " or (SZ.Druh = 1 and Z.CPOL like SZ.CZajezdu || '%')";

// The session, trip and accommodation that key every working row written here.
struct TBooking {
  std::string session;
  int trip = 0;
  int accommodation = 0;
};

// One checked quantity, ready to insert: the component's key and its amount as text.
struct TQuantity {
  int component = 0;
  std::string amount;  // two decimals, "." as separator
};

// Parses the text as an integer or raises message, so a missing or non-numeric key stops the order
// before anything is stored.
int RequiredInteger(const std::string& text, const char* message) {
  int value = 0;
  if (!TryStrToInt(text, value)) throw std::runtime_error(message);
  return value;
}

// The three parameters shared by the clear, insert and sum statements, bound by the names session,
// trip and accommodation.
std::vector<TParameter> BookingParameters(const TBooking& booking) {
  return {InputParameter("session", TFieldType::ftString, TDbValue(booking.session)),
          InputParameter("trip", TFieldType::ftInteger, TDbValue(booking.trip)),
          InputParameter("accommodation", TFieldType::ftInteger, TDbValue(booking.accommodation))};
}

// True only when the trip's row exists and its typpocet is not 0; a trip that is not found takes
// its count from PocetUbyt.
bool CountedByComponents(TADOConnection& connection, int trip) {
  std::unique_ptr<TDataSet> rows = OpenBound(connection, "select typpocet from zajezdy where idzajezdy = :trip",
                                             {InputParameter("trip", TFieldType::ftInteger, TDbValue(trip))});
  return !rows->IsEmpty() && rows->Fields(0).AsInteger() != 0;
}

std::string LimitText(double limit) { return FloatToStr(limit); }

// The quantity checked against the component's limits; a quantity of 0 is
// taken as it is.
TQuantity CheckedQuantity(TDataSet& component, const std::string& field) {
  TNumberValue number;
  if (!NumberFromString(field, number)) throw std::runtime_error(field + " není platné číslo");
  double quantity = number.AsDouble();
  double minimum = component.FieldByName("MINHODNOTA").AsFloat();
  double maximum = component.FieldByName("MAXHODNOTA").AsFloat();
  std::string caption = ComponentCaption(component.FieldByName("NAZEV").AsString());
  // Limits are checked only for a non-zero quantity, and a limit within 0.001 of 0 counts as no
  // limit. With minimum 2 and maximum 0, a quantity of 1 raises the minimum message, while 50 and
  // 0 both pass.
  if (std::fabs(quantity) > 0.001) {
    if (std::fabs(minimum) > 0.001 && minimum > quantity) {
      throw std::runtime_error("Množství " + caption + " musí být alespoň " + LimitText(minimum));
    }
    if (std::fabs(maximum) > 0.001 && maximum < quantity) {
      throw std::runtime_error("Množství " + caption + " nesmí být více než " + LimitText(maximum));
    }
  }
  char amount[64];
  // The amount is kept as text with two decimals, so 1.5 is stored as 1.50.
  std::snprintf(amount, sizeof amount, "%.2f", quantity);
  return {static_cast<int>(component.FieldByName("IdSlozkyZajezdu").AsInteger()), amount};
}

std::vector<TQuantity> RequestedQuantities(TADOConnection& connection, const TBooking& booking,
                                           const TActionStrings& requestFields) {
  std::vector<TQuantity> quantities;
  std::unique_ptr<TDataSet> components =
      OpenBound(connection, kComponentsText,
                {InputParameter("trip", TFieldType::ftInteger, TDbValue(booking.trip)),
                 InputParameter("accommodation", TFieldType::ftInteger, TDbValue(booking.accommodation))});
  // A component whose mnozstvi field is empty or absent gives no quantity, so once the rows are
  // replaced it has no row for the session.
  for (components->First(); !components->Eof(); components->Next()) {
    std::string field = requestFields.Value("mnozstvi" + components->FieldByName("IdSlozkyZajezdu").AsString());
    if (!field.empty()) quantities.push_back(CheckedQuantity(*components, field));
  }
  return quantities;
}

// The session's rows of the trip and accommodation replaced, all or nothing.
void StoreQuantities(TADOConnection& connection, const TBooking& booking, const std::vector<TQuantity>& quantities) {
  connection.BeginTrans();
  try {
    // The clear runs inside the transaction, so a failing insert rolls it back as well and the
    // session keeps its earlier rows.
    ExecuteBound(connection, "call ACT_CHARTER_up_ClearSession_2(:session, :trip, :accommodation)",
                 BookingParameters(booking));
    for (const TQuantity& quantity : quantities) {
      std::vector<TParameter> parameters = BookingParameters(booking);
      parameters.push_back(InputParameter("component", TFieldType::ftInteger, TDbValue(quantity.component)));
      parameters.push_back(InputParameter("amount", TFieldType::ftBCD, TDbValue(quantity.amount)));
      ExecuteBound(connection,
                   "insert into ACT_CHARTER_SLOZKY (SessionID, IdZajezdy, IdUbytovani, IdSlozkyZajezdu, AMOUNT)"
                   " values (:session, :trip, :accommodation, :component, :amount)",
                   std::move(parameters));
    }
    connection.CommitTrans();
  } catch (...) {
    connection.RollbackTrans();
    throw;
  }
}

// Sums the stored amounts of the session's rows whose component in this trip is named
// kCountComponent. With no such row, coalesce gives 0, which the caller rejects. Amounts 2.00 and
// 1.00 give 3, and 2.50 is cut to 2 by the cast.
int CountFromComponents(TADOConnection& connection, const TBooking& booking) {
  std::vector<TParameter> parameters = BookingParameters(booking);
  parameters.push_back(InputParameter("name", TFieldType::ftString, TDbValue(kCountComponent)));
  std::unique_ptr<TDataSet> rows = OpenBound(
      connection,
      "select coalesce(sum(AMOUNT), 0) as amount from ACT_CHARTER_SLOZKY"
      " where SessionID = :session and IdUbytovani = :accommodation and IdZajezdy = :trip"
      " and IdSlozkyZajezdu in (select IdSlozkyZajezdu from SlozkyZajezdu where nazev = :name and idzajezdy = :trip)",
      std::move(parameters));
  return static_cast<int>(rows->Fields(0).AsFloat());
}

int OrderedCount(TADOConnection& connection, const TBooking& booking, bool byComponents,
                 const TActionStrings& requestFields) {
  // Any std::exception raised while reading the sum or PocetUbyt is replaced by the same message.
  try {
    if (byComponents) return CountFromComponents(connection, booking);
    return StrToInt(requestFields.Value("PocetUbyt"));
  } catch (const std::exception&) {
    throw std::runtime_error("Neznám objednaný počet pokojů nebo osob.");
  }
}

}  // namespace

std::string OrderServicesForDate(TADOConnection& connection, const std::string& sessionID,
                                 const TActionStrings& requestFields) {
  // The request's text is returned as given, not rebuilt from the parsed integer.
  std::string result = requestFields.Value("IdZajezdy");
  TBooking booking{sessionID, RequiredInteger(result, "Neznámé číslo zájezdu"),
                   RequiredInteger(requestFields.Value("IdUbytovani"), "Neznámé číslo ubytování")};
  bool byComponents = CountedByComponents(connection, booking.trip);
  // Every quantity is checked before StoreQuantities opens its transaction, so one invalid
  // quantity stores nothing.
  StoreQuantities(connection, booking, RequestedQuantities(connection, booking, requestFields));

  // Must follow the store, because a trip counted by components sums the rows just written.
  int count = OrderedCount(connection, booking, byComponents, requestFields);
  if (count < 1) throw std::runtime_error("Neplatný objednaný počet pokojů nebo osob.");
  std::vector<TParameter> parameters = BookingParameters(booking);
  parameters.push_back(InputParameter("count", TFieldType::ftInteger, TDbValue(count)));
  // This insert lies outside the quantities' transaction, so the quantities stay stored when the
  // count is rejected or this insert fails.
  ExecuteBound(connection,
               "insert into ACT_CHARTER_POCETUBYT (SessionID, IdZajezdy, IdUbytovani, PocetUbyt)"
               " values (:session, :trip, :accommodation, :count)",
               std::move(parameters));

  // A recalculation ends here: the form is shown again with this message.
  if (!requestFields.Value("recalc").empty()) throw std::runtime_error("OK");
  return result;
}

}  // namespace vorlin

/*
 * Turns a web session's charter booking into an order within one transaction. The booking lives in
 * the session's ACT_CHARTER_ rows. create_Pobjednav wraps CreateOrder in the transaction.
 * CreateOrder locks the booking and its transport lines, checks the free seats, and finds or
 * creates the orderer's address. It then appends the order, its lines and its participants, and
 * runs the database's follow-up procedures. Finally it clears the session's booking. Each step
 * depends on the earlier ones: the lines and participants need the order key, and the seat check
 * needs the locks. Any failure rolls everything back.
 */
#include "plugins/charter/ck_Objednavka.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "platform/core/DateTime.h"
#include "platform/db/Command.h"
#include "plugins/charter/ck_Helpers.h"
#include "plugins/common/ActionSupport.h"

namespace vorlin {

namespace {

// The participants' addresses are found by e-mail, blanks around it and
// letter case aside, as the agency's address book compares them. An address
// book may hold one e-mail twice; a participant still takes one address,
// the oldest.
const char* const kAddressJoin =
    " left join lateral (select a.IdAdresar from Adresar a where lower(trim(a.EMAIL)) = lower(trim(I.EMAIL))"
    " order by a.IdAdresar limit 1) A on coalesce(I.EMAIL, '') <> ''";

// The first key of the advisory locks under which an address is made for an
// e-mail (the second is the e-mail's hash).
constexpr int64_t kNewAddressLock = 0x41445245;

// Every session-scoped query binds the session as :session through this helper.
TParameter SessionParameter(const std::string& sessionID) {
  return InputParameter("session", TFieldType::ftString, TDbValue(sessionID));
}

TParameter IntegerParameter(const char* name, int64_t value) {
  return InputParameter(name, TFieldType::ftInteger, TDbValue(value));
}

// Now() without its time part, as a whole-day TDateTime.
TDateTime Today() { return std::floor(Now()); }

TDbValue DateValue(TDateTime date) { return TDbValue(TDateValue{date}); }

// What the session booked, from its first count row.
struct TBookedTrip {
  // The trip and accommodation keys come from the booking. tripAccommodation stays 0 when the trip
  // has no such accommodation, and 0 means the lines and participants leave that column unset.
  int count = 0, trip = 0, accommodation = 0, tripAccommodation = 0, reservationDays = 0;
  std::string code, name;
  TDateTime dateFrom = 0, dateTo = 0;
};

// The company setting PocMesic for today gives the first month of the fiscal year. A Null result
// means a calendar year, month 1, and any other value is rounded to the nearest month number.
int FirstFiscalMonth(TADOConnection& connection) {
  TADOStoredProc call(connection);
  call.ProcedureName = "get_firemni_sazbu";
  call.Parameters().Add("DATUM", TFieldType::ftDateTime, TParameterDirection::pdInput, DateValue(Today()));
  call.Parameters().Add("TYP", TFieldType::ftString, TParameterDirection::pdInput, TDbValue("PocMesic"));
  call.Parameters().Add("HODNOTA", TFieldType::ftFloat, TParameterDirection::pdInputOutput, TDbValue());
  call.ExecProc();
  const TDbValue& value = call.Parameters().ParamByName("HODNOTA").Value;
  // For example, a HODNOTA of 4.0 gives April, and Null gives 1.
  return value.IsNull() ? 1 : static_cast<int>(std::lround(value.AsFloat()));
}

int OrderNumberKind(TADOConnection& connection) {
  DateParts now = DecodeDateTime(Now());
  // The scheme is taken from the latest company row whose year is not after the current fiscal
  // year. With no such row, kind 0, the birth number, is used.
  int fiscalYear = Calc_GetMesicUcetRok(now.year, now.month, FirstFiscalMonth(connection));
  std::unique_ptr<TDataSet> rows = OpenBound(connection, "select Rok, VarSymbolCK from Firma where Rok <= :year order by Rok",
                                             {IntegerParameter("year", fiscalYear)});
  if (rows->IsEmpty()) return 0;
  rows->Last();
  return static_cast<int>(rows->FieldByName("VarSymbolCK").AsInteger());
}

TBookedTrip BookedTrip(TADOConnection& connection, const std::string& sessionID) {
  std::unique_ptr<TDataSet> rows = OpenBound(
      connection,
      "select I.IdUbytovani, I.PocetUbyt, z.IdZajezdy, z.CPOL, z.nazev, z.TerminOd, z.TerminDo, z.DnyRezervace"
      " from ACT_CHARTER_POCETUBYT I join Zajezdy z on I.IdZajezdy = z.IdZajezdy where I.SessionID = :session",
      {SessionParameter(sessionID)});
  TBookedTrip booked;
  // Only the current row of the count query is read, which is the first one the query returns.
  booked.count = static_cast<int>(rows->FieldByName("PocetUbyt").AsInteger());
  booked.trip = static_cast<int>(rows->FieldByName("IdZajezdy").AsInteger());
  booked.accommodation = static_cast<int>(rows->FieldByName("IdUbytovani").AsInteger());
  booked.code = rows->FieldByName("CPOL").AsString();
  booked.name = rows->FieldByName("nazev").AsString();
  // A Null date becomes 0. CreateCPobjednavky treats 0 as "no start date" and rejects it.
  booked.dateFrom = rows->FieldByName("TerminOd").IsNull() ? 0 : rows->FieldByName("TerminOd").Value().AsDateTime();
  booked.dateTo = rows->FieldByName("TerminDo").IsNull() ? 0 : rows->FieldByName("TerminDo").Value().AsDateTime();
  booked.reservationDays = static_cast<int>(rows->FieldByName("DnyRezervace").AsInteger());

  std::unique_ptr<TDataSet> stay = OpenBound(connection,
                                             "select IdUbytovaniZajezdu from UbytovaniZajezdu"
                                             " where IdZajezdy = :trip and Ubytovani = :accommodation"
                                             " order by IdUbytovaniZajezdu limit 1",
                                             {IntegerParameter("trip", booked.trip),
                                              IntegerParameter("accommodation", booked.accommodation)});
  // With several matching rows, the lowest key is taken.
  booked.tripAccommodation = stay->IsEmpty() ? 0 : static_cast<int>(stay->Fields(0).AsInteger());
  return booked;
}

// The first orderer by birth date (no date first, as the agency's database
// sorts).
std::unique_ptr<TDataSet> OpenOrderer(TADOConnection& connection, const std::string& sessionID) {
  // Only participants marked as orderer are considered. "nulls first" puts those without a birth
  // date ahead of the rest, and the address comes from kAddressJoin.
  std::unique_ptr<TDataSet> orderer = OpenBound(
      connection,
      std::string("select I.*, A.IdAdresar from ACT_CHARTER_UCASTNICI I") + kAddressJoin +
          " where I.SessionID = :session and I.Objednavatel = 1 order by DatNaroz nulls first limit 1",
      {SessionParameter(sessionID)});
  if (orderer->IsEmpty()) {
    throw std::runtime_error("Alespoň jeden z účastníků musí být označen jako objednavatel.");
  }
  return orderer;
}

// An orderer unknown to the address book with a usable e-mail address
// becomes a customer of its own. Checkouts of one new customer's bookings
// at the same time make the address once: each waits for the others' orders
// under a lock on the e-mail, then looks again.
std::unique_ptr<TDataSet> OrdererWithAddress(TADOConnection& connection, const std::string& sessionID) {
  std::unique_ptr<TDataSet> orderer = OpenOrderer(connection, sessionID);
  std::string email = orderer->FieldByName("Email").AsString();
  // An orderer who already has an address, or whose e-mail has no '@' after its first character,
  // is returned without locking or inserting.
  if (!orderer->FieldByName("IdAdresar").IsNull() || email.find('@', 1) == std::string::npos) return orderer;
  // The advisory lock is held until the transaction ends. Concurrent checkouts for the same e-mail
  // therefore queue here, while different e-mails only share a lock when their hashes collide.
  ExecuteBound(connection, "select pg_advisory_xact_lock(:kind, hashtext(lower(trim(:email))))",
               {IntegerParameter("kind", kNewAddressLock),
                InputParameter("email", TFieldType::ftString, TDbValue(email))});
  // The orderer is looked up again under the lock, so an address committed by a checkout that held
  // the lock first is reused instead of being made twice.
  orderer = OpenOrderer(connection, sessionID);
  if (!orderer->FieldByName("IdAdresar").IsNull()) return orderer;
  // The new address takes the participant's name and address both as its main and its contact
  // data. It is marked as a customer (Odberatel 1) with the code 'web'.
  ExecuteBound(connection,
               "insert into Adresar (Nazev, Nazev2, Ulice, PSC, Obec, STAT, NazevK, NazevK2, UliceK, PSCK, ObecK,"
               " StatK, DatNar, RodCislo, Pas, Tel1, Email, Titul, Komunikace, Odberatel, KOD)"
               " select Prijmeni, Jmeno, Ulice, PSC, Mesto, STAT, Prijmeni, Jmeno, Ulice, PSC, Mesto, STAT, DatNaroz,"
               " RodCislo, CisCestDokl, Telefon, Email, Titul, Komunikace, 1, 'web' from ACT_CHARTER_UCASTNICI"
               " where ID = :id",
               {InputParameter("id", TFieldType::ftGuid, orderer->FieldByName("ID").Value())});
  // The reopened row now finds the inserted address through the e-mail join.
  return OpenOrderer(connection, sessionID);
}

void SetIfNotNull(TDataSet& rows, const char* field, const TDbValue& value) {
  // A Null value leaves the field's default in place instead of writing Null over it.
  if (!value.IsNull()) rows.FieldByName(field).SetValue(value);
}

// Appends the record that fill sets, cancelling it when filling or posting
// fails.
template <typename Fill>
void AppendRecord(TDataSet& rows, Fill fill) {
  // Append must come before the try block, so Cancel only ever runs for a record that was
  // appended.
  rows.Append();
  try {
    fill();
    rows.Post();
  } catch (...) {
    // Cancel discards the half-filled record before the error is rethrown, so the data set is not
    // left in insert state.
    rows.Cancel();
    throw;
  }
}

int AppendOrder(TADOConnection& connection, const std::string& sessionID, TDataSet& orderer,
                const TBookedTrip& booked, int kind) {
  // The data set is opened only to append to. Its condition asks for rows created after the
  // current timestamp, so no existing orders are loaded.
  std::unique_ptr<TDataSet> orders = connection.Open("select * from POBJEDN where VYTVORENI > localtimestamp");
  TDataSet& o = *orders;
  AppendRecord(o, [&] {
    // The extra text is passed empty, so an agency set to kind 2 gets an empty order number.
    std::string number = CreateCPobjednavky(kind, booked.code, orderer.FieldByName("RodCislo").AsString(), "",
                                            booked.dateFrom, booked.dateTo);
    o.FieldByName("CDOKL").SetValue(number);
    o.FieldByName("INTCIS").SetValue("");
    o.FieldByName("NAZEV").SetValue(booked.name);
    TDateTime today = Today();
    o.FieldByName("DATPRIJETI").SetValue(DateValue(today));
    // The order is held for reservationDays from today. For example, with 7 days, a booking made
    // on the 1st is due on the 8th.
    o.FieldByName("DATVYRIZENI").SetValue(DateValue(today + booked.reservationDays));
    const std::pair<const char*, const char*> texts[] = {{"Prijmeni", "FIRMA"}, {"Jmeno", "FIRMA2"},
                                                         {"Titul", "TITUL"},    {"Ulice", "ULICE"},
                                                         {"Psc", "PSC"},        {"Mesto", "OBEC"},
                                                         {"STAT", "STAT"}};
    for (const auto& [from, to] : texts) FillStringField(orderer.FieldByName(from), o.FieldByName(to));
    SetIfNotNull(o, "IdAdresar", orderer.FieldByName("IdAdresar").Value());
    o.FieldByName("VYRIZENO").SetValue(1);
    o.FieldByName("REZERVACE").SetValue(true);
    o.FieldByName("Druh").SetValue(1);
    o.FieldByName("PlatbaZalohy").SetValue(DateValue(today));
    // The balance falls due 30 days before departure, but never before today. For example, a trip
    // starting in 20 days has its balance due today.
    o.FieldByName("PlatbaDoplatku").SetValue(DateValue(std::max(booked.dateFrom - 30, today)));
    o.FieldByName("SessionID").SetValue(sessionID);
  });
  // The key is read after Post, from the record the database has just stored.
  return static_cast<int>(o.FieldByName("IdPObjednavky").AsInteger());
}

void AppendLines(TADOConnection& connection, const std::string& sessionID, const TBookedTrip& booked, int orderKey) {
  std::unique_ptr<TDataSet> lines = connection.Open("select * from POLPOBJ where VYTVORENI > localtimestamp");
  // Components with an amount of 0.001 or less are skipped, and the joins drop components whose
  // trip or accommodation no longer exists. The bound threshold is a BCD text, so the comparison
  // is decimal, not binary.
  std::unique_ptr<TDataSet> components = OpenBound(
      connection,
      "select I.IdSlozkyZajezdu, I.AMOUNT, s.Nazev, s.Popis, s.CENA from ACT_CHARTER_SLOZKY I"
      " join Zajezdy z on I.IdZajezdy = z.IdZajezdy join Ubytovani u on I.IdUbytovani = u.IdUbytovani"
      " join SlozkyZajezdu s on I.IdSlozkyZajezdu = s.IdSlozkyZajezdu"
      " where I.SessionID = :session and I.AMOUNT > :least",
      {SessionParameter(sessionID), InputParameter("least", TFieldType::ftBCD, TDbValue("0.0010000000"))});
  TDataSet& l = *lines;
  for (components->First(); !components->Eof(); components->Next()) {
    AppendRecord(l, [&] {
      l.FieldByName("IdPObjednavky").SetValue(orderKey);
      l.FieldByName("idzajezd").SetValue(booked.trip);
      if (booked.tripAccommodation != 0) l.FieldByName("IdUbytovaniZajezdu").SetValue(booked.tripAccommodation);
      l.FieldByName("IdSlozkyZajezdu").SetValue(components->FieldByName("IdSlozkyZajezdu").Value());
      // The line's type is the component's name without its three-character sorting prefix, and
      // the line's text is its description.
      FillStringField(ComponentCaption(components->FieldByName("Nazev").AsString()), l.FieldByName("CISLO"));
      FillStringField(components->FieldByName("Popis"), l.FieldByName("TEXT"));
      double quantity = components->FieldByName("AMOUNT").AsFloat();
      // The unit price is rounded to four decimals before it is stored and multiplied. The stored
      // unit price and the line price therefore agree.
      double unitPrice = std::round(components->FieldByName("CENA").AsFloat() * 10000) / 10000;
      l.FieldByName("MNOZ").SetValue(quantity);
      l.FieldByName("MJ").SetValue("");
      l.FieldByName("CENAJEDN").SetValue(unitPrice);
      l.FieldByName("CENA").SetValue(LinePrice(unitPrice, quantity));
      // Every line carries the booked count from the session's first count row.
      l.FieldByName("Pocet").SetValue(booked.count);
    });
  }
}

void AppendParticipant(TDataSet& p, TDataSet& participant, const TBookedTrip& booked, int orderKey) {
  AppendRecord(p, [&] {
    p.FieldByName("IdPObjednavky").SetValue(orderKey);
    p.FieldByName("IdZajezd").SetValue(booked.trip);
    if (booked.tripAccommodation != 0) p.FieldByName("IdUbytovaniZajezdu").SetValue(booked.tripAccommodation);
    SetIfNotNull(p, "IdAdresar", participant.FieldByName("IdAdresar").Value());
    const std::pair<const char*, const char*> texts[] = {
        {"Prijmeni", "Prijmeni"}, {"Jmeno", "Jmeno"},       {"Titul", "TITUL"},     {"Ulice", "ULICE"},
        {"Psc", "PSC"},           {"Mesto", "OBEC"},        {"STAT", "STAT"},       {"Telefon", "TEL"},
        {"Email", "EMAIL"},       {"CisCestDokl", "PAS"},   {"RodCislo", "RODCISLO"}};
    for (const auto& [from, to] : texts) FillStringField(participant.FieldByName(from), p.FieldByName(to));
    // These four columns are copied as they are, Null included, unlike the text fields, which keep
    // their default when the source is Null.
    p.FieldByName("Osloveni").SetValue(participant.FieldByName("Osloveni").Value());
    p.FieldByName("DATNAR").SetValue(participant.FieldByName("DatNaroz").Value());
    p.FieldByName("NastMista").SetValue(participant.FieldByName("IdNastMista").Value());
    p.FieldByName("Dite").SetValue(participant.FieldByName("Infant").Value());
  });
}

// The participant's outward and return lines copied onto its row.
void CopyTransport(TADOConnection& connection, const TDbValue& id, int participantKey) {
  // Direction 0 fills the outward columns and 1 the return columns. A participant without a line
  // in one direction leaves those columns unchanged, because the update then matches no row.
  for (const auto& [columns, direction] : {std::pair{"IdLinkaTam = L.IdLinky, CisloLinkyTam = L.CISLO,"
                                                     " PopisLinkyTam = L.POPIS", 0},
                                           std::pair{"IdLinkaZpet = L.IdLinky, CisloLinkyZpet = L.CISLO,"
                                                     " PopisLinkyZpet = L.POPIS", 1}}) {
    // The update reaches the participant's row through its key, which exists only after the append
    // has been posted.
    ExecuteBound(connection,
                 std::string("update UcastZajezdu f set ") + columns +
                     " from ACT_CHARTER_UCASTNICI_DOPRAVA I join Linky L on L.IdLinky = I.IdLinky"
                     " where I.ID = :id and L.Smer = :direction and f.IdUcastZajezdu = :participant",
                 {InputParameter("id", TFieldType::ftGuid, id), IntegerParameter("direction", direction),
                  IntegerParameter("participant", participantKey)});
  }
}

// Returns the number of participants written.
int AppendParticipants(TADOConnection& connection, const std::string& sessionID, const TBookedTrip& booked,
                       int orderKey) {
  // As with the orders, a condition on VYTVORENI loads no existing rows, so the data set only
  // takes appends.
  std::unique_ptr<TDataSet> rows = connection.Open("select * from UcastZajezdu where VYTVORENI > localtimestamp");
  // The joins skip participants whose trip or accommodation is unknown, so written may be less
  // than the session's participant count.
  std::unique_ptr<TDataSet> participants = OpenBound(
      connection,
      std::string("select I.*, A.IdAdresar from ACT_CHARTER_UCASTNICI I join Zajezdy z on I.IdZajezdy = z.IdZajezdy"
                  " join Ubytovani u on I.IdUbytovani = u.IdUbytovani") +
          kAddressJoin + " where I.SessionID = :session",
      {SessionParameter(sessionID)});
  int written = 0;
  // written is counted in the loop's step, so it grows once for each participant whose row and
  // procedure calls succeeded.
  for (participants->First(); !participants->Eof(); participants->Next(), ++written) {
    AppendParticipant(*rows, *participants, booked, orderKey);
    int participantKey = static_cast<int>(rows->FieldByName("IdUcastZajezdu").AsInteger());
    const TDbValue& id = participants->FieldByName("ID").Value();
    CopyTransport(connection, id, participantKey);
    // The line services are written only after CopyTransport, since the procedure starts from the
    // participant's row with its lines filled in.
    ExecuteBound(connection, "call up_ZapisSluzbyLinky(:participant)",
                 {IntegerParameter("participant", participantKey)});
    ExecuteBound(connection, "call ACT_CHARTER_up_ZapisSluzby(:participant, :orderKey, :trip, :id)",
                 {IntegerParameter("participant", participantKey), IntegerParameter("orderKey", orderKey),
                  IntegerParameter("trip", booked.trip), InputParameter("id", TFieldType::ftGuid, id)});
  }
  return written;
}

// A second checkout of the same booking (a double click, another tab) waits
// here until the first one's order is committed, and then finds the booking
// gone with it.
void LockBooking(TADOConnection& connection, const std::string& sessionID) {
  // The booking rows are locked, so a concurrent checkout of the same session blocks here until
  // this transaction ends. It then finds the booking cleared and the rows gone.
  for (const char* table : {"ACT_CHARTER_POCETUBYT", "ACT_CHARTER_SLOZKY", "ACT_CHARTER_UCASTNICI"}) {
    OpenBound(connection, std::string("select 1 from ") + table + " where SessionID = :session for update",
              {SessionParameter(sessionID)});
  }
}

// Checkouts of the same line wait here for each other's order, so the free
// seats counted after it include the seats the other one took; the lines
// are taken in key order so that bookings sharing lines cannot deadlock.
void LockTransportLines(TADOConnection& connection, const std::string& sessionID) {
  // The lines are locked before the seat check. A concurrent checkout of the same line then waits,
  // and its check runs on seat counts that include this order.
  OpenBound(connection,
            "select l.IdLinky from Linky l where l.IdLinky in (select i_d.IdLinky from ACT_CHARTER_UCASTNICI i_u"
            " join ACT_CHARTER_UCASTNICI_DOPRAVA i_d on i_u.ID = i_d.ID where i_u.SessionID = :session)"
            " order by l.IdLinky for update",
            {SessionParameter(sessionID)});
}

int CreateOrder(TADOConnection& connection, const std::string& sessionID, std::string& email) {
  LockBooking(connection, sessionID);
  LockTransportLines(connection, sessionID);
  // The seat check runs only after both locks are held, which is the point of taking them first.
  std::string refusal = test_Pobjednav_OK(connection, sessionID);
  if (!refusal.empty()) throw std::runtime_error(refusal);
  int kind = OrderNumberKind(connection);
  TBookedTrip booked = BookedTrip(connection, sessionID);
  std::unique_ptr<TDataSet> orderer = OrdererWithAddress(connection, sessionID);
  // email is set before the order is appended. If a later step fails, it still holds the orderer's
  // address even though the order is rolled back.
  email = orderer->FieldByName("Email").AsString();
  int orderKey = AppendOrder(connection, sessionID, *orderer, booked, kind);
  AppendLines(connection, sessionID, booked, orderKey);
  // The orderer is a participant: none written means the participants'
  // rows name no trip or accommodation of the agency, and such an order
  // would travel with nobody.
  if (AppendParticipants(connection, sessionID, booked, orderKey) == 0) {
    throw std::runtime_error("Alespoň jeden z účastníků musí být označen jako objednavatel.");
  }
  // The follow-up procedure runs only for a real key, after the lines and participants exist.
  if (orderKey != 0) ExecuteBound(connection, "call pobjedn_after_postCK(:orderKey)", {IntegerParameter("orderKey", orderKey)});
  // The booking goes with the order it became, in the same transaction.
  ExecuteBound(connection, "call ACT_CHARTER_up_ClearSession(:session)", {SessionParameter(sessionID)});
  return orderKey;
}

}  // namespace

std::string test_Pobjednav_OK(TADOConnection& connection, const std::string& sessionID) {
  // Travellers are counted per trip and transport line. max() only supplies the line's number and
  // description for the message.
  std::unique_ptr<TDataSet> lines = OpenBound(
      connection,
      "select i_u.IdZajezdy, l.IdLinky, count(*) as Pocet, max(l.CISLO) as d_CISLO, max(l.POPIS) as d_POPIS"
      " from ACT_CHARTER_UCASTNICI i_u join ACT_CHARTER_UCASTNICI_DOPRAVA i_d on i_u.ID = i_d.ID"
      " join Linky l on l.IdLinky = i_d.IdLinky where i_u.SessionID = :session group by i_u.IdZajezdy, l.IdLinky",
      {SessionParameter(sessionID)});
  for (lines->First(); !lines->Eof(); lines->Next()) {
    // Groups with no travellers are skipped, so no procedure call is made for them.
    int64_t travellers = lines->FieldByName("Pocet").AsInteger();
    if (travellers <= 0) continue;
    TADOStoredProc call(connection);
    call.ProcedureName = "pobjedn_testdoprava";
    call.Parameters().Add("ID_Zajezd", TFieldType::ftInteger, TParameterDirection::pdInput,
                          lines->FieldByName("IdZajezdy").Value());
    call.Parameters().Add("ID_Linka", TFieldType::ftInteger, TParameterDirection::pdInput,
                          lines->FieldByName("IdLinky").Value());
    // Volno starts at 0, and the procedure returns the line's free seats in it.
    call.Parameters().Add("Volno", TFieldType::ftInteger, TParameterDirection::pdInputOutput, TDbValue(0));
    call.ExecProc();
    // For example, 3 travellers on a line with 2 free seats refuses the order and names that line.
    // Lines after the first refusal are not checked.
    if (call.Parameters().ParamByName("Volno").Value.AsInteger() < travellers) {
      return "Objednávku nelze bohužel přijmout. Byl překročen počet volných míst pro dopravu " +
             lines->FieldByName("d_CISLO").AsString() + " " + lines->FieldByName("d_POPIS").AsString() +
             ". Spojte se s naší CK zda není možné doobjednat další dopravu.";
    }
  }
  // An empty text means every line has room for its travellers.
  return {};
}

int create_Pobjednav(TADOConnection& connection, const std::string& sessionID, std::string& email) {
  // The transaction holds every row and advisory lock taken by CreateOrder, so commit or rollback
  // releases them all together.
  connection.BeginTrans();
  try {
    int orderKey = CreateOrder(connection, sessionID, email);
    connection.CommitTrans();
    return orderKey;
  } catch (...) {
    // Any exception, whether from the database or from the refusals raised with runtime_error,
    // rolls back every write, including the new address, and is then rethrown to the caller.
    connection.RollbackTrans();
    throw;
  }
}

}  // namespace vorlin

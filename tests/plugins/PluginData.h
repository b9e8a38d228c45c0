// The databases' rows and the postings that the plug-in tests share, those
// through the contract and those through the server program: a payroll of
// two cost centres, a shop with its goods and VAT rates, and a travel agency
// with its trips, components and transport lines.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/DateTime.h"
#include "tests/plugins/PluginFixture.h"

namespace vorlin::testing {

// ---- attendance ----

inline const char* const kOpenRow = "a0000000-0000-0000-0000-000000000001";     // Novák, centre 10
inline const char* const kForeignRow = "a0000000-0000-0000-0000-000000000002";  // Dvořák, centre 20
inline const char* const kClosedRow = "a0000000-0000-0000-0000-000000000003";   // Novák, confirmed
inline const char* const kAdamRow = "a0000000-0000-0000-0000-000000000004";     // Adam, centre 10
inline const char* const kRetiredRow = "a0000000-0000-0000-0000-000000000005";  // inactive, centre 10

// Two centres; Novák's open row has HDovolena already marked (bit 4).
inline const char* const kPayroll = R"(
insert into stred (idstred, nazev) values (10, 'Dílna'), (20, 'Sklad');
insert into personal (idpersonal, jmeno, oscislo, stredisko, aktivni) values
  (1, 'Novák Jan', '0101', 10, 1), (2, 'Dvořák Petr', '0202', 20, 1), (3, 'Adam Karel', '0303', 10, 1),
  (4, 'Starý Josef', '0404', 10, 0);
insert into mzdy (GUID, IdPersonal, Rok, Mesic, stavmzdy, HOdprDny, HDovolena, MZDYHOD1_HM) values
  ('a0000000-0000-0000-0000-000000000001', 1, 2026, 11, 2, 20, 8, '\x10000000000000000000000000000000'),
  ('a0000000-0000-0000-0000-000000000002', 2, 2026, 11, 2, 0, 0, default),
  ('a0000000-0000-0000-0000-000000000003', 1, 2026, 10, 3, 0, 0, default),
  ('a0000000-0000-0000-0000-000000000004', 3, 2026, 11, 2, 21.5, 0, default),
  ('a0000000-0000-0000-0000-000000000005', 4, 2026, 11, 2, 0, 0, default);
)";

// A complete posting; each test changes what it needs.
inline std::vector<std::string> Posted(const std::vector<std::string>& changes = {}) {
  std::vector<std::string> fields = {
      "ActionIndex=1", "HOdprDny=20.00005", "HOdprHod=7,5",    "HPrescas1=0",     "HOdprSvatek=0",
      "HNoc1=0",       "HOdpol1=0",         "HSoNe1=0",        "HSoNe2=0",        "HDovolena=8",
      "HPlacVolno=8",  "HNeplacVolno=0",    "Zaloha=500",      "Zaklad=1 000",    "OsobPripl=1.5",
      "VykonOdmen=0",  "MimOdmena=0",       "Premie=2.5",      "VykonPr=110",     "OstatniOdm=0",
      "DohodaPrace=0", "DohodaCinnost=0",   "CestNahrDo=0",    "Odbory=0",        "PodnikPohl=0",
      "NahrVlVec=0",   "Poznamka=Nemoc 3 dny"};
  return WithChanges(std::move(fields), changes);
}

// ---- checkout ----

// Rates: an old pair, the current one (12 % and 21 %) and a future one that
// must not apply yet.
inline const char* const kShop = R"(
insert into FIRMA (Rok, Firma, Ulice, PSC, Obec, ICO, DIC)
  values (extract(year from localtimestamp)::integer, 'Tobrin s.r.o.', 'Průmyslová 5', '602 00', 'Brno', '12345678',
          'CZ12345678');
insert into I_sazbyDPH (DatumOd, snizena, zakladni)
  values ('2010-01-01', 5, 19), ('2024-01-01', 12, 21), ('2999-01-01', 50, 50);
insert into zbozi (cislo, nazev, mj, cena, pdph, prodej) values
  ('A-100', 'Čaj zelený', 'bal', 99.90, 0, true), ('B-200', 'Konvice', 'ks', 450.00, 1, true),
  ('C-300', 'Dárkový poukaz', 'ks', 500.00, 2, true), ('D-400', 'Hrnek', 'ks', 80.00, 1, false);
)";

// The test context's security code of a day.
inline int32_t SessionCode(int32_t day) { return 999 + day % 9000; }
inline int32_t Today() { return static_cast<int32_t>(std::floor(Now())); }

inline std::vector<std::string> Form(const std::vector<std::string>& changes = {}) {
  std::vector<std::string> fields = {"code=" + std::to_string(SessionCode(Today())), "firma=Pekárna U Mlýna",
                                     "ulice=Dlouhá 7", "obec=Olomouc", "PSC=779 00", "jmeno=Jan",
                                     "prijmeni=Novák", "email=jan@example.com", "forma=2", "doprava=1"};
  return WithChanges(std::move(fields), changes);
}

// ---- charter ----

// Trip 10 (code CHO-2026, 5 to 12 March 2030) counts rooms from the form's
// PocetUbyt; trip 20 counts them by its component "12 Zájezd". Components:
// 101 the cabin (1 to 8, 33.335 each), 102 cleaning for every trip, 103 a
// skipper for the CHO trips (at most 1), 104 another accommodation's, 105
// one the web does not show, 106 one for other trips' codes.
inline const char* const kAgency = R"(
insert into Adresar (IdAdresar, Nazev, Nazev2, Ulice, PSC, Obec, STAT, Tel1, Email)
  values (1, 'Marina Kaštela', 'Recepce', 'Obala 1', '21212', 'Kaštel Gomilica', 'Chorvatsko', '+385 21 000', null),
         (2, 'Stálá', 'Klára', 'Lipová 3', '60200', 'Brno', 'Česko', null, 'klara@example.com');
select setval(pg_get_serial_sequence('adresar', 'idadresar'), 2);
insert into Zajezdy (IdZajezdy, typpocet, CPOL, nazev, podnazev, TerminOd, TerminDo, DnyRezervace, idhotel) values
  (10, 0, 'CHO-2026', 'Plavba Dalmácií', 'Kaštela', '2030-03-05', '2030-03-12', 5, 1),
  (20, 1, 'KOR-2026', 'Kornati', 'Zadar', '2020-06-01', '2020-06-08', 3, 1),
  (30, 0, 'CHO-2026', 'Bez termínu', null, null, null, 0, 1);
insert into Ubytovani (IdUbytovani, nazev) values (1, 'Kajuta'), (2, 'Celá loď');
insert into UbytovaniZajezdu (IdUbytovaniZajezdu, IdZajezdy, Ubytovani) values (7, 10, 1), (3, 10, 1), (4, 20, 2), (5, 30, 1);
insert into SlozkyZajezdu (IdSlozkyZajezdu, NAZEV, Popis, CENA, MINHODNOTA, MAXHODNOTA, Druh, IdZajezdy, Ubytovani,
                           KdeZobrazit, CZajezdu) values
  (100, '12 Zájezd', 'Plavba', 1000, 0, 0, 2, 20, null, 0, ''),
  (101, '01 Ubytování', 'Kajuta na plachetnici', 33.335, 1, 8, 2, 10, 1, 0, ''),
  (102, '05 Závěrečný úklid', 'Úklid lodi', 50, 0, 0, 0, null, null, 0, ''),
  (103, '07 Skipper', 'Skipper na celou plavbu', 150, 0, 1, 1, null, null, 0, 'CHO'),
  (104, '09 Celá loď', 'Loď pro celou posádku', 900, 0, 0, 2, 10, 2, 0, ''),
  (105, '08 Jen v kanceláři', 'Interní', 10, 0, 0, 2, 10, null, 1, ''),
  (106, '06 Kurz jachtingu', 'Kurz', 300, 0, 0, 1, null, null, 0, 'XYZ'),
  (107, '02 Ubytování', 'Kajuta bez termínu', 10, 0, 0, 2, 30, null, 2, '');
insert into Linky (IdLinky, CISLO, POPIS, Smer, Kapacita) values
  (1, 'L-01', 'Praha - Split', 0, 3), (2, 'L-02', 'Split - Praha', 1, 3);
insert into meny (idmeny, nazev) values (1, 'EUR');
insert into kurz (mena, datum, kurzprodej) values (1, current_date, 25);
insert into defbank (iddefbank, nazev, ucet, kodbanky, iban, swift)
  values (1, 'Banka Morava', '123456789', '0800', 'CZ6508000000000123456789', 'GIBACZPX');
insert into Firma (Rok, VarSymbolCK, Firma, Ulice, PSC, Obec, ICO, DIC, ucet)
  values (extract(year from localtimestamp)::integer, 3, 'Plachty s.r.o.', 'Přístavní 2', '602 00', 'Brno',
          '87654321', 'CZ87654321', 1);
insert into firemni_sazby (Typ, PlatnostOd, Hodnota) values ('ZalohaProcent', '2000-01-01', 30);
)";

// Two cabins for two persons, cleaning, no skipper.
inline std::vector<std::string> ServicesForm(const std::vector<std::string>& changes = {}) {
  return WithChanges({"CK_WEB_Action=0", "IdZajezdy=10", "IdUbytovani=1", "mnozstvi101=3", "mnozstvi102=1",
                      "mnozstvi103=0", "PocetUbyt=2"},
                     changes);
}

// A participant as the application's participant forms store one.
struct TParticipant {
  std::string surname, firstName;
  int orderer = 0;
  std::string email = "null";      // SQL literal
  std::string birthDate = "null";  // SQL literal
  std::string birthNumber = "null";
  std::vector<int> lines = {1, 2};
};

// The statement that stores the participant with his transport lines in the
// working tables of the session's booking of the trip.
inline std::string ParticipantRows(const TParticipant& p, const std::string& session, int trip = 10) {
  std::string lines;
  for (int line : p.lines) lines += (lines.empty() ? "" : ",") + std::to_string(line);
  return "with participant as (insert into ACT_CHARTER_UCASTNICI (SessionID, IdZajezdy, IdUbytovani, Objednavatel,"
         " Prijmeni, Jmeno, Titul, Ulice, Psc, Mesto, STAT, DatNaroz, RodCislo, CisCestDokl, Telefon, Email,"
         " Komunikace, Osloveni, IdNastMista, Infant) values ('" + session + "', " + std::to_string(trip) + ", 1, " +
         std::to_string(p.orderer) + ", '" + p.surname + "', '" + p.firstName + "', 'Ing.', 'Nádražní 4', '779 00',"
         " 'Olomouc', 'Česko', " + p.birthDate + ", " + p.birthNumber + ", 'P123', '777 111 222', " + p.email +
         ", 1, 'Pan', 12, 0) returning ID)"
         " insert into ACT_CHARTER_UCASTNICI_DOPRAVA (ID, IdLinky) select participant.ID, line"
         " from participant, unnest('{" + lines + "}'::integer[]) line";
}

}  // namespace vorlin::testing

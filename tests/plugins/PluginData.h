// The databases' rows and the postings that the plug-in tests share, those
// through the contract and those through the server program: a payroll of
// two cost centres and a shop with its goods and VAT rates.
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

}  // namespace vorlin::testing

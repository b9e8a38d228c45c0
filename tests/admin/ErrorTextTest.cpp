// The shared layers' English messages as the administration program shows them.
#include <gtest/gtest.h>

#include "admin/forms/ErrorText.h"

namespace vorlin {
namespace {

// Each case pairs a message from the shared layers with the text CzechErrorText must return. Only
// the program's own wording is translated: a field label in front stays, the database's own words
// stay English, and a text with no known pattern (the last case, already Czech) comes back
// unchanged.
TEST(ErrorText, SaysTheSharedLayersMessagesInCzech) {
  struct Case {
    const char* english;
    const char* czech;
  };
  const Case cases[] = {
      {"Cannot create file \"/srv/app/vorlin.ini\". Permission denied",
       "Soubor \"/srv/app/vorlin.ini\" nelze zapsat. Přístup byl odepřen"},
      {"Cannot open file \"/srv/app/user.idt\". No such file or directory",
       "Soubor \"/srv/app/user.idt\" nelze otevřít. Soubor nebo složka neexistuje"},
      {"Cannot open the database /srv/a.sqlite: unable to open database file",
       "Databázi /srv/a.sqlite nelze otevřít: unable to open database file"},  // the database's own words stay
      {"The connection string names no Data Source", "Připojovací řetězec neuvádí zdroj dat (Data Source)"},
      {"Port serveru: 'dvacet' is not a valid integer value", "Port serveru: 'dvacet' není platné celé číslo"},
      {"Port: '70000' is not within 0 and 65535", "Port: '70000' není v rozsahu 0 až 65535"},
      {"The mail component refused to send (E_FAIL)", "Poštovní komponenta odmítla zprávu odeslat (E_FAIL)"},
      {"SMTP server musí být nastaven", "SMTP server musí být nastaven"},
  };
  // The English text is streamed into the failure message, so a failing case names itself.
  for (const Case& c : cases) EXPECT_EQ(CzechErrorText(c.english).toStdString(), c.czech) << c.english;
}

}  // namespace
}  // namespace vorlin

/*
 * Turns the English error messages of the shared layers into Czech by rewriting the text with a
 * fixed list of regular expressions. Patterns builds the list once, on first use. CzechErrorText
 * runs every pattern over the whole message in list order, so a message made of several known
 * parts has each part translated, and text that no pattern matches passes through unchanged.
 */
#include "admin/forms/ErrorText.h"

#include <QRegularExpression>

#include <utility>
#include <vector>

namespace vorlin {

namespace {

// One rule of the table. Matches are not anchored, so a rule also fires inside a longer message,
// for example behind the field name and colon that the form visitors put in front.
struct TPattern {
  QRegularExpression English;
  QString Czech;  // with \1, \2... for the captured parts
};

// The messages of the shared layers that reach the user, with the system's
// own reasons for a failed file operation.
const std::vector<TPattern>& Patterns() {
  // A function-local static is built on the first call and kept for the program's life, and C++
  // runs that initialisation only once even if several threads call at the same time.
  static const std::vector<TPattern> patterns = [] {
    const std::vector<std::pair<const char*, const char*>> table = {
        {R"x(Cannot open file "([^"]*)"\.?)x", R"x(Soubor "\1" nelze otevřít.)x"},
        {R"x(Cannot create file "([^"]*)"\.?)x", R"x(Soubor "\1" nelze zapsat.)x"},
        {R"x(Cannot open the database (.*?): )x", R"x(Databázi \1 nelze otevřít: )x"},
        {R"x(The connection string names no Data Source)x", "Připojovací řetězec neuvádí zdroj dat (Data Source)"},
        {R"x(The connection string names no Provider)x", "Připojovací řetězec neuvádí databázový systém (Provider)"},
        {R"x(Unknown database provider: )x", "Neznámý databázový systém: "},
        {R"x(Invalid connection string: an item without '=')x", "Chybný připojovací řetězec: položka bez znaku '='"},
        {R"x(Invalid connection string: unterminated quote)x", "Chybný připojovací řetězec: neukončené uvozovky"},
        {R"x(Invalid port in Data Source: )x", "Chybný port ve zdroji dat: "},
        {R"x(A connection string cannot hold a value with both '"' and ';')x",
         R"x(Připojovací řetězec nemůže obsahovat hodnotu se znaky '"' i ';')x"},
        {R"x(Invalid catalog name: )x", "Chybný název databáze: "},
        {R"x(The data source (.*) is a folder of databases: a catalog must name one)x",
         R"x(Zdroj dat \1 je složka databází: je třeba zvolit jednu z nich)x"},
        {R"x(The command time-out of (\d+) s expired)x", R"x(Vypršel časový limit příkazu (\1 s))x"},
        {R"x('([^']*)' is not a valid integer value)x", R"x('\1' není platné celé číslo)x"},
        {R"x('([^']*)' is not a valid floating point value)x", R"x('\1' není platné číslo)x"},
        {R"x('([^']*)' is not within (-?\d+) and (-?\d+))x", R"x('\1' není v rozsahu \2 až \3)x"},
        {R"x(The mail component refused the setting (\S+))x", R"x(Poštovní komponenta odmítla nastavení \1)x"},
        {R"x(The mail component refused the subject)x", "Poštovní komponenta odmítla předmět zprávy"},
        {R"x(The mail component refused the recipient)x", "Poštovní komponenta odmítla adresu příjemce"},
        {R"x(The mail component refused the sender)x", "Poštovní komponenta odmítla adresu odesílatele"},
        {R"x(The mail component refused the body)x", "Poštovní komponenta odmítla text zprávy"},
        {R"x(The mail component refused the blind copy)x", "Poštovní komponenta odmítla adresu pro kopie"},
        {R"x(The mail component refused to send)x", "Poštovní komponenta odmítla zprávu odeslat"},
        {R"x(Permission denied)x", "Přístup byl odepřen"},
        {R"x(No such file or directory)x", "Soubor nebo složka neexistuje"},
        {R"x(Read-only file system)x", "Systém souborů je jen pro čtení"},
        {R"x(No space left on device)x", "Na disku není volné místo"},
        {R"x(Is a directory)x", "Je to složka"},
        {R"x(Not a directory)x", "Není to složka"},
        {R"x(Disk quota exceeded)x", "Byla překročena disková kvóta"},
    };
    std::vector<TPattern> compiled;
    // Both columns are UTF-8, and the Czech texts carry diacritics, so both go through fromUtf8.
    for (const auto& [english, czech] : table)
      compiled.push_back({QRegularExpression(QString::fromUtf8(english)), QString::fromUtf8(czech)});
    return compiled;
  }();
  return patterns;
}

}  // namespace

QString CzechErrorText(std::string_view message) {
  // The view need not end in a null character, so its size is passed explicitly.
  QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
  // Each pattern sees the output of the ones before it. Example: Cannot open file "a.ini":
  // Permission denied first becomes Soubor "a.ini" nelze otevřít.: Permission denied, and a later
  // rule then turns the tail into Přístup byl odepřen.
  for (const TPattern& pattern : Patterns()) text.replace(pattern.English, pattern.Czech);
  return text;
}

// what() yields a null-terminated string that converts to the string_view, so every standard
// exception goes through the same translation.
QString ErrorText(const std::exception& error) { return CzechErrorText(error.what()); }

}  // namespace vorlin

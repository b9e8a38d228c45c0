/*
 * Small pure helpers for the charter checkout, except FillStringField, which writes into a record
 * being appended. The text helpers count UTF-8 characters rather than bytes. CreateCPobjednavky
 * picks one of four order-number schemes from the agency's setting. LinePrice keeps line totals in
 * whole hundredths.
 */
#include "plugins/charter/ck_Helpers.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/core/FormatSettings.h"
#include "platform/core/TextUtil.h"
#include "plugins/common/ActionText.h"

namespace vorlin {

std::string CopyCharacters(const std::string& text, size_t from, size_t count) {
  // A from of 0 or 1 both start at the first character; otherwise the first from-1 characters are
  // skipped by their byte length.
  size_t skipped = from > 1 ? FirstCharacters(text, from - 1).size() : 0;
  return FirstCharacters(text.substr(skipped), count);
}

std::string ComponentCaption(const std::string& name) { return CopyCharacters(name, 4, 20); }

std::string ZnakLess(const std::string& text, char ch) {
  std::string result = text;
  std::erase(result, ch);
  return result;
}

int Calc_GetMesicUcetRok(int year, int month, int firstMonth) {
  if (firstMonth == 1) return year;
  // For example, with a fiscal year starting in April, May 2024 belongs to 2025 and March 2024 to
  // 2024.
  return firstMonth <= month ? year + 1 : year;
}

std::string CreateCPobjednavky(int kind, const std::string& tripCode, const std::string& birthNumber,
                               const std::string& extra, TDateTime dateFrom, TDateTime dateTo) {
  // A TDateTime below 1 is taken as no start date, and this check applies to every kind, including
  // kinds that ignore the dates.
  if (dateFrom < 1) throw std::runtime_error("Zájezd nemá nastaven \"Termín od\"");
  switch (kind) {
    case 0: {
      // Blanks around the birth number are trimmed after the slashes go, so a number of only "/"
      // and spaces counts as missing.
      std::string number = Trim(ZnakLess(birthNumber, '/'));
      if (number.empty()) throw std::runtime_error("Není uvedeno rodné číslo objednavatele");
      return number;
    }
    case 1:
      return CopyCharacters(tripCode, 3, 4) + FormatDateTime("ddmmyy", dateFrom);
    case 2:
      return extra;
    case 3:
      return CopyCharacters(FormatDateTime("dm", dateFrom), 1, 3) + CopyCharacters(FormatDateTime("dm", dateTo), 1, 3);
    default:
      throw std::runtime_error("Neznámý typ \"Generování var.symbolu\"");
  }
}

double LinePrice(double unitPrice, double quantity) {
  // Money carries four decimals exactly; only the product is rounded, and
  // the current rounding mode (to nearest) sends halves to the even number.
  double tenThousandths = std::round(unitPrice * 10000);
  // For example, a unit price of 0.125 with a quantity of 1 gives 1250 * 100 / 10000 = 12.5
  // hundredths, which rounds to 12, so the price is 0.12.
  return std::nearbyint(tenThousandths * (quantity * 100) / 10000) / 100;
}

void FillStringField(const TField& source, TField& target) {
  if (!source.IsNull()) FillStringField(source.AsString(), target);
}

void FillStringField(const std::string& text, TField& target) {
  if (text.empty()) return;
  // A field size of 0 or less copies the whole text; otherwise the text is cut to that many
  // characters.
  target.SetValue(target.Size() > 0 ? FirstCharacters(text, static_cast<size_t>(target.Size())) : text);
}

}  // namespace vorlin

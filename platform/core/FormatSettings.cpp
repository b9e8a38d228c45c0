#include "platform/core/FormatSettings.h"

namespace vorlin {

TFormatSettings TFormatSettings::Czech() {
  TFormatSettings f;
  f.ShortMonthNames = {"led", "úno", "bře", "dub", "kvě", "čvn", "čvc", "srp", "zář", "říj", "lis", "pro"};
  f.LongMonthNames = {"leden", "únor",     "březen", "duben",    "květen",   "červen",
                      "červenec", "srpen", "září",   "říjen", "listopad", "prosinec"};
  f.ShortDayNames = {"ne", "po", "út", "st", "čt", "pá", "so"};
  f.LongDayNames = {"neděle", "pondělí", "úterý", "středa", "čtvrtek", "pátek", "sobota"};
  return f;
}

TFormatSettings& FormatSettings() {
  static TFormatSettings settings = TFormatSettings::Czech();
  return settings;
}

}  // namespace vorlin

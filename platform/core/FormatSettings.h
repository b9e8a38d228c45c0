// The process-wide format settings that every formatting and parsing routine
// of the system reads (never the C library's locale). Czech by default.
#pragma once

#include <array>
#include <string>

namespace vorlin {

struct TFormatSettings {
  char DateSeparator = '.';
  char TimeSeparator = ':';
  char DecimalSeparator = ',';
  std::string ThousandSeparator = "\xC2\xA0";  // no-break space
  std::string ShortDateFormat = "d.M.yyyy";
  std::string LongDateFormat = "d. MMMM yyyy";
  std::string ShortTimeFormat = "H:mm";
  std::string LongTimeFormat = "H:mm:ss";
  std::array<std::string, 12> ShortMonthNames;
  std::array<std::string, 12> LongMonthNames;
  std::array<std::string, 7> ShortDayNames;  // Sunday first
  std::array<std::string, 7> LongDayNames;   // Sunday first

  static TFormatSettings Czech();
};

// The process's settings object. Set during start-up (and from the
// application's international options); read by every thread afterwards.
TFormatSettings& FormatSettings();

}  // namespace vorlin

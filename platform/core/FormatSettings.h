// The process-wide format settings that every formatting and parsing routine
// of the system reads (never the C library's locale), and those routines.
// Czech by default. Every routine takes the settings as an optional last
// argument; without it the process-wide object is used.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/DateTime.h"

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
  std::string TimeAMString = "dop.";
  std::string TimePMString = "odp.";
  // Money amounts: the currency symbol and where it stands (0 "Kč1", 1 "1Kč",
  // 2 "Kč 1", 3 "1 Kč").
  std::string CurrencyString = "K\xC4\x8D";
  int CurrencyFormat = 3;
  // A two-digit year typed into a date falls within this many years before
  // the current year and fewer after it.
  int TwoDigitYearCenturyWindow = 50;
  std::array<std::string, 12> ShortMonthNames;
  std::array<std::string, 12> LongMonthNames;
  std::array<std::string, 7> ShortDayNames;  // Sunday first
  std::array<std::string, 7> LongDayNames;   // Sunday first

  static TFormatSettings Czech();
};

// The process's settings object. Set during start-up (and from the
// application's international options); read by every thread afterwards.
TFormatSettings& FormatSettings();

// When the short date format holds ". ", every blank is removed from it;
// then, when it holds a dot, the date separator becomes '.'. Both programs
// apply it at start-up.
void NormalizeDateFormat(TFormatSettings& settings);

// ---- dates and times ----

// Format tokens (letters in any case):
//   d dd        day without / with leading zero
//   ddd dddd    short / long day name
//   ddddd dddddd  ShortDateFormat / LongDateFormat
//   m mm        month (minute when it directly follows an hour token)
//   mmm mmmm    short / long month name
//   yy yyyy     two- / four-digit year
//   h hh        hour (12-hour clock when an am/pm token follows)
//   n nn, s ss  minute, second
//   z zzz       millisecond without / with leading zeros
//   t tt        ShortTimeFormat / LongTimeFormat
//   c           ShortDateFormat, then " " and LongTimeFormat unless midnight
//   am/pm a/p   the two letters / one letter in the case written
//   ampm        TimeAMString / TimePMString
//   / :         DateSeparator / TimeSeparator
//   "x" 'x'     literal text
// Every other character is copied. An empty format is "c".
std::string FormatDateTime(std::string_view format, TDateTime value,
                           const TFormatSettings& settings = FormatSettings());
std::string DateToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());      // "ddddd"
std::string TimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());      // "tt"
std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());  // "c"

// A date of up to three numbers divided by DateSeparator, in the order of
// day, month and year that ShortDateFormat shows; blanks around the parts are
// allowed. Without a year, the current year; a year of one or two digits
// within TwoDigitYearCenturyWindow of today.
bool TryStrToDate(std::string_view text, TDateTime& value, const TFormatSettings& settings = FormatSettings());
// Raises EConvertError "'<text>' is not a valid date".
TDateTime StrToDate(std::string_view text, const TFormatSettings& settings = FormatSettings());

// hour[:minute[:second[.millisecond]]] with TimeSeparator, then optionally
// TimeAMString, TimePMString, "AM" or "PM" (any case); the hour alone only
// with such a marker. The decimal separator or "." sets off milliseconds.
bool TryStrToTime(std::string_view text, TDateTime& value, const TFormatSettings& settings = FormatSettings());
// Raises EConvertError "'<text>' is not a valid time".
TDateTime StrToTime(std::string_view text, const TFormatSettings& settings = FormatSettings());

// A date, optionally followed by blanks and a time; or a time alone.
bool TryStrToDateTime(std::string_view text, TDateTime& value,
                      const TFormatSettings& settings = FormatSettings());
// Raises EConvertError "'<text>' is not a valid date and time".
TDateTime StrToDateTime(std::string_view text, const TFormatSettings& settings = FormatSettings());

// ---- numbers ----

std::string IntToStr(int64_t value);

// Leading blanks, an optional sign, then decimal digits, or hexadecimal
// digits after "$" or "0x". Nothing after the number.
bool TryStrToInt(std::string_view text, int& value);
bool TryStrToInt64(std::string_view text, int64_t& value);
// Raise EConvertError "'<text>' is not a valid integer value".
int StrToInt(std::string_view text);
int64_t StrToInt64(std::string_view text);
int StrToIntDef(std::string_view text, int defaultValue);

// Up to 15 significant digits, DecimalSeparator; an exponent form ("1,5E-7",
// "1E20") when the value has more than 15 integer digits or is below 0.0001.
std::string FloatToStr(double value, const TFormatSettings& settings = FormatSettings());

// Numeric format: up to three sections "positive;negative;zero" (the negative
// section shows the value without its sign). In a section: "0" a digit,
// "#" a digit when significant, the first "." the decimal separator's place,
// "," anywhere in the integer part groups thousands with ThousandSeparator,
// "E+0"/"E-0" (or "e") an exponent with at least as many digits as zeros,
// "x" / 'x' literal text, any other character copied.
// Example: FormatFloat("#,##0.00", 1234.5) is "1 234,50" in Czech settings.
std::string FormatFloat(std::string_view format, double value, const TFormatSettings& settings = FormatSettings());

// Optional blanks around the number; an optional sign, digits with at most
// one DecimalSeparator, an optional exponent (E, sign, digits).
bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& settings = FormatSettings());
// The same with an explicit decimal separator.
bool TryTextToFloat(std::string_view text, double& value, char decimalSeparator);
// Raises EConvertError "'<text>' is not a valid floating point value".
double StrToFloat(std::string_view text, const TFormatSettings& settings = FormatSettings());

}  // namespace vorlin

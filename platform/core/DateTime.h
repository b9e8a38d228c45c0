// Date-time values as the system exchanges them: TDateTime counts days (with
// the fraction as the time of day) since 30.12.1899, in local time.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace vorlin {

using TDateTime = double;

// The "not set" marker of web request and response dates.
constexpr TDateTime kDateNotSet = -1.0;

TDateTime Now();                              // local time
TDateTime UnixToDateTime(std::time_t t);      // seconds since the epoch -> local TDateTime
std::time_t DateTimeToUnix(TDateTime d);      // local TDateTime -> seconds since the epoch

struct DateParts {
  int year, month, day, hour, minute, second, millisecond, dayOfWeek;  // dayOfWeek: 0 = Sunday
};
DateParts DecodeDateTime(TDateTime d);
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int millisecond = 0);

// RFC 7231 IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT") of a UTC instant.
std::string FormatHttpDate(std::time_t t);
// Accepts IMF-fixdate, RFC 850 and asctime forms; no value on failure.
std::optional<std::time_t> ParseHttpDate(const std::string& text);

}  // namespace vorlin

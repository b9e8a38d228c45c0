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
// The values that are dates of years 1 to 9999: kFirstDateTime <= d < kEndOfDateTime.
constexpr TDateTime kFirstDateTime = -693593.0;
constexpr TDateTime kEndOfDateTime = 2958466.0;
DateParts DecodeDateTime(TDateTime d);
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int millisecond = 0);

// ISO 8601 texts: "2026-12-13", "08:49:37" (".250" when there are
// milliseconds), and both separated by a blank.
std::string IsoDate(TDateTime d);
std::string IsoTime(TDateTime d);
std::string IsoDateTime(TDateTime d);
// The shortest of the three that holds d: a whole day as its date, a time of
// day (0 <= d < 1) as its time, anything else as both.
std::string IsoText(TDateTime d);

// RFC 7231 IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT") of a UTC instant.
std::string FormatHttpDate(std::time_t t);
// Accepts IMF-fixdate, RFC 850 and asctime forms; no value on failure.
std::optional<std::time_t> ParseHttpDate(const std::string& text);

}  // namespace vorlin

/*
 * Converts between TDateTime day counts and civil dates through days-since-1970 arithmetic,
 * shifted by 25569 days to the 1899-12-30 origin. Conversion to and from seconds since the epoch
 * reads local time through localtime_r and mktime, while the HTTP date functions work in UTC with
 * gmtime_r, strptime and timegm. Every ISO formatter decodes the value first and prints the parts.
 */
#include "platform/core/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vorlin {

namespace {
// Days from 30.12.1899 to 01.01.1970.
constexpr double kUnixEpochDays = 25569.0;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(int y, int m, int d) {
  // Years are counted from March so the leap day falls last. For 2000-02-29, y becomes 1999 and
  // doy works out to (153*11+2)/5 + 28 = 365.
  y -= m <= 2;
  // era is the 400-year cycle; subtracting 399 makes the division floor for negative years.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 moves the origin from 0000-03-01 to 1970-01-01. Worked example: 1970-01-01 gives era 4
  // and doe 135080, and 4*146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  // This is the inverse of DaysFromCivil: z is counted from 0000-03-01, and subtracting 146096
  // floors the era for negative days.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe) + static_cast<int>(era) * 400 + (m <= 2);
}

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  // 1970-01-01 gives 0 + 25569 = 25569.
  double days = static_cast<double>(DaysFromCivil(year, month, day)) + kUnixEpochDays;
  double frac = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / 86400000.0;
  // Before 1899-12-30 the fraction counts away from zero, as the format has it.
  return days >= 0 ? days + frac : days - frac;
}

DateParts DecodeDateTime(TDateTime d) {
  DateParts p{};
  double whole = std::trunc(d);
  // fabs reads the fraction away from zero, matching the encoding. Rounding to milliseconds can
  // reach a whole day (0.9999999999 rounds to 86400000 ms), and that case is carried into the next
  // day.
  long long ms = std::llround(std::fabs(d - whole) * 86400000.0);
  if (ms >= 86400000) {
    ms -= 86400000;
    whole += d >= 0 ? 1 : -1;
  }
  long long days = static_cast<long long>(whole) - static_cast<long long>(kUnixEpochDays);
  CivilFromDays(days, p.year, p.month, p.day);
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  // Day 0 is 1970-01-01, so day 0 gives 4, which is Thursday when 0 is Sunday. C++ % keeps the
  // sign of a negative day count, hence the +7 below.
  long long dow = (days + 4) % 7;  // 1970-01-01 was a Thursday
  p.dayOfWeek = static_cast<int>(dow < 0 ? dow + 7 : dow);
  return p;
}

TDateTime UnixToDateTime(std::time_t t) {
  std::tm lt{};
  localtime_r(&t, &lt);
  return EncodeDateTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
}

std::time_t DateTimeToUnix(TDateTime d) {
  DateParts p = DecodeDateTime(d);
  std::tm lt{};
  lt.tm_year = p.year - 1900;
  lt.tm_mon = p.month - 1;
  lt.tm_mday = p.day;
  lt.tm_hour = p.hour;
  lt.tm_min = p.minute;
  lt.tm_sec = p.second;
  // -1 lets mktime decide for itself whether daylight saving time applies.
  lt.tm_isdst = -1;
  return mktime(&lt);
}

TDateTime Now() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  // The millisecond part of the instant, added to the whole seconds that localtime_r splits up.
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm lt{};
  localtime_r(&t, &lt);
  return EncodeDateTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec,
                        static_cast<int>(ms));
}

std::string FormatHttpDate(std::time_t t) {
  std::tm g{};
  gmtime_r(&t, &g);
  char buf[40];
  // tm_wday and tm_mon index the fixed English name tables, since HTTP dates are not localised.
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[g.tm_wday], g.tm_mday,
                kMonths[g.tm_mon], g.tm_year + 1900, g.tm_hour, g.tm_min, g.tm_sec);
  return buf;
}

std::optional<std::time_t> ParseHttpDate(const std::string& text) {
  static const char* const kFormats[] = {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT",
                                         "%a %b %e %H:%M:%S %Y"};
  for (const char* f : kFormats) {
    std::tm g{};
    const char* end = strptime(text.c_str(), f, &g);
    // A format counts only when it consumes the whole text; timegm reads the fields as UTC.
    if (end && *end == '\0') return timegm(&g);
  }
  return std::nullopt;
}

std::string IsoDate(TDateTime d) {
  DateParts p = DecodeDateTime(d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
  return buf;
}

std::string IsoTime(TDateTime d) {
  DateParts p = DecodeDateTime(d);
  char buf[24];
  if (p.millisecond)
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", p.hour, p.minute, p.second, p.millisecond);
  else
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.hour, p.minute, p.second);
  return buf;
}

std::string IsoDateTime(TDateTime d) { return IsoDate(d) + " " + IsoTime(d); }

std::string IsoText(TDateTime d) {
  // A whole number is shown as its date alone, so 0.0 shows as "1899-12-30", not as midnight.
  if (d == std::trunc(d)) return IsoDate(d);
  if (d >= 0 && d < 1) return IsoTime(d);
  return IsoDateTime(d);
}

}  // namespace vorlin

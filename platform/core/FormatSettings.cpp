/*
 * Formats and parses dates, times and integers under a TFormatSettings. FormatDateTime walks a
 * format string token by token in DateTimeWriter, expanding the named formats that the settings
 * hold. The parsers read the text with a Scanner: ScanDate orders its fields by the first of D, M
 * or Y in ShortDateFormat, and ScanTime accepts am/pm words. The Try functions return false on bad
 * input, and the StrTo functions throw EConvertError naming the text. FormatSettings() holds one
 * process-wide object that starts with the Czech names.
 */
#include "platform/core/FormatSettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

#include "platform/core/Persistent.h"

namespace vorlin {

// Only the month and day name lists are replaced; separators and formats keep the initial values
// of TFormatSettings.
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
  // The object is created on the first call and returned by reference, so a change to it affects
  // every later call that uses it.
  static TFormatSettings settings = TFormatSettings::Czech();
  return settings;
}

namespace {

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool StartsWithNoCase(std::string_view s, size_t pos, std::string_view prefix) {
  // An empty prefix never matches, and a prefix longer than the rest of s cannot match either.
  if (prefix.empty() || s.size() - pos < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (UpperAscii(s[pos + i]) != UpperAscii(prefix[i])) return false;
  return true;
}

// Date and time fields are small non-negative numbers; this avoids printf on
// the formatting path of every date shown.
void AppendNumber(std::string& out, int value, int minDigits) {
  char buf[12];
  char* end = buf + sizeof buf;
  char* p = end;
  // The value is negated in long long so that the minimum int does not overflow.
  unsigned v = static_cast<unsigned>(value < 0 ? -static_cast<long long>(value) : value);
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (end - p < minDigits && p > buf + 1) *--p = '0';
  if (value < 0) *--p = '-';
  out.append(p, static_cast<size_t>(end - p));
}

// ---- FormatDateTime ----

class DateTimeWriter {
 public:
  DateTimeWriter(TDateTime value, const TFormatSettings& settings)
      : parts_(DecodeDateTime(value)), settings_(settings) {}

  // Nested formats (ddddd, c, t ...) may name each other; two levels are
  // enough for every sensible setting and stop a format that names itself.
  void Append(std::string_view format, int depth) {
    // Each named format adds a level, so a format that names itself stops after the third level
    // instead of recursing without end.
    if (depth > 2) return;
    char lastToken = ' ';
    size_t i = 0;
    while (i < format.size()) {
      char c = format[i];
      char token = UpperAscii(c);
      if (token >= 'A' && token <= 'Z') {
        // An "m" run straight after an hour token means minutes. In "hh:mm" the colon is no
        // letter, so lastToken stays H and "mm" becomes N.
        if (token == 'M' && lastToken == 'H') token = 'N';
        lastToken = token;
      }
      switch (token) {
        case 'Y': AppendYear(Count(format, i)); break;
        case 'M': AppendMonth(Count(format, i)); break;
        case 'D': AppendDay(Count(format, i), depth); break;
        case 'H': {
          int count = Count(format, i);
          AppendNumber(out, Uses12HourClock(format, i) ? Hour12() : parts_.hour, count > 1 ? 2 : 1);
          break;
        }
        case 'N': AppendNumber(out, parts_.minute, Count(format, i) > 1 ? 2 : 1); break;
        case 'S': AppendNumber(out, parts_.second, Count(format, i) > 1 ? 2 : 1); break;
        // For example, "zzz" with 7 milliseconds gives "007", while "z" gives "7".
        case 'Z': AppendNumber(out, parts_.millisecond, std::min(Count(format, i), 3)); break;
        case 'T':
          // "t" expands to ShortTimeFormat and "tt" or longer to LongTimeFormat, one nesting level
          // deeper.
          Append(Count(format, i) == 1 ? settings_.ShortTimeFormat : settings_.LongTimeFormat, depth + 1);
          break;
        case 'C':
          // Count is called only to move past the run of c's; a run of any length is one token.
          Count(format, i);
          AppendDateAndTime(depth);
          break;
        case 'A': AppendAmPm(format, i); break;
        // "/" and ":" in a format stand for the settings' separators, not for those characters.
        case '/': out += settings_.DateSeparator; ++i; break;
        case ':': out += settings_.TimeSeparator; ++i; break;
        case '"':
        case '\'': AppendQuoted(format, i); break;
        default: out += c; ++i; break;
      }
    }
  }

  void AppendDateAndTime(int depth) {
    Append(settings_.ShortDateFormat, depth + 1);
    // The time is shown only when the value is not exactly midnight; milliseconds are not checked.
    if (parts_.hour != 0 || parts_.minute != 0 || parts_.second != 0) {
      out += ' ';
      Append(settings_.LongTimeFormat, depth + 1);
    }
  }

  std::string out;

 private:
  // Length of the run of the same letter at i (any case); moves i past it.
  static int Count(std::string_view f, size_t& i) {
    char letter = UpperAscii(f[i]);
    size_t start = i;
    while (i < f.size() && UpperAscii(f[i]) == letter) ++i;
    return static_cast<int>(i - start);
  }

  // An hour token shows the 12-hour clock when the next unquoted "a" after it
  // (before another hour token) starts an am/pm token.
  static bool Uses12HourClock(std::string_view f, size_t from) {
    bool quoted = false;
    char quote = 0;
    // from already lies past the hour run, so the token's own letters do not stop the search. A
    // later hour token means the 24-hour clock.
    for (size_t p = from; p < f.size(); ++p) {
      char c = f[p];
      if (quoted) {
        if (c == quote) quoted = false;
        continue;
      }
      if (c == '"' || c == '\'') {
        quoted = true;
        quote = c;
      } else if (c == 'h' || c == 'H') {
        return false;
      } else if (c == 'a' || c == 'A') {
        // The first unquoted "a" decides: if it does not start a marker, the clock stays at 24
        // hours.
        return StartsWithNoCase(f, p, "am/pm") || StartsWithNoCase(f, p, "a/p") || StartsWithNoCase(f, p, "ampm");
      }
    }
    return false;
  }

  int Hour12() const {
    // 0 and 12 both show as 12, and 13 shows as 1.
    int h = parts_.hour % 12;
    return h == 0 ? 12 : h;
  }

  void AppendYear(int count) {
    // "y" or "yy" shows two digits (2026 gives "26"); three or more letters show four digits.
    if (count <= 2)
      AppendNumber(out, parts_.year % 100, 2);
    else
      AppendNumber(out, parts_.year, 4);
  }

  void AppendMonth(int count) {
    // "m" and "mm" show the number padded to that width; "mmm" shows the short month name and
    // longer runs the long name.
    if (count <= 2)
      AppendNumber(out, parts_.month, count);
    else
      out += (count == 3 ? settings_.ShortMonthNames : settings_.LongMonthNames)[static_cast<size_t>(parts_.month - 1)];
  }

  void AppendDay(int count, int depth) {
    switch (count) {
      case 1:
      case 2: AppendNumber(out, parts_.day, count); break;
      // dayOfWeek is 0 for Sunday, so the day name lists start with Sunday.
      case 3: out += settings_.ShortDayNames[static_cast<size_t>(parts_.dayOfWeek)]; break;
      case 4: out += settings_.LongDayNames[static_cast<size_t>(parts_.dayOfWeek)]; break;
      // "ddddd" expands to ShortDateFormat, and six or more d's to LongDateFormat.
      case 5: Append(settings_.ShortDateFormat, depth + 1); break;
      default: Append(settings_.LongDateFormat, depth + 1); break;
    }
  }

  void AppendAmPm(std::string_view f, size_t& i) {
    bool pm = parts_.hour >= 12;
    if (StartsWithNoCase(f, i, "am/pm")) {
      // The output keeps the format's own letters: "AM/PM" at 14:00 copies "PM", the two letters
      // after the slash.
      out.append(f.substr(pm ? i + 3 : i, 2));
      i += 5;
    } else if (StartsWithNoCase(f, i, "a/p")) {
      // "a/p" writes the character before the slash for morning and the one after it for
      // afternoon.
      out += f[pm ? i + 2 : i];
      i += 3;
    } else if (StartsWithNoCase(f, i, "ampm")) {
      out += pm ? settings_.TimePMString : settings_.TimeAMString;
      i += 4;
    } else {
      // An "a" that starts no marker is copied as a literal character.
      out += f[i++];
    }
  }

  void AppendQuoted(std::string_view f, size_t& i) {
    char quote = f[i++];
    size_t end = f.find(quote, i);
    if (end == std::string_view::npos) end = f.size();
    out.append(f.substr(i, end - i));
    // An unclosed quote takes the rest of the format as literal text.
    i = end < f.size() ? end + 1 : end;
  }

  DateParts parts_;
  const TFormatSettings& settings_;
};

// ---- date and time scanning ----

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  void SkipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  bool AtEnd() const { return pos_ >= text_.size(); }

  // Digits after optional blanks; `digits` tells how many were read.
  bool Number(int& value, int& digits) {
    SkipBlanks();
    size_t start = pos_;
    int64_t v = 0;
    while (pos_ < text_.size() && IsDigit(text_[pos_]) && pos_ - start < 9) v = v * 10 + (text_[pos_++] - '0');
    digits = static_cast<int>(pos_ - start);
    if (digits == 0 || (pos_ < text_.size() && IsDigit(text_[pos_]))) return false;
    value = static_cast<int>(v);
    return true;
  }

  // The character after optional blanks.
  bool Char(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // A word (any ASCII case) after optional blanks.
  bool Word(std::string_view word) {
    SkipBlanks();
    if (!StartsWithNoCase(text_, pos_, word)) return false;
    pos_ += word.size();
    return true;
  }

  size_t Position() const { return pos_; }
  void Restore(size_t pos) { pos_ = pos; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

enum class DateOrder { DMY, MDY, YMD };

// The first of D, M or Y decides the order: "d.m.yyyy" gives DMY. With none of these letters, the
// order is DMY.
DateOrder DateOrderOf(std::string_view shortDateFormat) {
  for (char c : shortDateFormat) {
    switch (UpperAscii(c)) {
      case 'D': return DateOrder::DMY;
      case 'M': return DateOrder::MDY;
      case 'Y': return DateOrder::YMD;
      default: break;
    }
  }
  return DateOrder::DMY;
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

bool IsValidDate(int y, int m, int d) { return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m); }

int ExpandTwoDigitYear(int year, const TFormatSettings& s) {
  int currentYear = DecodeDateTime(Now()).year;
  // Example: with the current year 2026 and a window of 50, centuryBase is 1976. Then 30 becomes
  // 1930, which is before 1976, so it becomes 2030; 80 stays 1980. With a window of 0, every year
  // goes into the current century.
  int centuryBase = currentYear - s.TwoDigitYearCenturyWindow;
  year += centuryBase / 100 * 100;
  if (s.TwoDigitYearCenturyWindow > 0 && year < centuryBase) year += 100;
  return year;
}

bool ScanDate(Scanner& sc, const TFormatSettings& s, int& y, int& m, int& d) {
  int n1, n2, n3, l1, l2, l3;
  if (!sc.Number(n1, l1) || !sc.Char(s.DateSeparator) || !sc.Number(n2, l2)) return false;
  DateOrder order = DateOrderOf(s.ShortDateFormat);
  // The position after the second number is kept so that a date without a year can be re-read from
  // there.
  size_t afterTwo = sc.Position();
  if (sc.Char(s.DateSeparator) && sc.Number(n3, l3)) {
    switch (order) {
      case DateOrder::DMY: d = n1, m = n2, y = n3; break;
      case DateOrder::MDY: m = n1, d = n2, y = n3; break;
      // With YMD the year is the first number, so its digit count decides whether to expand it.
      case DateOrder::YMD: y = n1, m = n2, d = n3, l3 = l1; break;
    }
    if (l3 <= 2) y = ExpandTwoDigitYear(y, s);
  } else {
    sc.Restore(afterTwo);
    // With only two numbers the current year is used. YMD then reads month before day, as MDY
    // does.
    y = DecodeDateTime(Now()).year;
    if (order == DateOrder::DMY)
      d = n1, m = n2;
    else
      m = n1, d = n2;
  }
  // Impossible dates such as 31.4. fail here, as do years outside 1..9999.
  return IsValidDate(y, m, d);
}

bool ScanTime(Scanner& sc, const TFormatSettings& s, int& h, int& n, int& sec, int& ms) {
  int digits;
  n = sec = ms = 0;
  if (!sc.Number(h, digits)) return false;
  bool hasMinutes = sc.Char(s.TimeSeparator);
  if (hasMinutes) {
    if (!sc.Number(n, digits)) return false;
    if (sc.Char(s.TimeSeparator)) {
      if (!sc.Number(sec, digits)) return false;
      if (sc.Char(s.DecimalSeparator) || sc.Char('.')) {
        if (!sc.Number(ms, digits)) return false;
      }
    }
  }
  bool pm = false;
  bool marked = true;
  // The settings' words are tried first, then the English "AM" and "PM", each in any ASCII case.
  if (sc.Word(s.TimeAMString) || sc.Word("AM"))
    pm = false;
  else if (sc.Word(s.TimePMString) || sc.Word("PM"))
    pm = true;
  else
    marked = false;
  if (marked) {
    if (h < 1 || h > 12) return false;
    // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
    h = h % 12 + (pm ? 12 : 0);
  } else if (!hasMinutes) {
    // A bare number with neither a separator nor an am/pm word is not taken as a time, so "12"
    // alone fails.
    return false;
  }
  return h <= 23 && n <= 59 && sec <= 59 && ms <= 999;
}

[[noreturn]] void RaiseConvert(std::string_view text, const char* what) {
  throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
}

// ---- numbers ----

std::optional<double> ParseDecimal(std::string_view t, char decimalSeparator) {
  std::string s;
  s.reserve(t.size());
  size_t i = 0;
  // A leading '+' is dropped, because from_chars accepts no plus sign.
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    if (t[i] == '-') s += '-';
    ++i;
  }
  int mantissaDigits = 0;
  bool seenSeparator = false;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (IsDigit(c)) {
      s += c;
      ++mantissaDigits;
    } else if (c == decimalSeparator && !seenSeparator) {
      s += '.';
      seenSeparator = true;
    } else {
      break;
    }
  }
  // A text with no digit before any exponent, such as "" or ".", fails here.
  if (mantissaDigits == 0) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    s += 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) s += t[i++];
    int expDigits = 0;
    for (; i < t.size() && IsDigit(t[i]); ++i, ++expDigits) s += t[i];
    if (expDigits == 0) return std::nullopt;
  }
  // Any trailing character, including a letter after the number, makes the text invalid.
  if (i != t.size()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // A value out of double's range makes from_chars report an error, and the text then fails.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& settings) {
  DateTimeWriter writer(value, settings);
  // An empty format behaves as "c": the short date, followed by the long time when the value is
  // not midnight.
  if (format.empty())
    writer.AppendDateAndTime(0);
  else
    writer.Append(format, 0);
  return std::move(writer.out);
}

std::string DateToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime("ddddd", value, settings);
}

std::string TimeToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime("tt", value, settings);
}

std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime("c", value, settings);
}

bool TryStrToDate(std::string_view text, TDateTime& value, const TFormatSettings& settings) {
  Scanner sc(text);
  int y, m, d;
  if (!ScanDate(sc, settings, y, m, d)) return false;
  sc.SkipBlanks();
  if (!sc.AtEnd()) return false;
  value = EncodeDateTime(y, m, d);
  return true;
}

TDateTime StrToDate(std::string_view text, const TFormatSettings& settings) {
  TDateTime v;
  if (!TryStrToDate(text, v, settings)) RaiseConvert(text, "date");
  return v;
}

bool TryStrToTime(std::string_view text, TDateTime& value, const TFormatSettings& settings) {
  Scanner sc(text);
  int h, n, s, ms;
  if (!ScanTime(sc, settings, h, n, s, ms)) return false;
  sc.SkipBlanks();
  if (!sc.AtEnd()) return false;
  value = (h * 3600000.0 + n * 60000.0 + s * 1000.0 + ms) / 86400000.0;
  return true;
}

TDateTime StrToTime(std::string_view text, const TFormatSettings& settings) {
  TDateTime v;
  if (!TryStrToTime(text, v, settings)) RaiseConvert(text, "time");
  return v;
}

bool TryStrToDateTime(std::string_view text, TDateTime& value, const TFormatSettings& settings) {
  Scanner sc(text);
  int y, m, d, h = 0, n = 0, s = 0, ms = 0;
  // When there is no date at the start, the whole text is tried as a time, so "14:30" gives a
  // value below 1 with no date.
  if (!ScanDate(sc, settings, y, m, d)) return TryStrToTime(text, value, settings);
  sc.SkipBlanks();
  if (!sc.AtEnd()) {
    if (!ScanTime(sc, settings, h, n, s, ms)) return false;
    sc.SkipBlanks();
    if (!sc.AtEnd()) return false;
  }
  value = EncodeDateTime(y, m, d, h, n, s, ms);
  return true;
}

TDateTime StrToDateTime(std::string_view text, const TFormatSettings& settings) {
  TDateTime v;
  if (!TryStrToDateTime(text, v, settings)) RaiseConvert(text, "date and time");
  return v;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

bool TryStrToInt64(std::string_view text, int64_t& value) {
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  bool negative = false;
  // The sign comes before any hex prefix: "-$1F" and "-0x1F" both give -31.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  std::string_view digits = text.substr(i);
  if (digits.empty()) return false;
  uint64_t magnitude = 0;
  // from_chars takes no sign here, so a second sign, as in "--5", fails.
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (ec != std::errc() || end != digits.data() + digits.size()) return false;
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // Negative values may reach 2^63, so the minimum int64 parses. The unsigned subtraction wraps
  // before the conversion to int64_t.
  if (magnitude > kMax + (negative ? 1 : 0)) return false;
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

bool TryStrToInt(std::string_view text, int& value) {
  int64_t v;
  // Values that parse as int64 but lie outside int's range fail rather than being cut off.
  if (!TryStrToInt64(text, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    return false;
  value = static_cast<int>(v);
  return true;
}

int StrToInt(std::string_view text) {
  int v;
  if (!TryStrToInt(text, v)) RaiseConvert(text, "integer value");
  return v;
}

int64_t StrToInt64(std::string_view text) {
  int64_t v;
  if (!TryStrToInt64(text, v)) RaiseConvert(text, "integer value");
  return v;
}

int StrToIntDef(std::string_view text, int defaultValue) {
  int v;
  return TryStrToInt(text, v) ? v : defaultValue;
}

bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& settings) {
  return TryTextToFloat(text, value, settings.DecimalSeparator);
}

bool TryTextToFloat(std::string_view text, double& value, char decimalSeparator) {
  std::optional<double> v = ParseDecimal(TrimBlanks(text), decimalSeparator);
  if (!v) return false;
  value = *v;
  return true;
}

double StrToFloat(std::string_view text, const TFormatSettings& settings) {
  double v;
  if (!TryStrToFloat(text, v, settings)) RaiseConvert(text, "floating point value");
  return v;
}

void NormalizeDateFormat(TFormatSettings& settings) {
  std::string& format = settings.ShortDateFormat;
  // For example, "d. m. yyyy" becomes "d.m.yyyy", and any dot in the format makes the date
  // separator a dot.
  if (format.find(". ") != std::string::npos) std::erase(format, ' ');
  if (format.find('.') != std::string::npos) settings.DateSeparator = '.';
}

}  // namespace vorlin

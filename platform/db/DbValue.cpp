/*
 * Converts the stored variant of a TDbValue into the shape a caller asks for, parsing text by
 * strict rules and throwing EDatabaseError through NotConvertible when it does not fit. The ISO
 * parsers turn a date, a time or both into a TDateTime whose whole part comes from EncodeDateTime
 * and whose fraction is the share of the day. Compare builds its ordering on these conversions.
 */
#include "platform/db/DbValue.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/core/TextUtil.h"
#include "platform/db/DbError.h"

namespace vorlin {

namespace {

// The message quotes the text as passed in, for example "'abc' is not a valid integer value".
[[noreturn]] void NotConvertible(const std::string& text, const char* what) {
  throw EDatabaseError("'" + text + "' is not a valid " + what + " value");
}

// Succeeds only when the trimmed text is one complete number: "1.5x" or an all-blank text fails.
bool ParseDouble(std::string_view s, double& out) {
  s = TrimView(s);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Reads exactly n digits at text[pos].
bool Digits(std::string_view text, size_t pos, size_t n, int& out) {
  // The bounds check comes first, so a short text fails instead of being read past its end.
  if (pos + n > text.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

bool ParseIsoTime(std::string_view t, int& h, int& n, int& s, int& ms) {
  ms = 0;
  if (!Digits(t, 0, 2, h) || t.size() < 5 || t[2] != ':' || !Digits(t, 3, 2, n)) return false;
  s = 0;
  size_t pos = 5;
  if (pos < t.size() && t[pos] == ':') {
    if (!Digits(t, 6, 2, s)) return false;
    pos = 8;
  }
  // Fraction digits count as tenths, hundredths and thousandths, and later digits add zero: ".5"
  // gives 500 ms and ".123456" gives 123 ms.
  if (pos < t.size() && t[pos] == '.') {
    int scale = 100;
    for (++pos; pos < t.size() && t[pos] >= '0' && t[pos] <= '9'; ++pos, scale /= 10)
      ms += (t[pos] - '0') * scale;
  }
  // A trailing zone ("+01", "Z") of timestamptz texts is ignored: values are local.
  return h < 24 && n < 60 && s < 60;
}

}  // namespace

bool ParseIsoDateTime(std::string_view text, TDateTime& out) {
  text = TrimView(text);
  int y = 0, mo = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
  bool hasDate = text.size() >= 10 && text[4] == '-' && text[7] == '-';
  if (hasDate) {
    if (!Digits(text, 0, 4, y) || !Digits(text, 5, 2, mo) || !Digits(text, 8, 2, d)) return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31) return false;
    text.remove_prefix(10);
    if (!text.empty()) {
      if (text[0] != ' ' && text[0] != 'T') return false;
      text.remove_prefix(1);
    }
  }
  if (!text.empty() && !ParseIsoTime(text, h, n, s, ms)) return false;
  // A trimmed empty text has neither a date nor a time and fails.
  if (!hasDate && text.empty()) return false;
  // The time as a share of the day: 12:00:00 gives 43200 / 86400 = 0.5.
  double time = ((h * 60.0 + n) * 60.0 + s + ms / 1000.0) / 86400.0;
  if (!hasDate) {
    out = time;
    return true;
  }
  TDateTime date = EncodeDateTime(y, mo, d);
  // For a negative date the time moves away from zero like the date: date -2 with time 0.25 gives
  // -2.25.
  out = date >= 0 ? date + time : date - time;
  return true;
}

bool TDbValue::AsBoolean() const {
  if (IsNull()) return false;
  if (auto* b = std::get_if<bool>(&v_)) return *b;
  if (auto* i = std::get_if<int64_t>(&v_)) return *i != 0;
  if (auto* f = std::get_if<double>(&v_)) return *f != 0;
  std::string t = Trim(AsString());
  // Only these words and digits convert; any other text, such as "2", throws.
  if (SameText(t, "true") || SameText(t, "t") || t == "1" || SameText(t, "yes")) return true;
  if (SameText(t, "false") || SameText(t, "f") || t == "0" || SameText(t, "no")) return false;
  NotConvertible(t, "Boolean");
}

int64_t TDbValue::AsInteger() const {
  if (IsNull()) return 0;
  if (auto* b = std::get_if<bool>(&v_)) return *b ? 1 : 0;
  if (auto* i = std::get_if<int64_t>(&v_)) return *i;
  // Doubles round to nearest with halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  if (auto* f = std::get_if<double>(&v_)) return static_cast<int64_t>(std::llround(*f));
  // A date keeps only its whole part, truncated toward zero.
  if (auto* d = std::get_if<TDateValue>(&v_)) return static_cast<int64_t>(d->value);
  std::string t = AsString();
  // Integer syntax is tried before floating point, so a large int64 text keeps all its digits.
  if (auto v = ParseInt64(TrimView(t))) return *v;
  double f;
  if (ParseDouble(t, f)) return static_cast<int64_t>(std::llround(f));
  NotConvertible(t, "integer");
}

double TDbValue::AsFloat() const {
  if (IsNull()) return 0;
  if (auto* b = std::get_if<bool>(&v_)) return *b ? 1 : 0;
  if (auto* i = std::get_if<int64_t>(&v_)) return static_cast<double>(*i);
  if (auto* f = std::get_if<double>(&v_)) return *f;
  if (auto* d = std::get_if<TDateValue>(&v_)) return d->value;
  std::string t = AsString();
  double f;
  if (ParseDouble(t, f)) return f;
  NotConvertible(t, "floating point");
}

TDateTime TDbValue::AsDateTime() const {
  if (IsNull()) return 0;
  if (auto* d = std::get_if<TDateValue>(&v_)) return d->value;
  // A number is taken directly as a TDateTime, with its whole part as the day and its fraction as
  // the time.
  if (IsInteger() || IsFloat()) return AsFloat();
  std::string t = AsString();
  TDateTime out;
  if (ParseIsoDateTime(t, out)) return out;
  NotConvertible(t, "date and time");
}

std::string TDbValue::AsString() const {
  // The case numbers follow the order of the variant's alternatives, and default is TDateValue,
  // the last one.
  switch (v_.index()) {
    case 0: return {};
    case 1: return std::get<bool>(v_) ? "True" : "False";
    case 2: return std::to_string(std::get<int64_t>(v_));
    case 3: {
      char buf[32];
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::get<double>(v_));
      // to_chars writes the shortest text that reads back as the same double; if it fails, the
      // result is empty.
      return std::string(buf, ec == std::errc() ? end : buf);
    }
    case 4: return std::get<std::string>(v_);
    case 5: return std::get<TBytes>(v_).data;
    default: return IsoText(std::get<TDateValue>(v_).value);
  }
}

std::string TDbValue::AsBytes() const {
  if (auto* b = std::get_if<TBytes>(&v_)) return b->data;
  return AsString();
}

int TDbValue::Compare(const TDbValue& other) const {
  // Null sorts first: -1 when only this value is Null, 1 when only other is, and 0 when both are.
  if (IsNull() || other.IsNull()) return static_cast<int>(!IsNull()) - static_cast<int>(!other.IsNull());
  auto numeric = [](const TDbValue& v) { return v.IsBool() || v.IsInteger() || v.IsFloat() || v.IsDate(); };
  // Two integers compare exactly rather than through double, which loses precision above 2^53.
  if (IsInteger() && other.IsInteger()) {
    int64_t a = AsInteger(), b = other.AsInteger();
    return (a > b) - (a < b);
  }
  if (numeric(*this) && numeric(other)) {
    double a = AsFloat(), b = other.AsFloat();
    return (a > b) - (a < b);
  }
  // Shapes that are not both numeric compare by their text, so integer 10 sorts before text "9".
  int c = AsString().compare(other.AsString());
  return (c > 0) - (c < 0);
}

}  // namespace vorlin

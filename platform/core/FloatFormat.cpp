// FloatToStr and FormatFloat of FormatSettings.h.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <algorithm>
#include <vector>

#include "platform/core/FormatSettings.h"

namespace vorlin {

namespace {

// The significant digits (no trailing zeros) and decimal exponent of a
// finite, non-zero magnitude: value = 0.d1d2d3... x 10^(exponent + 1).
struct Digits {
  std::string digits;
  int exponent;  // of the first digit
};

Digits SignificantDigits(double magnitude, int precision) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", precision - 1, magnitude);
  Digits d;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') d.digits += *p;
  d.exponent = std::atoi(p + 1);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

std::string NonFinite(double value) {
  if (std::isnan(value)) return "NAN";
  return value > 0 ? "INF" : "-INF";
}

// ---- FormatFloat ----

struct Section {
  std::string_view text;
  int intPlaceholders = 0;
  int minInt = 0;  // placeholders from the first "0" of the integer part
  int fracPlaceholders = 0;
  int minFrac = 0;  // placeholders up to the last "0" of the fraction
  bool grouping = false;
  bool scientific = false;
};

// Splits at ";" outside quotes.
std::vector<std::string_view> SplitSections(std::string_view format) {
  std::vector<std::string_view> sections;
  size_t start = 0;
  char quote = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      sections.push_back(format.substr(start, i - start));
      start = i + 1;
    }
  }
  sections.push_back(format.substr(start));
  return sections;
}

bool IsExponentAt(std::string_view s, size_t i) {
  return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

Section Analyse(std::string_view text) {
  Section sec;
  sec.text = text;
  bool inFraction = false;
  int firstZero = -1;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (IsExponentAt(text, i)) {
      sec.scientific = true;
      break;  // what follows is the exponent
    } else if (c == '.') {
      inFraction = true;
    } else if (c == ',' && !inFraction) {
      sec.grouping = true;
    } else if (c == '0' || c == '#') {
      if (inFraction) {
        ++sec.fracPlaceholders;
        if (c == '0') sec.minFrac = sec.fracPlaceholders;
      } else {
        if (c == '0' && firstZero < 0) firstZero = sec.intPlaceholders;
        ++sec.intPlaceholders;
      }
    }
  }
  if (firstZero >= 0) sec.minInt = sec.intPlaceholders - firstZero;
  return sec;
}

class NumberWriter {
 public:
  NumberWriter(const Section& sec, const TFormatSettings& s) : sec_(sec), settings_(s) {}

  // magnitude >= 0; allZero tells whether the number shows only zeros.
  std::string Write(double magnitude, bool& allZero) {
    int exponent = 0;
    if (magnitude == 0) {
      SplitDigits("", 0);
    } else {
      Digits d = SignificantDigits(magnitude, 15);
      if (sec_.scientific) {
        // The mantissa gets as many integer digits as the format demands.
        const int mantissaExponent = std::max(sec_.minInt, 1) - 1;
        exponent = d.exponent - mantissaExponent;
        if (SplitDigits(std::move(d.digits), mantissaExponent) > mantissaExponent) {  // 9.99 became 10.0
          ++exponent;
          SplitDigits("1", mantissaExponent);
        }
      } else {
        SplitDigits(std::move(d.digits), d.exponent);
      }
    }
    allZero = int_.find_first_not_of('0') == std::string::npos && frac_.find_first_not_of('0') == std::string::npos;
    while (static_cast<int>(int_.size()) < sec_.minInt) int_.insert(int_.begin(), '0');
    Emit(exponent);
    return std::move(out_);
  }

 private:
  // Integer digits without leading zeros ("" for zero) and fraction digits
  // without trailing zeros beyond the required ones, from significant digits
  // whose first stands at 10^e. Rounds half away from zero on the 15-digit
  // decimal form, so 1.125 and 2.675 round up as a reader of those numbers
  // expects. Returns the exponent of the first digit after rounding.
  int SplitDigits(std::string digits, int e) {
    int_.clear();
    frac_.clear();
    const int places = sec_.fracPlaceholders;
    RoundDigits(digits, e, e + 1 + places);
    const int n = static_cast<int>(digits.size());
    for (int power = e; power >= 0; --power) {
      int idx = e - power;
      int_ += idx < n ? digits[static_cast<size_t>(idx)] : '0';
    }
    for (int j = 1; j <= places; ++j) {
      int idx = e + j;
      frac_ += idx >= 0 && idx < n ? digits[static_cast<size_t>(idx)] : '0';
    }
    int_.erase(0, std::min(int_.find_first_not_of('0'), int_.size()));
    while (static_cast<int>(frac_.size()) > sec_.minFrac && frac_.back() == '0') frac_.pop_back();
    return e;
  }

  // Keeps the first `keep` digits, rounding half up; a carry out of the first
  // digit raises the exponent.
  static void RoundDigits(std::string& digits, int& exponent, int keep) {
    if (keep < 0) {
      digits.clear();
      return;
    }
    if (keep >= static_cast<int>(digits.size())) return;
    bool up = digits[static_cast<size_t>(keep)] >= '5';
    digits.resize(static_cast<size_t>(keep));
    if (!up) return;
    int k = keep - 1;
    while (k >= 0 && digits[static_cast<size_t>(k)] == '9') digits[static_cast<size_t>(k--)] = '0';
    if (k >= 0) {
      ++digits[static_cast<size_t>(k)];
    } else {
      digits.insert(digits.begin(), '1');
      ++exponent;
    }
  }

  void EmitIntegerDigit(size_t index) {
    out_ += int_[index];
    size_t fromRight = int_.size() - 1 - index;
    if (sec_.grouping && fromRight > 0 && fromRight % 3 == 0) out_ += settings_.ThousandSeparator;
  }

  void EmitIntegerPlaceholder(int k) {
    // Placeholders are right-aligned to the digits; the first one takes every
    // digit that has no placeholder of its own.
    long d = static_cast<long>(int_.size()) - sec_.intPlaceholders + k;
    if (k == 0) {
      for (long i = 0; i <= d; ++i) EmitIntegerDigit(static_cast<size_t>(i));
    } else if (d >= 0) {
      EmitIntegerDigit(static_cast<size_t>(d));
    }
  }

  void Emit(int exponent) {
    std::string_view t = sec_.text;
    int intSeen = 0, fracSeen = 0;
    bool inFraction = false;
    for (size_t i = 0; i < t.size(); ++i) {
      char c = t[i];
      if (c == '"' || c == '\'') {
        size_t end = t.find(c, i + 1);
        if (end == std::string_view::npos) end = t.size();
        out_.append(t.substr(i + 1, end - i - 1));
        i = end;
      } else if (sec_.scientific && IsExponentAt(t, i)) {
        i = EmitExponent(t, i, exponent);
      } else if (c == '0' || c == '#') {
        if (inFraction) {
          if (fracSeen < static_cast<int>(frac_.size())) out_ += frac_[static_cast<size_t>(fracSeen)];
          ++fracSeen;
        } else {
          EmitIntegerPlaceholder(intSeen++);
        }
      } else if (c == '.' && !inFraction) {
        inFraction = true;
        if (sec_.intPlaceholders == 0)
          for (size_t k = 0; k < int_.size(); ++k) EmitIntegerDigit(k);
        if (!frac_.empty()) out_ += settings_.DecimalSeparator;
      } else if (c == ',' && !inFraction) {
        // only switches grouping on
      } else {
        out_ += c;
      }
    }
  }

  // Writes "E+05" and the like; returns the index of the last character used.
  size_t EmitExponent(std::string_view t, size_t i, int exponent) {
    out_ += t[i];
    bool alwaysSign = t[i + 1] == '+';
    if (exponent < 0)
      out_ += '-';
    else if (alwaysSign)
      out_ += '+';
    size_t p = i + 2;
    int zeros = 0;
    while (p < t.size() && t[p] == '0' && zeros < 4) ++p, ++zeros;
    std::string digits = std::to_string(std::abs(exponent));
    if (static_cast<int>(digits.size()) < zeros) out_.append(static_cast<size_t>(zeros) - digits.size(), '0');
    out_ += digits;
    return p - 1;
  }

  const Section& sec_;
  const TFormatSettings& settings_;
  std::string int_, frac_, out_;
};

}  // namespace

std::string FloatToStr(double value, const TFormatSettings& settings) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (value == 0) return "0";
  Digits d = SignificantDigits(std::fabs(value), 15);
  std::string out = value < 0 ? "-" : "";
  int intDigits = d.exponent + 1;
  if (intDigits > 15 || intDigits < -3) {
    out += d.digits[0];
    if (d.digits.size() > 1) {
      out += settings.DecimalSeparator;
      out.append(d.digits, 1);
    }
    out += 'E';
    out += std::to_string(d.exponent);
    return out;
  }
  if (intDigits <= 0) {
    out += '0';
    out += settings.DecimalSeparator;
    out.append(static_cast<size_t>(-intDigits), '0');
    out += d.digits;
    return out;
  }
  std::string digits = d.digits;
  if (static_cast<int>(digits.size()) < intDigits) digits.append(static_cast<size_t>(intDigits) - digits.size(), '0');
  out.append(digits, 0, static_cast<size_t>(intDigits));
  if (static_cast<int>(digits.size()) > intDigits) {
    out += settings.DecimalSeparator;
    out.append(digits, static_cast<size_t>(intDigits));
  }
  return out;
}

std::string FormatFloat(std::string_view format, double value, const TFormatSettings& settings) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (format.empty()) return FloatToStr(value, settings);
  std::vector<std::string_view> sections = SplitSections(format);
  std::string_view chosen = sections[0];
  bool showSign = value < 0;
  if (value < 0 && sections.size() > 1 && !sections[1].empty()) {
    chosen = sections[1];
    showSign = false;
  } else if (value == 0 && sections.size() > 2 && !sections[2].empty()) {
    chosen = sections[2];
  }
  Section sec = Analyse(chosen);
  bool allZero = false;
  std::string body = NumberWriter(sec, settings).Write(std::fabs(value), allZero);
  return showSign && !allZero ? "-" + body : body;
}

}  // namespace vorlin

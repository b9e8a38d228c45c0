/*
 * Implements the UTF-8 text helpers. DecodeAt reads one code point and treats any invalid byte as
 * a one-byte character. The case maps change only letters whose upper and lower forms have the
 * same UTF-8 length. Collation turns each text into a sequence of three-level keys that are
 * compared level by level. The number routines let snprintf round and lay out the digits, then
 * swap the point, group the integer part and add the exponent or currency.
 */
#include "common/model/ExprText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/core/TextUtil.h"

namespace vorlin {

namespace {

// Decodes the character at i; returns its byte length. An invalid or
// truncated sequence yields its first byte as a character of length 1.
size_t DecodeAt(std::string_view s, size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // On any failure cp keeps the lead byte, so a length of 1 with cp at or above 0x80 marks an
  // invalid byte for callers.
  cp = b0;
  if (b0 < 0x80) return 1;
  // Lead bytes C2..DF, E0..EF and F0..F4 start 2-, 3- and 4-byte sequences. C0, C1 and bytes from
  // F5 up start none, and the C2 bound excludes 2-byte overlongs.
  size_t len = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : 0;
  if (len == 0 || i + len > s.size()) return 1;
  char32_t value = b0 & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 1;
    value = (value << 6) | (b & 0x3F);
  }
  // Overlong forms and surrogates are not characters.
  if ((len == 3 && value < 0x800) || (len == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
      (value >= 0xD800 && value <= 0xDFFF))
    return 1;
  cp = value;
  return len;
}


// Latin Extended-A pairs: ranges where upper and lower case alternate.
bool UpperIsEvenIn(char32_t c) { return (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177); }
bool UpperIsOddIn(char32_t c) { return (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E); }

// Only mappings that keep the UTF-8 length (the dotless i, long s and micro
// sign stay as they are).
char32_t UpperOf(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  // 0x131 lies in a pair range; this check keeps the pair rule from changing it, as the 0x130
  // check does in LowerOf.
  if (c == 0x131) return c;
  // In the first ranges the even code points are upper case, in the second the odd ones, so each
  // pair differs by one.
  if (UpperIsEvenIn(c) && (c & 1)) return c - 1;
  if (UpperIsOddIn(c) && !(c & 1)) return c - 1;
  return c;
}

char32_t LowerOf(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c == 0x178) return 0xFF;
  if (c == 0x130) return c;
  if (UpperIsEvenIn(c) && !(c & 1)) return c + 1;
  if (UpperIsOddIn(c) && (c & 1)) return c + 1;
  return c;
}

// ---- collation ----

// Accented lower-case letters by base letter; the position in the list is
// the accent's weight. Č, Ř, Š, Ž are letters of their own in Czech.
struct AccentRow {
  char base;
  std::u32string accented;
};
const AccentRow kAccents[] = {
    {'a', U"\u00E0\u00E1\u00E2\u00E3\u00E4\u00E5\u0101\u0103\u0105"},
    {'c', U"\u00E7\u0107\u0109\u010B"},
    {'d', U"\u010F\u0111"},
    {'e', U"\u00E8\u00E9\u00EA\u00EB\u0113\u0115\u0117\u0119\u011B"},
    {'g', U"\u011D\u011F\u0121\u0123"},
    {'h', U"\u0125\u0127"},
    {'i', U"\u00EC\u00ED\u00EE\u00EF\u0129\u012B\u012D\u012F\u0131"},
    {'j', U"\u0135"},
    {'k', U"\u0137"},
    {'l', U"\u013A\u013C\u013E\u0140\u0142"},
    {'n', U"\u00F1\u0144\u0146\u0148"},
    {'o', U"\u00F2\u00F3\u00F4\u00F5\u00F6\u00F8\u014D\u014F\u0151"},
    {'r', U"\u0155\u0157"},
    {'s', U"\u015B\u015D\u015F"},
    {'t', U"\u0163\u0165\u0167"},
    {'u', U"\u00F9\u00FA\u00FB\u00FC\u0169\u016B\u016D\u016F\u0171\u0173"},
    {'w', U"\u0175"},
    {'y', U"\u00FD\u00FF\u0177"},
    {'z', U"\u017A\u017C"},
};

// Texts are compared field by field over the whole text: primary for letter and class, secondary
// for accent, tertiary for case.
struct CollationKey {
  unsigned primary, secondary, tertiary;
};

// Letters are 10 apart from 400, so an own letter sorts after its base and before the next: c 420,
// own c 425, d 430. ch is an own h at 475, between h and i.
unsigned LetterRank(char base, bool ownLetter) { return 400 + 10 * static_cast<unsigned>(base - 'a') + (ownLetter ? 5 : 0); }

// The key of the character at i (a "ch" pair counts as one letter); returns
// the bytes consumed.
size_t KeyAt(std::string_view s, size_t i, CollationKey& key) {
  char32_t cp;
  size_t len = DecodeAt(s, i, cp);
  const char32_t lower = LowerOf(cp);
  // tertiary is 1 when lowering changed the character, so lower case sorts before upper case.
  key = {0, 0, lower != cp ? 1u : 0u};
  if (lower == 'c' && i + len < s.size() && (s[i + len] == 'h' || s[i + len] == 'H')) {
    key.primary = LetterRank('h', true);
    // Encodes the case of both letters: ch 0, cH 1, Ch 2, CH 3. The pair consumes one extra byte.
    key.tertiary = key.tertiary * 2 + (s[i + len] == 'H' ? 1 : 0);
    return len + 1;
  }
  // Other ASCII characters get 100 plus the code and digits get 300 to 309, so both sort before
  // letters. Unknown non-ASCII sorts after all of them at 10000 plus the code, unless an accent
  // row lists it.
  if (lower >= 'a' && lower <= 'z') {
    key.primary = LetterRank(static_cast<char>(lower), false);
  } else if (cp >= '0' && cp <= '9') {
    key.primary = 300 + (cp - '0');
  } else if (cp < 0x80) {
    key.primary = 100 + cp;
  } else if (lower == 0x10D || lower == 0x159 || lower == 0x161 || lower == 0x17E) {
    key.primary = LetterRank(lower == 0x10D ? 'c' : lower == 0x159 ? 'r' : lower == 0x161 ? 's' : 'z', true);
  } else {
    key.primary = 10000 + cp;
    for (const AccentRow& row : kAccents) {
      size_t pos = row.accented.find(lower);
      if (pos != std::u32string::npos) {
        key.primary = LetterRank(row.base, false);
        // Accented letters share their base's primary rank; the row position plus one orders the
        // accents, and 0 means none.
        key.secondary = static_cast<unsigned>(pos) + 1;
        break;
      }
    }
  }
  return len;
}

std::vector<CollationKey> KeysOf(std::string_view s) {
  std::vector<CollationKey> keys;
  keys.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    CollationKey k;
    i += KeyAt(s, i, k);
    keys.push_back(k);
  }
  return keys;
}

template <typename Member>
int CompareLevel(const std::vector<CollationKey>& a, const std::vector<CollationKey>& b, Member m) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i].*m != b[i].*m) return a[i].*m < b[i].*m ? -1 : 1;
  // When all common keys agree, the shorter text sorts first.
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// ---- numbers ----

std::string GroupThousands(std::string_view digits, const std::string& separator) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 * separator.size());
  for (size_t i = 0; i < digits.size(); ++i) {
    // A separator goes before each digit that has a multiple of three digits left, so 1234567
    // gives 1 234 567 with a blank separator.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

std::string ExponentForm(double value, int precision, int expDigits, const TFormatSettings& s) {
  char buf[64];
  // snprintf rounds to precision significant digits. With value 1234.5, precision 3 and expDigits
  // 2, 1.23e+03 becomes 1,23E+03 for a comma separator; with expDigits 0 it ends in E+3.
  std::snprintf(buf, sizeof buf, "%.*e", precision - 1, std::fabs(value));
  std::string_view text(buf);
  const size_t e = text.find('e');
  std::string out = value < 0 ? "-" : "";
  for (char c : text.substr(0, e)) out += c == '.' ? s.DecimalSeparator : c;
  const int exponent = std::atoi(buf + e + 1);
  out += exponent < 0 ? "E-" : "E+";
  std::string expText = std::to_string(std::abs(exponent));
  if (static_cast<int>(expText.size()) < expDigits) out.append(static_cast<size_t>(expDigits) - expText.size(), '0');
  return out + expText;
}

std::string WithCurrency(std::string amount, const TFormatSettings& s) {
  // The minus sign goes before the currency symbol in every layout; CurrencyFormat values other
  // than 0, 1 and 2 take the amount, blank, symbol form.
  const bool negative = !amount.empty() && amount[0] == '-';
  if (negative) amount.erase(0, 1);
  std::string out = negative ? "-" : "";
  switch (s.CurrencyFormat) {
    case 0: out += s.CurrencyString; out += amount; break;
    case 1: out += amount; out += s.CurrencyString; break;
    case 2: out += s.CurrencyString; out += ' '; out += amount; break;
    default: out += amount; out += ' '; out += s.CurrencyString; break;
  }
  return out;
}

}  // namespace

std::string Utf8UpperCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp;
    size_t len = DecodeAt(text, i, cp);
    // An invalid byte is copied unchanged rather than encoded again as a code point.
    if (len == 1 && cp >= 0x80) {
      out += text[i];  // not a character: kept as it is
    } else {
      AppendUtf8(out, UpperOf(cp));
    }
    i += len;
  }
  return out;
}

size_t Utf8Length(std::string_view text) {
  size_t n = 0;
  char32_t cp;
  for (size_t i = 0; i < text.size(); ++n) i += DecodeAt(text, i, cp);
  return n;
}

size_t Utf8Offset(std::string_view text, size_t charIndex) {
  size_t i = 0;
  char32_t cp;
  for (size_t n = 0; n < charIndex && i < text.size(); ++n) i += DecodeAt(text, i, cp);
  return i;
}

std::string_view Utf8FirstChar(std::string_view text) { return text.substr(0, Utf8Offset(text, 1)); }

std::string Cp1250Char(unsigned char code) { return Cp1250ToUtf8(std::string_view(reinterpret_cast<const char*>(&code), 1)); }

int CollatedCompare(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  const std::vector<CollationKey> ka = KeysOf(a), kb = KeysOf(b);
  if (int c = CompareLevel(ka, kb, &CollationKey::primary)) return c;
  if (int c = CompareLevel(ka, kb, &CollationKey::secondary)) return c;
  if (int c = CompareLevel(ka, kb, &CollationKey::tertiary)) return c;
  // Byte order breaks any remaining tie, keeping 0 for identical texts only.
  return a < b ? -1 : 1;  // different texts never compare equal
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& s) {
  precision = std::clamp(precision, 1, 15);
  if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : value > 0 ? "INF" : "-INF";
  if (format == TFloatFormat::ffExponent) return ExponentForm(value, precision, std::clamp(digits, 0, 4), s);
  digits = std::clamp(digits, 0, 18);
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.*e", precision - 1, std::fabs(value));
  // rounded is the value cut to precision significant digits, and intDigits is the decimal
  // exponent plus one. With precision 4, 123456 gives 1.235e+05 and 6 integer digits, so the
  // result is 1,235E+5.
  const double rounded = std::strtod(buf, nullptr);
  const int intDigits = std::atoi(buf + std::string_view(buf).find('e') + 1) + 1;
  if (rounded != 0 && intDigits > precision) return ExponentForm(value, precision, 0, s);
  // Otherwise the rounded value is printed with digits decimals: 1234.567 at precision 6 and 2
  // digits gives 1234.57. -0.004 at 2 digits prints 0.00, which gets no minus sign.
  std::snprintf(buf, sizeof buf, "%.*f", digits, rounded);
  std::string_view text(buf);
  const size_t point = text.find('.');
  std::string_view intPart = text.substr(0, point);
  // No sign on a value that rounds to zero.
  std::string out = value < 0 && text.find_first_of("123456789") != std::string_view::npos ? "-" : "";
  // ffFixed keeps the integer part ungrouped, while ffNumber and ffCurrency group it. With 0
  // digits there is no point and no decimal separator.
  out += format == TFloatFormat::ffFixed ? std::string(intPart) : GroupThousands(intPart, s.ThousandSeparator);
  if (point != std::string_view::npos) {
    out += s.DecimalSeparator;
    out.append(text.substr(point + 1));
  }
  return format == TFloatFormat::ffCurrency ? WithCurrency(std::move(out), s) : out;
}

}  // namespace vorlin

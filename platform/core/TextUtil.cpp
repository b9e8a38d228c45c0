/*
 * Byte-level text helpers: ASCII-only case folding and comparison, trimming, whole-text integer
 * parsing, Base64, a wildcard matcher, and conversion between UTF-8 and code page 1250. Up is the
 * single case rule behind SameText. SameText in turn drives StartsText, ContainsText, the
 * case-blind search of StringReplace and the letter tests of MatchesMask. DecodeFileText tries
 * IsValidUtf8 first and otherwise falls back to the code page table. Cp1250ToUtf8 and Utf8ToCp1250
 * read that table in opposite directions, and AppendUtf8 writes each decoded code point.
 */
#include "platform/core/TextUtil.h"

#include <charconv>
#include <cstring>

namespace vorlin {

namespace {
// Only ASCII letters change, so bytes from 0x80 up (negative when char is signed) fall outside
// both ranges and pass through, and UTF-8 sequences are never altered.
char Up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char Low(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
}  // namespace

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Up(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Low(c);
  return r;
}

// Equal length is required first, so "ab" and "abc" differ; then each byte pair is compared
// upper-cased, so "Ab" equals "aB".
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Up(a[i]) != Up(b[i])) return false;
  return true;
}

bool StartsText(std::string_view prefix, std::string_view s) {
  // Note the argument order, prefix first; an empty prefix matches every s.
  return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

// Tries every start position with SameText; an empty needle is found in any text, even an empty
// one.
bool ContainsText(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  if (needle.size() > haystack.size()) return false;
  for (size_t i = 0; i + needle.size() <= haystack.size(); ++i)
    if (SameText(haystack.substr(i, needle.size()), needle)) return true;
  return false;
}

namespace {
// With from past the end the loop never runs and npos comes back.
size_t FindFrom(std::string_view text, std::string_view what, size_t from, bool ignoreCase) {
  if (!ignoreCase) return text.find(what, from);
  for (size_t i = from; i + what.size() <= text.size(); ++i)
    if (SameText(text.substr(i, what.size()), what)) return i;
  return std::string_view::npos;
}
}  // namespace

std::string StringReplace(std::string_view text, std::string_view from, std::string_view to, TReplaceFlags flags) {
  // An empty from would match at every position, so the text is returned unchanged.
  if (from.empty()) return std::string(text);
  bool ignoreCase = (flags & rfIgnoreCase) != 0;
  std::string result;
  size_t done = 0;
  for (size_t at = FindFrom(text, from, 0, ignoreCase); at != std::string_view::npos;
       at = FindFrom(text, from, done, ignoreCase)) {
    result.append(text.substr(done, at - done)).append(to);
    done = at + from.size();
    if (!(flags & rfReplaceAll)) break;
  }
  return result.append(text.substr(done));
}

std::string_view TrimView(std::string_view s) {
  // Bytes up to ' ', tabs and line breaks included, are dropped from both ends. The unsigned cast
  // keeps bytes from 0x80 up, so non-ASCII text is never trimmed. All-blank input gives an empty
  // view into s.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

std::optional<int64_t> ParseInt64(std::string_view s) {
  if (s.empty()) return std::nullopt;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // One leading '+' is skipped because from_chars accepts only '-' as a sign.
  if (*first == '+') ++first;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(first, last, v);
  // p != last rejects trailing text such as "12 ", and ec reports both non-numbers and values
  // beyond the int64 range.
  if (ec != std::errc() || p != last || first == last) return std::nullopt;
  return v;
}

std::optional<int> ParseInt(std::string_view s) {
  auto v = ParseInt64(s);
  // Narrowed through the 64-bit parse, so "3000000000" parses but yields no value here.
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
  return static_cast<int>(*v);
}

static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  auto b = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  // Each full group of three bytes is packed into 24 bits and split into four 6-bit table indexes.
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += kB64[v & 63];
  }
  size_t rest = bytes.size() - i;
  // One leftover byte yields two characters and "==", so "M" (0x4D) gives indexes 19 and 16, that
  // is "TQ==". Two leftover bytes yield three characters and one "=".
  if (rest == 1) {
    uint32_t v = b(i) << 16;
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    uint32_t v = (b(i) << 16) | (b(i + 1) << 8);
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string Base64Decode(std::string_view text) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  // Bits are gathered six at a time, and a byte goes out whenever eight are held; fewer than eight
  // left at the end are dropped. For "TQ==", T adds 19 and Q adds 16, giving 12 bits. That yields
  // (1232 >> 4) & 0xFF = 0x4D, "M", with 4 bits unused.
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else continue;  // padding, line breaks and junk carry no bits
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

namespace {
// Matches one bracketed set at mask[mi] ('[' already seen at mi); returns the
// index after ']' and whether c is in it, or npos for an unterminated set.
size_t MatchSet(std::string_view mask, size_t mi, char c, bool& matched) {
  // A '!' right after '[' negates the set; members compare upper-cased, so "[a-c]" also accepts
  // "B".
  size_t i = mi + 1;
  bool negate = i < mask.size() && mask[i] == '!';
  if (negate) ++i;
  bool in = false;
  char uc = Up(c);
  while (i < mask.size() && mask[i] != ']') {
    char lo = Up(mask[i]);
    // A '-' followed by ']' is no range: "[a-]" holds 'a' and '-' as single members.
    if (i + 2 < mask.size() && mask[i + 1] == '-' && mask[i + 2] != ']') {
      char hi = Up(mask[i + 2]);
      if (uc >= lo && uc <= hi) in = true;
      i += 3;
    } else {
      if (uc == lo) in = true;
      ++i;
    }
  }
  // Reaching the end without ']' leaves matched untouched and reports npos.
  if (i >= mask.size()) return std::string_view::npos;
  matched = negate ? !in : in;
  return i + 1;
}
}  // namespace

bool MatchesMask(std::string_view text, std::string_view mask) {
  // Iterative matcher with one backtrack point for the last "*".
  size_t ti = 0, mi = 0;
  size_t starMi = std::string_view::npos, starTi = 0;
  while (ti < text.size()) {
    if (mi < mask.size()) {
      char m = mask[mi];
      // '*' records where to resume: the mask position after it and the text position it has
      // swallowed up to.
      if (m == '*') {
        starMi = ++mi;
        starTi = ti;
        continue;
      }
      if (m == '?') {
        ++mi;
        ++ti;
        continue;
      }
      if (m == '[') {
        bool in = false;
        size_t next = MatchSet(mask, mi, text[ti], in);
        if (next != std::string_view::npos) {
          if (in) {
            mi = next;
            ++ti;
            continue;
          }
        } else if (Up(m) == Up(text[ti])) {  // unterminated "[" is a literal
          ++mi;
          ++ti;
          continue;
        }
      } else if (Up(m) == Up(text[ti])) {
        ++mi;
        ++ti;
        continue;
      }
    }
    // On a mismatch, fall back to the last '*' and let it swallow one more character; with no '*'
    // seen the match fails. For "abc" against "a*c", 'c' fails on 'b', so the star takes "b" and
    // 'c' then matches.
    if (starMi == std::string_view::npos) return false;
    mi = starMi;
    ti = ++starTi;
  }
  while (mi < mask.size() && mask[mi] == '*') ++mi;
  // Once the text is used up, only '*' may remain in the mask, so "ab" matches "ab*" but not
  // "ab?".
  return mi == mask.size();
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t cp;
    // Lead bytes of two- to four-byte forms set n continuation bytes and the payload bits.
    // Anything else, a stray continuation byte or a longer lead, fails.
    if (c < 0x80) { ++i; continue; }
    if ((c & 0xE0) == 0xC0) { n = 1; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { n = 2; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { n = 3; cp = c & 0x07; }
    else return false;
    if (i + n >= s.size()) return false;  // truncated sequence
    for (size_t k = 1; k <= n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Rejects overlong forms, such as C0 AF decoding to 0x2F (below 0x80), and also code points
    // past 0x10FFFF and the UTF-16 surrogate range.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

namespace {
// Code page 1250, bytes 0x80..0xFF as Unicode code points (0 = undefined).
const uint16_t kCp1250High[128] = {
    0x20AC, 0,      0x201A, 0,      0x201E, 0x2026, 0x2020, 0x2021, 0,      0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0,      0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

}  // namespace

std::string Cp1250ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
      continue;
    }
    // Bytes marked 0 have no character in the code page and become U+FFFD.
    uint16_t cp = kCp1250High[c - 0x80];
    AppendUtf8(out, cp ? cp : 0xFFFD);
  }
  return out;
}

std::string Utf8ToCp1250(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // n counts continuation bytes, and 0 marks an invalid lead; such a lead, or a sequence running
    // past the end, gives one '?' and advances one byte.
    size_t n = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
    uint32_t cp = n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
    if (n == 0 || i + n >= s.size()) {
      out += '?';
      ++i;
      continue;
    }
    for (size_t k = 1; k <= n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n + 1;
    char mapped = '?';
    // Linear search of the table; a code point absent from the code page stays '?'.
    for (int k = 0; k < 128; ++k)
      if (kCp1250High[k] == cp) {
        mapped = static_cast<char>(0x80 + k);
        break;
      }
    out += mapped;
  }
  return out;
}

DecodedText DecodeFileText(std::string_view bytes) {
  // ASCII-only input is valid UTF-8 and so reports Utf8; the byte-order mark is dropped only in
  // this branch.
  if (IsValidUtf8(bytes)) {
    if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0) bytes.remove_prefix(3);
    return {std::string(bytes), TextEncoding::Utf8};
  }
  return {Cp1250ToUtf8(bytes), TextEncoding::Cp1250};
}

std::string EncodeFileText(std::string_view utf8, TextEncoding encoding) {
  return encoding == TextEncoding::Utf8 ? std::string(utf8) : Utf8ToCp1250(utf8);
}

void AppendUtf8(std::string& out, char32_t cp) {
  // The shortest form is picked by range: U+20AC (8364) takes the three-byte branch, giving E2 82
  // AC.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace vorlin

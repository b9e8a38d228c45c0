/*
 * Text helpers for the web layer: numbers and quotes in request texts, GUIDs reshaped between
 * brace, 32-hex and scrambled cookie forms, a pattern-driven date parser, and the program's own
 * file and settings names. The scrambled form uses a code table that Enc() builds once, lazily, by
 * shuffling a fixed alphabet with the shared CGIRandom generator from a fixed seed; encoding and
 * decoding both read that table. DateFromFormat upper-cases pattern and text to code points and
 * hands them to a DatePatternReader, which walks the tokens and checks the collected fields only
 * at the end. SetDefaultIniFileName can fix the settings file name, which DefaultIniFileName then
 * returns under the same mutex.
 */
#include "common/html/acgiLow.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

#include "platform/core/Guid.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

// ---- numbers ----

bool StrIsNumber(std::string_view text) {
  // Only 0-9 pass the loop, so "+5" and "-5" are false; ParseInt then decides whether the digits
  // fit.
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return ParseInt(text).has_value();
}

bool NumberFromString(std::string_view text, TNumberValue& value, const TFormatSettings& settings) {
  if (text.empty()) return false;
  // Blanks are dropped while copying, so "1 234" becomes "1234" and is taken as the integer 1234;
  // any other character outside the allowed set rejects the whole text.
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    bool allowed = (c >= '0' && c <= '9') || c == '+' || c == ',' || c == '-' || c == '.' || c == 'E' || c == 'e' ||
                   c == settings.DecimalSeparator;
    if (c == ' ') continue;
    if (!allowed) return false;
    compact += c;
  }
  // Only a bare digit run becomes an integer; "-3" fails StrIsNumber and is read as a float, with
  // IsInteger false.
  if (StrIsNumber(compact)) {
    value = TNumberValue{true, *ParseInt(compact), 0};
    return true;
  }
  double v;
  // The separators are tried in this order and the first successful parse wins; when
  // DecimalSeparator is '.', the second try repeats the first.
  for (char separator : {'.', settings.DecimalSeparator, ','}) {
    if (TryTextToFloat(compact, v, separator)) {
      value = TNumberValue{false, 0, v};
      return true;
    }
  }
  return false;
}

// ---- field types ----

bool isNumericDataType(TFieldType type) {
  switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
    case TFieldType::ftFMTBcd: return true;
    default: return false;
  }
}

bool IsTemporalDataType(TFieldType type) {
  return type == TFieldType::ftDate || type == TFieldType::ftTime || type == TFieldType::ftDateTime;
}

// ---- texts ----

std::string AddTrailingBackslash(std::string_view text) {
  // An empty text stays empty rather than becoming "/"; either slash style counts as already
  // terminated.
  std::string s(text);
  if (!s.empty() && s.back() != '/' && s.back() != '\\') s += '/';
  return s;
}

std::string UnquoteString(std::string_view text) {
  // A single quote character is returned as is because both ends must be separate characters; two
  // quotes alone yield an empty string.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return std::string(text.substr(1, text.size() - 2));
  return std::string(text);
}

std::string TrimQuotes(std::string_view text) {
  std::string_view t = TrimView(text);
  // Trimming again after dropping the leading quote turns ` " abc"` into "abc".
  if (!t.empty() && t.front() == '"') t = TrimView(t.substr(1));
  if (!t.empty() && t.back() == '"') t.remove_suffix(1);
  return std::string(t);
}

std::string QuoteIfText(std::string_view text) {
  std::string t = Trim(text);
  // A signed number such as "-12" is not a StrIsNumber text and gets quoted; a text that starts
  // with a quote is left alone even if it does not end with one.
  if (t.empty() || StrIsNumber(t) || t.front() == '"') return t;
  return "\"" + t + "\"";
}

// ---- GUID texts ----

bool IsGUIDString(std::string_view text) {
  TGUID g;
  return text.size() == 38 && text.front() == '{' && text.back() == '}' && TryStringToGUID(text, g);
}

std::string GUIDToHex32(std::string_view text) {
  TGUID g;
  if (!TryStringToGUID(text, g)) return std::string(text);
  // Going through TGUID gives the GUIDToString spelling, whatever the input's letter case, before
  // braces and hyphens are stripped.
  std::string s = GUIDToString(g);
  std::string hex;
  hex.reserve(32);
  for (char c : s)
    if (c != '{' && c != '}' && c != '-') hex += c;
  return hex;
}

namespace {
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
// Only meaningful for hex digits; OR-ing 0x20 folds 'A'-'F' to 'a'-'f', so 'C' and 'c' both give
// 12.
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
}  // namespace

std::string Hex32ToGUID(std::string_view text) {
  if (text.size() < 32) return std::string(text);
  for (size_t i = 0; i < 32; ++i)
    if (!IsHexDigit(text[i])) return std::string(text);
  std::string g;
  g.reserve(38);
  g += '{';
  for (size_t i = 0; i < 32; ++i) {
    // Hyphens before positions 8, 12, 16 and 20 give the 8-4-4-4-12 grouping; characters past the
    // first 32 are dropped.
    if (i == 8 || i == 12 || i == 16 || i == 20) g += '-';
    g += text[i];
  }
  g += '}';
  return g;
}

// ---- the scrambled GUID form ----

namespace {

// Shared by every program that reads the user cookie; never change them, or
// every cookie handed out stops decoding.
constexpr char kEncAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr uint32_t kEncSeed = 0x5A17C3E9u;

// CGIRandom's state, shared process-wide; BuildEncCode overwrites it with kEncSeed, so earlier
// draws do not change the table.
std::atomic<uint32_t> gRandomState{0};

std::string BuildEncCode() {
  // Reseeding makes the draw sequence, and with it the shuffle, the same on every build.
  gRandomState.store(kEncSeed, std::memory_order_relaxed);
  std::string table(kEncAlphabet);
  for (uint32_t i = 1; i <= 31; ++i) {  // 1-based positions
    // CGIRandom(32 - i) lies in 0 .. 31 - i, so the swap partner is the current position or a
    // later one; a draw of 0 leaves the position unchanged.
    uint32_t a = CGIRandom(32 - i);
    if (a != 0) std::swap(table[i - 1], table[i - 1 + a]);
  }
  return table;
}

// The code table's position of each byte, or -1.
struct EncIndex {
  std::string table;
  // Indexed by byte value and filled with -1 before the table's positions, so decoding a character
  // needs no search.
  int position[256];
};

const EncIndex& Enc() {
  // A function-local static: the table is built once on first use, and concurrent first callers
  // wait for that single build.
  static const EncIndex index = [] {
    EncIndex e;
    e.table = BuildEncCode();
    for (int& p : e.position) p = -1;
    for (size_t i = 0; i < e.table.size(); ++i) e.position[static_cast<unsigned char>(e.table[i])] = static_cast<int>(i);
    return e;
  }();
  return index;
}

// One bit per hex digit for the choice between a digit's two characters; the
// choice only varies the text, so a per-thread generator seeded from the
// system's random source is enough and costs no system call per cookie.
uint32_t RandomBits() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return static_cast<uint32_t>(generator());
}

}  // namespace

uint32_t CGIRandom(uint32_t n) {
  // The compare-and-swap loop advances the shared state (state * 134775813 + 1, mod 2^32) so that
  // concurrent callers each commit their own step.
  uint32_t state = gRandomState.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    next = state * 134775813u + 1u;
  } while (!gRandomState.compare_exchange_weak(state, next, std::memory_order_relaxed));
  // The high 32 bits of n * next map the state onto 0 .. n-1 without division: n = 10 with next =
  // 0x80000000 gives 5.
  return static_cast<uint32_t>((static_cast<uint64_t>(n) * next) >> 32);
}

void InitEncCode() {
  // Rebuilding reseeds the generator, so its state afterwards is always the
  // same; the table itself comes out identical every time.
  BuildEncCode();
  (void)Enc();
}

const std::string& EncCodeTable() { return Enc().table; }

std::string EncodeGUIDText(std::string_view guidText) {
  // Rejecting non-GUID text first means hex holds exactly 32 hex digits, one for each bit of
  // RandomBits.
  if (!IsGUIDString(guidText)) return {};
  std::string hex = GUIDToHex32(guidText);
  const std::string& table = Enc().table;
  uint32_t bits = RandomBits();
  // Bit i chooses the table half: digit 'A' (10) becomes table[10] when the bit is clear and
  // table[26] when it is set.
  for (size_t i = 0; i < hex.size(); ++i) hex[i] = table[static_cast<size_t>(HexValue(hex[i])) + ((bits >> i & 1) ? 16 : 0)];
  return hex;
}

std::string DecodeGUIDText(std::string_view text) {
  if (text.size() != 32) return {};
  static constexpr char kHex[] = "0123456789ABCDEF";
  const EncIndex& e = Enc();
  std::string hex(32, '0');
  for (size_t i = 0; i < 32; ++i) {
    int p = e.position[static_cast<unsigned char>(text[i])];
    if (p < 0) return {};
    // p % 16 removes the half chosen when encoding, so positions 10 and 26 both give 'A'.
    hex[i] = kHex[p % 16];
  }
  return Hex32ToGUID(hex);
}


// ---- DateFromFormat ----

namespace {

char32_t UpperCodePoint(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  // Latin-1 small letters sit 32 above their capitals; 0xF7 has no case, and 0xFF is returned
  // unchanged by the next test.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c < 0x100 || c > 0x17E || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x178) return c;
  // Latin Extended-A pairs each capital with its small letter; the small one
  // is odd in the first and third runs, even in the other two.
  bool smallIsOdd = c <= 0x137 || (c >= 0x14A && c <= 0x177);
  // Example: 0x10D lies in the first run and is odd, so it becomes 0x10C; 0x14B lies in the third
  // run and is odd, so it becomes 0x14A.
  bool isSmall = smallIsOdd ? (c & 1) != 0 : (c & 1) == 0;
  return isSmall ? c - 1 : c;
}

// Code points of a UTF-8 text, upper-cased; a byte that is not part of a
// valid sequence stands for itself.
std::u32string UpperCodePoints(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; any other
    // byte gives 0 and is treated as invalid.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    // A sequence cut off by the end of the text or broken by a bad continuation byte falls back to
    // its lead byte, so C3 A9 becomes 0xC9 while a lone C3 stays 0xC3.
    bool valid = len > 0 && i + len <= s.size();
    for (size_t k = 1; valid && k < len; ++k) {
      unsigned char cb = static_cast<unsigned char>(s[i + k]);
      valid = (cb & 0xC0) == 0x80;
      cp = cp << 6 | (cb & 0x3F);
    }
    if (!valid) {
      out += UpperCodePoint(b);
      ++i;
    } else {
      out += UpperCodePoint(cp);
      i += len;
    }
  }
  return out;
}

// The trimmed part as an integer, 0 when it is not one.
int IntegerOf(std::u32string_view part) {
  std::string ascii;
  for (char32_t c : part) {
    // Any non-ASCII code point makes the whole part 0, never a partial number.
    if (c >= 0x80) return 0;
    ascii += static_cast<char>(c);
  }
  return StrToIntDef(Trim(ascii), 0);
}

}  // namespace

namespace {

bool IsTokenLetter(char32_t c) {
  return c == 'D' || c == 'M' || c == 'Y' || c == 'H' || c == 'N' || c == 'S' || c == 'Z' || c == 'A';
}

bool IsToken(std::u32string_view t) {
  static constexpr std::u32string_view kTokens[] = {U"D",  U"DD",  U"DDD", U"DDDD", U"M",  U"MM",  U"MMM",
                                                    U"MMMM", U"YY", U"YYY", U"YYYY", U"HH", U"NN", U"SS",
                                                    U"ZZ", U"ZZZ", U"AP",  U"AM",  U"AMP", U"AMPM"};
  for (std::u32string_view k : kTokens)
    if (t == k) return true;
  return false;
}

// Walks a date pattern over a text (both upper-cased code points), filling
// the date and time fields token by token.
class DatePatternReader {
 public:
  DatePatternReader(std::string_view format, std::string_view text, const TFormatSettings& settings)
      : format_(UpperCodePoints(format)), text_(UpperCodePoints(text)), settings_(settings) {}

  TDateTime Read() {
    // The pattern's last character never starts a token.
    size_t i = 0;
    // Example: "DD.MM.YYYY" over "05.03.2024": DD takes "05", each '.' drops one text character,
    // MM takes "03", and YYYY grows through YY and YYY and takes "2024".
    while (i + 1 < format_.size()) {
      if (!IsTokenLetter(format_[i])) {
        // A pattern character that is not a token letter drops one text character, whatever it is,
        // but never the text's last one.
        if (text_.size() > 1) text_.erase(0, 1);
        ++i;
        continue;
      }
      size_t end = i + 1;
      while (end < format_.size() && IsToken(std::u32string_view(format_).substr(i, end - i + 1))) ++end;
      // At the pattern's end the previous separator is kept for D and M.
      if (end < format_.size()) nextSeparator_ = format_[end];
      // When the text runs out, fields not yet reached keep their defaults (year, month and day 1,
      // time 0).
      if (text_.empty()) break;
      Consume(std::u32string_view(format_).substr(i, end - i));
      i = end;
    }
    return Result();
  }

 private:
  // Deletes and returns up to n characters from the front of the text.
  std::u32string Take(size_t n) {
    std::u32string part = text_.substr(0, n);
    text_.erase(0, std::min(n, text_.size()));
    return part;
  }

  void Consume(std::u32string_view token) {
    if (token == U"D" || token == U"M") {
      size_t p = nextSeparator_ ? text_.find(*nextSeparator_) : std::u32string::npos;
      // D and M read digits up to the next separator; if it is missing or is the first character,
      // nothing is consumed and the field keeps its value.
      if (p != std::u32string::npos && p > 0) (token == U"D" ? day_ : month_) = IntegerOf(Take(p));
    } else if (token == U"DD") {
      day_ = IntegerOf(Take(2));
    } else if (token == U"MM") {
      month_ = IntegerOf(Take(2));
    } else if (token == U"HH") {
      hour_ = IntegerOf(Take(2));
    } else if (token == U"NN") {
      minute_ = IntegerOf(Take(2));
    } else if (token == U"SS") {
      second_ = IntegerOf(Take(2));
    } else if (token == U"ZZ" || token == U"ZZZ") {
      millisecond_ = IntegerOf(Take(3));
    } else if (token == U"DDD") {
      Take(3);
    } else if (token == U"DDDD") {
      // The weekday is only skipped, by the full length of the name whose first three letters
      // match; it sets no field.
      if (const std::u32string* name = FindByFirstThree(settings_.LongDayNames)) Take(name->size());
    } else if (token == U"MMM") {
      ReadShortMonth();
    } else if (token == U"MMMM") {
      ReadLongMonth();
    } else if (token == U"YY") {
      int yy = IntegerOf(Take(2));
      // Two-digit years pivot at 50 around the current century: in 2024, "49" gives 2049 and "50"
      // gives 1950.
      int century = DecodeDateTime(Now()).year / 100 * 100;
      year_ = yy < 50 ? century + yy : century - 100 + yy;
    } else if (token == U"YYYY") {
      year_ = IntegerOf(Take(4));
    } else if (token == U"AP") {
      // Read has already stopped on an empty text, so text_[0] exists; anything other than 'A'
      // means afternoon.
      pm_ = text_[0] != 'A';
      Take(1);
    } else if (token == U"AM" || token == U"AMP" || token == U"AMPM") {
      pm_ = text_.compare(0, 2, U"AM") != 0;
      Take(2);
    }
    // H, N, S, Z, Y, A alone and YYY read nothing.
  }

  template <size_t N>
  std::array<std::u32string, N> Upper(const std::array<std::string, N>& names) const {
    std::array<std::u32string, N> out;
    for (size_t k = 0; k < N; ++k) out[k] = UpperCodePoints(names[k]);
    return out;
  }

  bool FirstThreeMatch(const std::u32string& name) const {
    return text_.size() >= 3 && name.size() >= 3 && text_.compare(0, 3, name, 0, 3) == 0;
  }

  template <size_t N>
  const std::u32string* FindByFirstThree(const std::array<std::string, N>& names) {
    // The names are kept in names_ so the returned pointer stays valid until the next search;
    // found_ gives the callers the month index.
    std::array<std::u32string, N> upper = Upper(names);
    names_.assign(upper.begin(), upper.end());
    for (size_t k = 0; k < N; ++k)
      if (FirstThreeMatch(names_[k])) {
        found_ = static_cast<int>(k);
        return &names_[k];
      }
    return nullptr;
  }

  void ReadShortMonth() {
    // The short names first: Czech June and July share their first three
    // letters ("čer"), their short names ("čvn", "čvc") do not.
    const std::u32string* name = FindByFirstThree(settings_.ShortMonthNames);
    if (!name) name = FindByFirstThree(settings_.LongMonthNames);
    if (!name) return;
    month_ = found_ + 1;
    Take(3);
  }

  void ReadLongMonth() {
    // A whole name first, the longest that fits ("červenec" before "červen");
    // else the first three letters decide.
    auto longNames = Upper(settings_.LongMonthNames);
    int best = -1;
    for (size_t k = 0; k < longNames.size(); ++k)
      if (!longNames[k].empty() && text_.compare(0, longNames[k].size(), longNames[k]) == 0 &&
          (best < 0 || longNames[k].size() > longNames[static_cast<size_t>(best)].size()))
        best = static_cast<int>(k);
    if (best >= 0) {
      month_ = best + 1;
      Take(longNames[static_cast<size_t>(best)].size());
      return;
    }
    if (const std::u32string* name = FindByFirstThree(settings_.LongMonthNames)) {
      month_ = found_ + 1;
      Take(name->size());
    }
  }

  TDateTime Result() const {
    // pm_ adds twelve hours, so 3 becomes 15; the range check rejects anything past 23.
    int hour = pm_ ? hour_ + 12 : hour_;
    bool valid = year_ >= 1 && year_ <= 9999 && month_ >= 1 && month_ <= 12 && day_ >= 1 &&
                 day_ <= DaysInMonth(year_, month_) && hour >= 0 && hour <= 23 && minute_ >= 0 && minute_ <= 59 &&
                 second_ >= 0 && second_ <= 59 && millisecond_ >= 0 && millisecond_ <= 999;
    // A field out of range, such as 31 April, gives 0 rather than raising.
    return valid ? EncodeDateTime(year_, month_, day_, hour, minute_, second_, millisecond_) : 0;
  }

  static int DaysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2000 is a leap year, 1900 is not.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
  }

  std::u32string format_;
  std::u32string text_;
  const TFormatSettings& settings_;
  std::optional<char32_t> nextSeparator_;
  std::vector<std::u32string> names_;
  int found_ = -1;
  int year_ = 1, month_ = 1, day_ = 1, hour_ = 0, minute_ = 0, second_ = 0, millisecond_ = 0;
  bool pm_ = false;
};

}  // namespace

TDateTime DateFromFormat(std::string_view format, std::string_view text, const TFormatSettings& settings) {
  return DatePatternReader(format, text, settings).Read();
}

// ---- the program's files ----

namespace {
std::mutex gIniNameLock;
std::string gDefaultIniFileName;
}  // namespace

std::string ModuleFileName() {
  // The library that holds this code when it was loaded as one (a plug-in),
  // else the program.
  Dl_info info{};
  // dladdr on this function's own address finds the object that contains it; only a shared-library
  // name is resolved with realpath, and otherwise the executable's link is read.
  if (dladdr(reinterpret_cast<void*>(&ModuleFileName), &info) && info.dli_fname) {
    std::string_view name = info.dli_fname;
    if (name.ends_with(".so") || name.find(".so.") != std::string_view::npos) {
      char resolved[PATH_MAX];
      if (realpath(info.dli_fname, resolved)) return resolved;
    }
  }
  char path[PATH_MAX];
  // readlink does not terminate the buffer, so its returned length builds the string.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) throw std::runtime_error("cannot get module path");
  return std::string(path, static_cast<size_t>(n));
}

std::string ModuleDirectory() {
  std::string file = ModuleFileName();
  // Without a slash, npos + 1 wraps to 0 and the result is empty; "/opt/srv/acgi.so" gives
  // "/opt/srv/".
  return file.substr(0, file.rfind('/') + 1);
}

std::string DefaultIniFileName(std::string_view name) {
  {
    // The lock covers only the read of the preset name; deriving a name touches no shared state.
    std::lock_guard<std::mutex> lock(gIniNameLock);
    if (!gDefaultIniFileName.empty()) return gDefaultIniFileName;
  }
  std::string file = name.empty() ? ModuleFileName() : std::string(name);
  size_t slash = file.rfind('/');
  size_t dot = file.rfind('.');
  // A dot counts only after the last slash: "/opt/app.d/server" gives "/opt/app.d/server.ini".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) file.erase(dot);
  return file + ".ini";
}

void SetDefaultIniFileName(std::string path) {
  std::lock_guard<std::mutex> lock(gIniNameLock);
  gDefaultIniFileName = std::move(path);
}

}  // namespace vorlin

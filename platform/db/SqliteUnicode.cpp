/*
 * Replaces SQLite's lower() and upper() with mappings that walk UTF-8 text code point by code
 * point through the case tables of a C.UTF-8 locale created once per process. MapCase drives the
 * walk. DecodeUtf8 either yields a code point or rejects the bytes, which are then copied
 * unchanged. SqlCaseFunction adapts the mappings to SQLite's function interface, and
 * RegisterUnicodeCaseFunctions installs them only when that locale exists.
 */
#include "platform/db/SqliteUnicode.h"

#include <sqlite3.h>

#include <clocale>
#include <cstdint>
#include <cwctype>
#include <locale.h>

#include "platform/core/TextUtil.h"

namespace vorlin {
namespace {

// The case tables of glibc's built-in C.UTF-8 locale; created once, never freed.
locale_t Utf8Locale() {
  // The lambda runs once, on first call; a failed newlocale leaves a zero handle that every caller
  // tests before use.
  static const locale_t locale = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l;
  }();
  return locale;
}

// Decodes one well-formed UTF-8 sequence at text[i]; returns its length, or 0
// when the bytes there are no valid sequence.
size_t DecodeUtf8(std::string_view text, size_t i, char32_t& cp) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  size_t length;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Example: "Č" is C4 8C; C4 selects length 2 with cp 0x04, then cp becomes (0x04 << 6) | 0x0C
    // = 0x10C.
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below min 0x80), values past U+10FFFF and UTF-16
  // surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

template <class Map>
std::string MapCase(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  const locale_t locale = Utf8Locale();
  for (size_t i = 0; i < text.size();) {
    char32_t cp;
    const size_t length = DecodeUtf8(text, i, cp);
    if (length == 0) {  // not UTF-8: the byte stays as it is
      // Only one byte is passed over, so decoding resumes at the very next byte.
      out += text[i++];
      continue;
    }
    const wint_t mapped = map(static_cast<wint_t>(cp), locale);
    AppendUtf8(out, static_cast<char32_t>(mapped));
    i += length;
  }
  return out;
}

template <std::string (*Map)(std::string_view)>
void SqlCaseFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;  // null in, null out
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  // The value is not SQL NULL here, so a null pointer means SQLite could not allocate the UTF-8
  // form.
  if (!text) {
    sqlite3_result_error_nomem(context);
    return;
  }
  // The byte count is read after sqlite3_value_text so it measures the UTF-8 form;
  // SQLITE_TRANSIENT below makes SQLite copy mapped before it goes out of scope.
  const std::string mapped = Map(std::string_view(text, sqlite3_value_bytes(argv[0])));
  sqlite3_result_text64(context, mapped.data(), mapped.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

}  // namespace

std::string Utf8Lower(std::string_view text) {
  // Without the locale, only ASCII goes through the current C locale and every other code point
  // passes through unchanged.
  return MapCase(text, [](wint_t c, locale_t l) { return l ? towlower_l(c, l) : (c < 0x80 ? std::towlower(c) : c); });
}

std::string Utf8Upper(std::string_view text) {
  return MapCase(text, [](wint_t c, locale_t l) { return l ? towupper_l(c, l) : (c < 0x80 ? std::towupper(c) : c); });
}

bool RegisterUnicodeCaseFunctions(sqlite3* db) {
  if (!Utf8Locale()) return false;
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  // Same names and argument count as the built-ins, so these take their place on this connection;
  // the second registration runs only if the first succeeded.
  return sqlite3_create_function_v2(db, "lower", 1, kFlags, nullptr, &SqlCaseFunction<Utf8Lower>, nullptr,
                                    nullptr, nullptr) == SQLITE_OK &&
         sqlite3_create_function_v2(db, "upper", 1, kFlags, nullptr, &SqlCaseFunction<Utf8Upper>, nullptr,
                                    nullptr, nullptr) == SQLITE_OK;
}

}  // namespace vorlin

// Small stateless helpers shared by the web modules, the request contexts and
// the plug-ins: numbers in request texts, dates parsed by a format pattern,
// field type classes, GUID texts (including the scrambled form in which the
// user cookie carries an account identity) and the program's file names.
//
// Texts are UTF-8. Where a rule counts characters (the date pattern walk, name
// lengths), it counts code points, so Czech names match and are cut whole.
// Functions on texts never raise for malformed input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/DateTime.h"
#include "platform/core/FormatSettings.h"
#include "platform/db/FieldTypes.h"

namespace vorlin {

// ---- numbers ----

// Not empty, only the digits 0-9, and fits a signed 32-bit integer.
bool StrIsNumber(std::string_view text);

// A number read from a request text: an integer when the text is one, else a
// float.
struct TNumberValue {
  bool IsInteger = false;
  int Integer = 0;
  double Float = 0;
  double AsDouble() const { return IsInteger ? Integer : Float; }
};

// Accepts digits, blanks (ignored), "+", "-", ".", ",", "E", "e" and the
// settings' decimal separator. A digits-only text within 32 bits is an
// integer; anything else is read as a float with ".", the settings' decimal
// separator, "." again and "," in turn. 1,5 is 1.5 whatever the settings.
bool NumberFromString(std::string_view text, TNumberValue& value,
                      const TFormatSettings& settings = FormatSettings());

// ---- field types ----

// Small integer, integer, word, float, currency, BCD, auto-increment, large
// integer, FMT BCD.
bool isNumericDataType(TFieldType type);
// Date, time, date-time.
bool IsTemporalDataType(TFieldType type);

// ---- texts and paths ----

// The text with the path delimiter "/" appended unless it is empty or already
// ends with "/" or "\".
std::string AddTrailingBackslash(std::string_view text);
// The text between enclosing double quotes (at least two characters); else
// the text.
std::string UnquoteString(std::string_view text);
// Trimmed, without one leading double quote, trimmed again, without one
// trailing double quote.
std::string TrimQuotes(std::string_view text);
// The trimmed text, in double quotes unless it is empty, a decimal number
// (StrIsNumber) or already begins with a double quote.
std::string QuoteIfText(std::string_view text);

// ---- GUID texts ----

// 38 characters, "{...}", and a valid GUID.
bool IsGUIDString(std::string_view text);
// A GUID text's 32 hex digits (upper case) without braces and hyphens; any
// other text unchanged.
std::string GUIDToHex32(std::string_view text);
// The first 32 characters arranged as a brace GUID when they are all hex
// digits; otherwise (or when shorter) the text unchanged.
std::string Hex32ToGUID(std::string_view text);

// The scrambled 32-character form of a GUID text: each hex digit v becomes,
// at random, the code table character at v or at v + 16 (0-based). The same
// GUID yields different texts on different calls. Empty for a non-GUID text.
std::string EncodeGUIDText(std::string_view guidText);
// The brace GUID (upper-case hex) of a scrambled text; empty when the text is
// not exactly 32 characters of the code table.
std::string DecodeGUIDText(std::string_view text);

// Process-wide linear congruential generator: 0 .. n-1. Deterministic from the
// seed that InitEncCode sets; meant for start-up, not for secrets.
uint32_t CGIRandom(uint32_t n);
// Builds the code table: the fixed alphabet shuffled by CGIRandom from a fixed
// seed, so every program that reads the cookie gets the same table. Runs once
// on first use of the table; calling it again rebuilds the same table.
void InitEncCode();
// The 32 distinct letters and digits of the scrambled form.
const std::string& EncCodeTable();

// ---- dates ----

// Parses the text by a pattern of the tokens D DD DDD DDDD M MM MMM MMMM YY
// YYYY HH NN SS ZZ ZZZ AP AM AMP AMPM (any case); other pattern characters
// skip one text character. The pattern's last character never starts a token.
// 0 when the fields do not make a valid date and time.
TDateTime DateFromFormat(std::string_view format, std::string_view text,
                         const TFormatSettings& settings = FormatSettings());

// ---- the program's files ----

// The full file name of the running program, or of the shared library that
// contains this code; raises std::runtime_error("cannot get module path").
std::string ModuleFileName();
// The folder of ModuleFileName, with a trailing "/".
std::string ModuleDirectory();
// The settings file named at start-up (SetDefaultIniFileName) when there is
// one; otherwise the given name, or ModuleFileName when empty, with its
// extension replaced by ".ini" (lower case: names on disk are exact here).
std::string DefaultIniFileName(std::string_view name = {});
// Called once during start-up, before request threads run.
void SetDefaultIniFileName(std::string path);

}  // namespace vorlin

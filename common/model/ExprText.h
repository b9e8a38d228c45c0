// Character-level text helpers of the expression language. Texts are UTF-8;
// the formula functions count, cut and pad by characters, not bytes, and know
// the letters of the Central European alphabets (upper case, collation), so
// that a Czech text behaves as it did in the 8-bit code page. A byte that
// does not start a valid UTF-8 sequence counts as one character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/FormatSettings.h"

namespace vorlin {

// Upper case of ASCII, Latin-1 and Latin Extended-A letters. Every mapping
// keeps the byte length, so offsets into the result match the source.
std::string Utf8UpperCase(std::string_view text);

// Number of characters.
size_t Utf8Length(std::string_view text);
// Byte offset of the character with 0-based index, or text.size() past the end.
size_t Utf8Offset(std::string_view text, size_t charIndex);
// The first character (empty for an empty text).
std::string_view Utf8FirstChar(std::string_view text);

// The character of code page 1250 with that code, as UTF-8.
std::string Cp1250Char(unsigned char code);

// Case-sensitive comparison in the Czech alphabetical order: letters first
// by their base letter (with Č, CH, Ř, Š and Ž as letters of their own),
// then by accents, then lower case before upper case; blanks and punctuation
// before digits, digits before letters. Returns <0, 0 or >0; 0 only for
// identical texts.
int CollatedCompare(std::string_view a, std::string_view b);

// Number texts in the system's style (like the formatting routines of the
// format settings, with a precision in significant digits).
enum class TFloatFormat { ffFixed, ffNumber, ffCurrency, ffExponent };
// ffFixed: "-ddd,dd"; ffNumber: thousands separated; ffCurrency: ffNumber
// with the currency symbol; ffExponent: "-d,ddE+x" with precision mantissa
// digits and at least digits exponent digits. The value is first rounded to
// precision (1 to 15) significant digits; fixed forms whose integer part has
// more digits than that are written in the exponent form instead.
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& settings = FormatSettings());

}  // namespace vorlin

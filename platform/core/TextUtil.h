// Small text helpers shared by every layer: ASCII case rules, trimming,
// number conversion, Base64, wildcard masks and the file-text encodings
// (UTF-8, or code page 1250 for files that come from older installations).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlin {

std::string UpperCase(std::string_view s);  // ASCII letters only
std::string LowerCase(std::string_view s);  // ASCII letters only
bool SameText(std::string_view a, std::string_view b);
bool StartsText(std::string_view prefix, std::string_view s);
bool ContainsText(std::string_view haystack, std::string_view needle);
std::string Trim(std::string_view s);  // removes characters <= ' ' at both ends
std::string_view TrimView(std::string_view s);  // the same, without a copy

// Replacement flags of StringReplace: every occurrence rather than the
// first only; ASCII letters compared regardless of case.
enum TReplaceFlag : unsigned { rfReplaceAll = 1u, rfIgnoreCase = 2u };
using TReplaceFlags = unsigned;
// Text with occurrences of from replaced by to, scanning left to right;
// replaced text is not scanned again. An empty from changes nothing.
std::string StringReplace(std::string_view text, std::string_view from, std::string_view to, TReplaceFlags flags);

// Whole-text integer conversion; no value for empty text, junk or overflow.
std::optional<int64_t> ParseInt64(std::string_view s);
std::optional<int> ParseInt(std::string_view s);

// RFC 2045 alphabet with "=" padding and no line breaks.
std::string Base64Encode(std::string_view bytes);
// Characters outside the alphabet are ignored.
std::string Base64Decode(std::string_view text);

// Wildcard mask match: "*" any run, "?" one character, "[abc]" / "[a-z]" one of
// the set, "[!...]" one not in the set; letters compare regardless of case.
bool MatchesMask(std::string_view text, std::string_view mask);

enum class TextEncoding { Utf8, Cp1250 };

struct DecodedText {
  std::string text;  // UTF-8
  TextEncoding encoding;
};

bool IsValidUtf8(std::string_view bytes);
// Valid UTF-8 is kept as it is (a byte-order mark dropped); anything else is
// read as code page 1250.
DecodedText DecodeFileText(std::string_view bytes);
// UTF-8 text into the given encoding. Characters that code page 1250 cannot
// hold become "?".
std::string EncodeFileText(std::string_view utf8, TextEncoding encoding);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t cp);
std::string Cp1250ToUtf8(std::string_view bytes);
std::string Utf8ToCp1250(std::string_view utf8);

}  // namespace vorlin

/*
 * Carries the INTERNAT regional settings between the options file and a TFormatSettings. The
 * constructor seeds every property from the current settings, Apply reads the section over them
 * and then calls ApplyTo, which checks and writes all of them on a copy before committing.
 * Separator text goes through SeparatorFromText: text made only of digits names a code in code
 * page 1250 (its low byte kept), and any other text gives its own first UTF-8 character. The date,
 * decimal and time separators must come out as one ASCII byte, while the thousand separator is
 * kept as a whole string.
 */
#include "common/model/IP_Usr.h"

#include <algorithm>
#include <stdexcept>

#include "common/model/ZMQIni.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

// Each property is published under a key spelled exactly as its member, which is the name Apply
// reads from the section.
VORLIN_PUBLISH(TInternatSettings, tZMQVisited,
               Published<&TInternatSettings::date_format>("date_format"),
               Published<&TInternatSettings::date_separator>("date_separator"),
               Published<&TInternatSettings::decimal_separator>("decimal_separator"),
               Published<&TInternatSettings::thousand_separator>("thousand_separator"),
               Published<&TInternatSettings::time_format>("time_format"),
               Published<&TInternatSettings::time_separator>("time_separator"))

namespace {

bool IsAllDigits(std::string_view text) {
  // Only ASCII digits count, so a value such as " 44" is taken as text and gives its first
  // character, the blank.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The low byte of a decimal number of any length.
unsigned char LowByteOfDecimal(std::string_view digits) {
  unsigned value = 0;
  // Reducing modulo 256 at every step gives the same result as reducing the whole number, and the
  // value can never overflow however many digits come: "300" goes 3, 30, 300 % 256 = 44.
  for (char digit : digits) value = (value * 10 + static_cast<unsigned>(digit - '0')) % 256;
  return static_cast<unsigned char>(value);
}

// The bytes of the first UTF-8 character; a byte that starts no valid
// sequence stands alone.
std::string FirstCharacter(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  // The length comes from the lead byte. A continuation byte (0x80 to 0xBF) gets 1. The caller has
  // already refused empty text, so text[0] exists.
  size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // A sequence cut short by the end of the text is clipped here and then fails the validity check
  // below, so it falls back to one byte.
  length = std::min(length, text.size());
  if (!IsValidUtf8(text.substr(0, length))) length = 1;
  return std::string(text.substr(0, length));
}

// The settings' single byte becomes a one-byte string, so each property starts out as exactly what
// the settings hold.
std::string SeparatorText(char separator) { return std::string(1, separator); }

// Sets a separator that the settings keep as one byte.
void ApplyByteSeparator(std::string_view name, const std::string& value, char& target) {
  const std::optional<std::string> separator = SeparatorFromText(value);
  // An empty value leaves the setting untouched.
  if (!separator) return;
  // A code above 127 becomes more than one UTF-8 byte in code page 1250 and is refused here; "44"
  // passes and sets ','.
  if (separator->size() != 1 || static_cast<unsigned char>((*separator)[0]) >= 0x80)
    throw std::runtime_error("Regional settings: " + std::string(name) + " \"" + value +
                             "\" must be an ASCII character");
  target = (*separator)[0];
}

void ApplyFormat(const std::string& value, std::string& target) {
  if (!value.empty()) target = value;
}

}  // namespace

std::optional<std::string> SeparatorFromText(std::string_view value) {
  if (value.empty()) return std::nullopt;
  // Codes 0 to 127 come out as the same single ASCII byte.
  if (IsAllDigits(value)) return Cp1250ToUtf8(std::string(1, static_cast<char>(LowByteOfDecimal(value))));
  return FirstCharacter(value);
}

TInternatSettings::TInternatSettings(const TFormatSettings& current)
    : date_format(current.ShortDateFormat),
      date_separator(SeparatorText(current.DateSeparator)),
      decimal_separator(SeparatorText(current.DecimalSeparator)),
      thousand_separator(current.ThousandSeparator),
      time_format(current.LongTimeFormat),
      time_separator(SeparatorText(current.TimeSeparator)) {}

void TInternatSettings::Apply(TZMQIniFile& ini, const std::string& section, TFormatSettings& settings) {
  // The read comes first so that keys missing from the section keep the values the constructor
  // took from the settings.
  Visited_ReadFromIni(*this, ini, section);
  ApplyTo(settings);
}

void TInternatSettings::ApplyTo(TFormatSettings& settings) const {
  // Checked on a copy: a bad value leaves every setting as it was.
  TFormatSettings applied = settings;
  ApplyFormat(date_format, applied.ShortDateFormat);
  ApplyFormat(time_format, applied.LongTimeFormat);
  ApplyByteSeparator("date_separator", date_separator, applied.DateSeparator);
  ApplyByteSeparator("decimal_separator", decimal_separator, applied.DecimalSeparator);
  ApplyByteSeparator("time_separator", time_separator, applied.TimeSeparator);
  // The thousand separator is kept as a string, so a character beyond ASCII is accepted here.
  if (const std::optional<std::string> thousands = SeparatorFromText(thousand_separator))
    applied.ThousandSeparator = *thousands;
  // This is reached only when every separator passed its check; a throw above leaves settings
  // unchanged.
  settings = std::move(applied);
}

}  // namespace vorlin

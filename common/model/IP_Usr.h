// The regional settings of the process as the options file's section
// INTERNAT states them: date and time formats and the four separators. The
// main module applies them once per options build; every formatting routine
// of the process then reads them (FormatSettings).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/model/ZMVisited.h"
#include "platform/core/FormatSettings.h"

namespace vorlin {

class TZMQIniFile;

class TInternatSettings : public tZMQVisited {
 public:
  VORLIN_PUBLISHED_CLASS(TInternatSettings)
  // The properties start as the given settings are now.
  explicit TInternatSettings(const TFormatSettings& current = FormatSettings());

  // Published: formats as FormatDateTime reads them; a separator is either
  // one character or a number, the code of the character in code page 1250.
  std::string date_format;         // short date format
  std::string date_separator;
  std::string decimal_separator;
  std::string thousand_separator;
  std::string time_format;         // long time format
  std::string time_separator;

  // Reads the section (missing keys keep the values above) and applies the
  // result to settings. Throws std::runtime_error when a separator that the
  // settings keep as one byte names a character beyond ASCII.
  void Apply(TZMQIniFile& ini, const std::string& section, TFormatSettings& settings = FormatSettings());
  // The properties into settings; an empty value leaves its setting alone.
  void ApplyTo(TFormatSettings& settings) const;
};

// The character (UTF-8) that a separator value names: a value of digits
// only is a character code, of which the low byte counts (so 300 is 44,
// ","), read in code page 1250; any other value gives its first character.
// None for an empty value.
std::optional<std::string> SeparatorFromText(std::string_view value);

}  // namespace vorlin

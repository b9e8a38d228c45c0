// The regional settings of the options file's section INTERNAT: what each
// value makes of the process's formats, read from a real INI file.
#include "common/model/IP_Usr.h"

#include <gtest/gtest.h>

#include "common/model/ZMQIni.h"
#include "tests/support/TempDir.h"

namespace vorlin {
namespace {

using testing::TempDir;

// TInternatSettings takes its starting values from the TFormatSettings it is given, so the two
// separators changed on the Czech defaults (slash for dates, space for thousands) appear in its
// text fields, while the untouched ones keep the Czech values such as d.M.yyyy and H:mm:ss.
TEST(InternatSettingsTest, StartsFromTheCurrentFormats) {
  TFormatSettings current = TFormatSettings::Czech();
  current.DateSeparator = '/';
  current.ThousandSeparator = " ";
  const TInternatSettings settings(current);
  EXPECT_EQ(settings.date_format, "d.M.yyyy");
  EXPECT_EQ(settings.date_separator, "/");
  EXPECT_EQ(settings.decimal_separator, ",");
  EXPECT_EQ(settings.thousand_separator, " ");
  EXPECT_EQ(settings.time_format, "H:mm:ss");
  EXPECT_EQ(settings.time_separator, ":");
}

// SeparatorFromText returns no value for empty text, which means "leave unchanged". Text made only
// of digits is read as a character code and cut to its low byte, so 302 gives 302 - 256 = 46,
// which is ".". Code 160 is turned through code page 1250 into its two-byte UTF-8 form. Any other
// text gives its first character, taken as a whole UTF-8 character when it is multibyte.
TEST(InternatSettingsTest, SeparatorValues) {
  struct Case {
    const char* value;
    std::optional<std::string> separator;
  } cases[] = {
      {"", std::nullopt},                 // unchanged
      {"46", "."},                        // a character code
      {"302", "."},                       // its low byte: 302 - 256
      {"18446744073709551660", ","},     // 2^64 + 44: the low byte of a number beyond 64 bits
      {"160", "\xC2\xA0"},                // code page 1250: no-break space
      {"0", std::string(1, '\0')},
      {"-", "-"},                         // not all digits: the first character
      {"-46", "-"},
      {"4a", "4"},
      {" 46", " "},
      {"čárka", "č"},                     // a whole UTF-8 character
  };
  // The value is streamed in quotes so a failing case can be told apart, including the empty one.
  for (const Case& c : cases) EXPECT_EQ(SeparatorFromText(c.value), c.separator) << '"' << c.value << '"';
}

// The OPTIONS section also has a date_separator key, but only the named section is read, so the
// date separator comes from code 45 ("-"). The value ".x" is not all digits and yields its first
// character. Code 160 gives a two-byte string, which is accepted because ThousandSeparator holds a
// string.
TEST(InternatSettingsTest, ApplyReadsTheSectionIntoTheFormats) {
  TempDir folder;
  const std::string fileName = folder.Write("vorlin.ini",
                                            "[OPTIONS]\ndate_separator=9\n"
                                            "[INTERNAT]\n"
                                            "date_format=yyyy-mm-dd\n"
                                            "time_format=hh:nn\n"
                                            "date_separator=45\n"
                                            "decimal_separator=.x\n"
                                            "thousand_separator=160\n"
                                            "time_separator=\n");
  TZMQIniFile ini(fileName);
  TFormatSettings target = TFormatSettings::Czech();
  TInternatSettings settings(target);
  // Apply reads the keys of the INTERNAT section and writes the results into target; the settings
  // start from target itself.
  settings.Apply(ini, "INTERNAT", target);
  EXPECT_EQ(target.ShortDateFormat, "yyyy-mm-dd");
  EXPECT_EQ(target.LongTimeFormat, "hh:nn");
  EXPECT_EQ(target.DateSeparator, '-');
  EXPECT_EQ(target.DecimalSeparator, '.');
  EXPECT_EQ(target.ThousandSeparator, "\xC2\xA0");
  EXPECT_EQ(target.TimeSeparator, ':');  // empty: unchanged
  // "ddddd" formats with ShortDateFormat, so the new yyyy-mm-dd format and "-" separator reach
  // real formatting: 13 December 2026 gives 2026-12-13.
  EXPECT_EQ(FormatDateTime("ddddd", EncodeDateTime(2026, 12, 13, 0, 0, 0, 0), target), "2026-12-13");
}

// An empty field means "leave this format as it is", not "reset it". The slash set on target
// before ApplyTo therefore survives, and every other format stays equal to a fresh Czech set.
TEST(InternatSettingsTest, EmptyValuesChangeNothing) {
  TFormatSettings target = TFormatSettings::Czech();
  target.DateSeparator = '/';
  TInternatSettings settings(target);
  settings.date_format.clear();
  settings.time_format.clear();
  settings.date_separator.clear();
  settings.decimal_separator.clear();
  settings.thousand_separator.clear();
  settings.time_separator.clear();
  settings.ApplyTo(target);
  const TFormatSettings czech = TFormatSettings::Czech();
  EXPECT_EQ(target.ShortDateFormat, czech.ShortDateFormat);
  EXPECT_EQ(target.LongTimeFormat, czech.LongTimeFormat);
  EXPECT_EQ(target.DateSeparator, '/');
  EXPECT_EQ(target.DecimalSeparator, czech.DecimalSeparator);
  EXPECT_EQ(target.ThousandSeparator, czech.ThousandSeparator);
  EXPECT_EQ(target.TimeSeparator, czech.TimeSeparator);
}

// The date, decimal and time separators are single bytes; a character
// beyond ASCII cannot be one and is refused whole, changing nothing.
TEST(InternatSettingsTest, ByteSeparatorBeyondAsciiIsRefused) {
  // Both values become more than one byte: 160 through code page 1250, and "č" as UTF-8.
  for (const char* value : {"160", "č"}) {
    TFormatSettings target = TFormatSettings::Czech();
    TInternatSettings settings(target);
    // date_format is valid, but it must stay unapplied after the refusal, which shows that ApplyTo
    // changes nothing when any field is refused.
    settings.date_format = "yyyy";
    settings.decimal_separator = value;
    try {
      settings.ApplyTo(target);
      // This line is reached only when ApplyTo returns without throwing.
      ADD_FAILURE() << value << " was accepted";
    } catch (const std::runtime_error& error) {
      // The message has to name the key that was refused.
      EXPECT_NE(std::string(error.what()).find("decimal_separator"), std::string::npos) << error.what();
    }
    EXPECT_EQ(target.DecimalSeparator, ',');
    EXPECT_EQ(target.ShortDateFormat, "d.M.yyyy");
  }
}

}  // namespace
}  // namespace vorlin

/*
 * Checks the pieces the calendar page is built from, using Czech format settings.
 * CalendarMonthSheet gives one month's table rows and CalendarViewOf gives the selected date and
 * the shown month. JavaScriptLinkLiteral gives the element id in each day link, and two more
 * functions give the month options and weekday names. Helpers assemble the expected HTML cell by
 * cell, so each test spells out its week layout in letters, and two further helpers replay a
 * browser's decoding of a day link.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/DateTime.h"
#include "platform/core/FormatSettings.h"
#include "server/pages/CntxKalendar.h"

namespace vorlin {
namespace {

// A function-local static, built once on first use and shared by every call.
const TFormatSettings& Czech() {
  static const TFormatSettings settings = TFormatSettings::Czech();
  return settings;
}

// Blank cell that pads the week before the 1st and after the last day; compared byte for byte.
const std::string kEmpty = "<td class=\"CalEmpty\">&nbsp</td>";

std::string Empties(int count) {
  std::string r;
  for (int i = 0; i < count; ++i) r += kEmpty;
  return r;
}

// Day link as the sheet writes it. The date has no leading zeros, so 5 March 2024 is 5.3.2024, and
// idLiteral is inserted as given, already quoted.
std::string Cell(std::string_view cssClass, int day, int month, int year, std::string_view idLiteral = "'datum'") {
  const std::string date = std::to_string(day) + "." + std::to_string(month) + "." + std::to_string(year);
  return "<td align=\"right\" class=\"" + std::string(cssClass) +
         "\"><a href=\"javascript:winMain.document.getElementById(" + std::string(idLiteral) + ").value='" +
         date + "';window.close();\">" + std::to_string(day) + "</a></td>";
}

// Consecutive days from firstDay with the classes given by letters:
// N normal, S Saturday, U Sunday, T today, C the selected day.
std::string Cells(int firstDay, std::string_view classes, int month, int year) {
  std::string r;
  int day = firstDay;
  for (char c : classes) {
    // Any letter other than S, U, T or C gives CalNormal. For example, Cells(8, "NNTNNCU", 2,
    // 2021) yields days 8 to 14, with 10 as today and 13 as the selected day.
    std::string_view cls = c == 'S'   ? "CalSaturday"
                           : c == 'U' ? "CalSunday"
                           : c == 'T' ? "CalToday"
                           : c == 'C' ? "CalCurrent"
                                      : "CalNormal";
    r += Cell(cls, day++, month, year);
  }
  return r;
}

// Midnight of the date; adding a fraction of a day, as +0.75 below, gives a time of day.
TDateTime Day(int year, int month, int day) { return EncodeDateTime(year, month, day); }

std::string Sheet(int year, int month, TDateTime selected, TDateTime today, std::string_view id = "datum") {
  return CalendarMonthSheet(year, month, selected, today, id, Czech());
}

size_t Count(std::string_view text, std::string_view what) {
  size_t n = 0;
  // The search resumes one past each hit, so overlapping matches are counted too.
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// February 2021 begins on a Monday and ends on a Sunday: four whole weeks,
// no blank cells, every row opened and closed by the day loop.
TEST(CalendarMonthSheet, MonthFromMondayToSunday) {
  // 13.2.2021 is a Saturday but marked C: the selected day's class replaces the weekend class.
  const std::string expected = "<tr>" + Cells(1, "NNNNNSU", 2, 2021) + "</tr>" +  //
                               "<tr>" + Cells(8, "NNTNNCU", 2, 2021) + "</tr>" +  //
                               "<tr>" + Cells(15, "NNNNNSU", 2, 2021) + "</tr>" +  //
                               "<tr>" + Cells(22, "NNNNNSU", 2, 2021) + "</tr>";
  EXPECT_EQ(Sheet(2021, 2, Day(2021, 2, 13), Day(2021, 2, 10)), expected);
}

TEST(CalendarMonthSheet, LeapFebruaryWithBlankCellsAndNoClosingRow) {
  // 1.2.2024 is a Thursday, 29.2.2024 a Thursday; today lies elsewhere and
  // the time of day of both dates does not matter.
  const std::string expected = "<tr>" + Empties(3) + Cells(1, "NNSU", 2, 2024) + "</tr>" +  //
                               "<tr>" + Cells(5, "NNNNNSU", 2, 2024) + "</tr>" +             //
                               "<tr>" + Cells(12, "NNNNNSU", 2, 2024) + "</tr>" +            //
                               "<tr>" + Cells(19, "NNNNNSU", 2, 2024) + "</tr>" +            //
                               "<tr>" + Cells(26, "NNNC", 2, 2024) + Empties(3);
  // The selection is 29.2 at 18:00 yet still matches day 29, so only the date part is compared.
  EXPECT_EQ(Sheet(2024, 2, Day(2024, 2, 29) + 0.75, Day(2000, 1, 1) + 0.5), expected);
}

TEST(CalendarMonthSheet, MonthEdges) {
  // March 2021: from Monday, ends on Wednesday 31.
  const std::string march = Sheet(2021, 3, Day(2021, 1, 1), Day(2021, 1, 1));
  EXPECT_EQ(march.rfind("<tr>" + Cells(1, "NNNNNSU", 3, 2021) + "</tr>", 0), 0u);
  EXPECT_TRUE(march.ends_with("<tr>" + Cells(29, "NNN", 3, 2021) + Empties(4)));
  EXPECT_EQ(Count(march, "<a href"), 31u);
  // Five rows are opened but only four closed, because the sheet leaves the last, partial row
  // open.
  EXPECT_EQ(Count(march, "<tr>"), 5u);
  EXPECT_EQ(Count(march, "</tr>"), 4u);

  // December 2024: 1.12. is a Sunday, 31.12. a Tuesday.
  const std::string december = Sheet(2024, 12, Day(2024, 12, 25), Day(2024, 1, 1));
  // 1.12.2024 is a Sunday, so the first row is six blanks and the 1st alone.
  EXPECT_EQ(december.rfind("<tr>" + Empties(6) + Cells(1, "U", 12, 2024) + "</tr>", 0), 0u);
  EXPECT_TRUE(december.ends_with("<tr>" + Cells(30, "NN", 12, 2024) + Empties(5)));
  EXPECT_EQ(Count(december, "<a href"), 31u);
  // At the week boundary, Saturday 21 and Sunday 22 close a row; then 23 and 24 are normal and 25,
  // the selected day, is CalCurrent.
  EXPECT_NE(december.find(Cells(21, "SU", 12, 2024) + "</tr><tr>" + Cells(23, "NNC", 12, 2024)),
            std::string::npos);
}

TEST(CalendarMonthSheet, TodayWinsOverSelectedAndSelectedOverWeekend) {
  // 13.2.2021 is a Saturday.
  EXPECT_NE(Sheet(2021, 2, Day(2021, 2, 13), Day(2021, 2, 13)).find(Cell("CalToday", 13, 2, 2021)),
            std::string::npos);
  EXPECT_NE(Sheet(2021, 2, Day(2021, 2, 13), Day(2021, 2, 1)).find(Cell("CalCurrent", 13, 2, 2021)),
            std::string::npos);
  EXPECT_NE(Sheet(2021, 2, Day(2021, 2, 14), Day(2021, 2, 1)).find(Cell("CalSaturday", 13, 2, 2021)),
            std::string::npos);
}

// What a browser does with the href of a day link before it runs the
// script: attribute entities decoded, then the javascript: URL
// percent-decoded.
std::string BrowserScriptOfLink(std::string_view sheet) {
  const std::string_view open = "href=\"javascript:";
  // Only the first day link is taken; its attribute runs to the next double quote.
  const size_t begin = sheet.find(open) + open.size();
  const std::string_view attribute = sheet.substr(begin, sheet.find('"', begin) - begin);
  std::string decoded;
  for (size_t i = 0; i < attribute.size(); ++i) {
    if (attribute[i] == '&') {
      const size_t end = attribute.find(';', i);
      const std::string_view entity = attribute.substr(i, end - i + 1);
      // Only &amp;, &lt; and &gt; are told apart; any other entity becomes a double quote, which
      // is what &quot; stands for.
      decoded += entity == "&amp;" ? '&' : entity == "&lt;" ? '<' : entity == "&gt;" ? '>' : '"';
      i = end;
    } else {
      decoded += attribute[i];
    }
  }
  std::string script;
  for (size_t i = 0; i < decoded.size(); ++i) {
    if (decoded[i] == '%' && i + 2 < decoded.size()) {
      script += static_cast<char>(std::strtol(decoded.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      script += decoded[i];
    }
  }
  return script;
}

// Reads a single-quoted JavaScript literal at text[at]; at moves past it.
std::string ReadJsLiteral(std::string_view text, size_t& at) {
  EXPECT_EQ(text[at], '\'');
  std::string value;
  for (++at; at < text.size() && text[at] != '\''; ++at) {
    if (text[at] != '\\') {
      value += text[at];
      continue;
    }
    const char e = text[++at];
    if (e == 'x') {
      value += static_cast<char>(std::strtol(std::string(text.substr(at + 1, 2)).c_str(), nullptr, 16));
      at += 2;
    } else {
      value += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
    }
  }
  ++at;
  return value;
}

TEST(CalendarMonthSheet, HostileElementIdStaysInsideItsLiteral) {
  // One string holding a quote, a closing tag, a script tag, a percent escape, an ampersand, a
  // newline and a backslash, each needing its own escape.
  const std::string hostile = "x');alert(1);//</a><script>alert(\"2\")</script>%27)&\n\\";
  // ' becomes \', < becomes \x3C, > becomes &gt;, " becomes \&quot;, % becomes \x25 and & becomes
  // &amp;. The \x25 form contains no percent sign, so the browser's percent-decoding cannot turn
  // %27 into a quote.
  EXPECT_EQ(JavaScriptLinkLiteral(hostile),
            "'x\\');alert(1);//\\x3C/a&gt;\\x3Cscript&gt;alert(\\&quot;2\\&quot;)\\x3C/script&gt;"
            "\\x2527)&amp;\\n\\\\'");

  const std::string sheet = Sheet(2021, 2, Day(2021, 2, 13), Day(2021, 2, 10), hostile);
  EXPECT_EQ(sheet.find("<script"), std::string::npos);
  // All 28 days of February 2021 keep their own opening and closing link tags, so the id ended no
  // link early.
  EXPECT_EQ(Count(sheet, "<a href"), 28u);
  EXPECT_EQ(Count(sheet, "</a>"), 28u);

  const std::string script = BrowserScriptOfLink(sheet);
  const std::string_view prefix = "winMain.document.getElementById(";
  ASSERT_EQ(script.rfind(prefix, 0), 0u) << script;
  size_t at = prefix.size();
  // After entity decoding, percent decoding and the JavaScript escapes, the literal gives back the
  // id exactly. The rest of the script is the fixed tail with the date of the 1st.
  EXPECT_EQ(ReadJsLiteral(script, at), hostile);
  EXPECT_EQ(script.substr(at), ").value='1.2.2021';window.close();");
}

TEST(CalendarViewOf, SelectedDateAndShownMonth) {
  // CalendarViewOf gets today plus 0.4 of a day, yet the expected Selected is midnight, so the
  // chosen date has its time dropped.
  const TDateTime today = Day(2025, 6, 17);
  struct Case {
    const char* calDate;
    int calMonth, calYear;
    TDateTime selected;
    int month, year;
  } cases[] = {
      {"5.3.2024", 0, 0, Day(2024, 3, 5), 3, 2024},
      {"", 0, 0, today, 6, 2025},
      {"nonsense", 0, 0, today, 6, 2025},
      {"31.2.2024", 0, 0, today, 6, 2025},
      {"5.3.2024", 13, 2024, Day(2024, 3, 5), 1, 2024},
      {"5.3.2024", 24, 2023, Day(2024, 3, 5), 12, 2023},
      {"5.3.2024", 7, 0, Day(2024, 3, 5), 3, 2024},
      {"5.3.2024", -1, 2020, Day(2024, 3, 5), 3, 2024},
      {"", 9, 1999, today, 9, 1999},
  };
  // An empty, unreadable or impossible date such as 31.2.2024 selects today. CalMonth and CalYear
  // set the shown month only when both are positive, so 7 with year 0 and -1 with 2020 fall back
  // to the selected date's month. 24 with 2023 folds to 12/2023.
  for (const auto& c : cases) {
    const TCalendarView view = CalendarViewOf(c.calDate, c.calMonth, c.calYear, today + 0.4, Czech());
    EXPECT_EQ(view.Selected, c.selected) << c.calDate << " " << c.calMonth << " " << c.calYear;
    EXPECT_EQ(view.Month, c.month) << c.calDate << " " << c.calMonth << " " << c.calYear;
    EXPECT_EQ(view.Year, c.year) << c.calDate << " " << c.calMonth << " " << c.calYear;
  }
}

TEST(CalendarPieces, MonthOptionsAndWeekdayNames) {
  // All twelve months in order, only the given month marked selected, with the markup matched
  // exactly.
  EXPECT_EQ(CalendarMonthOptions(2, Czech()),
            "<option  value=1>leden<option  value=2 selected>únor<option  value=3>březen"
            "<option  value=4>duben<option  value=5>květen<option  value=6>červen"
            "<option  value=7>červenec<option  value=8>srpen<option  value=9>září"
            "<option  value=10>říjen<option  value=11>listopad<option  value=12>prosinec");
  // Weekday names begin with Monday, in the column order of the sheet.
  EXPECT_EQ(CalendarWeekdayNames(Czech()),
            "<td>po</td><td>út</td><td>st</td><td>čt</td><td>pá</td><td>so</td><td>ne</td>");
}

}  // namespace
}  // namespace vorlin

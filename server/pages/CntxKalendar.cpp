/*
 * Builds the calendar pop-up page. CalendarViewOf turns the request's date, month and year into
 * the shown month and the selected day. CalendarMonthSheet, CalendarMonthOptions and
 * CalendarWeekdayNames render that view as table rows, option elements and header cells.
 * TCalendarContext reads today once in InitContext and derives its view from the published fields
 * there, then answers the template's tags from that view in ProcessTag, so InitContext must run
 * before tags are processed. Every value written into a day link passes through
 * JavaScriptLinkLiteral.
 */
#include "server/pages/CntxKalendar.h"

#include <cmath>

#include "common/html/acgiHtml.h"
#include "common/html/validator.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

namespace {

// One blank table cell, written before the 1st and after the last day to fill out a week row.
constexpr std::string_view kEmptyCell = "<td class=\"CalEmpty\">&nbsp</td>";

// Drops the time of day so that a date compares equal to the same day at any hour; std::trunc
// rounds toward zero.
TDateTime WholeDay(TDateTime d) { return std::trunc(d); }

// Column of a day in a week that starts on Monday: 0 Monday ... 6 Sunday.
int MondayColumn(TDateTime day) { return (DecodeDateTime(day).dayOfWeek + 6) % 7; }

// December is answered directly because the next month's 1st would need month 13; other months
// subtract consecutive firsts, so February of a leap year gives 29.
int DaysInMonth(int year, int month) {
  if (month == 12) return 31;
  return static_cast<int>(EncodeDateTime(year, month + 1, 1) - EncodeDateTime(year, month, 1));
}

void AppendEmptyCells(std::string& out, int count) {
  for (int i = 0; i < count; ++i) out.append(kEmptyCell);
}

// The order of the tests sets precedence: a day that is both today and selected gets CalToday, and
// the weekend classes apply only to days that are neither.
std::string_view DayClass(TDateTime day, int column, TDateTime today, TDateTime selected) {
  if (day == today) return "CalToday";
  if (day == selected) return "CalCurrent";
  if (column == 5) return "CalSaturday";
  if (column == 6) return "CalSunday";
  return "CalNormal";
}

// elementLiteral must already come from JavaScriptLinkLiteral, while dateText is converted here;
// both end up inside the javascript: href.
void AppendDayCell(std::string& out, std::string_view cssClass, std::string_view elementLiteral,
                   std::string_view dateText, int dayNumber) {
  out.append("<td align=\"right\" class=\"").append(cssClass);
  out.append("\"><a href=\"javascript:winMain.document.getElementById(").append(elementLiteral);
  out.append(").value=").append(JavaScriptLinkLiteral(dateText));
  out.append(";window.close();\">").append(std::to_string(dayNumber)).append("</a></td>");
}

}  // namespace

// For the text 50% the literal before HTML encoding is '50\x25'; the search resumes four
// characters on, so the inserted \x25 is not scanned again.
std::string JavaScriptLinkLiteral(std::string_view text) {
  std::string literal = "'";
  AppendJavaScriptEscaped(literal, text);
  literal += '\'';
  // The escaper never writes "%" itself, so every one found came from text.
  for (size_t at = literal.find('%'); at != std::string::npos; at = literal.find('%', at + 4))
    literal.replace(at, 1, "\\x25");
  // Encoding comes last, after all JavaScript escaping, so the literal's quotes and ampersands
  // stay inside the double-quoted href.
  return ZMQHTMLEncode(literal);
}

TCalendarView CalendarViewOf(std::string_view calDate, int calMonth, int calYear, TDateTime today,
                             const TFormatSettings& settings) {
  TCalendarView view;
  TDateTime parsed = 0;
  // A non-empty calDate that TryStrToDate rejects falls back to today, just like an empty one.
  view.Selected = WholeDay(!calDate.empty() && TryStrToDate(calDate, parsed, settings) ? parsed : today);
  if (calMonth > 0 && calYear > 0) {
    // Months above 12 wrap without changing the year: calMonth 14 gives (13 % 12) + 1 = 2,
    // February of calYear.
    view.Month = (calMonth - 1) % 12 + 1;
    view.Year = calYear;
  } else {
    const DateParts parts = DecodeDateTime(view.Selected);
    view.Month = parts.month;
    view.Year = parts.year;
  }
  return view;
}

std::string CalendarMonthSheet(int year, int month, TDateTime selected, TDateTime today,
                               std::string_view elementID, const TFormatSettings& settings) {
  const TDateTime first = EncodeDateTime(year, month, 1);
  const int days = DaysInMonth(year, month);
  // The number of blanks before the 1st equals its Monday column: a month starting on a Thursday
  // (column 3) gets three.
  const int leading = MondayColumn(first);
  // Blanks after the last day fill its week to Sunday: a month ending on a Wednesday (column 2)
  // gets 6 - 2 = 4.
  const int trailing = 6 - MondayColumn(first + days - 1);
  // Both are truncated so that DayClass's equality tests compare whole days.
  today = WholeDay(today);
  selected = WholeDay(selected);
  const std::string elementLiteral = JavaScriptLinkLiteral(elementID);

  std::string out;
  // Only a capacity estimate; the string grows past it when needed.
  out.reserve(static_cast<size_t>(days) * (160 + elementLiteral.size()) + 7 * kEmptyCell.size() + 64);
  // The first row is opened here only when blanks precede the 1st; otherwise the loop opens it at
  // column 0.
  if (leading > 0) {
    out.append("<tr>");
    AppendEmptyCells(out, leading);
  }
  int column = leading;
  for (int n = 1; n <= days; ++n) {
    // column reaches 7 after a Sunday and wraps to 0 here, which opens the next row.
    column %= 7;
    if (column == 0) out.append("<tr>");
    const TDateTime day = first + (n - 1);
    AppendDayCell(out, DayClass(day, column, today, selected), elementLiteral, DateToStr(day, settings), n);
    if (column == 6) out.append("</tr>");
    ++column;
  }
  AppendEmptyCells(out, trailing);
  return out;
}

std::string CalendarMonthOptions(int shownMonth, const TFormatSettings& settings) {
  std::string out;
  for (int i = 1; i <= 12; ++i) {
    out.append("<option  value=").append(std::to_string(i));
    if (i == shownMonth) out.append(" selected");
    // January is read from index 0, so LongMonthNames must hold twelve entries.
    out.append(">").append(settings.LongMonthNames[static_cast<size_t>(i - 1)]);
  }
  return out;
}

std::string CalendarWeekdayNames(const TFormatSettings& settings) {
  std::string out;
  // i % 7 reads indices 1 to 6 and then 0, so index 0 of ShortDayNames is written last, in the
  // Sunday column.
  for (int i = 1; i <= 7; ++i)
    out.append("<td>").append(settings.ShortDayNames[static_cast<size_t>(i % 7)]).append("</td>");
  return out;
}

// ---- TCalendarContext ----

VORLIN_PUBLISH_ABSTRACT(TCalendarContext, tRequestContext,
                        Published<&TCalendarContext::CalDate>("CalDate"),
                        Published<&TCalendarContext::CalElementID>("CalElementID"),
                        Published<&TCalendarContext::CalMonth>("CalMonth").Default(0),
                        Published<&TCalendarContext::CalYear>("CalYear").Default(0))

void TCalendarContext::InitContext() {
  // The base context runs first; when it leaves the context uninitialised, no view is built and
  // ProcessTag answers no tags of its own.
  tRequestContext::InitContext();
  if (!Initialized) return;
  today_ = WholeDay(Now());
  view_ = CalendarViewOf(CalDate, CalMonth, CalYear, today_);
}

void TCalendarContext::ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                                  std::string& replaceText) {
  // The base class gets the first chance at every tag; a tag it filled is left untouched.
  tRequestContext::ProcessTag(tag, tagName, tagParams, replaceText);
  if (!replaceText.empty() || !Initialized) return;
  if (SameText(tagName, "tag_calcontent")) {
    replaceText = CalendarMonthSheet(view_.Year, view_.Month, view_.Selected, today_, CalElementID);
  } else if (SameText(tagName, "tag_monthselcontent")) {
    replaceText = CalendarMonthOptions(view_.Month);
  } else if (SameText(tagName, "tag_weekdaynames")) {
    replaceText = CalendarWeekdayNames();
  } else if (SameText(tagName, "tag_monthname")) {
    // CalendarViewOf keeps view_.Month in 1 to 12, so the index stays within 0 to 11.
    replaceText = FormatSettings().LongMonthNames[static_cast<size_t>(view_.Month - 1)];
  } else if (SameText(tagName, "CalDate")) {
    replaceText = DateToStr(view_.Selected);
  } else if (SameText(tagName, "CalElementID")) {
    replaceText = ZMQHTMLEncode(CalElementID);
  } else if (SameText(tagName, "CalMonth")) {
    replaceText = std::to_string(view_.Month);
  } else if (SameText(tagName, "CalYear")) {
    replaceText = std::to_string(view_.Year);
  }
}

std::string TCalendarContext::TemplateFile() {
  return ResolveTemplatePath("calendar.html", Options.path_to_templates);
}

}  // namespace vorlin

// The calendar pop-up: a month sheet for a date picker. Clicking a day writes
// the date into an input element of the window that opened the pop-up (it
// must be reachable under the name winMain) and closes the pop-up.
//
// The free functions build the page's pieces from plain values; the page
// context TCalendarContext reads the request and hands them its values.
//
// Request values reach the page only encoded for the place where they land:
// the element id in the day links is a JavaScript string literal inside an
// HTML attribute of a javascript: link, and the CalElementID tag is
// HTML-encoded.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/DateTime.h"
#include "platform/core/FormatSettings.h"
#include "server/pages/ReqCntx.h"

namespace vorlin {

// The month a calendar shows and the date selected in it.
struct TCalendarView {
  TDateTime Selected = 0;  // a whole day
  int Month = 1;           // 1 to 12
  int Year = 1;
};

// Selected: calDate read with the short date format, or today when it is
// empty or not a date. With calMonth and calYear both above 0 the calendar
// shows month (calMonth - 1) mod 12 + 1 of calYear (the year is not carried);
// otherwise the month of the selected date.
TCalendarView CalendarViewOf(std::string_view calDate, int calMonth, int calYear, TDateTime today,
                             const TFormatSettings& settings = FormatSettings());

// The rows of one month, weeks from Monday to Sunday: blank cells (class
// CalEmpty) before the 1st and after the last day; one cell per day whose
// class is CalToday, CalCurrent (the selected day), CalSaturday, CalSunday or
// CalNormal, in that order of precedence, holding a link that puts the day's
// date (short date format) into the element elementID of winMain. The last
// row is closed only when the month ends on a Sunday.
std::string CalendarMonthSheet(int year, int month, TDateTime selected, TDateTime today,
                               std::string_view elementID, const TFormatSettings& settings = FormatSettings());

// Twelve <option> elements with the long month names; shownMonth is selected.
std::string CalendarMonthOptions(int shownMonth, const TFormatSettings& settings = FormatSettings());

// Seven <td> cells with the short day names from Monday to Sunday.
std::string CalendarWeekdayNames(const TFormatSettings& settings = FormatSettings());

// text as a single-quoted JavaScript string literal for a javascript: link,
// encoded for a double-quoted HTML attribute. Besides the usual escapes "%"
// is written as \x25, since the browser percent-decodes a javascript: URL
// before it runs the script.
std::string JavaScriptLinkLiteral(std::string_view text);

// The page of the calendar pop-up, template "calendar.html". Request fields:
// CalDate (the selected date), CalElementID (the input element in the
// opening window), CalMonth and CalYear (the month to show). Tags, names
// compared without regard to case: tag_calcontent (the month sheet),
// tag_monthselcontent, tag_weekdaynames, tag_monthname (the shown month's long
// name), CalDate (the selected date), CalElementID (HTML-encoded), CalMonth
// and CalYear (the shown month and year).
class TCalendarContext : public tRequestContext {
 public:
  VORLIN_PUBLISHED_CLASS(TCalendarContext)
  using tRequestContext::tRequestContext;

  // Published.
  std::string CalDate;
  std::string CalElementID;
  int CalMonth = 0;
  int CalYear = 0;

  // Valid after construction while the context is initialised.
  const TCalendarView& View() const { return view_; }

  void InitContext() override;
  void ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                  std::string& replaceText) override;
  std::string TemplateFile() override;

 private:
  TCalendarView view_;
  TDateTime today_ = 0;  // read once, so the page agrees with itself at midnight
};

}  // namespace vorlin

/*
 * Checks the calendar page context from request to HTML. ContextFixture turns a GET request into a
 * TCalendarContext, and the test inspects the view that the context derives from CalDate, CalMonth
 * and CalYear. It then renders against a calendar.html written into the fixture's templates
 * folder, or against the application's bundled one, and searches the text for expanded tags, day
 * links and encoded request values.
 */
#include <gtest/gtest.h>

#include <string>

#include "server/pages/CntxKalendar.h"
#include "tests/pages/PagesTestSupport.h"

namespace vorlin::testing {
namespace {

// The page template comes from the templates folder; the request's values
// land in the page encoded, the tags answer in any case of their names.
TEST(CalendarContext, RendersCalendarTemplateWithRequestValues) {
  // CalMonth=13 with CalYear=2024 is folded into 1..12 and the year does not move, so the shown
  // month is 1/2024. The element id decodes to x"><script>.
  ContextFixture f("GET", "/Cal",
                   "CalDate=5.3.2024&CalElementID=x%22%3E%3Cscript%3E&CalMonth=13&CalYear=2024");
  f.templates.Write("calendar.html",
                    "<#CalMonth>/<#calyear>|<#TAG_MONTHNAME>|<#caldate>|<#CalElementID>|"
                    "<#tag_weekdaynames>|<#tag_calcontent>");
  auto context = f.Create<TCalendarContext>();
  EXPECT_EQ(context->CalElementID, "x\"><script>");
  EXPECT_EQ(context->View().Month, 1);
  EXPECT_EQ(context->View().Year, 2024);

  // The template argument is ignored: the context renders its own calendar.html, so the page
  // begins with that file's expansion.
  const std::string page = ContextFixture::Render(*context, "not the calendar template");
  const std::string head = "1/2024|leden|5.3.2024|x&quot;&gt;&lt;script&gt;|"
                           "<td>po</td><td>út</td><td>st</td><td>čt</td><td>pá</td><td>so</td><td>ne</td>|";
  ASSERT_EQ(page.substr(0, head.size()), head);
  // 1.1.2024 is a Monday.
  EXPECT_EQ(page.substr(head.size(), 4), "<tr>");
  // The last day of January appears as a link whose element id is a JavaScript literal. The quote
  // is backslash-escaped and then entity-encoded, < is written as \x3C and > as &gt;.
  EXPECT_NE(page.find("getElementById('x\\&quot;&gt;\\x3Cscript&gt;').value='31.1.2024';"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST(CalendarContext, MonthOptionsFollowTheSelectedDate) {
  ContextFixture f("GET", "/Cal", "CalDate=20.11.2023");
  f.templates.Write("calendar.html", "<#tag_monthselcontent>");
  auto context = f.Create<TCalendarContext>();
  const std::string page = ContextFixture::Render(*context, "");
  EXPECT_NE(page.find("<option  value=11 selected>listopad<option  value=12>prosinec"), std::string::npos);
  // find equal to rfind means the word selected occurs exactly once, on month 11 taken from
  // CalDate.
  EXPECT_EQ(page.find("selected"), page.rfind("selected"));
}

TEST(CalendarContext, ExtremeMonthAndYearStillGiveASheet) {
  ContextFixture f("GET", "/Cal", "CalMonth=2147483647&CalYear=2147483647");
  f.templates.Write("calendar.html", "<#tag_calcontent>");
  auto context = f.Create<TCalendarContext>();
  // The largest int still folds into 1..12, here 7, and the year stays 2147483647, as the link
  // date below shows.
  EXPECT_EQ(context->View().Month, 7);
  const std::string page = ContextFixture::Render(*context, "");
  EXPECT_NE(page.find(".value='31.7.2147483647';"), std::string::npos);
}

// The application's own calendar template: every tag it uses is answered.
TEST(CalendarContext, BundledTemplateExpandsCompletely) {
  ContextFixture f("GET", "/Cal", "CalDate=29.2.2024&CalElementID=datum");
  f.options.path_to_templates = VORLIN_SOURCE_DIR "/apps/templates";
  auto context = f.Create<TCalendarContext>();
  const std::string page = ContextFixture::Render(*context, "");
  EXPECT_EQ(page.find("<#"), std::string::npos);
  EXPECT_NE(page.find("value=\"datum\""), std::string::npos);
  EXPECT_NE(page.find("<caption>únor 2024</caption>"), std::string::npos);
  EXPECT_NE(page.find("class=\"CalCurrent\"><a href=\"javascript:winMain.document.getElementById('datum')"
                      ".value='29.2.2024';window.close();\">29</a></td>"),
            std::string::npos);
}

}  // namespace
}  // namespace vorlin::testing

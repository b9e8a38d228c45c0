// The bundled application's pages in a real browser (headless Chromium):
// the start page, the login to the test page, the calendar pop-up filling a
// date field, and a reflected script that must not run.
#include <gtest/gtest.h>

#include "tests/support/PageServer.h"
#include "tests/support/WebDriver.h"

namespace vorlin::testing {
namespace {

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WebDriver::Available()) << "install chromium and chromium-driver (scripts/install-deps.sh)";
    server.Start();
    browser = std::make_unique<WebDriver>();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(server.Port()) + path; }

  PageServer server;
  std::unique_ptr<WebDriver> browser;
};

TEST_F(BrowserTest, LogsInToTheTestPageAndOut) {
  browser->Navigate(Url("/zmtest"));
  EXPECT_EQ(browser->Title(), "Přihlášení");
  browser->Type(browser->Find("input[name=USRNAME]"), "ovtek");
  browser->Type(browser->Find("input[name=PSWD]"), "wrong");
  browser->Click(browser->Find("button[type=submit]"));
  EXPECT_TRUE(browser->WaitFor(
      [&] { return browser->Text(browser->Find("p.error")) == "Nesprávné uživatelské jméno nebo heslo."; }));

  browser->Type(browser->Find("input[name=USRNAME]"), "ovtek");
  browser->Type(browser->Find("input[name=PSWD]"), "quillpond");
  browser->Click(browser->Find("button[type=submit]"));
  ASSERT_TRUE(browser->WaitForTitle("Přihlášení proběhlo"));
  // No cookie of the server is readable by page scripts.
  EXPECT_EQ(browser->Execute("return document.cookie.indexOf('ZMQCGIUSERID') >= 0;"), false);
  EXPECT_EQ(browser->Execute("return document.cookie.indexOf('ZMQSESSIONID') >= 0;"), false);

  browser->Click(browser->Find("main a"));
  ASSERT_TRUE(browser->WaitFor([&] { return browser->CurrentUrl() == Url("/zmtest"); }));
  EXPECT_NE(browser->PageSource().find("Neplatný požadavek"), std::string::npos);

  browser->Navigate(Url("/zmtest?logout=1"));
  EXPECT_EQ(browser->Title(), "Přihlášení");
  browser->Navigate(Url("/zmtest"));
  EXPECT_EQ(browser->Title(), "Přihlášení");
}

TEST_F(BrowserTest, CalendarPopUpFillsTheDateField) {
  browser->Navigate(Url("/Page"));
  EXPECT_EQ(browser->Title(), "Vorlin");
  browser->Execute("document.getElementById('datum').value = '10.02.2027';");
  browser->Click(browser->Find("#calendarLink"));
  const std::string mainWindow = browser->SwitchToPopUp();
  EXPECT_TRUE(browser->WaitForTitle("Kalendář"));
  // The sheet shows the field's month; the 10th is the selected day.
  EXPECT_EQ(browser->Property(browser->Find("select[name=CalMonth]"), "value"), "2");
  EXPECT_EQ(browser->Text(browser->Find("td.CalCurrent a")), "10");
  // Another day goes into the field of the main window.
  browser->Click(browser->Find("td.CalSaturday a"));
  browser->SwitchToWindow(mainWindow);
  // 1 February 2027 is a Monday: the first Saturday is the 6th.
  EXPECT_TRUE(browser->WaitFor([&] { return browser->Property(browser->Find("#datum"), "value") == "6.2.2027"; }))
      << browser->Property(browser->Find("#datum"), "value");
}

TEST_F(BrowserTest, ReflectedScriptDoesNotRun) {
  browser->Navigate(Url("/zmtest2?q=%22%3E%3Cscript%3Ealert(1)%3C/script%3E"));
  EXPECT_EQ(browser->Title(), "Přihlášení");
  EXPECT_FALSE(browser->AlertText().has_value());
  browser->Navigate(Url("/Page"));  // the calendar needs a session
  browser->Navigate(Url("/Cal?CalElementID=%27);alert(2);//&CalDate=01.01.2027"));
  EXPECT_FALSE(browser->AlertText().has_value());
  browser->Click(browser->Find("td.CalNormal a"));
  EXPECT_FALSE(browser->AlertText().has_value());
}

}  // namespace
}  // namespace vorlin::testing

// The demo application in a real browser (headless Chromium), served by the
// real server from a copy of the built demo folder: a customer logs in,
// opens her orders, filters them from a date picked in the calendar pop-up,
// sorts them, pages on and logs out; she opens an order from its row and
// comes back to the list through the page's back link; she cancels an order
// after confirming it and orders it again, and a second attempt shows the
// action's message. A visitor registers through the form with the
// security-code picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "tests/support/PageServer.h"
#include "tests/support/SmtpSink.h"
#include "tests/support/WebDriver.h"
#include "platform/core/DateTime.h"
#include "platform/web/HTTPApp.h"
#include "server/pages/ReqCntx.h"

namespace vorlin::testing {
namespace {

namespace fs = std::filesystem;

const char kOrdersTitle[] = "Moje objednávky – Kancelář a domov";

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The server resolves the database file against its working directory, not
// its home folder, so the copy's connection names the file by full path.
void InstallDemo(TempDir& folder) {
  for (const char* name : {"demo.sqlite", "lxrdef.idt", "user.idt"})
    fs::copy_file(fs::path(VORLIN_DEMO_DIR) / name, fs::path(folder.Path()) / name);
  std::string serverIni = ReadText(fs::path(VORLIN_SOURCE_DIR) / "apps" / "server.ini");
  const std::string relative = "Data Source=demo.sqlite";
  const std::string absolute = "Data Source=" + folder.Path() + "/demo.sqlite";
  for (size_t at = serverIni.find(relative); at != std::string::npos; at = serverIni.find(relative, at + 1))
    serverIni.replace(at, relative.size(), absolute);
  folder.Write("server.ini", serverIni);
}

// "d.m.yyyy" as a number that orders like the date.
int DateKey(const std::string& text) {
  int day = 0, month = 0, year = 0;
  if (std::sscanf(text.c_str(), "%d.%d.%d", &day, &month, &year) != 3) return -1;
  return year * 10000 + month * 100 + day;
}

// "12 470,00" with the thousands separated by non-breaking spaces.
double Amount(std::string text) {
  std::string digits;
  for (char c : text)
    if ((c >= '0' && c <= '9') || c == '-') digits += c;
    else if (c == ',') digits += '.';
  return std::stod(digits);
}

class DemoBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WebDriver::Available()) << "install chromium and chromium-driver (scripts/install-deps.sh)";
    InstallDemo(server.Folder());
    server.Start(Options(), "[INTERNAT]\ndate_format=d.m.yyyy\ndate_separator=.\ndecimal_separator=,\n"
                 "thousand_separator=32\ntime_format=hh:nn:ss\ntime_separator=:\n");
    browser = std::make_unique<WebDriver>();
  }
  // Lines of the server's options besides the demo's own.
  virtual PageServer::Lines Options() { return {}; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(server.Port()) + path; }

  // The texts of one column of the list's body rows.
  std::vector<std::string> Column(int index) {
    const nlohmann::json cells = browser->Execute(
        "return Array.from(document.querySelectorAll('div.table tbody tr'))"
        ".map(function (row) { return row.cells[" +
        std::to_string(index) + "].textContent; });");
    return cells.get<std::vector<std::string>>();
  }

  // Clicks and waits for the next page: a field set on the old document
  // tells it apart, as the form's own values already show the new choice.
  void ClickToNextPage(const std::string& selector) {
    browser->Execute("window.staleDocument = true;");
    browser->Click(browser->Find(selector));
    if (!browser->WaitFor([&] {
          return browser->Execute("return document.readyState === 'complete' && !window.staleDocument;") == true;
        }))
      throw std::runtime_error("no new page after clicking " + selector);
  }

  // Logs the customer in and opens her orders.
  void OpenJanasOrders() {
    browser->Navigate(Url("/main"));
    ASSERT_EQ(browser->Title(), "Přihlášení");
    browser->Type(browser->Find("input[name=USRNAME]"), "novakova");
    browser->Type(browser->Find("input[name=PSWD]"), "nakupuji");
    browser->Click(browser->Find("button[type=submit]"));
    ASSERT_TRUE(browser->WaitForTitle("Přihlášení proběhlo"));
    browser->Click(browser->Find("main a"));
    ASSERT_TRUE(browser->WaitForTitle("Kancelář a domov – úvod"));
    EXPECT_EQ(browser->Text(browser->Find("header .account")), "Jana Nováková");
    browser->Click(browser->Find("nav.lists li:first-child a"));
    ASSERT_TRUE(browser->WaitForTitle(kOrdersTitle));
  }

  // Opens the calendar of the date field and switches to its window; the
  // handle of the list's window.
  std::string OpenCalendarOf(const std::string& fieldSelector) {
    browser->Click(browser->Find(fieldSelector + " + button.calendar"));
    return browser->SwitchToPopUp();
  }

  PageServer server;
  std::unique_ptr<WebDriver> browser;
};

TEST_F(DemoBrowserTest, CustomerFiltersSortsPagesAndLogsOut) {
  ASSERT_NO_FATAL_FAILURE(OpenJanasOrders());

  // The calendar opens on the month of what the field holds; January 2024
  // begins on a Monday, so its first Saturday is the 6th.
  browser->Execute("document.querySelector('input[name=od]').value = '20.1.2024';");
  const std::string mainWindow = OpenCalendarOf("input[name=od]");
  ASSERT_TRUE(browser->WaitForTitle("Kalendář"));
  EXPECT_EQ(browser->Property(browser->Find("select[name=CalMonth]"), "value"), "1");
  browser->Click(browser->Find("td.CalSaturday a"));
  browser->SwitchToWindow(mainWindow);
  ASSERT_TRUE(browser->WaitFor(
      [&] { return browser->Property(browser->Find("input[name=od]"), "value") == "6.1.2024"; }))
      << browser->Property(browser->Find("input[name=od]"), "value");
  ClickToNextPage("form[name=frm_filter] input[type=submit]");
  EXPECT_EQ(browser->Property(browser->Find("input[name=od]"), "value"), "6.1.2024");
  const auto allFromTheDay = [&] {
    const std::vector<std::string> dates = Column(1);
    for (const std::string& date : dates)
      if (DateKey(date) < 20240106) return false;
    return !dates.empty();
  };
  EXPECT_TRUE(allFromTheDay());

  browser->Click(browser->Find("select[name=sort_by0] option[value=celkem]"));
  ClickToNextPage("form[name=frm_sort] input[type=submit]");
  EXPECT_EQ(browser->Property(browser->Find("select[name=sort_by0]"), "value"), "celkem");
  std::vector<double> firstPage;
  for (const std::string& text : Column(3)) firstPage.push_back(Amount(text));
  ASSERT_EQ(firstPage.size(), 20u);
  EXPECT_TRUE(std::is_sorted(firstPage.begin(), firstPage.end()));
  EXPECT_TRUE(allFromTheDay());

  ClickToNextPage("div.navigator a");
  EXPECT_EQ(browser->Property(browser->Find("input[name=page_no]"), "value"), "2");
  std::vector<double> secondPage;
  for (const std::string& text : Column(3)) secondPage.push_back(Amount(text));
  ASSERT_FALSE(secondPage.empty());
  EXPECT_TRUE(std::is_sorted(secondPage.begin(), secondPage.end()));
  EXPECT_GE(secondPage.front(), firstPage.back());
  EXPECT_TRUE(allFromTheDay());

  browser->Click(browser->Find("header a.logout"));
  ASSERT_TRUE(browser->WaitForTitle("Přihlášení"));
  browser->Navigate(Url("/main"));
  EXPECT_EQ(browser->Title(), "Přihlášení");
}

TEST_F(DemoBrowserTest, CustomerOpensAnOrderAndGoesBackToTheList) {
  ASSERT_NO_FATAL_FAILURE(OpenJanasOrders());
  ClickToNextPage("div.navigator a");
  const std::string listUrl = browser->CurrentUrl();
  const std::vector<std::string> numbers = Column(0);
  // A cancelled order opens another page; the first open one is taken.
  const std::vector<std::string> states = Column(2);
  const auto open = std::find_if(states.begin(), states.end(), [](const std::string& s) { return s != "Zrušená"; });
  ASSERT_NE(open, states.end());
  const size_t row = static_cast<size_t>(open - states.begin());

  ClickToNextPage("div.table tbody tr:nth-child(" + std::to_string(row + 1) + ") a.detail");
  ASSERT_TRUE(browser->WaitForTitle("Objednávka " + numbers[row] + " – Kancelář a domov")) << browser->Title();
  EXPECT_EQ(browser->Text(browser->Find("main h2 .number")), numbers[row]);
  EXPECT_FALSE(Column(0).empty()) << "the order's items";

  ClickToNextPage("main a.back");
  ASSERT_TRUE(browser->WaitForTitle(kOrdersTitle));
  EXPECT_EQ(browser->CurrentUrl(), listUrl);
  EXPECT_EQ(Column(0), numbers);
}

TEST_F(DemoBrowserTest, CustomerCancelsAnOrderAfterConfirmingAndSeesTheMessage) {
  ASSERT_NO_FATAL_FAILURE(OpenJanasOrders());
  const std::vector<std::string> numbers = Column(0);
  const std::vector<std::string> states = Column(2);
  const auto open = std::find_if(states.begin(), states.end(),
                                 [](const std::string& s) { return s == "Nová" || s == "Přijatá"; });
  ASSERT_NE(open, states.end());
  const std::string number = numbers[static_cast<size_t>(open - states.begin())];
  ClickToNextPage("div.table tbody tr:nth-child(" + std::to_string(open - states.begin() + 1) + ") a.detail");
  ASSERT_TRUE(browser->WaitForTitle("Objednávka " + number + " – Kancelář a domov")) << browser->Title();

  // Each action form asks first; the page changes only after OK.
  auto confirmAction = [&](const std::string& prompt) {
    browser->Execute("window.staleDocument = true;");
    browser->Click(browser->Find("form.action input[type=submit]"));
    std::optional<std::string> asked;
    ASSERT_TRUE(browser->WaitFor([&] { return (asked = browser->AlertText()).has_value(); }));
    EXPECT_EQ(*asked, prompt);
    browser->AcceptAlert();
    ASSERT_TRUE(browser->WaitFor([&] {
      return browser->Execute("return document.readyState === 'complete' && !window.staleDocument;") == true;
    }));
  };
  ASSERT_NO_FATAL_FAILURE(confirmAction("Opravdu chcete objednávku zrušit?"));
  ASSERT_TRUE(browser->WaitForTitle("Zrušená objednávka " + number + " – Kancelář a domov")) << browser->Title();
  EXPECT_EQ(browser->Text(browser->Find("dd.state")), "Zrušená");
  const std::string cancelledUrl = browser->CurrentUrl();

  ASSERT_NO_FATAL_FAILURE(confirmAction("Objednat stejné zboží znovu?"));
  ASSERT_TRUE(browser->WaitForTitle("Objednávka " + number + "-ZNOVU – Kancelář a domov")) << browser->Title();

  // The same order a second time: the database refuses the number, and the
  // cancelled order's page shows why.
  browser->Navigate(cancelledUrl);
  ASSERT_NO_FATAL_FAILURE(confirmAction("Objednat stejné zboží znovu?"));
  ASSERT_TRUE(browser->WaitForTitle("Zrušená objednávka " + number + " – Kancelář a domov")) << browser->Title();
  EXPECT_FALSE(browser->Text(browser->Find("p.actionresult")).empty());
}

// The catalogue's pictures come from the database through the picture page:
// the browser must really get decodable pictures, the stored ones and the
// default one alike, on the list and again after a detail page and back.
TEST_F(DemoBrowserTest, CatalogueShowsThumbnailsAndOpensGoods) {
  ASSERT_NO_FATAL_FAILURE(OpenJanasOrders());
  ClickToNextPage("nav.lists li:nth-child(3) a");
  ASSERT_TRUE(browser->WaitForTitle("Katalog zboží – Kancelář a domov")) << browser->Title();
  const std::string listUrl = browser->CurrentUrl();
  const auto thumbnailWidths = [&] {
    return browser
        ->Execute("return Array.from(document.querySelectorAll('div.table tbody img'))"
                  ".map(function (img) { return img.complete ? img.naturalWidth : -1; });")
        .get<std::vector<int>>();
  };
  const auto allLoaded = [&] {
    const std::vector<int> widths = thumbnailWidths();
    return !widths.empty() && std::none_of(widths.begin(), widths.end(), [](int w) { return w < 0; });
  };
  ASSERT_TRUE(browser->WaitFor(allLoaded));
  for (int width : thumbnailWidths()) {
    EXPECT_GT(width, 0) << "a thumbnail the browser could not decode";
    EXPECT_LE(width, 40) << "thumbnails are fitted to the list's size";
  }

  ClickToNextPage("div.table tbody tr:first-child a.detail");
  EXPECT_NE(browser->Title(), "Katalog zboží – Kancelář a domov");
  EXPECT_FALSE(browser->Text(browser->Find("main h2 .number")).empty()) << "the goods' code";
  ClickToNextPage("main a.back");
  ASSERT_TRUE(browser->WaitForTitle("Katalog zboží – Kancelář a domov"));
  EXPECT_EQ(browser->CurrentUrl(), listUrl);
  EXPECT_TRUE(browser->WaitFor(allLoaded));
}

// The demo sending its mail to a sink.
class DemoBrowserMailTest : public DemoBrowserTest {
 protected:
  PageServer::Lines Options() override {
    return {{"SMTPServer", "127.0.0.1"}, {"SMTPPort", std::to_string(sink.Port())}};
  }
  SmtpSink sink;
};

// The visitor reads the code off the picture; the test computes it from the
// browser's session cookie as the server does.
TEST_F(DemoBrowserMailTest, VisitorRegistersWithTheSecurityCodeOfThePicture) {
  browser->Navigate(Url("/main"));
  ASSERT_EQ(browser->Title(), "Přihlášení");
  ClickToNextPage("main a[href='Page?ID=REGISTRACE']");
  ASSERT_TRUE(browser->WaitForTitle("Registrace")) << browser->Title();
  ASSERT_TRUE(browser->WaitFor(
      [&] { return browser->Execute("var i = document.getElementById('seccode'); return i.complete;") == true; }));
  EXPECT_GT(browser->Execute("return document.getElementById('seccode').naturalWidth;").get<int>(), 0);

  const auto today = static_cast<int32_t>(std::floor(Now()));
  const std::string code =
      std::to_string(tRequestContext::SessionIDHashOf(HTTPDecode(browser->CookieValue("ZMQSESSIONID")), today));
  browser->Type(browser->Find("input[name=jmeno]"), "Eva Malá");
  browser->Type(browser->Find("input[name=email]"), "eva@example.cz");
  browser->Type(browser->Find("input[name=kontrolni_kod]"), code);
  ClickToNextPage("form.mail button[type=submit]");
  ASSERT_TRUE(browser->WaitForTitle("Registrace odeslána")) << browser->PageSource();
  EXPECT_EQ(browser->Text(browser->Find("#result")), "Registrace proběhla úspěšně");

  const std::vector<SmtpMessage> mails = sink.WaitForMessages(1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].Header("Subject"), "Registrace");
  ASSERT_EQ(mails[0].bodies.size(), 1u);
  EXPECT_NE(mails[0].bodies[0].text.find("jmeno=Eva Malá"), std::string::npos) << mails[0].bodies[0].text;
  EXPECT_EQ(mails[0].bodies[0].text.find("kontrolni_kod"), std::string::npos);
}

}  // namespace
}  // namespace vorlin::testing

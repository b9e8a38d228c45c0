// The demo's actions through the real server program, on SQLite and on
// PostgreSQL, each on a database of its own (the actions change rows, which
// the other page tests count): cancelling an order lands on the cancelled
// page and touches nobody else's order, ordering a cancelled order again
// hands the new order's key to the success page, a second attempt fails
// with a plain message (the database's is logged) on the page it came from, the contact request
// returns through the history, cancelling an order that may no longer be
// cancelled fails with a message, the demo plug-in answers with its own
// confirmation page and refuses another customer's order, and requests for
// actions of another item or from a foreign page go to the login page or the
// list.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "common/html/acgiHtml.h"
#include "platform/core/TextUtil.h"
#include "plugins/demo/OrderConfirmation.h"
#include "server/pages/CntxAction.h"
#include "tests/demo/DemoServer.h"

namespace vorlin::testing {
namespace {

const char kOrderPage[] = "{DE000000-0000-0000-0005-000000000001}";
const char kCancelledOrderPage[] = "{DE000000-0000-0000-0005-000000000005}";
const char kContactAction[] = "{DE000000-0000-0000-0007-000000000001}";
const char kCancelAction[] = "{DE000000-0000-0000-0007-000000000002}";
const char kReorderAction[] = "{DE000000-0000-0000-0007-000000000003}";
const char kConfirmationAction[] = "{DE000000-0000-0000-0007-000000000004}";

// A server and the database it changes.
struct ActionSite {
  explicit ActionSite(const std::string& connectionString)
      : connection(connectionString), server(connectionString), database(connectionString) {}
  std::string connection;
  DemoServer server;
  TADOConnection database;

  std::string Text(const std::string& sql) { return database.Open(sql)->Fields(0).AsString(); }
};

ActionSite& SiteOn(const std::string& backend) {
  static TempDir folder;
  static std::map<std::string, std::unique_ptr<ActionSite>> sites;
  std::unique_ptr<ActionSite>& site = sites[backend];
  if (!site) {
    site = std::make_unique<ActionSite>(backend == "SQLite" ? "Provider=SQLite;Data Source=" + SqliteCopy(folder)
                                                            : PostgresDemoDatabase());
  }
  return *site;
}

std::string ActionPath(const std::string& eid, const std::string& pid, const std::string& item = kMyOrders) {
  return "/Action?ID=" + FormEncode(item) + "&EID=" + FormEncode(eid) + "&PID=" + pid;
}

std::string DetailPath(const std::string& page, const std::string& pid) {
  return "/ShowDetail?ID=" + FormEncode(kMyOrders) + "&EID=" + FormEncode(page) + "&PID=" + pid;
}

class DemoActionsHttpTest : public ::testing::TestWithParam<std::string> {
 protected:
  ActionSite& Site() { return SiteOn(GetParam()); }
  std::string Origin() { return "http://127.0.0.1:" + std::to_string(Site().server.Port()); }
  // The post of an action form, sent from referer.
  HttpAnswer Post(BrowserClient& client, const std::string& eid, const std::string& pid, const std::string& referer) {
    return client.PostForm("/Action", {{"ID", kMyOrders}, {"EID", eid}, {"PID", pid}}, {"Referer: " + referer});
  }
  std::string OrderOf(int customer, const std::string& states) {
    return Site().Text("select min(id) from objednavky where zakaznik_id = " + std::to_string(customer) +
                       " and stav in (" + states + ")");
  }
};

TEST_P(DemoActionsHttpTest, CancellingAnOrderShowsTheCancelledPage) {
  BrowserClient jana = LogIn(Site().server, kJana);
  const std::string order = OrderOf(kJana.customer, "'nova', 'prijata'");
  const std::string petrs = OrderOf(kPetr.customer, "'nova', 'prijata'");

  const HttpAnswer answer = Post(jana, kCancelAction, order, Origin() + DetailPath(kOrderPage, order));
  EXPECT_EQ(answer.status, 302) << answer.body;
  const std::string location = answer.Header("Location");
  EXPECT_NE(location.find(DetailPath(kCancelledOrderPage, order) + "&PID2=&FID="), std::string::npos) << location;
  EXPECT_EQ(Site().Text("select stav from objednavky where id = " + order), "zrusena");
  const std::string page = jana.Get(location.substr(location.find("/ShowDetail"))).body;
  EXPECT_TRUE(Has(page, "Tato objednávka byla zrušena")) << page;
  EXPECT_TRUE(Has(page, Site().Text("select cislo from objednavky where id = " + order)));

  // Another customer's order stays as it was, whatever the request says.
  EXPECT_EQ(Post(jana, kCancelAction, petrs, Origin() + DetailPath(kOrderPage, petrs)).status, 302);
  EXPECT_NE(Site().Text("select stav from objednavky where id = " + petrs), "zrusena");
}

TEST_P(DemoActionsHttpTest, CancellingAnOrderPastCancellingFailsWithTheMessage) {
  struct Case {
    const char* name;
    std::string states;
  } cases[] = {
      {"sent or delivered", "'odeslana', 'dorucena'"},
      {"already cancelled", "'zrusena'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrowserClient petr = LogIn(Site().server, kPetr);
    const std::string order = OrderOf(kPetr.customer, c.states);
    ASSERT_FALSE(order.empty());
    const std::string state = Site().Text("select stav from objednavky where id = " + order);
    const std::string formPage = Origin() + DetailPath(kOrderPage, order);

    const HttpAnswer answer = Post(petr, kCancelAction, order, formPage);
    ASSERT_EQ(answer.status, 302) << answer.body;
    const std::string location = answer.Header("Location");
    EXPECT_EQ(location.substr(0, formPage.size() + 14), formPage + "&actionresult=") << location;
    EXPECT_EQ(ActionResultOf(location), TVorlinDoActionContext::kNotAllowedNow);
    EXPECT_EQ(Site().Text("select stav from objednavky where id = " + order), state);
  }
}

TEST_P(DemoActionsHttpTest, TheConfirmationIsThePluginsOwnPage) {
  BrowserClient jana = LogIn(Site().server, kJana);
  const std::string order = OrderOf(kJana.customer, "'odeslana', 'dorucena'");
  // A note as a customer might write it: it must arrive as text, not markup.
  Site().database.Execute("update objednavky set poznamka = '<b>Rychle & levně</b>' where id = " + order);

  const HttpAnswer answer = Post(jana, kConfirmationAction, order, Origin() + DetailPath(kOrderPage, order));
  ASSERT_EQ(answer.status, 200) << answer.Header("Location");
  EXPECT_EQ(answer.Header("Location"), "");
  const std::string& page = answer.body;
  const std::string number = Site().Text("select cislo from objednavky where id = " + order);
  EXPECT_TRUE(Has(page, "<title>Potvrzení objednávky " + number + "</title>")) << page;
  // Texts as every plug-in page shows them: encoded, blanks kept.
  const auto shown = [](const std::string& text) { return ZMQHTMLEncode(text, true); };
  EXPECT_TRUE(Has(page, "<span class=\"zakaznik\">" +
                            shown(Site().Text("select nazev from zakaznici where id = 1001")) + "</span>"));
  EXPECT_TRUE(Has(page, "&lt;b&gt;Rychle&nbsp;&amp;&nbsp;levně&lt;/b&gt;")) << page;
  EXPECT_FALSE(Has(page, "<b>Rychle"));
  // One row per line of the order, each naming its goods.
  const std::string lines = "from polozky_objednavek p join produkty r on r.id = p.produkt_id where p.objednavka_id = ";
  size_t rows = 0;
  for (size_t at = page.find("<tr class=\"polozka\">"); at != std::string::npos;
       at = page.find("<tr class=\"polozka\">", at + 1)) {
    ++rows;
  }
  EXPECT_EQ(std::to_string(rows), Site().Text("select count(*) " + lines + order));
  EXPECT_TRUE(Has(page, "<td>" + shown(Site().Text("select min(r.nazev) " + lines + order)) + "</td>"));
}

TEST_P(DemoActionsHttpTest, TheConfirmationOfAnOrderNotOneselfsFailsOnTheFormPage) {
  BrowserClient jana = LogIn(Site().server, kJana);
  struct Case {
    const char* name;
    std::string order;
  } cases[] = {
      {"another customer's order", OrderOf(kPetr.customer, "'nova', 'prijata', 'odeslana', 'dorucena'")},
      {"no such order", "99999999"},
      {"no key at all", "1 or 1=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpAnswer answer =
        Post(jana, kConfirmationAction, c.order, Origin() + DetailPath(kOrderPage, FormEncode(c.order)));
    ASSERT_EQ(answer.status, 302) << answer.body;
    const std::string location = answer.Header("Location");
    EXPECT_EQ(location.find(Origin() + "/ShowDetail?"), 0u) << location;
    EXPECT_EQ(ActionResultOf(location), kOrderNotFound);
    EXPECT_FALSE(Has(answer.body, "Potvrzení objednávky"));
  }
}

TEST_P(DemoActionsHttpTest, OrderingAgainHandsTheNewKeyOnceThenFailsWithTheMessage) {
  BrowserClient jana = LogIn(Site().server, kJana);
  const std::string cancelled = OrderOf(kJana.customer, "'zrusena'");
  const std::string number = Site().Text("select cislo from objednavky where id = " + cancelled);
  const std::string formPage = Origin() + DetailPath(kCancelledOrderPage, cancelled);

  const HttpAnswer first = Post(jana, kReorderAction, cancelled, formPage);
  ASSERT_EQ(first.status, 302) << first.body;
  const std::string created = Site().Text("select id from objednavky where cislo = '" + number + "-ZNOVU'");
  ASSERT_FALSE(created.empty());
  EXPECT_NE(first.Header("Location").find(DetailPath(kOrderPage, created) + "&"), std::string::npos)
      << first.Header("Location");
  EXPECT_EQ(Site().Text("select count(*) from polozky_objednavek where objednavka_id = " + created),
            Site().Text("select count(*) from polozky_objednavek where objednavka_id = " + cancelled));
  EXPECT_EQ(Site().Text("select stav from objednavky where id = " + created), "nova");

  // The number is taken now: the database refuses, the user is back on the
  // form page with a plain message; the database's own words (the
  // constraint, PostgreSQL's DETAIL line) are in the server's log under the
  // reference that the message names.
  const HttpAnswer second = Post(jana, kReorderAction, cancelled, formPage);
  ASSERT_EQ(second.status, 302);
  const std::string location = second.Header("Location");
  EXPECT_EQ(location.substr(0, formPage.size() + 14), formPage + "&actionresult=") << location;
  const std::string message = ActionResultOf(location);
  const std::string reference = LogReference(message);
  ASSERT_FALSE(reference.empty()) << message;
  EXPECT_FALSE(Has(message, "cislo")) << message;
  EXPECT_TRUE(Has(LogLine(Site().server, reference), "cislo")) << Site().server.Log();
  const std::string page = jana.Get(location.substr(Origin().size())).body;
  EXPECT_TRUE(Has(page, "<p class=\"actionresult\">" + ZMQHTMLEncode(message))) << page;
  EXPECT_EQ(Site().Text("select count(*) from objednavky where cislo = '" + number + "-ZNOVU'"), "1");
}

TEST_P(DemoActionsHttpTest, ASuccessWithoutSuccessPageGoesBackThroughTheHistory) {
  const std::string order = OrderOf(kPetr.customer, "'nova', 'prijata', 'odeslana', 'dorucena'");
  const std::string listURL = Origin() + List(kMyOrders);
  const std::string detailURL = Origin() + DetailPath(kOrderPage, order);
  struct Case {
    const char* name;
    std::string cameFrom;  // the page that linked to the detail page
    std::string want;
  } cases[] = {
      {"one page back: the list", listURL, listURL},
      {"the main page is no place to return to: the detail page", Origin() + "/main", detailURL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrowserClient petr = LogIn(Site().server, kPetr);
    petr.Get(DetailPath(kOrderPage, order), {"Referer: " + c.cameFrom});
    const HttpAnswer answer = petr.Get(ActionPath(kContactAction, order), {"Referer: " + detailURL});
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(answer.Header("Location"), c.want);
  }
  EXPECT_EQ(Site().Text("select poznamka from objednavky where id = " + order), "Zákazník žádá o kontakt");
}

TEST_P(DemoActionsHttpTest, ForeignRefererAndForeignActionsGoNowhereElse) {
  BrowserClient petr = LogIn(Site().server, kPetr);
  const std::string cancelled = OrderOf(kPetr.customer, "'zrusena'");
  // Failing (ordered again twice) from a foreign page: the list, not that page.
  Post(petr, kReorderAction, cancelled, Origin() + DetailPath(kCancelledOrderPage, cancelled));
  const HttpAnswer failed = Post(petr, kReorderAction, cancelled, "http://evil.example/phish");
  const std::string location = failed.Header("Location");
  EXPECT_EQ(location.find("evil"), std::string::npos) << location;
  EXPECT_NE(location.find(List(kMyOrders) + "&actionresult="), std::string::npos) << location;

  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"an action of another item", ActionPath(kCancelAction, cancelled, kMyInvoices)},
      {"an unknown action", ActionPath("{DE000000-0000-0000-0007-0000000000FF}", cancelled)},
      {"no action", ActionPath("", cancelled)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Has(petr.Get(c.path).body, kLoginPage));
  }
  EXPECT_TRUE(Has(Site().server.ClientWithSession().Get(ActionPath(kCancelAction, cancelled)).body, kLoginPage));
}

INSTANTIATE_TEST_SUITE_P(Backends, DemoActionsHttpTest, ::testing::Values("SQLite", "PostgreSQL"));

}  // namespace
}  // namespace vorlin::testing

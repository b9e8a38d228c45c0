// The demo application's list pages through the real server program, on a
// copy of the application folder whose server.ini names the built SQLite
// file or the same data loaded into PostgreSQL: each account sees only its
// own rows, filters, sorting and paging narrow and order them, bad input
// gets the login or error page and never another account's rows, a list
// starts a new history, every row link opens its detail page (the page
// chosen by the order's state, the record, its items and their sum, the
// links back through the history, the action form), and a lost database
// shows the error page until it is back.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/TextUtil.h"
#include "tests/demo/DemoServer.h"

namespace vorlin::testing {
namespace {

// Detail pages of the customer's orders: the switch on the order's state
// chooses the cancelled page for "zrusena".
const char kGoods[] = "{DE000000-0000-0000-0004-000000000006}";
const char kOrderPage[] = "{DE000000-0000-0000-0005-000000000001}";
const char kCancelledOrderPage[] = "{DE000000-0000-0000-0005-000000000005}";
const char kSalesOrderPage[] = "{DE000000-0000-0000-0005-000000000003}";
const char kCancelAction[] = "{DE000000-0000-0000-0007-000000000002}";

std::string OrdersOf(const Account& account) {
  return account.customer ? "from objednavky where zakaznik_id = " + std::to_string(account.customer)
                          : "from objednavky where 1 = 1";
}

class DemoPagesHttpTest : public ::testing::TestWithParam<std::string> {
 protected:
  DemoServer& Server() { return ServerOn(GetParam()); }
  BrowserClient LoggedIn(const Account& account) { return LogIn(Server(), account); }
};

const char kOrderNumber[] = "OBJ-\\d{4}-\\d{4}";
const char kInvoiceNumber[] = "FV\\d{9}";

// The order numbers (OBJ-yyyy-nnnn) or invoice numbers (FVyyyynnnnn) of a
// page's table, in the order shown.
std::vector<std::string> Numbers(const std::string& page, const std::string& pattern = kOrderNumber) {
  const size_t table = page.find("<div class=\"table\">");
  const std::string rows = table == std::string::npos ? std::string() : page.substr(table);
  std::vector<std::string> found;
  const std::regex number(pattern);
  for (auto it = std::sregex_iterator(rows.begin(), rows.end(), number); it != std::sregex_iterator(); ++it)
    found.push_back(it->str());
  return found;
}
std::vector<std::string> NumbersFrom(const std::string& sql) { return Data().Column(sql); }

TEST_P(DemoPagesHttpTest, EachCustomerSeesOnlyHisOwnRowsAndTheSalespersonAll) {
  struct Case {
    const Account& account;
    const char* list;
    const char* pattern;
    std::string ownRows;       // FROM ... WHERE of the rows the account must see
    std::string othersNumber;  // a number that must not show
  };
  const std::string janaOrder = "select min(cislo) from objednavky where zakaznik_id = 1001";
  const std::string petrOrder = "select min(cislo) from objednavky where zakaznik_id = 1002";
  const std::string petrInvoice = "select min(cislo) from faktury where zakaznik_id = 1002";
  const std::string janaInvoice = "select min(cislo) from faktury where zakaznik_id = 1001";
  const Case cases[] = {
      {kJana, kMyOrders, kOrderNumber, "from objednavky where zakaznik_id = 1001", Data().Text(petrOrder)},
      {kPetr, kMyOrders, kOrderNumber, "from objednavky where zakaznik_id = 1002", Data().Text(janaOrder)},
      {kJana, kMyInvoices, kInvoiceNumber, "from faktury where zakaznik_id = 1001", Data().Text(petrInvoice)},
      {kPetr, kMyInvoices, kInvoiceNumber, "from faktury where zakaznik_id = 1002", Data().Text(janaInvoice)},
      {kKarel, kOrders, kOrderNumber, "from objednavky", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.account.user) + " " + c.list);
    BrowserClient client = LoggedIn(c.account);
    const HttpAnswer page = client.Get(List(c.list, "rows=1000"));
    ASSERT_EQ(page.status, 200);
    const int own = Data().Count(c.ownRows);
    ASSERT_GT(own, 0);
    EXPECT_EQ(static_cast<int>(Numbers(page.body, c.pattern).size()), own);
    if (!c.othersNumber.empty()) {
      EXPECT_FALSE(Has(page.body, c.othersNumber)) << c.othersNumber;
    }
  }
  // The salesperson's list holds both customers' orders.
  const std::string all = LoggedIn(kKarel).Get(List(kOrders, "rows=1000")).body;
  EXPECT_TRUE(Has(all, Data().Text(janaOrder)));
  EXPECT_TRUE(Has(all, Data().Text(petrOrder)));
}

TEST_P(DemoPagesHttpTest, AListOutsideTheRoleOrUnknownGivesTheLoginPage) {
  BrowserClient jana = LoggedIn(kJana);
  ASSERT_FALSE(Has(jana.Get(List(kMyOrders)).body, kLoginPage));
  for (const std::string& path :
       {List(kOrders), List("{DE000000-0000-0000-0004-000000000099}"), List("nonsense"), List("{DE000000-0000"),
        std::string("/ShowList"), std::string("/ShowList?ID=")}) {
    const HttpAnswer page = jana.Get(path);
    EXPECT_TRUE(Has(page.body, kLoginPage)) << path;
    EXPECT_TRUE(Numbers(page.body).empty()) << path;
  }
  EXPECT_TRUE(Has(Server().ClientWithSession().Get(List(kMyOrders)).body, kLoginPage));
}

TEST_P(DemoPagesHttpTest, FiltersNarrowTheRows) {
  struct Case {
    const Account& account;
    const char* list;
    std::string query;
    std::string rows;  // FROM ... WHERE of the rows expected
  };
  const Case cases[] = {
      {kJana, kMyOrders, "od=1.1.2024&do=31.12.2024",
       "from objednavky where zakaznik_id = 1001 and datum between '2024-01-01' and '2024-12-31'"},
      {kJana, kMyOrders, "od=15.3.2025", "from objednavky where zakaznik_id = 1001 and datum >= '2025-03-15'"},
      {kJana, kMyOrders, "stav=dorucena", "from objednavky where zakaznik_id = 1001 and stav = 'dorucena'"},
      {kKarel, kOrders, "stav=zrusena", "from objednavky where stav = 'zrusena'"},
      {kKarel, kOrders, "odberatel=1002", "from objednavky where zakaznik_id = 1002"},
      {kKarel, kOrders, "text=BRN",
       "from objednavky o join zakaznici z on z.id = o.zakaznik_id where z.mesto like '%Brn%'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const int expected = Data().Count(c.rows);
    ASSERT_GT(expected, 0);
    ASSERT_LT(expected, Data().Count(OrdersOf(c.account)));
    const HttpAnswer page = LoggedIn(c.account).Get(List(c.list, c.query + "&rows=1000"));
    EXPECT_EQ(static_cast<int>(Numbers(page.body).size()), expected);
  }
}

TEST_P(DemoPagesHttpTest, SortingAndPagingOrderTheRows) {
  BrowserClient jana = LoggedIn(kJana);
  const std::string mine = "select cislo from objednavky where zakaznik_id = 1001";
  const std::vector<std::string> byDate = NumbersFrom(mine + " order by datum desc, id desc");
  ASSERT_GT(byDate.size(), 10u);

  const std::string first = jana.Get(List(kMyOrders, "rows=5")).body;
  EXPECT_EQ(Numbers(first), std::vector<std::string>(byDate.begin(), byDate.begin() + 5));
  EXPECT_TRUE(Has(first, "name=\"frm_goto\"")) << first;
  const std::string second = jana.Get(List(kMyOrders, "rows=5&page_no=2")).body;
  EXPECT_EQ(Numbers(second), std::vector<std::string>(byDate.begin() + 5, byDate.begin() + 10));

  const std::string whole = jana.Get(List(kMyOrders, "rows=1000")).body;
  EXPECT_EQ(Numbers(whole), byDate);
  EXPECT_FALSE(Has(whole, "name=\"frm_goto\""));

  const std::string sorted = jana.Get(List(kMyOrders, "rows=1000&sort_by0=celkem&sort_desc0=y")).body;
  ASSERT_FALSE(Numbers(sorted).empty()) << sorted;
  EXPECT_EQ(Numbers(sorted).front(), Data().Text(mine + " order by celkem desc limit 1"));
  EXPECT_EQ(Numbers(sorted).back(), Data().Text(mine + " order by celkem asc limit 1"));
}

// Input that makes no sense shows the account's first rows: a page size that
// is no number keeps the options' one (20 in apps/vorlin0.ini), one below 1
// becomes 25. Nothing in the address reaches another account's rows.
TEST_P(DemoPagesHttpTest, MalformedPagingAndSortingShowTheFirstRows) {
  const std::vector<std::string> byDate =
      NumbersFrom("select cislo from objednavky where zakaznik_id = 1001 order by datum desc, id desc");
  ASSERT_GT(byDate.size(), 25u);
  struct Case {
    std::string query;
    size_t rows;
  };
  const Case cases[] = {
      {"rows=5&page_no=abc", 5},      {"rows=5&page_no=-3", 5},       {"rows=5&page_no=", 5},
      {"rows=5&item_no=xyz", 5},      {"rows=5&item_no=-1", 5},       {"rows=abc", 20},
      {"rows=-5", 25},              {"rows=0", 25},                {"rows=5x", 20},                {"rows=5&sort_by0=nic", 5},
      {"rows=5&sort_by0=zakaznik_id", 5}, {"rows=5&sort_by0=datum;drop%20table%20objednavky", 5},
      {"rows=5&zakaznik=1002", 5},    {"rows=5&ID=" + FormEncode(kOrders), 5},
  };
  BrowserClient jana = LoggedIn(kJana);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const HttpAnswer page = jana.Get(List(kMyOrders, c.query));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(Numbers(page.body), std::vector<std::string>(byDate.begin(), byDate.begin() + c.rows));
  }
}

TEST_P(DemoPagesHttpTest, AHugePageSizeIsCutAndShowsEveryRow) {
  const int all = Data().Count("from objednavky");
  ASSERT_LE(all, 1000);
  BrowserClient karel = LoggedIn(kKarel);
  for (const char* rows : {"1000", "1001", "99999999", "99999999999999999999999"}) {
    const HttpAnswer page = karel.Get(List(kOrders, std::string("rows=") + rows));
    EXPECT_EQ(page.status, 200) << rows;
    EXPECT_EQ(static_cast<int>(Numbers(page.body).size()), all) << rows;
    EXPECT_FALSE(Has(page.body, "name=\"frm_goto\"")) << rows;
  }
}

// A filter value the parameter's type cannot take stops the page with the
// error page and its message, and shows no rows.
TEST_P(DemoPagesHttpTest, AFilterOfTheWrongTypeGivesTheErrorPage) {
  struct Case {
    const Account& account;
    const char* list;
    const char* query;
    const char* value;
  };
  const Case cases[] = {
      {kJana, kMyOrders, "od=abc", "abc"},
      {kJana, kMyOrders, "do=32.13.2024", "32.13.2024"},
      {kJana, kMyInvoices, "od=2024-13-45", "2024-13-45"},
      {kKarel, kOrders, "odberatel=Petr", "Petr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const HttpAnswer page = LoggedIn(c.account).Get(List(c.list, c.query));
    EXPECT_EQ(page.status, 500);  // the status the page shows
    EXPECT_TRUE(Has(page.body, kErrorPage)) << page.body;
    EXPECT_TRUE(Has(page.body, c.value)) << page.body;
    EXPECT_TRUE(Numbers(page.body).empty());
  }
}

// A list page starts a new history: whatever the browser kept, the answer
// empties ZMQHISTORY and makes the list PREVURL, both cookies of the browser
// session on the whole site.
TEST_P(DemoPagesHttpTest, AListPageStartsANewHistory) {
  BrowserClient jana = LoggedIn(kJana);
  const std::string site = "http://127.0.0.1:" + std::to_string(Server().Port());
  const std::string earlier = site + List(kMyInvoices) + "\r\n" + site + "/ShowDetail?ID=x&EID=y\r\n";
  jana.SetCookie("ZMQHISTORY", Base64Encode(earlier));
  jana.SetCookie("PREVURL", site + List(kMyInvoices));
  const HttpAnswer page = jana.Get(List(kMyOrders, "rows=5"));
  ASSERT_EQ(page.status, 200);
  ASSERT_FALSE(Numbers(page.body).empty());
  EXPECT_EQ(jana.Cookie("ZMQHISTORY"), "");
  EXPECT_EQ(jana.Cookie("PREVURL"), site + List(kMyOrders, "rows=5"));
  for (const char* name : {"ZMQHISTORY", "PREVURL"}) {
    const std::string attributes = jana.Cookies().at(name).attributes;
    EXPECT_TRUE(Has(attributes, "path=/")) << name << attributes;
    EXPECT_FALSE(Has(attributes, "expires")) << name << attributes;
  }
}

// The detail links of a page's table, as the browser follows them.
std::vector<std::string> DetailLinks(const std::string& page) {
  std::vector<std::string> links;
  const std::regex link("href=\"[^\"]*?(/ShowDetail\\?[^\"]*)\"", std::regex::icase);
  for (auto it = std::sregex_iterator(page.begin(), page.end(), link); it != std::sregex_iterator(); ++it)
    links.push_back(StringReplace((*it)[1].str(), "&amp;", "&", rfReplaceAll));
  return links;
}

std::string Detail(const std::string& item, const std::string& page, const std::string& pid) {
  return "/ShowDetail?ID=" + FormEncode(item) + "&EID=" + FormEncode(page) + "&PID=" + pid;
}

// The link of one row: the list's link whose PID is that record's.
std::string RowLink(const std::string& listPage, const std::string& pid) {
  for (const std::string& link : DetailLinks(listPage))
    if (Has(link + "&", "&PID=" + pid + "&")) return link;
  return {};
}

// The record key (PID) of a detail link.
std::string LinkPID(const std::string& link) {
  std::smatch pid;
  return std::regex_search(link, pid, std::regex("[?&]PID=([^&]*)")) ? pid[1].str() : std::string();
}

TEST_P(DemoPagesHttpTest, EveryRowLinkOpensItsDetailPage) {
  struct Case {
    const Account& account;
    const char* list;
    std::string recordNumber;  // SELECT of the record's order number or goods code by its key, shown on its page
  };
  const Case cases[] = {
      {kJana, kMyOrders, "select cislo from objednavky where id = "},
      {kJana, kCatalog, "select kod from produkty where id = "},
      {kKarel, kOrders, "select cislo from objednavky where id = "},
      {kKarel, kGoods, "select kod from produkty where id = "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.account.user) + " " + c.list);
    BrowserClient client = LoggedIn(c.account);
    const std::vector<std::string> links = DetailLinks(client.Get(List(c.list, "rows=5")).body);
    ASSERT_EQ(links.size(), 5u);
    for (const std::string& link : links) {
      const HttpAnswer page = client.Get(link);
      EXPECT_EQ(page.status, 200);
      EXPECT_FALSE(Has(page.body, kLoginPage)) << link;
      EXPECT_FALSE(Has(page.body, kErrorPage)) << page.body;
      EXPECT_TRUE(Has(page.body, "<span class=\"number\">" + Data().Text(c.recordNumber + LinkPID(link)) + "</span>"))
          << page.body;
    }
  }
}

TEST_P(DemoPagesHttpTest, TheOrderPageShowsItsItemsWithTheirSum) {
  const std::string id = Data().Text(
      "select min(o.id) from objednavky o where o.zakaznik_id = 1001 and o.stav <> 'zrusena' "
      "and (select count(*) from polozky_objednavek p where p.objednavka_id = o.id) > 1");
  const std::string items = "from polozky_objednavek p join produkty r on r.id = p.produkt_id where p.objednavka_id = " + id;
  const std::vector<std::string> products = Data().Column("select r.nazev " + items + " order by p.id");
  ASSERT_GT(products.size(), 1u);
  const std::string sum = Data().Text("select cast(sum(p.mnozstvi * p.cena_za_kus) as integer) " + items);

  BrowserClient jana = LoggedIn(kJana);
  const std::string link = RowLink(jana.Get(List(kMyOrders, "rows=1000")).body, id);
  ASSERT_EQ(link, Detail(kMyOrders, kOrderPage, id) + "&PID2=&FID=" +
                      Data().Text("select stav from objednavky where id = " + id));
  const HttpAnswer page = jana.Get(link);
  ASSERT_EQ(page.status, 200);
  EXPECT_TRUE(Has(page.body, "Objednávka <span class=\"number\">" +
                                 Data().Text("select cislo from objednavky where id = " + id)))
      << page.body;
  size_t at = page.body.find("<div class=\"table\">");
  for (const std::string& product : products) {
    at = page.body.find(">" + StringReplace(product, " ", "&nbsp;", rfReplaceAll) + "<", at);
    EXPECT_NE(at, std::string::npos) << product << " in the items' order";
  }
  // The summary row: the sum of the items, written with the column's format.
  const size_t foot = page.body.find("<tfoot");
  ASSERT_NE(foot, std::string::npos) << page.body;
  const std::string footer = page.body.substr(foot, page.body.find("</tfoot>", foot) - foot);
  const std::string digits = std::regex_replace(footer, std::regex("<[^>]*>|[^0-9,]"), "");
  EXPECT_EQ(digits, sum + ",00") << footer;
  // The action form names the page's action, and its confirmation is asked first.
  EXPECT_TRUE(Has(page.body, "<input type=hidden name=\"EID\" value=\"" + std::string(kCancelAction) + "\">"));
  EXPECT_TRUE(Has(page.body, "<input type=hidden name=\"PID\" value=\"" + id + "\">"));
  EXPECT_TRUE(Has(page.body, "if (!PromptedSubmit(\"Opravdu chcete objednávku zrušit?\")) {"))
      << page.body;
}

TEST_P(DemoPagesHttpTest, TheOrdersStateChoosesTheDetailPage) {
  const std::string cancelled =
      Data().Text("select min(id) from objednavky where zakaznik_id = 1002 and stav = 'zrusena'");
  const std::string open = Data().Text("select min(id) from objednavky where zakaznik_id = 1002 and stav <> 'zrusena'");
  ASSERT_FALSE(cancelled.empty());
  ASSERT_FALSE(open.empty());
  BrowserClient petr = LoggedIn(kPetr);
  const std::string list = petr.Get(List(kMyOrders, "rows=1000")).body;
  const std::string cancelledLink = RowLink(list, cancelled);
  EXPECT_EQ(cancelledLink, Detail(kMyOrders, kCancelledOrderPage, cancelled) + "&PID2=&FID=zrusena");
  const std::string cancelledPage = petr.Get(cancelledLink).body;
  EXPECT_TRUE(Has(cancelledPage, "Tato objednávka byla zrušena")) << cancelledPage;
  EXPECT_TRUE(Has(cancelledPage, Data().Text("select cislo from objednavky where id = " + cancelled)));
  const std::string openLink = RowLink(list, open);
  EXPECT_TRUE(Has(openLink, "&EID=" + FormEncode(kOrderPage) + "&")) << openLink;
  const std::string openPage = petr.Get(openLink).body;
  EXPECT_FALSE(Has(openPage, "Tato objednávka byla zrušena"));
  EXPECT_TRUE(Has(openPage, "Položky objednávky")) << openPage;
  // The cancelled page shows only cancelled orders, whatever the address says.
  const std::string forced = petr.Get(Detail(kMyOrders, kCancelledOrderPage, open)).body;
  EXPECT_FALSE(Has(forced, Data().Text("select cislo from objednavky where id = " + open))) << forced;
}

// Links of a page: the href of the element with that class.
std::string LinkOf(const std::string& page, const std::string& linkClass) {
  std::smatch href;
  if (!std::regex_search(page, href, std::regex("href=\"([^\"]*)\" class=\"" + linkClass + "\""))) return "(none)";
  return StringReplace(href[1].str(), "&amp;", "&", rfReplaceAll);
}

// Petr goes from his list to an order, and from there to a cancelled
// order's page: each page links back to the one before it and to the list;
// another order on the same page counts as the same place of the history.
TEST_P(DemoPagesHttpTest, BackAndListLinksFollowTheHistory) {
  BrowserClient petr = LoggedIn(kPetr);
  const std::string site = "http://127.0.0.1:" + std::to_string(Server().Port());
  const std::string listURL = site + List(kMyOrders, "rows=5&page_no=2");
  ASSERT_EQ(Numbers(petr.Get(List(kMyOrders, "rows=5&page_no=2")).body).size(), 5u);
  const std::string open = Data().Text("select min(id) from objednavky where zakaznik_id = 1002 and stav <> 'zrusena'");
  const std::string another =
      Data().Text("select max(id) from objednavky where zakaznik_id = 1002 and stav <> 'zrusena'");
  const std::string cancelled =
      Data().Text("select min(id) from objednavky where zakaznik_id = 1002 and stav = 'zrusena'");
  const std::string openURL = site + Detail(kMyOrders, kOrderPage, open);

  const std::string first = petr.Get(Detail(kMyOrders, kOrderPage, open), {"Referer: " + listURL}).body;
  EXPECT_EQ(LinkOf(first, "back"), listURL) << first;
  EXPECT_EQ(LinkOf(first, "tolist"), listURL);
  EXPECT_EQ(Base64Decode(petr.Cookie("ZMQHISTORY")), listURL + "\r\n");

  const std::string second = petr.Get(Detail(kMyOrders, kCancelledOrderPage, cancelled), {"Referer: " + openURL}).body;
  EXPECT_EQ(LinkOf(second, "back"), openURL) << second;
  EXPECT_EQ(LinkOf(second, "tolist"), listURL);
  EXPECT_EQ(Base64Decode(petr.Cookie("ZMQHISTORY")), listURL + "\r\n" + openURL + "\r\n");

  // Back on the order page (another order of it): the history drops the
  // order page and what followed it, so back leads to the list again.
  const std::string third = petr.Get(Detail(kMyOrders, kOrderPage, another), {"Referer: " + site + "/main"}).body;
  EXPECT_EQ(LinkOf(third, "back"), listURL) << third;
  EXPECT_EQ(Base64Decode(petr.Cookie("ZMQHISTORY")), listURL + "\r\n");
}

TEST_P(DemoPagesHttpTest, ADetailOutsideTheAccountShowsNoRecord) {
  const std::string petrsOrder = Data().Text("select min(id) from objednavky where zakaznik_id = 1002");
  const std::string petrsNumber = Data().Text("select cislo from objednavky where id = " + petrsOrder);
  BrowserClient jana = LoggedIn(kJana);
  // Another customer's order: the customer number bound into the page's SQL keeps it out.
  const HttpAnswer foreign = jana.Get(Detail(kMyOrders, kOrderPage, petrsOrder));
  EXPECT_EQ(foreign.status, 200);
  EXPECT_FALSE(Has(foreign.body, petrsNumber));
  EXPECT_FALSE(Has(foreign.body, kLoginPage));
  EXPECT_TRUE(Has(foreign.body, "Žádné záznamy.")) << foreign.body;
  // Pages that are unknown, of another list or outside the role give the login page.
  for (const std::string& path :
       {Detail(kMyOrders, "{DE000000-0000-0000-0005-000000000099}", petrsOrder),
        Detail(kMyOrders, kSalesOrderPage, petrsOrder), Detail(kOrders, kSalesOrderPage, petrsOrder),
        "/ShowDetail?ID=" + FormEncode(kMyOrders) + "&PID=" + petrsOrder, std::string("/ShowDetail")}) {
    const HttpAnswer page = jana.Get(path);
    EXPECT_TRUE(Has(page.body, kLoginPage)) << path;
    EXPECT_FALSE(Has(page.body, petrsNumber)) << path;
  }
  EXPECT_TRUE(Has(Server().ClientWithSession().Get(Detail(kMyOrders, kOrderPage, petrsOrder)).body, kLoginPage));
}

INSTANTIATE_TEST_SUITE_P(Backends, DemoPagesHttpTest, ::testing::Values("SQLite", "PostgreSQL"));

// While the database server is down, a list shows the error page with
// status 500 and the reference of the log line that holds the database's
// words; the first request after it is back shows the rows again.
TEST(DemoPagesDatabaseDown, TheErrorPageUntilTheDatabaseIsBack) {
  DemoServer& server = ServerOn("PostgreSQL");
  BrowserClient jana = LogIn(server, kJana);
  const std::string first = Data().Text(
      "select cislo from objednavky where zakaznik_id = 1001 order by datum desc, id desc limit 1");
  const std::string up = jana.Get(List(kMyOrders)).body;
  ASSERT_FALSE(Numbers(up).empty()) << up;
  ASSERT_EQ(Numbers(up).front(), first);

  PostgresServer& postgres = PostgresServer::Shared();
  postgres.Stop();
  const HttpAnswer down = jana.Get(List(kMyOrders));
  postgres.Start();
  EXPECT_EQ(down.status, 500);
  EXPECT_TRUE(Has(down.body, kErrorPage)) << down.body;
  EXPECT_TRUE(Numbers(down.body).empty());
  const std::string reference = LogReference(down.body);
  ASSERT_FALSE(reference.empty()) << down.body;
  EXPECT_FALSE(LogLine(server, reference).empty()) << server.Log();
  EXPECT_FALSE(Has(down.body, std::to_string(postgres.Port()))) << down.body;

  const HttpAnswer back = jana.Get(List(kMyOrders));
  ASSERT_FALSE(Numbers(back.body).empty()) << back.body;
  EXPECT_EQ(Numbers(back.body).front(), first);
}

}  // namespace
}  // namespace vorlin::testing

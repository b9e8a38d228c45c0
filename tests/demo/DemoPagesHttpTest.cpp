// The demo application's list pages through the real server program, on a
// copy of the application folder whose server.ini names the built SQLite
// file or the same data loaded into PostgreSQL: each account sees only its
// own rows, filters, sorting and paging narrow and order them, bad input
// gets the login or error page and never another account's rows, a list
// starts a new history, and a lost database shows the error page until it
// is back.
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
    EXPECT_EQ(page.status, 200);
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

INSTANTIATE_TEST_SUITE_P(Backends, DemoPagesHttpTest, ::testing::Values("SQLite", "PostgreSQL"));

// While the database server is down, a list shows the error page; the first
// request after it is back shows the rows again.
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
  EXPECT_EQ(down.status, 200);
  EXPECT_TRUE(Has(down.body, kErrorPage)) << down.body;
  EXPECT_TRUE(Numbers(down.body).empty());

  const HttpAnswer back = jana.Get(List(kMyOrders));
  ASSERT_FALSE(Numbers(back.body).empty()) << back.body;
  EXPECT_EQ(Numbers(back.body).front(), first);
}

}  // namespace
}  // namespace vorlin::testing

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
// list, and an action from another site or without the session's form token
// changes nothing. Orders placed again at the same moment each get keys of
// their own, a refusal of the last statement undoes the earlier ones, and a
// connection lost while the action commits tells the user that it may have
// been done.
#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/html/acgiHtml.h"
#include "platform/core/TextUtil.h"
#include "plugins/demo/OrderConfirmation.h"
#include "server/pages/CntxAction.h"
#include "tests/demo/DemoServer.h"
#include "tests/support/LockWaiters.h"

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

// The action's link as the client's pages write it: with its form token.
std::string ActionLink(const BrowserClient& client, const std::string& eid, const std::string& pid,
                       const std::string& item = kMyOrders) {
  return ActionPath(eid, pid, item) + "&ZMQTOKEN=" + client.FormToken();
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
  bool OnPostgres() { return GetParam() == "PostgreSQL"; }
  // Jana's newest delivered orders, cancelled now: orders nobody has placed
  // again yet.
  std::vector<std::string> FreshlyCancelled(int count) {
    std::vector<std::string> ids;
    for (auto rows = Site().database.Open("select id from objednavky where zakaznik_id = 1001 and stav = 'dorucena'"
                                          " order by id desc limit " + std::to_string(count));
         !rows->Eof(); rows->Next()) {
      ids.push_back(rows->Fields(0).AsString());
    }
    for (const std::string& id : ids) {
      Site().database.Execute("update objednavky set stav = 'zrusena' where id = " + id);
    }
    return ids;
  }
  // The goods of an order's lines, in order.
  std::string Goods(const std::string& order) {
    return Site().Text("select coalesce(" + std::string(OnPostgres() ? "string_agg" : "group_concat") +
                       "(produkt_id || 'x' || mnozstvi, ','), '') from (select * from polozky_objednavek"
                       " where objednavka_id = " + order + " order by id) p");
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

TEST_P(DemoActionsHttpTest, OrdersPlacedAgainAtOnceEachGetTheirOwnKeysAndLines) {
  const std::vector<std::string> cancelled = FreshlyCancelled(6);
  ASSERT_EQ(cancelled.size(), 6u);
  std::vector<BrowserClient> clients;
  for (size_t i = 0; i < cancelled.size(); ++i) clients.push_back(LogIn(Site().server, kJana));
  // On PostgreSQL the test holds the order lines: every order is written
  // before any order's lines may be.
  std::unique_ptr<TADOConnection> gate;
  if (OnPostgres()) {
    gate = std::make_unique<TADOConnection>(Site().connection);
    gate->BeginTrans();
    gate->Execute("lock table polozky_objednavek in share mode");
  }
  std::latch start(static_cast<std::ptrdiff_t>(cancelled.size()));
  std::vector<std::future<HttpAnswer>> answers;
  for (size_t i = 0; i < cancelled.size(); ++i) {
    answers.push_back(std::async(std::launch::async, [&, i] {
      start.arrive_and_wait();
      return Post(clients[i], kReorderAction, cancelled[i], Origin() + DetailPath(kCancelledOrderPage, cancelled[i]));
    }));
  }
  if (gate) {
    TADOConnection observer(Site().connection);
    EXPECT_TRUE(AwaitLockWaiters(observer, static_cast<int>(cancelled.size())));
    gate->CommitTrans();
  }
  for (size_t i = 0; i < cancelled.size(); ++i) {
    SCOPED_TRACE(cancelled[i]);
    const HttpAnswer answer = answers[i].get();
    const std::string number = Site().Text("select cislo from objednavky where id = " + cancelled[i]);
    const std::string created = Site().Text("select id from objednavky where cislo = '" + number + "-ZNOVU'");
    ASSERT_FALSE(created.empty()) << ActionResultOf(answer.Header("Location"));
    EXPECT_NE(answer.Header("Location").find(DetailPath(kOrderPage, created) + "&"), std::string::npos);
    EXPECT_EQ(Goods(created), Goods(cancelled[i]));
    EXPECT_NE(Goods(created), "");
  }
}

TEST_P(DemoActionsHttpTest, ARefusalOfTheLastStatementUndoesTheEarlierOnes) {
  // The database gives the new order another number, so the last statement
  // does not find it and refuses.
  const char* const renaming[2][2] = {
      {"create trigger renaming after insert on objednavky begin"
       " update objednavky set cislo = replace(cislo, '-ZNOVU', '-Z') where id = new.id; end",
       "drop trigger renaming"},
      {"create function renaming() returns trigger language plpgsql as $$ begin"
       " new.cislo := replace(new.cislo, '-ZNOVU', '-Z'); return new; end $$;"
       " create trigger renaming before insert on objednavky for each row execute function renaming()",
       "drop trigger renaming on objednavky; drop function renaming()"}};
  const auto& trigger = renaming[OnPostgres() ? 1 : 0];
  const std::string cancelled = FreshlyCancelled(1).at(0);
  const auto rows = [this] {
    return Site().Text("select count(*) from objednavky") + "/" +
           Site().Text("select count(*) from polozky_objednavek");
  };
  const std::string before = rows();
  Site().database.Execute(trigger[0]);
  BrowserClient jana = LogIn(Site().server, kJana);
  const std::string formPage = Origin() + DetailPath(kCancelledOrderPage, cancelled);
  const HttpAnswer answer = Post(jana, kReorderAction, cancelled, formPage);
  Site().database.Execute(trigger[1]);

  ASSERT_EQ(answer.status, 302);
  EXPECT_EQ(answer.Header("Location").find(formPage + "&actionresult="), 0u) << answer.Header("Location");
  EXPECT_EQ(ActionResultOf(answer.Header("Location")), TVorlinDoActionContext::kNotAllowedNow);
  EXPECT_EQ(rows(), before);
}

TEST_P(DemoActionsHttpTest, AConnectionLostWhileTheActionCommitsLeavesTheOutcomeOpen) {
  if (!OnPostgres()) GTEST_SKIP() << "a SQLite database has no connection to lose";
  const std::string cancelled = FreshlyCancelled(1).at(0);
  // The commit waits for the test; meanwhile its connection is lost, as when
  // the database server stops.
  TADOConnection holder(Site().connection);
  holder.Execute("create function held_commit() returns trigger language plpgsql as $$ begin"
                 " perform pg_advisory_xact_lock(4243); return null; end $$;"
                 " create constraint trigger held_commit after insert on objednavky deferrable initially deferred"
                 " for each row execute function held_commit()");
  holder.Execute("select pg_advisory_lock(4243)");
  BrowserClient jana = LogIn(Site().server, kJana);
  const std::string formPage = Origin() + DetailPath(kCancelledOrderPage, cancelled);
  std::future<HttpAnswer> answer =
      std::async(std::launch::async, [&] { return Post(jana, kReorderAction, cancelled, formPage); });
  TADOConnection observer(Site().connection);
  EXPECT_TRUE(AwaitLockWaiters(observer, 1));
  EXPECT_EQ(TerminateLockWaiters(observer, "%"), 1);
  holder.Execute(
      "select pg_advisory_unlock(4243); drop trigger held_commit on objednavky; drop function held_commit()");

  const HttpAnswer done = answer.get();
  ASSERT_EQ(done.status, 302);
  EXPECT_EQ(done.Header("Location").find(formPage + "&actionresult="), 0u) << done.Header("Location");
  EXPECT_EQ(ActionResultOf(done.Header("Location")), kActionOutcomeUnknown);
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
    const HttpAnswer answer = petr.Get(ActionLink(petr, kContactAction, order), {"Referer: " + detailURL});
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
      {"an action of another item", ActionLink(petr, kCancelAction, cancelled, kMyInvoices)},
      {"an unknown action", ActionLink(petr, "{DE000000-0000-0000-0007-0000000000FF}", cancelled)},
      {"no action", ActionLink(petr, "", cancelled)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Has(petr.Get(c.path).body, kLoginPage));
  }
  BrowserClient visitor = Site().server.ClientWithSession();
  EXPECT_TRUE(Has(visitor.Get(ActionLink(visitor, kCancelAction, cancelled)).body, kLoginPage));
}

// An action changes things: a link or form of another site, or a request
// without the form token of the user's own session, changes nothing, by GET
// or POST. The order's page carries the token in each of its forms, and
// from there the action runs.
TEST_P(DemoActionsHttpTest, AnActionFromAnotherSiteOrWithoutItsTokenChangesNothing) {
  BrowserClient jana = LogIn(Site().server, kJana);
  BrowserClient petr = LogIn(Site().server, kPetr);
  const std::string order = OrderOf(kJana.customer, "'nova', 'prijata'");
  const std::string state = Site().Text("select stav from objednavky where id = " + order);
  const std::string page = jana.Get(DetailPath(kOrderPage, order)).body;
  const std::string field = "name=\"ZMQTOKEN\" value=\"" + jana.FormToken() + "\"";
  size_t forms = 0;
  for (size_t at = page.find(field); at != std::string::npos; at = page.find(field, at + 1)) ++forms;
  EXPECT_EQ(forms, 3u) << page;

  const std::string token = jana.FormToken();
  struct Case {
    const char* name;
    std::string token;
    std::vector<std::string> headers;
  } cases[] = {
      {"a plain link", "", {}},
      {"another session's token", petr.FormToken(), {}},
      {"a made-up token", std::string(32, '0'), {}},
      {"a link on another site", token, {"Sec-Fetch-Site: cross-site"}},
      {"a link on a sibling site", token, {"Sec-Fetch-Site: same-site"}},
      {"another origin", token, {"Origin: http://evil.example"}},
      {"the host on another port", token, {"Origin: http://127.0.0.1:1"}},
      {"the host and port over https", token, {"Origin: https" + Origin().substr(4)}},
      {"an opaque origin", token, {"Origin: null"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpAnswer link = jana.Get(ActionPath(kCancelAction, order) + "&ZMQTOKEN=" + c.token, c.headers);
    EXPECT_TRUE(Has(link.body, "Cross link not allowed")) << link.status << link.body;
    std::vector<std::string> headers = c.headers;
    headers.push_back("Referer: " + Origin() + DetailPath(kOrderPage, order));
    const HttpAnswer form = jana.PostForm(
        "/Action", {{"ID", kMyOrders}, {"EID", kCancelAction}, {"PID", order}, {"ZMQTOKEN", c.token}}, headers);
    EXPECT_TRUE(Has(form.body, "Cross link not allowed")) << form.status << form.body;
  }
  EXPECT_EQ(Site().Text("select stav from objednavky where id = " + order), state);

  // The order's own form, as a browser posts it.
  const HttpAnswer own = jana.PostForm("/Action", {{"ID", kMyOrders}, {"EID", kCancelAction}, {"PID", order}},
                                       {"Origin: " + Origin(), "Sec-Fetch-Site: same-origin",
                                        "Referer: " + Origin() + DetailPath(kOrderPage, order)});
  EXPECT_EQ(own.status, 302) << own.body;
  EXPECT_EQ(Site().Text("select stav from objednavky where id = " + order), "zrusena");
}

INSTANTIATE_TEST_SUITE_P(Backends, DemoActionsHttpTest, ::testing::Values("SQLite", "PostgreSQL"));

}  // namespace
}  // namespace vorlin::testing

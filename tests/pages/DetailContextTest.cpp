// The detail page over the shop model with a SQLite catalog: which pages
// and actions a request may name, the record with its sub-list and summary
// row, a record the account may not see, the links back through the
// history, the action form's hidden fields and its confirmation box.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/html/validator.h"
#include "platform/db/Connection.h"
#include "server/pages/CntxFDetail.h"
#include "tests/fixtures/ModelFixtureIds.h"
#include "tests/pages/AppCntxTestSupport.h"

namespace vorlin::testing {
namespace {

const std::string kMyOrders(fixture::kMyOrders);
const std::string kOrderPage(fixture::kOrderPage);
// A page id that the model does not hold.
const std::string kUnknown = "{00000000-0000-0000-0005-0000000000FF}";

// A detail page of "Moje objednávky" for Jana (customer 1001) over a catalog
// holding two of her orders (one cancelled) and one of another customer.
class OrderDetail {
 public:
  // Builds the catalog file and points the account at catalog shop. Logging in comes last, once
  // the data is there.
  explicit OrderDetail(const std::string& query)
      : f("GET", "/ShowDetail", query), scope_(f.options, databases_.Path()) {
    f.Account(fixture::kJanaUser).CatalogName = "shop";
    f.options.script_base_url = "none";
    TADOConnection catalog("Provider=SQLite;Create=1;Data Source=" + databases_.Path(), "shop");
    catalog.Execute(
        "CREATE TABLE orders (id INTEGER PRIMARY KEY, order_no VARCHAR(20), customer_id INTEGER, order_date DATE, "
        "status VARCHAR(10), total NUMERIC(12,2), note VARCHAR(50), cancelled_at TIMESTAMP)");
    // Orders 1 and 3 belong to customer 1001, order 4 to customer 1002.
    catalog.Execute(
        "INSERT INTO orders VALUES (1, 'OBJ-1', 1001, '2026-01-10', 'new', 250, 'rychle', NULL), "
        "(3, 'OBJ-3', 1001, '2026-03-10', 'cancelled', 200, '', '2026-03-11 10:00:00'), "
        "(4, 'OBJ-4', 1002, '2026-03-11', 'new', 50, 'cizí', NULL)");
    catalog.Execute("CREATE TABLE products (id INTEGER PRIMARY KEY, name VARCHAR(30))");
    catalog.Execute("INSERT INTO products VALUES (1, 'Papír A4'), (2, 'Sešívačka')");
    catalog.Execute(
        "CREATE TABLE order_items (id INTEGER PRIMARY KEY, order_id INTEGER, product_id INTEGER, quantity INTEGER, "
        "unit_price NUMERIC(12,2))");
    // Items 1 and 2 make up order 1: 2 × 100 + 1 × 50 = 250, the amount its summary row shows.
    // Item 3 belongs to order 4.
    catalog.Execute("INSERT INTO order_items VALUES (1, 1, 1, 2, 100), (2, 1, 2, 1, 50), (3, 4, 1, 1, 50)");
    f.LogIn(fixture::kJanaUser);
  }

  // ID and EID are URL-encoded; PID goes in as given.
  static std::string Query(const std::string& eid, const std::string& pid, const std::string& item = kMyOrders) {
    return "ID=" + URLEncode(item) + "&EID=" + URLEncode(eid) + "&PID=" + pid;
  }

  // Looks the id up in the shared model and dereferences the result, so only ids the model holds
  // may be passed. Changes made through the reference are seen by contexts opened afterwards.
  TEvidenceItemDetailPage& Page(std::string_view id) {
    return static_cast<TEvidenceItemDetailPage&>(*f.Model().EvidenceItemDetailPages().FindByInstanceID(id));
  }
  TEvidenceItemAction& Action(std::string_view id) {
    return static_cast<TEvidenceItemAction&>(*f.Model().EvidenceItemActions().FindByInstanceID(id));
  }
  std::unique_ptr<TVorlinShowDetailContext> Open() { return f.Create<TVorlinShowDetailContext>(); }
  // Changes the catalog's data (before Open).
  void Execute(const std::string& sql) {
    // A second connection to the same file, opened without Create since the constructor has
    // already made it.
    TADOConnection("Provider=SQLite;Data Source=" + databases_.Path(), "shop").Execute(sql);
  }

 private:
  TempDir databases_;

 public:
  AppContextFixture f;

 private:
  // Members are initialised in declaration order, so databases_ and f exist before scope_ reads
  // f.options and databases_.Path().
  TUserConnectionScope scope_;
};

// Each URL is ended by CRLF and the whole list is Base64-encoded, as the history cookie carries
// it.
std::string HistoryCookie(const std::vector<std::string>& urls) {
  std::string text;
  for (const std::string& url : urls) text += url + "\r\n";
  return Base64Encode(text);
}

TEST(ShowDetailContext, PageAndActionMustBelongToTheItem) {
  struct Case {
    std::string name, query;
    std::string pageAction;  // replaces the order page's action when set
    bool initialised;
  } cases[] = {
      {"the order page with its action", OrderDetail::Query(kOrderPage, "1"), "", true},
      {"a page without action", OrderDetail::Query(std::string(fixture::kCancelledOrderPage), "3"), "", true},
      {"unknown page", OrderDetail::Query(kUnknown, "1"), "", false},
      {"no page", "ID=" + URLEncode(kMyOrders) + "&PID=1", "", false},
      {"a page of another item", OrderDetail::Query(std::string(fixture::kInvoicePage), "1"), "", false},
      {"the item's page under another item", OrderDetail::Query(kOrderPage, "1", std::string(fixture::kMyInvoices)),
       "", false},
      {"a missing page action", OrderDetail::Query(kOrderPage, "1"), "{00000000-0000-0000-0007-0000000000FF}", false},
  };
  for (const Case& c : cases) {
    OrderDetail detail(c.query);
    // Set in the model before Open, so the context checks the replaced action id.
    if (!c.pageAction.empty()) detail.Page(kOrderPage).IDAction = c.pageAction;
    auto context = detail.Open();
    // A refused request is reported as not logged in and is never initialised.
    EXPECT_EQ(context->Initialized, c.initialised) << c.name;
    EXPECT_EQ(context->NotLoggedIn, !c.initialised) << c.name;
    if (!c.initialised) {
      // The refusal comes before any dataset is opened.
      EXPECT_EQ(context->BodyDataSet(), nullptr) << c.name << ": no SQL runs";
    }
  }
  // An action of another item named by an item's own page.
  OrderDetail detail(OrderDetail::Query(std::string(fixture::kInvoicePage), "1", std::string(fixture::kMyInvoices)));
  // The invoice page belongs to its own item, but its action is the cancel action of the orders
  // item, and that alone gets the request refused.
  detail.Page(fixture::kInvoicePage).IDAction = std::string(fixture::kCancelOrderAction);
  auto context = detail.Open();
  EXPECT_FALSE(context->Initialized);
  EXPECT_TRUE(context->NotLoggedIn);
}

TEST(ShowDetailContext, RecordSubListAndSummaryRowOfThePage) {
  OrderDetail detail(OrderDetail::Query(kOrderPage, "1"));
  auto context = detail.Open();
  ASSERT_TRUE(context->Initialized);
  EXPECT_EQ(context->DetailPage, &detail.Page(kOrderPage));
  // The page's own action, the reorder action, becomes PageAction.
  EXPECT_EQ(context->PageAction, &detail.Action(fixture::kReorderAction));
  EXPECT_EQ(context->BodyDataSet()->FieldByName("order_no").AsString(), "OBJ-1");
  EXPECT_EQ(context->SummaryDataSet()->FieldByName("amount").AsInteger(), 250);
  // The sub-list as an HTML table, with a tfoot summary row.
  const std::string html = context->TableContent(nullptr);
  // The page's column layout, its rows in the sub-list's order, and the
  // summary row with the amount only.
  for (const char* want : {"<TH>Zboží</TH><TH>Množství</TH><TH>Cena&nbsp;za&nbsp;kus</TH><TH>Celkem</TH>",
                           "<TD>Papír&nbsp;A4</TD><TD Align=\"right\">2</TD>",
                           "<TD>Sešívačka</TD><TD Align=\"right\">1</TD>",
                           "<tfoot><tr><TH>&nbsp;</TH><TH Align=\"right\">&nbsp;</TH><TH Align=\"right\">&nbsp;</TH>"
                           "<TH Align=\"right\">250"})
    EXPECT_NE(html.find(want), std::string::npos) << want << "\n" << html;
  EXPECT_LT(html.find("Papír"), html.find("Sešívačka"));
  EXPECT_EQ(context->ListDataSet()->RecordCount(), 2);
  // Without a template expression the page renders nothing of its own,
  // even when the lists have a default template.
  detail.f.options.pgTABULKA = "list.html";
  EXPECT_EQ(context->TemplateFile(), "");
  detail.Page(kOrderPage).Expr_DetailTemplate = "\"order_\" + STATUS + \".html\"";
  detail.f.templates.Write("order_new.html", "<#order_no>|<#status>|<#tag_evidence_name>");
  // TemplateFile is worked out at each call from the current expression. Status new gives
  // order_new.html, looked up in the templates folder.
  EXPECT_EQ(context->TemplateFile(), detail.f.templates.File("order_new.html"));
  // Tags name record fields in lower case, and tag_evidence_name gives the item's name; the
  // template argument of Render is not used.
  EXPECT_EQ(AppContextFixture::Render(*context, "unused"), "OBJ-1|new|Moje objednávky");
}

// A template name that an expression makes, of the record's fields too,
// names a file of the templates folder: a name that leads out of it is
// refused, whatever the database holds.
TEST(ShowDetailContext, TemplateNamesOfExpressionsStayInTheTemplatesFolder) {
  struct Case {
    std::string status;
    bool allowed;
  } cases[] = {
      {"new", true},
      {"../outside", false},
      {"sub/../../outside", false},
      {"/etc/passwd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    OrderDetail detail(OrderDetail::Query(kOrderPage, "1"));
    // The record's status, and so the file name the expression builds, is changed in the catalog
    // before the context opens.
    detail.Execute("UPDATE orders SET status = '" + c.status + "' WHERE id = 1");
    detail.Page(kOrderPage).Expr_DetailTemplate = "STATUS + \".html\"";
    auto context = detail.Open();
    ASSERT_TRUE(context->Initialized);
    if (c.allowed)
      EXPECT_EQ(context->TemplateFile(), detail.f.templates.File(c.status + ".html"));
    else
      EXPECT_THROW(context->TemplateFile(), ETemplatePathError);
  }
}

TEST(ShowDetailContext, AnotherCustomersOrderShowsNoRecord) {
  OrderDetail detail(OrderDetail::Query(kOrderPage, "4"));
  auto context = detail.Open();
  ASSERT_TRUE(context->Initialized);
  // Order 4 is filtered out for this account: the record set is empty, the sub-list has no rows
  // and the summary amount is null rather than zero.
  EXPECT_TRUE(context->BodyDataSet()->Eof());
  EXPECT_EQ(context->ListDataSet()->RecordCount(), 0);
  EXPECT_TRUE(context->SummaryDataSet()->FieldByName("amount").IsNull());
}

TEST(ShowDetailContext, BackAndListLinksFromTheHistory) {
  const std::string base = "http://example.test";
  const std::string list = base + "/ShowList?ID=" + kMyOrders + "&page_no=2";
  const std::string first = base + "/ShowDetail?ID=" + kMyOrders + "&EID=a&PID=1";
  // The PID of this URL holds markup, so the rendered link has to come out HTML-encoded.
  const std::string second = base + "/ShowDetail?ID=" + kMyOrders + "&EID=b&PID=\"><b>";
  struct Case {
    std::vector<std::string> history;
    std::string tag, want;  // want "current": the page's own URL
  } cases[] = {
      {{list, first, second}, "<#tag_backlink_url>", second},
      {{list, first, second}, "<#tag_backlink_url depth=-1>", second},
      {{list, first, second}, "<#tag_backlink_url depth=-2>", first},
      {{list, first, second}, "<#tag_backlink_url depth=-3>", list},
      {{list, first, second}, "<#tag_backlink_url depth=-40>", list},
      {{list, first, second}, "<#tag_backlink_url depth=0>", "current"},
      {{list, first, second}, "<#tag_backlink_url depth=3>", "current"},
      {{list, first, second}, "<#tag_backlink_url depth=zpet>", second},
      {{}, "<#tag_backlink_url>", ""},
      {{}, "<#tag_backlink_url depth=-2>", ""},
      {{first, list, second}, "<#tag_listlink_url>", list},
      {{first, second}, "<#tag_listlink_url>", ""},
  };
  // depth counts back from the newest URL and defaults to -1. A depth past the oldest gives the
  // oldest, 0 or a positive depth gives the page's own URL, and a non-number acts as the default.
  // tag_listlink_url gives the ShowList URL in the history, or nothing.
  for (const Case& c : cases) {
    OrderDetail detail(OrderDetail::Query(kOrderPage, "1"));
    detail.f.Cookie("ZMQHISTORY", HistoryCookie(c.history));
    auto context = detail.Open();
    ASSERT_TRUE(context->Initialized);
    ASSERT_EQ(context->History->URLs(), c.history) << "no referer: the history stays as it came";
    const std::string want = c.want == "current" ? context->CurrentURL() : c.want;
    EXPECT_EQ(AppContextFixture::Render(*context, c.tag), ZMQHTMLEncode(want)) << c.tag;
  }
}

TEST(ShowDetailContext, ActionFormHiddenFieldsNameThePageAction) {
  struct Case {
    std::string eid, pid, wantAction;
  } cases[] = {
      {kOrderPage, "1", std::string(fixture::kReorderAction)},
      {std::string(fixture::kCancelledOrderPage), "3", ""},
  };
  for (const Case& c : cases) {
    // PID2 and FID are added; FID decodes to a"b.
    OrderDetail detail(OrderDetail::Query(c.eid, c.pid) + "&PID2=7&FID=a%22b");
    detail.f.Cookie("ZMQSESSIONID", kSession);
    auto context = detail.Open();
    ASSERT_TRUE(context->Initialized);
    EXPECT_EQ(context->GetPID(), c.pid);
    EXPECT_EQ(context->GetPID2(), "7");
    // With a session cookie set, the form token is 32 characters long.
    ASSERT_EQ(context->FormToken().size(), 32u);
    // EID carries the page's action id, not the page id, and is empty for a page without one. PID2
    // is not among the hidden fields, FID is HTML-encoded, and the fields are separated by a bare
    // CR.
    EXPECT_EQ(AppContextFixture::Render(*context, "<#tag_actfrm_hiddenfields>"),
              "<input type=hidden name=\"ID\" value=\"" + kMyOrders + "\">\r<input type=hidden name=\"EID\" value=\"" +
                  c.wantAction + "\">\r<input type=hidden name=\"PID\" value=\"" + c.pid +
                  "\">\r<input type=hidden name=\"FID\" value=\"a&quot;b\">\r<input type=\"hidden\" "
                  "name=\"ZMQTOKEN\" value=\"" + context->FormToken() + "\">")
        << c.eid;
  }
}

TEST(ShowDetailContext, PromptOfThePageActionConfirmsTheForm) {
  struct Case {
    std::string prompt;
    bool confirmed;
  } cases[] = {
      {"Objednat znovu \"vše\"?", true},
      {"", false},
  };
  for (const Case& c : cases) {
    OrderDetail detail(OrderDetail::Query(kOrderPage, "1"));
    detail.Action(fixture::kReorderAction).ClickPromptText = c.prompt;
    auto context = detail.Open();
    ASSERT_TRUE(context->Initialized);
    const std::string script = AppContextFixture::Render(*context, "<#tag_script>");
    // JavaScriptString quotes and escapes the prompt, so the search matches the text as the script
    // writes it.
    const std::string confirmation = "if (!PromptedSubmit(" + JavaScriptString(c.prompt) + ")) {";
    // A non-empty prompt adds both the confirmation and the submit_ function; an empty one adds
    // neither.
    EXPECT_EQ(script.find(confirmation) != std::string::npos, c.confirmed) << script;
    EXPECT_EQ(script.find("function submit_(") != std::string::npos, c.confirmed) << script;
  }
}

}  // namespace
}  // namespace vorlin::testing

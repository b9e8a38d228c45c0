// The list page over the shop model with a SQLite catalog: the list's sort
// from the request, filters, the table's header and link cells, input
// controls keyed by the row identifier and the checks of the item's action.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/db/Connection.h"
#include "server/pages/CntxFlist.h"
#include "server/pages/HtmlFilters.h"
#include "tests/fixtures/ModelFixtureIds.h"
#include "tests/pages/AppCntxTestSupport.h"

namespace vorlin::testing {
namespace {

// "Moje objednávky" for Jana (customer 1001) over a catalog holding three of
// her orders and one of another customer.
class MyOrdersList {
 public:
  // The query always starts with ID naming the my-orders item, and any extra parameters are joined
  // with "&". The catalog table is created and the account set up before LogIn, so the page sees
  // them from the start.
  explicit MyOrdersList(const std::string& query = {})
      : f("GET", "/ShowList", "ID=" + std::string(fixture::kMyOrders) + (query.empty() ? "" : "&" + query)),
        scope_(f.options, databases_.Path()) {
    // "shop" matches the connection name used by Catalog(), which ties the account to the SQLite
    // catalog.
    f.Account(fixture::kJanaUser).CatalogName = "shop";
    f.options.script_base_url = "none";  // links relative to the server
    // There are four orders: three of customer 1001 with totals 100, 300 and 200, and one of
    // customer 1002 that the list's :customer_id parameter must keep out.
    Catalog().Execute(
        "CREATE TABLE orders (id INTEGER PRIMARY KEY, order_no VARCHAR(20), customer_id INTEGER, "
        "order_date DATE, status VARCHAR(10), total NUMERIC(12,2), paid BOOLEAN)");
    Catalog().Execute(
        "INSERT INTO orders VALUES (1, 'OBJ-1', 1001, '2026-01-10', 'new', 100, 0), "
        "(2, 'OBJ-2', 1001, '2026-02-10', 'shipped', 300, 1), (3, 'OBJ-3', 1001, '2026-03-10', 'cancelled', 200, 1), "
        "(4, 'OBJ-4', 1002, '2026-03-11', 'new', 50, 0)");
    f.LogIn(fixture::kJanaUser);
  }

  // The connection is opened on first use against the same path given to scope_; Create=1 lets
  // SQLite make the file.
  TADOConnection& Catalog() {
    if (!catalog_) catalog_ = std::make_unique<TADOConnection>("Provider=SQLite;Create=1;Data Source=" + databases_.Path(), "shop");
    return *catalog_;
  }
  TEvidenceItem& Item() {
    return static_cast<TEvidenceItem&>(*f.Model().EvidenceItems().FindByInstanceID(fixture::kMyOrders));
  }
  TZMQHTMLTableColumnAttribute& Rule(const std::string& fieldName) {
    return *Item().ColumnAttributes.FindByFieldName(fieldName);
  }
  // This returns the producer template's column for the field, or appends a new column when none
  // matches, so setting a caption for an unlisted field adds a column.
  THTMLTableColumn& Column(const std::string& fieldName) {
    THTMLTableColumns& columns = Item().ProducerTemplate->Columns;
    for (int i = 0; i < columns.Count(); ++i)
      if (columns[i].FieldName == fieldName) return columns[i];
    return columns.Add();
  }
  // Each call builds a new context from the fixture's current state, so changes to the item, its
  // rules, its columns or the options must be made before Open.
  std::unique_ptr<TVorlinShowListContext> Open() { return f.Create<TVorlinShowListContext>(); }
  // The list's SQL orders it by date, newest first: OBJ-3, OBJ-2, OBJ-1.
  void ListNewestFirst() {
    // The constant 'Zrušit' column named cancel supplies the text of the action link cell.
    Item().ParametrizedSelectClause.SetText(
        "select o.id, o.order_no, o.order_date, o.status, o.total, o.paid, 'Zrušit' as cancel from orders o "
        "where o.customer_id = :customer_id order by o.order_date desc");
  }

  // The order numbers of the list data set, in its order.
  static std::vector<std::string> OrderNumbers(TVorlinShowListContext& context) {
    std::vector<std::string> numbers;
    TDataSet* list = context.ListDataSet();
    // The loop leaves the cursor at Eof.
    for (list->First(); !list->Eof(); list->Next()) numbers.push_back(list->FieldByName("order_no").AsString());
    return numbers;
  }

 private:
  // Members are initialised in declaration order. databases_ and f are declared before scope_
  // because the constructor passes f.options and databases_.Path() to scope_.
  TempDir databases_;

 public:
  AppContextFixture f;

 private:
  TUserConnectionScope scope_;
  // catalog_ is declared last, so it is destroyed before scope_ and the temporary folder.
  std::unique_ptr<TADOConnection> catalog_;
};

TEST(ShowListContext, SortLevelsFromTheRequest) {
  // Each level is a sort_byN/sort_descN pair, and a name that matches no field is skipped.
  // Descending total gives 300, 200, 100, so OBJ-2, OBJ-3, OBJ-1. Ascending total gives OBJ-1,
  // OBJ-3, OBJ-2. Descending paid puts OBJ-2 and OBJ-3 first, and ORDER_NO (matched whatever its
  // case) breaks the tie. An empty sort_by0 is skipped while sort_by9 still sorts. A value with
  // text after "total" names no field, so the SQL order stays.
  struct Case {
    std::string query;
    std::vector<std::string> want;
  } cases[] = {
      {"", {"OBJ-3", "OBJ-2", "OBJ-1"}},  // the SQL's own order
      {"sort_by0=total&sort_desc0=y&sort_by1=nosuch&sort_desc1=y", {"OBJ-2", "OBJ-3", "OBJ-1"}},
      {"sort_by0=total", {"OBJ-1", "OBJ-3", "OBJ-2"}},
      {"sort_by0=nosuch&sort_by1=paid&sort_desc1=y&sort_by2=ORDER_NO", {"OBJ-2", "OBJ-3", "OBJ-1"}},
      {"sort_by0=&sort_desc0=y&sort_by9=order_no", {"OBJ-1", "OBJ-2", "OBJ-3"}},
      {"sort_by0=total%3BDROP%20TABLE%20orders", {"OBJ-3", "OBJ-2", "OBJ-1"}},
  };
  for (const Case& c : cases) {
    MyOrdersList page(c.query);
    page.ListNewestFirst();
    auto context = page.Open();
    // A failed ASSERT ends the whole test, not only this case.
    ASSERT_TRUE(context->Initialized) << c.query;
    EXPECT_EQ(MyOrdersList::OrderNumbers(*context), c.want) << c.query;
  }
}

// A list in the order of its SQL reads only the rows of the page shown; the
// table shows the same rows as from a list read whole.
TEST(ShowListContext, ListInTheOrderOfItsSqlKeepsOnlyThePageShown) {
  // Without sort_by the list keeps only a window of rows; with sort_by0=total it is read whole and
  // sorted. Ascending total is OBJ-1, OBJ-3, OBJ-2, so page 2 of one row is OBJ-3. Newest first,
  // page 2 is OBJ-2 and item 3 is OBJ-1.
  struct Case {
    std::string query;
    bool window;
    std::string shown;
  } cases[] = {
      {"rows=1&page_no=2", true, "OBJ-2"},
      {"rows=1&item_no=3", true, "OBJ-1"},
      {"rows=1&page_no=9", true, "OBJ-2"},  // past the end: the last rows + 1, read once more
      {"rows=1&page_no=2&sort_by0=total", false, "OBJ-3"},
  };
  for (const Case& c : cases) {
    MyOrdersList page(c.query);
    page.ListNewestFirst();
    auto context = page.Open();
    ASSERT_TRUE(context->Initialized) << c.query;
    TDataSet* list = context->ListDataSet();
    EXPECT_EQ(list->KeepsAWindow(), c.window) << c.query;
    // RecordCount counts all three orders of the customer even when only a window is kept.
    EXPECT_EQ(list->RecordCount(), 3) << c.query;
    // After Open the current record is the first row of the page shown.
    EXPECT_EQ(list->FieldByName("order_no").AsString(), c.shown) << c.query;
  }
}

// The default expression of the date_from type applies only when the request has no date_from.
// "1.3.2026" keeps only the March order OBJ-3, while a requested 1.2.2026 also keeps the February
// order OBJ-2. Once the request sets date_from, the empty default adds nothing, and status=shipped
// narrows the list to OBJ-2.
TEST(ShowListContext, FilterDefaultUnlessTheRequestHasAValue) {
  DayMonthYearDates dates;
  struct Case {
    std::string query, expression;
    std::vector<std::string> want;
  } cases[] = {
      {"", "", {"OBJ-3", "OBJ-2", "OBJ-1"}},
      {"", "1.3.2026", {"OBJ-3"}},
      {"date_from=1.2.2026", "1.3.2026", {"OBJ-3", "OBJ-2"}},
      {"date_from=1.2.2026&status=shipped", "", {"OBJ-2"}},
  };
  for (const Case& c : cases) {
    MyOrdersList page(c.query);
    auto* dateType =
        static_cast<TParamTypeDef*>(page.f.Model().ParamTypeDefs().FindByInstanceID(fixture::kDateFromType));
    // The value is set before Open because the context reads it while it is created.
    dateType->HtmlFilterDefaultExpression = c.expression;
    auto context = page.Open();
    ASSERT_TRUE(context->Initialized) << c.query;
    EXPECT_EQ(MyOrdersList::OrderNumbers(*context), c.want) << c.query << " " << c.expression;
  }
}

// IDAction must be empty or name an action that belongs to the item. An unknown action fails
// initialisation and sets NotLoggedIn.
TEST(ShowListContext, ItemsActionMustBelongToTheItem) {
  struct Case {
    std::string action;
    bool initialised;
  } cases[] = {
      {"", true},
      {std::string(fixture::kCancelOrderAction), true},
      {"{00000000-0000-0000-0007-0000000000FF}", false},  // missing
  };
  for (const Case& c : cases) {
    MyOrdersList page;
    page.Item().IDAction = c.action;
    auto context = page.Open();
    EXPECT_EQ(context->Initialized, c.initialised) << c.action;
    EXPECT_EQ(context->NotLoggedIn, !c.initialised) << c.action;
  }
  // An action of another item (the invoices list of the same role).
  MyOrdersList page;
  auto& invoices =
      static_cast<TEvidenceItem&>(*page.f.Model().EvidenceItems().FindByInstanceID(fixture::kMyInvoices));
  // The invoices item is given the order-cancelling action, which belongs to another item.
  invoices.IDAction = std::string(fixture::kCancelOrderAction);
  // The query is rewritten so that Open addresses the invoices item instead of my orders.
  page.f.request.SetVariable(rvQuery, "ID=" + std::string(fixture::kMyInvoices));
  auto context = page.Open();
  EXPECT_FALSE(context->Initialized);
  EXPECT_TRUE(context->NotLoggedIn);
  // When initialisation fails, no list data set is built.
  EXPECT_EQ(context->ListDataSet(), nullptr);
}

TEST(ShowListContext, TableHeaderAndLinkCells) {
  // Plain link text is used as written, and empty text falls back to "Podrobnosti". "<FIELD>"
  // shows the cell's own value, and "<TAG:...>" shows that tag's value, here the item's name.
  struct Case {
    std::string detailLinkText, wantCaption;
  } cases[] = {
      {"Zobrazit", "Zobrazit"},
      {"", "Podrobnosti"},
      {"<FIELD>", "OBJ-3"},
      {"<TAG:tag_evidence_name>", "Moje objednávky"},
  };
  for (const Case& c : cases) {
    // rows=1 limits the table to one row, the one the detail URL below expects: PID=3, FID=OBJ-3.
    MyOrdersList page("rows=1");
    page.f.options.detail_link_text = c.detailLinkText;
    page.f.options.class_detailhref = "det";
    page.Column("order_no").Title.Caption = "";
    // The space in the caption is written as &nbsp; in the header.
    page.Column("total").Title.Caption = "Celkem Kč";
    auto context = page.Open();
    ASSERT_TRUE(context->Initialized);
    const std::string html = context->TableContent(nullptr);
    // The detail link (order_no), status, total and the action link (cancel)
    // have empty headers except the titled plain columns.
    EXPECT_NE(html.find("<TH>&nbsp;</TH><TH>Datum</TH><TH>Stav</TH><TH>Celkem&nbsp;Kč</TH><TH>&nbsp;</TH>"),
              std::string::npos)
        << html;
    // Parameters are joined with &amp;. PID carries the row identifier and FID the cell's value.
    const std::string detailURL = "/ShowDetail?ID=" + URLEncode(fixture::kMyOrders) + "&amp;EID=" +
                                  URLEncode(fixture::kOrderPage) + "&amp;PID=3&amp;PID2=&amp;FID=OBJ-3";
    EXPECT_NE(html.find("<A HREF=\"" + detailURL + "\" class=\"det\">" + c.wantCaption + "</A>"), std::string::npos)
        << c.detailLinkText << "\n"
        << html;
    EXPECT_EQ(html.find("id=\""), std::string::npos) << "the hidden row identifier column is not shown";
  }
}

// A link column cannot build its URL without a row identifier rule, so it shows a yellow error
// cell instead, while plain columns still render their values.
TEST(ShowListContext, LinkColumnsWithoutRowIdentifierAreMarked) {
  MyOrdersList page;
  page.Rule("id").RowIdentifier = false;
  auto context = page.Open();
  const std::string html = context->TableContent(nullptr);
  EXPECT_NE(html.find("<TD BgColor=\"yellow\">ERROR!!! - row identifier field not set</TD>"), std::string::npos)
      << html;
  EXPECT_NE(html.find(">shipped<"), std::string::npos) << "plain columns keep their values";
}

// Row 3, whose status and order_no are both "cancelled", links to the cancelled-order page, and
// row 2 links to the normal order page. FID drops the Czech diacritics, so Žluťoučký-kůň becomes
// Zlutoucky-kun.
TEST(ShowListContext, DetailSwitchAndCzechDiacriticsInTheFieldKey) {
  MyOrdersList page;
  page.Catalog().Execute("UPDATE orders SET order_no = 'cancelled' WHERE id = 3");
  page.Catalog().Execute("UPDATE orders SET order_no = 'Žluťoučký-kůň' WHERE id = 2");
  auto context = page.Open();
  const std::string html = context->TableContent(nullptr);
  EXPECT_NE(html.find("EID=" + URLEncode(fixture::kCancelledOrderPage) + "&amp;PID=3&amp;PID2=&amp;FID=cancelled"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("EID=" + URLEncode(fixture::kOrderPage) + "&amp;PID=2&amp;PID2=&amp;FID=Zlutoucky-kun"),
            std::string::npos)
      << html;
  // Only Czech letters are changed; ä and ß pass through as they are.
  EXPECT_EQ(RemoveCzechDiacritics("ÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ áčďéěíňóřšťúůýž äß"), "ACDEEINORSTUUYZ acdeeinorstuuyz äß");
}

TEST(ShowListContext, ActionLinkWithPromptAndScriptLink) {
  MyOrdersList page;
  // The session cookie is what gives the context a form token.
  page.f.Cookie("ZMQSESSIONID", kSession);
  page.Rule("status").javaFuncName = "showStatus";
  page.Rule("status").javaFuncTarget = "_self";
  auto context = page.Open();
  const std::string html = context->TableContent(nullptr);
  // The link carries the session's form token, without which the action is refused.
  ASSERT_EQ(context->FormToken().size(), 32u);
  // Inside the script the URL uses a bare "&". The whole javascript: URL is then HTML-encoded once
  // as the HREF. FID is the cell text 'Zrušit' without diacritics.
  const std::string actionURL = "/Action?ID=" + URLEncode(fixture::kMyOrders) + "&EID=" +
                                URLEncode(fixture::kCancelOrderAction) + "&PID=1&PID2=&FID=Zrusit&ZMQTOKEN=" +
                                context->FormToken();
  EXPECT_NE(html.find("<A HREF=\"" +
                      ZMQHTMLEncode("javascript:PromptedUrl(\"" + actionURL +
                                    "\",\"Opravdu chcete objednávku zrušit?\",null)") +
                      "\">Podrobnosti</A>"),
            std::string::npos)
      << html;
  // A javaFuncName rule turns the cell into a call of that function. Its arguments are the row
  // identifier, an empty second identifier and the cell's value, all HTML-quoted, and
  // javaFuncTarget becomes the link's target.
  EXPECT_NE(html.find("<A HREF=\"javascript:showStatus(&quot;1&quot;,&quot;&quot;,&quot;new&quot;)\" "
                      "target=\"_self\">Stav</A>"),
            std::string::npos)
      << html;
}

// An input's name is the field name followed by the row identifier. For a GUID the braces and
// hyphens are dropped, so each row's control is unique. The text input takes size and maxlength 10
// from VARCHAR(10), and the checkbox is checked for flag 1.
TEST(ShowListContext, InputControlsAreKeyedByTheRowIdentifier) {
  struct Case {
    std::string field, inputType, idType, idValue, want;
  } cases[] = {
      {"entry", "text", "INTEGER", "7", "<input type=text name=\"entry7\" value=\"new\" size=\"10\" maxlength=\"10\">"},
      {"entry", "text", "GUID", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}",
       "<input type=text name=\"entry6F9619FF8B86D011B42D00C04FC964FF\" value=\"new\""},
      {"flag", "checkbox", "GUID", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}",
       "<input type=checkbox name=\"flag6F9619FF8B86D011B42D00C04FC964FF\"  value=\"\" checked>"},
  };
  for (const Case& c : cases) {
    MyOrdersList page;
    page.Catalog().Execute("CREATE TABLE keyed (id " + c.idType + ", entry VARCHAR(10), flag BOOLEAN)");
    page.Catalog().Execute("INSERT INTO keyed VALUES ('" + c.idValue + "', 'new', 1)");
    // The list's SQL is replaced by a query on the new table, and the summary clause is cleared so
    // no summary row query runs for it.
    page.Item().ParametrizedSelectClause.SetText("select id, entry, flag from keyed");
    page.Item().SummaryRowSelectClause.Clear();
    TZMQHTMLTableColumnAttribute& rule = page.Item().ColumnAttributes.Add();
    rule.FieldName = c.field;
    rule.InputType = c.inputType;
    auto context = page.Open();
    ASSERT_TRUE(context->Initialized);
    TDataSet* list = context->ListDataSet();
    // CellContent is called directly with the field, the id field as row identifier, no tag
    // parameters and the added rule.
    const std::string html = context->CellContent(list->FindField(c.field), list->FindField("id"), c.field, nullptr, &rule);
    EXPECT_NE(html.find(c.want), std::string::npos) << c.inputType << " " << c.idType << "\n" << html;
  }
}

// A transliterated memo is HTML-encoded, with spaces as &nbsp; and line breaks as <br>. softspaces
// and softreturns keep the raw space and CRLF, and an untransliterated memo is output as stored.
// The blob type is matched whatever its case, and an unknown type yields a message. A <CHECKBOX>
// format with an action calls PromptedUrl on click, with FID holding the format text HTML-encoded
// and then URL-encoded. With disabled=locked, where locked holds 2, the checkbox is disabled and
// gets no click handler.
TEST(ShowListContext, MemoAndCheckBoxCells) {
  struct Case {
    std::string field, blobType, displayFormat;
    bool transliterate;
    std::string tagParams, want;
  } cases[] = {
      {"memo", "memo", "", true, "", "a&nbsp;&lt;b&gt;<br>c"},
      {"memo", "MEMO", "", true, "softspaces=1\nsoftreturns=1", "a &lt;b&gt;\r\nc"},
      {"memo", "memo", "", false, "", "a <b>\r\nc"},  // not transliterated: as stored
      {"memo", "picture", "", true, "", "unsupported blob type"},
      {"flag", "", "<CHECKBOX>", true, "",
       "<input type=checkbox name=\"\" ONCLICK=\"" +
           ZMQHTMLEncode("javascript:PromptedUrl(\"/Action?ID=" + URLEncode(fixture::kMyOrders) +
                         "&EID=" + URLEncode(fixture::kCancelOrderAction) +
                         "&PID=1&PID2=&FID=%26lt%3BCHECKBOX%26gt%3B&ZMQTOKEN=@TOKEN@\",\"Opravdu chcete objednávku "
                         "zrušit?\",this)") +
           "\"  value=\"\" checked>"},
      {"flag", "", "<checkbox disabled=locked>", true, "",
       "<input type=checkbox name=\"\" disabled=\"disabled\"  value=\"\" checked>"},
  };
  for (const Case& c : cases) {
    MyOrdersList page;
    page.f.Cookie("ZMQSESSIONID", kSession);
    page.Catalog().Execute("CREATE TABLE notes (id INTEGER, memo TEXT, flag BOOLEAN, locked INTEGER, url TEXT)");
    // char(13, 10) puts a CRLF between "a <b>" and "c".
    page.Catalog().Execute("INSERT INTO notes VALUES (1, 'a <b>' || char(13, 10) || 'c', 1, 2, 'x')");
    page.Item().ParametrizedSelectClause.SetText("select id, memo, flag, locked, url from notes");
    page.Item().SummaryRowSelectClause.Clear();
    TZMQHTMLTableColumnAttribute& rule = page.Item().ColumnAttributes.Add();
    rule.FieldName = c.field;
    rule.BlobType = c.blobType;
    rule.DisplayFormat = c.displayFormat;
    rule.Transliterate = c.transliterate;
    // Only the checkbox cases, which have a display format, get an action.
    if (!c.displayFormat.empty()) rule.IDAction = std::string(fixture::kCancelOrderAction);
    auto context = page.Open();
    ASSERT_TRUE(context->Initialized);
    TDataSet* list = context->ListDataSet();
    TStringList params;
    params.SetText(c.tagParams);
    const std::string html =
        context->CellContent(list->FindField(c.field), list->FindField("id"), c.field, c.tagParams.empty() ? nullptr : &params, &rule);
    // The token differs for each context, so it is put into the expected text after Open.
    EXPECT_EQ(html, StringReplace(c.want, "@TOKEN@", context->FormToken(), rfReplaceAll))
        << c.field << " " << c.blobType << " " << c.displayFormat;
  }
}

TEST(ShowListContext, DocumentURLColumns) {
  struct Case {
    std::string url, tagParams, want;
  } cases[] = {
      {"docs\\a.pdf", "", "<A HREF=\"/docs/a.pdf\">a.pdf</A>"},
      {"img/p.png", "linktext=Foto", "<img src=\"/img/p.png\" alt=\"Foto\" >"},
      {"https://example.cz/x.pdf?a=1&b=2", "", "<A HREF=\"https://example.cz/x.pdf?a=1&amp;b=2\">x.pdf?a=1&amp;b=2</A>"},
      {"docs/my <b>file.pdf", "", "<A HREF=\"/docs/my &lt;b&gt;file.pdf\">my &lt;b&gt;file.pdf</A>"},
      {"x.pdf?a=1&b=2", "urlonly=1", "/x.pdf?a=1&amp;b=2"},
      {"/docs/c.pdf", "linktext=Smlouva", "<A HREF=\"/docs/c.pdf\">Smlouva</A>"},
      {"docs/c.pdf", "urlonly=1", "/docs/c.pdf"},
      {"mailto:obchod@example.cz", "", "<A HREF=\"mailto:obchod@example.cz\">mailto:obchod@example.cz</A>"},
      {"c:\\docs\\d.pdf", "", "<A HREF=\"/c:/docs/d.pdf\">d.pdf</A>"},  // a drive, not a scheme
      // Any other scheme is shown as the text it is: no link, no picture.
      {"javascript://%0aalert(1)", "", "javascript://%0aalert(1)"},
      {"JavaScript:alert(\"x\")", "", "JavaScript:alert(&quot;x&quot;)"},
      {"vbscript:msgbox(1)", "", "vbscript:msgbox(1)"},
      {"data:text/html,<script>alert(1)</script>", "", "data:text/html,&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"data:image/png;base64,AAAA.png", "", "data:image/png;base64,AAAA.png"},
      {"javascript:alert(1)", "urlonly=1", ""},
  };
  for (const Case& c : cases) {
    MyOrdersList page;
    page.Catalog().Execute("CREATE TABLE docs (id INTEGER, url TEXT)");
    // The URL is spliced into an SQL literal, so no case may contain a single quote.
    page.Catalog().Execute("INSERT INTO docs VALUES (1, '" + c.url + "')");
    page.Item().ParametrizedSelectClause.SetText("select id, url from docs");
    page.Item().SummaryRowSelectClause.Clear();
    TZMQHTMLTableColumnAttribute& rule = page.Item().ColumnAttributes.Add();
    rule.FieldName = "url";
    rule.IsDocumentURL = true;
    auto context = page.Open();
    TDataSet* list = context->ListDataSet();
    TStringList params;
    params.SetText(c.tagParams);
    EXPECT_EQ(context->CellContent(list->FindField("url"), list->FindField("id"), "url",
                                   c.tagParams.empty() ? nullptr : &params, &rule),
              c.want)
        << c.url;
  }
}

// Picture and media cells link to the picture pages with the sizes of the
// tag's parameters, or the list's picture size without them.
TEST(ShowListContext, PictureAndMediaCells) {
  // This is the picture page URL of row 1 of the list, with &amp; already written after PID.
  const std::string shown = "/ShowImg?ID=" + URLEncode(fixture::kMyOrders) + "&amp;PID=1&amp;";
  struct Case {
    std::string blobType, extension, tagParams;
    bool null;
    // The default is the list's 40x40 picture. MaxWidth and MaxHeight size the served picture,
    // while Width, Height and Border become attributes. Once parameters are given, a missing or
    // non-numeric maximum gives 0. A null picture falls back to /Img. For media, the extension
    // field picks the type whatever its case and with or without a dot, and audio gets a default
    // height of 50. A pdf is drawn as a picture, and without an extension field the type is
    // unknown.
    std::string want;
  } cases[] = {
      {"image", "", "", false, "<img src=\"" + shown + "IMGW=40&amp;IMGH=40&amp;IMGF=pic\" alt=\"pic\" >"},
      {"Image", "", "Width=20\nHeight=15\nMaxWidth=100\nMaxHeight=80\nBorder=2", false,
       "<img src=\"" + shown + "IMGW=100&amp;IMGH=80&amp;IMGF=pic\" alt=\"pic\" border=\"2\"  width=\"20\" height=\"15\">"},
      {"image", "", "MaxWidth=abc\nlinktext=x", false,
       "<img src=\"" + shown + "IMGW=0&amp;IMGH=0&amp;IMGF=pic\" alt=\"pic\" >"},
      {"image", "", "", true, "<img src=\"/Img?IMGW=40&amp;IMGH=40\" alt=\"pic\" >"},
      {"multimedia", "mp3", "", false,
       "<embed src=\"" + shown + "IMGF=pic&amp;TYPE=audio%2Fmp3\" autostart=false play=false type=\"audio/mp3\"  "
       "height=\"50\"/>"},
      {"multimedia", ".MOV", "Width=320\nHeight=240", false,
       "<embed src=\"" + shown + "IMGF=pic&amp;TYPE=video%2Fquicktime\" autostart=false play=false "
       "type=\"video/quicktime\"  width=\"320\" height=\"240\"/>"},
      {"multimedia", "mp3", "", true, "<p></p>"},
      {"multimedia", "pdf", "", false, "<img src=\"" + shown + "IMGW=40&amp;IMGH=40&amp;IMGF=pic\" alt=\"pic\" >"},
      {"multimedia", "", "", false, "multimedia type unknown"},
  };
  for (const Case& c : cases) {
    // The trace labels each failure, because the EXPECT below streams no case text.
    SCOPED_TRACE(c.blobType + " " + c.extension + " " + c.tagParams);
    MyOrdersList page;
    page.Catalog().Execute("CREATE TABLE pics (id INTEGER, pic BLOB, ext TEXT)");
    page.Catalog().Execute(std::string("INSERT INTO pics VALUES (1, ") + (c.null ? "null" : "X'FFD8FF'") + ", '" +
                           c.extension + "')");
    page.Item().ParametrizedSelectClause.SetText("select id, pic, ext from pics");
    page.Item().SummaryRowSelectClause.Clear();
    TZMQHTMLTableColumnAttribute& rule = page.Item().ColumnAttributes.Add();
    rule.FieldName = "pic";
    rule.BlobType = c.blobType;
    // An extension field is named only for cases that have an extension.
    if (!c.extension.empty()) rule.BlobFileExtFieldName = "ext";
    auto context = page.Open();
    ASSERT_TRUE(context->Initialized);
    TDataSet* list = context->ListDataSet();
    TStringList params;
    params.SetText(c.tagParams);
    EXPECT_EQ(context->CellContent(list->FindField("pic"), list->FindField("id"), "pic",
                                   c.tagParams.empty() ? nullptr : &params, &rule),
              c.want);
  }
}

// The form lists captioned columns that can be sorted; link columns are never offered. The levels
// shown are capped at three. Removing every plain caption leaves an empty form. Other request
// parameters such as filter become hidden fields with HTML-encoded values, while page_no and the
// sort parameters themselves do not.
TEST(ShowListContext, SortFormOffersAtMostThreeLevels) {
  struct Case {
    std::vector<std::string> uncaptioned;  // columns whose caption is removed
    int levels;
  } cases[] = {
      {{}, 3},                             // Datum, Stav, Celkem (links are not sortable)
      {{"status"}, 3},                     // two columns and the default: three entries
      {{"status", "order_date"}, 2},
      {{"order_date", "status", "total"}, 0},
  };
  for (const Case& c : cases) {
    MyOrdersList page("sort_by0=total&sort_desc0=y&sort_by1=nosuch&sort_desc1=y&filter=a%22b&page_no=2");
    for (const std::string& field : c.uncaptioned) page.Column(field).Title.Caption = "";
    auto context = page.Open();
    const std::string form = context->RequestTableContext()->SortControl(nullptr);
    if (c.levels == 0) {
      EXPECT_EQ(form, "");
      continue;
    }
    // Labels 1 to 4 are checked, so a fourth level must never appear.
    for (int level = 1; level <= 4; ++level)
      EXPECT_EQ(form.find("<label>" + std::to_string(level) + ".</label>") != std::string::npos, level <= c.levels)
          << level << "\n"
          << form;
    EXPECT_NE(form.find("<option value=\"total\" selected>Celkem</option>"), std::string::npos) << form;
    EXPECT_NE(form.find("<input type=checkbox name=\"sort_desc0\"  value=\"y\" checked>Sestup."), std::string::npos);
    // "nosuch" names no field, so level 2 starts unset.
    EXPECT_NE(form.find("<input type=checkbox name=\"sort_desc1\"  value=\"y\">Sestup."), std::string::npos);
    EXPECT_NE(form.find("<input type=hidden name=\"filter\" value=\"a&quot;b\">\r\n\r"), std::string::npos) << form;
    EXPECT_EQ(form.find("name=\"page_no\""), std::string::npos);
    EXPECT_EQ(form.find("name=\"sort_by0\" value"), std::string::npos);
    EXPECT_TRUE(form.starts_with("<form action=\"/ShowList\" method=\"get\" name=\"frm_sort\">\r<fieldset>"
                                 "<legend>Řazení položek</legend>\r"))
        << form;
  }
}

// Three orders at one row per page make three pages, and page 2 is shown. The first and previous
// links go to item 1, and the next and last links to item 3. The links carry ID and rows but not
// the empty status.
TEST(ShowListContext, PagingFormText) {
  MyOrdersList page("rows=1&page_no=2&status=");
  auto context = page.Open();
  ASSERT_EQ(context->RequestTableContext()->PageCount(), 3);
  const std::string form = context->RequestTableContext()->Navigator(nullptr);
  const std::string link = "<A HREF=\"/ShowList?ID=" + URLEncode(fixture::kMyOrders) + "&amp;rows=1&amp;item_no=";
  EXPECT_EQ(form, "<form OnSubmit=\"javascript:return submit_frm_goto(this);\" action=\"/ShowList\" method=\"get\" "
                  "name=\"frm_goto\">\r<fieldset><legend>Stránkování</legend>\r"
                  "<input type=hidden name=\"ID\" value=\"" + std::string(fixture::kMyOrders) + "\">\r\n\r"
                  "<p><label><span>Zobrazuji&nbsp;</span><input type=\"text\" value=\"2\" name=\"page_no\"></label>\r"
                  "<input type=\"submit\" value=\"OK\" name=\"btn_1\">\r"
                  "stránku ze 3.&nbsp;&nbsp;<label><span>Nastavit&nbsp;</span><input type=\"text\" value=\"1\" "
                  "name=\"rows\"></label>\r<input type=\"submit\" value=\"OK\" name=\"btn_2\">\r"
                  "položek na stránku.\r&nbsp;&nbsp;&nbsp;&nbsp;" +
                      link + "1\">|<</A>&nbsp;" + link + "1\"><</A>&nbsp;&nbsp;&nbsp;" + link + "3\">></A>&nbsp;" +
                      link + "3\">>|</A>&nbsp;</p>\r</fieldset></form>\r");
}

// Each filter field gets a control from its editor: a text box of maxlength 10 for the date and a
// self-submitting select for the status. The other request parameters become hidden fields, except
// btn_go and the fields that already have controls.
TEST(ShowListContext, FilterFormControlsByEditor) {
  MyOrdersList page("date_from=1.2.2026&status=x%22y&sort_by0=total&btn_go=1");
  auto context = page.Open();
  const std::string form = context->RequestTableContext()->FilterControl(nullptr);
  // Customer number is not a filter; date and status share group 0.
  EXPECT_NE(form.find("<tbody><tr><td>Objednáno od</td><td><input type=text name=\"date_from\" value=\"1.2.2026\" "
                      "maxlength=\"10\"></td><td>Stav</td><td><select name=\"status\" onchange=\"this.form.submit();\" >"),
            std::string::npos)
      << form;
  EXPECT_NE(form.find("<option value=\"cancelled\">Zrušená</option>\r\n</select></td></tr></tbody></table>"),
            std::string::npos)
      << form;
  EXPECT_NE(form.find("<input type=hidden name=\"sort_by0\" value=\"total\">"), std::string::npos) << form;
  EXPECT_EQ(form.find("name=\"btn_go\""), std::string::npos);
  EXPECT_EQ(form.find("type=hidden name=\"status\""), std::string::npos);
  EXPECT_NE(form.find("<legend>Filtr</legend>"), std::string::npos);
  // The date filter is checked in the browser before the form is sent.
  EXPECT_TRUE(form.starts_with("<form OnSubmit=\"javascript:return submit_frm_filter(this);\" action=\"/ShowList\""))
      << form;
  EXPECT_NE(form.find("name=\"frm_filter\""), std::string::npos);
}

// The first option carries the current value, HTML-encoded and selected, under the "[vyberte...]"
// caption. The others come from the query's value and caption columns, with :customer_id bound so
// only the three orders of 1001 appear, in id order.
TEST(ShowListContext, LookupSelectBindsItsParameters) {
  MyOrdersList page("status=x%22y");
  auto context = page.Open();
  const std::string html =
      SqlSelect("status", "x\"y", "select status, order_no from orders where customer_id = :customer_id order by id",
                nullptr, *context, {});
  EXPECT_EQ(html, "<select name=\"status\">\r\n<option value=\"x&quot;y\" selected>[vyberte...]</option>\r\n"
                  "<option value=\"new\">OBJ-1</option>\r\n<option value=\"shipped\">OBJ-2</option>\r\n"
                  "<option value=\"cancelled\">OBJ-3</option>\r\n</select>");

  // With the list's parameters: those, and the page's own identities.
  const std::vector<TParameter> listParameters = {
      {"flt_customer_id", TFieldType::ftInteger, 0, 0, TParameterDirection::pdInput, TDbValue(1001)}};
  // With the list's parameters given, :customer_id takes 1001 from flt_customer_id, and
  // :EVIDENCEID takes the item's ID. No placeholder option is written because the current value is
  // empty.
  EXPECT_EQ(SqlSelect("who", "", "select :EVIDENCEID, :customer_id", &listParameters, *context, {}),
            "<select name=\"who\">\r\n<option value=\"" + std::string(fixture::kMyOrders) +
                "\">1001</option>\r\n</select>");
}

// The record template is chosen by an expression that is a quoted literal. Field tags in it render
// through the column rules: order_no becomes the detail link with its linktext, and an empty
// urlonly leaves a full link.
TEST(ShowListContext, RowTemplateFieldTagsFollowTheColumnRules) {
  MyOrdersList page;
  page.Item().Expr_CustomRecordTemplate = "\"row.html\"";
  page.f.templates.Write("row.html", "[<#order_no linktext=\"Go\" urlonly=\"\">|<#status>|<#tag_evidence_name>]");
  auto context = page.Open();
  const std::string html = context->TableContent(nullptr);
  EXPECT_NE(html.find("[<A HREF=\"/ShowDetail?ID=" + URLEncode(fixture::kMyOrders) + "&amp;EID=" +
                      URLEncode(fixture::kOrderPage) + "&amp;PID=3&amp;PID2=&amp;FID=OBJ-3\">Go</A>|cancelled|"
                      "Moje objednávky]"),
            std::string::npos)
      << html;
}

// The body select gives one record, and Expr_BodyTemplate evaluates PAGE + ".html" on it to
// "shop.html". The space in who renders as &nbsp; unless native=1, and format=000 pads 5 to 005.
// The "unused" text is ignored because the template file is used instead.
TEST(ShowListContext, PageTemplateFromTheRecordsExpression) {
  MyOrdersList page;
  page.Item().BodySelectClause.SetText("select 'shop' as page, 'a b' as who, 5 as amount");
  page.Item().Expr_BodyTemplate = "PAGE + \".html\"";
  page.f.templates.Write("shop.html", "<#who>|<#amount format=000>|<#who native=1>");
  auto context = page.Open();
  ASSERT_TRUE(context->Initialized);
  EXPECT_EQ(context->TemplateFile(), page.f.templates.File("shop.html"));
  EXPECT_EQ(AppContextFixture::Render(*context, "unused"), "a&nbsp;b|005|a b");
}

// The hidden fields of the action form carry the item ID, the action as EID and the session's form
// token.
TEST(ShowListContext, ActionFormHiddenFields) {
  MyOrdersList page;
  page.f.Cookie("ZMQSESSIONID", kSession);
  page.Item().IDAction = std::string(fixture::kCancelOrderAction);
  auto context = page.Open();
  ASSERT_EQ(context->FormToken().size(), 32u);
  EXPECT_EQ(AppContextFixture::Render(*context, "<#tag_actfrm_hiddenfields>"),
            "<input type=hidden name=\"ID\" value=\"" + std::string(fixture::kMyOrders) +
                "\">\r<input type=hidden name=\"EID\" value=\"" + std::string(fixture::kCancelOrderAction) +
                "\">\r<input type=\"hidden\" name=\"ZMQTOKEN\" value=\"" + context->FormToken() + "\">");
}

}  // namespace
}  // namespace vorlin::testing

// The table delegate and the table producer over a real SQLite database:
// paging from item_no/page_no/rows, columns by field type, the exact table
// markup, the row-template loop and the texts for missing or empty data.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/web/PageProducer.h"
#include "server/pages/ReqCntxTable.h"
#include "tests/pages/PagesTestSupport.h"

namespace vorlin::testing {
namespace {

// items(id, name, active, at): rows 1..count; row 2 has null name and time.
class ItemsDatabase {
 public:
  // Members are built in declaration order, so dir_ exists before the connection string reads
  // dir_.Path(). Rows are made by one recursive CTE: odd ids are active (i % 2), row 3's name
  // 'C&D' exercises HTML escaping, and row 2 carries the null name and time. With count 25 the
  // table holds ids 1 to 25.
  explicit ItemsDatabase(int count) : connection_("Provider=SQLite;Create=1;Data Source=" + dir_.Path(), "main_db") {
    connection_.Execute("CREATE TABLE items (id INTEGER, name VARCHAR(20), active BOOLEAN, at TIME)");
    connection_.Execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) +
        ") INSERT INTO items SELECT i, CASE i WHEN 2 THEN NULL WHEN 3 THEN 'C&D' ELSE 'Item ' || i END, "
        "i % 2, CASE i WHEN 2 THEN NULL ELSE '10:30:00' END FROM n");
  }
  // The caller owns the returned data set. TTableContext keeps only a raw pointer to it, so the
  // data set must outlive the context.
  std::unique_ptr<TDataSet> Open(const std::string& sql) { return connection_.Open(sql); }
  // Ordering by id makes a record's position equal its id, so the tests can compare FirstItem with
  // the id under the cursor.
  std::unique_ptr<TDataSet> Items() { return Open("SELECT id, name, active, at FROM items ORDER BY id"); }

 private:
  // Declared before connection_ so that it is built first and destroyed last, after the connection
  // has closed.
  TempDir dir_;
  TADOConnection connection_;
};

// A context that shows its data set through the base table delegate.
class TTableContext : public tRequestContext {
 public:
  // Summary and data are borrowed, and either may be null. The delegate is not made here but in
  // InitContext.
  TTableContext(TWebRequest& request, TWebAppOptions& options, TWebResponse& response, TDataSet* summary,
                TDataSet* data)
      : tRequestContext(request, options, response), summary_(summary), data_(data) {}
  void InitContext() override {
    // The delegate receives the context itself together with both data sets. It reads rows and the
    // paging parameters through the context.
    table = std::make_unique<TBaseImplementsIRequestTableContext>(*this, summary_, data_);
  }
  IRequestTableContext* RequestTableContext() override { return table.get(); }
  // Empty unless a test sets it. Once it is set, tag_table_content expands this row template per
  // record instead of building a producer table.
  std::string RowTemplateFile() override { return rowTemplateFile; }

  // Public so that tests can read FirstItem, RecordCount and PageCount and call TableContent
  // directly.
  std::unique_ptr<TBaseImplementsIRequestTableContext> table;
  std::string rowTemplateFile;

 private:
  TDataSet* summary_;
  TDataSet* data_;
};

// Worked numbers for 25 records. page_no=3 with rows=10 gives (3-1)*10+1 = 21. item_no=30 is past
// the end, so it falls back to 25-10 = 15. page_no=9 clamps the same way. rows=30 would give 25-30
// < 1, so it gives 1. An empty item_no defers to page_no=2, which gives 11. page_no=99999999 must
// clamp to 25-5 = 20 without its product overflowing.
TEST(TableContextPaging, RequestedPositionOverTwentyFiveRecords) {
  ItemsDatabase db(25);
  struct Case {
    std::string query;
    int firstItem;
  } cases[] = {
      {"rows=10", 1},
      {"rows=10&item_no=7", 7},
      {"rows=10&item_no=30", 15},  // past the end: recordCount - rows
      {"rows=10&item_no=abc", 1},
      {"rows=10&item_no=0", 1},
      {"rows=10&item_no=-3", 1},
      {"rows=10&page_no=3", 21},
      {"rows=10&page_no=0", 1},
      {"rows=10&page_no=9", 15},
      {"rows=10&item_no=12&page_no=3", 12},  // item_no wins
      {"rows=10&item_no=&page_no=2", 11},
      {"rows=5&page_no=99999999", 20},
      {"rows=30&item_no=26", 1},
  };
  for (const Case& c : cases) {
    ContextFixture f("GET", "/ShowList", c.query);
    auto data = db.Items();
    auto context = f.Create<TTableContext>(nullptr, data.get());
    EXPECT_EQ(context->table->FirstItem(), c.firstItem) << c.query;
    EXPECT_EQ(context->table->RecordCount(), 25) << c.query;
    // PageCount is the ceiling of 25/rows: 3 for rows=10, 5 for rows=5, 1 for rows=30.
    EXPECT_EQ(context->table->PageCount(), (25 - 1) / context->rows + 1) << c.query;
    // Paging also moves the data set's cursor, so the current record is the first item shown.
    EXPECT_EQ(data->FieldByName("id").AsInteger(), c.firstItem) << c.query;
  }
}

// An empty result and a missing data set must behave alike. All counts are 0, and the navigator
// renders to nothing between the brackets.
TEST(TableContextPaging, EmptyOrMissingDataSetLeavesEverythingAtZero) {
  ItemsDatabase db(3);
  auto empty = db.Open("SELECT id FROM items WHERE id > 100");
  for (TDataSet* data : {empty.get(), static_cast<TDataSet*>(nullptr)}) {
    ContextFixture f("GET", "/ShowList", "rows=10&page_no=2");
    auto context = f.Create<TTableContext>(nullptr, data);
    EXPECT_EQ(context->table->FirstItem(), 0);
    EXPECT_EQ(context->table->RecordCount(), 0);
    EXPECT_EQ(context->table->PageCount(), 0);
    EXPECT_EQ(ContextFixture::Render(*context, "[<#tag_navigator>]"), "[]");
  }
}

// item_no=30 clamps to 15, so the page shows items 15 to 24. The forward link is 15+10 = 25 and
// the backward link is 15-10 = 5. The ID parameter stays first in the link, and each & is written
// as &amp;.
TEST(TableContextNavigator, PastTheEndShowsTheLastFullPage) {
  ItemsDatabase db(25);
  ContextFixture f("GET", "/ShowList", "rows=10&item_no=30&ID=x");
  auto data = db.Items();
  auto context = f.Create<TTableContext>(nullptr, data.get());
  const std::string navigator = ContextFixture::Render(*context, "<#tag_navigator>");
  EXPECT_NE(navigator.find("Nalezeno 25 položek. Položky 15 až 24 jsou zobrazeny."), std::string::npos) << navigator;
  EXPECT_NE(navigator.find("http://example.test:8080/ShowList?ID=x&amp;rows=10&amp;item_no=25\">další</A>"),
            std::string::npos)
      << navigator;
  EXPECT_NE(navigator.find("item_no=5\">předchozí</A>"), std::string::npos) << navigator;
}

// A null data set and an empty one give different texts. Only the empty one uses
// options.table_empty.
TEST(TableContextContent, TextsForMissingAndEmptyDataSets) {
  ItemsDatabase db(3);
  auto empty = db.Open("SELECT id FROM items WHERE id > 100");
  struct Case {
    TDataSet* data;
    std::string want;
  } cases[] = {
      {nullptr, "není nastaveno SQL pro položky"},
      {empty.get(), "Žádné položky"},
  };
  for (const Case& c : cases) {
    ContextFixture f("GET", "/ShowList");
    f.options.table_empty = "Žádné položky";
    auto context = f.Create<TTableContext>(nullptr, c.data);
    EXPECT_EQ(ContextFixture::Render(*context, "<#tag_table_content>"), c.want);
  }
}

// A producer laid out like a model's producer template.
void AddColumns(TZMQTableProducer& producer) {
  // Columns follow the field order of Items(). Only the first gets a caption; the others fall back
  // to the field name as heading.
  for (const char* name : {"id", "name", "active", "at"}) producer.Columns.Add().FieldName = name;
  producer.Columns[0].Title.Caption = "Číslo";
}

// Alignment follows the field type: integer and time right, string left, boolean centre. WIDTH=90
// becomes a percent width. Null cells and columns missing from the summary become &nbsp;. Blanks
// in text become &nbsp;, and & is escaped. A time-only value has no date part, so the short date
// shows 30.12.1899.
TEST(TableProducer, ExactMarkupWithHeadSummaryAndStripedBody) {
  ItemsDatabase db(3);
  ContextFixture f("GET", "/ShowList", "rows=10");
  auto data = db.Items();
  auto summary = db.Open("SELECT 6 AS id, 'Celkem' AS name");
  auto context = f.Create<TTableContext>(summary.get(), data.get());
  TZMQTableProducer producer;
  AddColumns(producer);
  producer.EvenRowClass = "even";
  producer.TableHeadClass = "head";
  producer.TableFootClass = "foot";
  TStringList params;
  params.SetText("BORDER=1\r\nWIDTH=90\r\nclass=list");
  EXPECT_EQ(context->table->TableContent(producer, &params),
            "<Table Width=\"90%\" CellSpacing=0 CellPadding=0 Border=1 class=list>\r\n"
            "<thead class=\"head\"><tr><TH Align=\"right\">Číslo</TH><TH Align=\"left\">name</TH>"
            "<TH Align=\"center\">active</TH><TH Align=\"right\">at</TH></tr></thead>\r\n"
            "<tfoot class=\"foot\"><tr><TH Align=\"right\">6</TH><TH Align=\"left\">Celkem</TH>"
            "<TH Align=\"center\">&nbsp;</TH><TH Align=\"right\">&nbsp;</TH></tr></tfoot>\r\n"
            "<tbody><tr><TD Align=\"right\">1</TD><TD Align=\"left\">Item&nbsp;1</TD><TD Align=\"center\">Ano</TD>"
            "<TD Align=\"right\">30.12.1899</TD></tr>\r\n"
            "<tr class=\"even\"><TD Align=\"right\">2</TD><TD Align=\"left\">&nbsp;</TD>"
            "<TD Align=\"center\">Ne</TD><TD Align=\"right\">&nbsp;</TD></tr>\r\n"
            "<tr><TD Align=\"right\">3</TD><TD Align=\"left\">C&amp;D</TD><TD Align=\"center\">Ano</TD>"
            "<TD Align=\"right\">30.12.1899</TD></tr></tbody></Table>");
}

// No columns are configured here, so cells carry no Align. rows=7 with page_no=2 gives items 8 to
// 14. Striping starts with a plain row, and only the 7 rows of the page are written.
TEST(TableProducer, EvenRowsCarryTheClassAndMaxRowsEndsThePage) {
  ItemsDatabase db(25);
  ContextFixture f("GET", "/ShowList", "rows=7&page_no=2");
  auto data = db.Items();
  auto context = f.Create<TTableContext>(nullptr, data.get());
  TZMQTableProducer producer;
  producer.EvenRowClass = "even";
  const std::string table = context->table->TableContent(producer, nullptr);
  const size_t body = table.find("<tbody>");
  ASSERT_NE(body, std::string::npos);
  std::vector<std::string> rows;
  // Each pass takes the opening tag from "<tr" up to its '>'. The ++pos resumes the search after
  // it.
  for (size_t pos = body; (pos = table.find("<tr", pos)) != std::string::npos; ++pos)
    rows.push_back(table.substr(pos, table.find('>', pos) - pos + 1));
  EXPECT_EQ(rows, (std::vector<std::string>{"<tr>", "<tr class=\"even\">", "<tr>", "<tr class=\"even\">", "<tr>",
                                            "<tr class=\"even\">", "<tr>"}));
  // Page 2 starts at (2-1)*7+1 = 8 and ends at 8+7-1 = 14, so 15 belongs to page 3.
  EXPECT_NE(table.find("<TD>8</TD>"), std::string::npos);  // page 2 starts at item 8
  EXPECT_NE(table.find("<TD>14</TD>"), std::string::npos);
  EXPECT_EQ(table.find("<TD>15</TD>"), std::string::npos);
}

// A summary query with no records must not produce a tfoot. In both cases the producer must leave
// its summary-row flag cleared afterwards.
TEST(TableProducer, SummaryRowOnlyWithSummaryRecords) {
  ItemsDatabase db(2);
  struct Case {
    std::string summarySql;
    bool wantFoot;
  } cases[] = {
      {"SELECT COUNT(*) AS id FROM items", true},
      {"SELECT id FROM items WHERE id > 100", false},
  };
  for (const Case& c : cases) {
    ContextFixture f("GET", "/ShowList");
    auto data = db.Items();
    auto summary = db.Open(c.summarySql);
    auto context = f.Create<TTableContext>(summary.get(), data.get());
    TZMQTableProducer producer;
    AddColumns(producer);
    const std::string table = context->table->TableContent(producer, nullptr);
    EXPECT_EQ(table.find("<tfoot") != std::string::npos, c.wantFoot) << table;
    EXPECT_FALSE(producer.InSummaryRow);
  }
}

// DATETIME shows only its date, as d.m.yyyy without leading zeros. The TIME column again shows the
// empty date part.
TEST(TableProducer, DateAndTimeColumnsShowTheShortDateFormat) {
  TempDir dir;
  TADOConnection connection("Provider=SQLite;Create=1;Data Source=" + dir.Path(), "main_db");
  connection.Execute("CREATE TABLE t (d DATETIME, t TIME)");
  connection.Execute("INSERT INTO t VALUES ('2026-03-05 14:20:00', '08:15:00')");
  auto data = connection.Open("SELECT d, t FROM t");
  ContextFixture f("GET", "/ShowList");
  auto context = f.Create<TTableContext>(nullptr, data.get());
  TZMQTableProducer producer;
  for (const char* name : {"d", "t"}) producer.Columns.Add().FieldName = name;
  const std::string table = context->table->TableContent(producer, nullptr);
  EXPECT_NE(table.find("<TD Align=\"right\">5.3.2026</TD><TD Align=\"right\">30.12.1899</TD>"), std::string::npos)
      << table;
}

// Without configured columns, the tag builds one column per field with no alignment, and it passes
// the border parameter through.
TEST(TableContextContent, TagTableContentGivesOneColumnPerFieldAndClearsTheProducer) {
  ItemsDatabase db(2);
  ContextFixture f("GET", "/ShowList");
  auto data = db.Open("SELECT id, name FROM items ORDER BY id");
  auto context = f.Create<TTableContext>(nullptr, data.get());
  EXPECT_EQ(ContextFixture::Render(*context, "<#tag_table_content border=2>"),
            "<Table CellSpacing=0 CellPadding=0 Border=2>\r\n<thead><tr><TH>id</TH><TH>name</TH></tr></thead>\r\n"
            "<tbody><tr><TD>1</TD><TD>Item&nbsp;1</TD></tr>\r\n<tr><TD>2</TD><TD>&nbsp;</TD></tr></tbody></Table>");

  TZMQTableProducer producer;
  AddColumns(producer);
  // After rendering, the producer must hold no pointer to this context's data set or context, and
  // no columns. This keeps a reused producer from reaching freed data.
  context->RenderContent(producer);
  EXPECT_EQ(producer.DataSet(), nullptr);
  EXPECT_EQ(producer.TableContext, nullptr);
  EXPECT_EQ(producer.Columns.Count(), 0);
}

// rows=3 with item_no=4 shows records 4 to 6. CellNo counts from 1 within the page. tag_param_x
// writes the query value escaped. Each expanded row is framed by CRLFs.
TEST(TableContextContent, RowTemplateExpandsOneRowPerRecordOfThePage) {
  ItemsDatabase db(25);
  ContextFixture f("GET", "/ShowList", "rows=3&item_no=4&x=<b>");
  auto data = db.Items();
  auto context = f.Create<TTableContext>(nullptr, data.get());
  context->rowTemplateFile =
      f.templates.Write("row.html", "<li><#CellNo>:<#name>/<#tag_param_x></li>");
  EXPECT_EQ(ContextFixture::Render(*context, "<ul><#tag_table_content></ul>"),
            "<ul>\r\n<li>1:Item 4/&lt;b&gt;</li>\r\n\r\n<li>2:Item 5/&lt;b&gt;</li>\r\n"
            "\r\n<li>3:Item 6/&lt;b&gt;</li>\r\n</ul>");
}

// Row templates and include files come from the template cache: an edit of
// either shows on the next page, also once the old text is cached.
TEST(TableContextContent, EditedRowTemplateAndIncludeShowOnTheNextPage) {
  // Moves the cache clock 3 seconds ahead so that files written just now count as settled. The
  // destructor restores the default clock for later tests.
  struct SettledClock {  // the cache keeps files only once they have settled
    SettledClock() {
      SetTemplateCacheClock([] { return std::chrono::system_clock::now() + std::chrono::seconds(3); });
    }
    ~SettledClock() { SetTemplateCacheClock(nullptr); }
  } settled;
  ItemsDatabase db(5);
  ContextFixture f("GET", "/ShowList", "rows=2");
  f.templates.Write("top.html", "top");
  const std::string page = "<#tag_include file=top.html>|<#tag_table_content>|";
  // Each call builds a fresh data set and context, like a separate page request, over the same
  // template folder.
  auto render = [&] {
    auto data = db.Items();
    auto context = f.Create<TTableContext>(nullptr, data.get());
    context->rowTemplateFile = f.templates.File("row.html");
    return ContextFixture::Render(*context, page);
  };
  f.templates.Write("row.html", "<#CellNo>:<#name>");
  // The template cells are not escaped to &nbsp;, so row 2's null name renders as nothing after
  // "2:".
  const std::string before = "top\r\n|\r\n1:Item 1\r\n\r\n2:\r\n|";
  EXPECT_EQ(render(), before);
  EXPECT_EQ(render(), before);  // now from the cache

  // Both files change after their old text was cached. The next render must still show the new
  // text.
  f.templates.Write("top.html", "new top");
  f.templates.Write("row.html", "<li><#name></li>");
  EXPECT_EQ(render(), "new top\r\n|\r\n<li>Item 1</li>\r\n\r\n<li></li>\r\n|");
}

}  // namespace
}  // namespace vorlin::testing

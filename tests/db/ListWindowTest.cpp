// Reading one page of a select as a count and a LIMIT/OFFSET query: the
// page must hold exactly the rows, and the data set the same count and
// positions, as reading the whole result and keeping the window.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/db/DbTestBase.h"

namespace vorlin::testing {
namespace {

class ListWindowTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    FillOrders();
  }

  void FillOrders() {
    Conn().Execute("CREATE TABLE orders (id integer PRIMARY KEY, customer varchar(20), day varchar(10), total integer)");
    Conn().Execute(
        "INSERT INTO orders VALUES (1,'Nový','2024-01-03',10),(2,'Malý','2024-01-01',20),(3,'Nový','2024-01-02',30),"
        "(4,NULL,'2024-01-05',40),(5,'Malý','2024-01-04',50),(6,'Král','2024-01-01',60),(7,'Nový','2024-01-07',70),"
        "(8,'Král','2024-01-06',80),(9,'Malý','2024-01-08',90),(10,'Nový','2024-01-09',100),"
        "(11,'Ryba','2024-01-10',110)");
  }

  // Every value of the kept rows, a row per line.
  static std::string KeptRows(TDataSet& ds) {
    std::string text;
    if (ds.IsEmpty()) return text;
    ds.First();
    ds.MoveBy(static_cast<int>(ds.FirstKept()));
    for (; !ds.Eof(); ds.Next()) {
      try {
        for (int f = 0; f < ds.FieldCount(); ++f)
          text += (ds.Fields(f).IsNull() ? "<null>" : ds.Fields(f).AsString()) + "|";
      } catch (const EDatabaseError&) {
        break;  // past the window: counted, not kept
      }
      text += "\n";
    }
    return text;
  }

  // The number of records of the first page of the orders of at least min.
  size_t CountedRows(int64_t min = 30) {
    auto command = Command("SELECT id, total FROM orders WHERE total >= :min ORDER BY id");
    command->Parameters().ParamByName("min").Value = TDbValue(min);
    size_t counted = 0;
    auto page = command->OpenWindow([&](size_t recordCount) {
      counted = recordCount;
      return TRowWindow{0, 4};
    });
    EXPECT_NE(page, nullptr);
    return counted;
  }

  std::unique_ptr<TADOCommand> Command(const std::string& sql) {
    auto command = std::make_unique<TADOCommand>(Conn());
    command->SetCommandText(sql);
    if (TParameter* min = command->Parameters().FindParam("min")) min->Value = TDbValue(int64_t{30});
    return command;
  }
};

// The page of `rows` rows that begins at record `first` (1-based), as the
// list page picks it: a page past the last record shows the last rows.
TRowWindow Page(size_t first, size_t rows, size_t recordCount) {
  if (recordCount < first) first = recordCount > rows ? recordCount - rows : 1;
  return {first - 1, rows};
}

TEST_P(ListWindowTest, PageOfEverySelectShapeMatchesTheWindowOfTheWholeResult) {
  const char* shapes[] = {
      "SELECT id, customer, total FROM orders ORDER BY day, id",
      "SELECT id, customer FROM orders ORDER BY customer DESC, id",
      "SELECT DISTINCT customer FROM orders ORDER BY customer",
      "SELECT customer, COUNT(*) AS n, SUM(total) AS s FROM orders GROUP BY customer ORDER BY s DESC",
      "SELECT id, 'a' AS src FROM orders WHERE total < 50 UNION SELECT id, 'b' FROM orders WHERE total > 80 ORDER BY 1",
      "SELECT id, total FROM orders WHERE total >= :min ORDER BY id;",
      "SELECT id, total FROM orders WHERE total >= :min.Integer AND customer <> 'limit; -- offset' ORDER BY id ;  ",
      "SELECT o.id, (SELECT COUNT(*) FROM orders p WHERE p.customer = o.customer LIMIT 1) AS same FROM orders o "
      "ORDER BY o.id",
      "SELECT id FROM orders WHERE total > 1000",
      "SELECT id, total FROM orders ORDER BY CASE WHEN total >= :min THEN 0 ELSE 1 END, id DESC",
  };
  struct Window {
    size_t first, rows;
  } windows[] = {{1, 4}, {5, 4}, {9, 4}, {40, 4}, {1, 100}};
  int rewritten = 0;
  for (const char* sql : shapes) {
    for (const Window& w : windows) {
      SCOPED_TRACE(std::string(sql) + " from " + std::to_string(w.first));
      auto whole = Command(sql)->Open(TCursorType::ctStatic, 0, [&](TDataSet&) -> std::optional<TRowWindow> {
        return TRowWindow{w.first - 1, w.rows};
      });
      // The whole read keeps the window it was given; a page past the last
      // one is read again for the last rows, as the list page does.
      if (whole->RecordCount() > 0 && static_cast<size_t>(whole->RecordCount()) < w.first) {
        const TRowWindow last = Page(w.first, w.rows, static_cast<size_t>(whole->RecordCount()));
        whole = Command(sql)->Open(TCursorType::ctStatic, 0, [&](TDataSet&) -> std::optional<TRowWindow> { return last; });
      }
      auto page = Command(sql)->OpenWindow([&](size_t recordCount) { return Page(w.first, w.rows, recordCount); });
      ASSERT_NE(page, nullptr);
      ++rewritten;
      EXPECT_TRUE(page->KeepsAWindow());
      EXPECT_EQ(page->RecordCount(), whole->RecordCount());
      if (whole->RecordCount() > 0) {
        EXPECT_EQ(page->FirstKept(), whole->FirstKept());
      }
      ASSERT_EQ(page->FieldCount(), whole->FieldCount());
      for (int f = 0; f < page->FieldCount(); ++f) EXPECT_EQ(page->Fields(f).FieldName(), whole->Fields(f).FieldName());
      EXPECT_EQ(KeptRows(*page), KeptRows(*whole));
    }
  }
  EXPECT_EQ(rewritten, 50);
}

TEST_P(ListWindowTest, StatementsThatCannotBeWrappedRunNothing) {
  std::vector<std::string> refused = {
      "SELECT id FROM orders ORDER BY id LIMIT 3",
      "SELECT id FROM orders ORDER BY id LIMIT 3 OFFSET 2",
      "SELECT id FROM orders -- the newest first\nORDER BY id DESC",
      "SELECT id FROM orders; DELETE FROM orders",
      "WITH big AS (SELECT id FROM orders WHERE total > 50) SELECT id FROM big",
      "DELETE FROM orders WHERE id = 1",
  };
  if (IsPg()) {
    refused.push_back("SELECT id FROM orders ORDER BY id FETCH FIRST 2 ROWS ONLY");
    refused.push_back("SELECT id FROM orders FOR UPDATE");
    refused.push_back("SELECT id INTO copied FROM orders");
  }
  for (const std::string& sql : refused) {
    bool asked = false;
    EXPECT_EQ(Command(sql)->OpenWindow([&](size_t) {
      asked = true;
      return TRowWindow{0, 2};
    }),
              nullptr)
        << sql;
    EXPECT_FALSE(asked) << sql;
  }
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM orders").AsInteger(), 11);
}

TEST_P(ListWindowTest, RowsGoneSinceTheCountEndTheRecords) {
  // A count taken before rows vanished: the data set ends after the rows
  // that came back instead of promising rows it cannot show.
  auto command = Command("SELECT id FROM orders ORDER BY id");
  auto page = command->OpenWindow([&](size_t recordCount) {
    EXPECT_EQ(recordCount, 11u);
    Conn().Execute("DELETE FROM orders WHERE id > 6");
    return TRowWindow{4, 4};
  });
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->RecordCount(), 6);
  EXPECT_EQ(KeptRows(*page), "5|\n6|\n");
}

TEST_P(ListWindowTest, EveryChangeBetweenTwoPagesShowsInTheCount) {
  const auto addRow = [&] { Conn().Execute("INSERT INTO orders VALUES (12,'Nový','2024-01-11',120)"); };
  const auto swapTables = [](TADOConnection& conn) {
    conn.Execute("ALTER TABLE orders RENAME TO old_orders");
    conn.Execute("ALTER TABLE few RENAME TO orders");
  };
  const auto hideTable = [&] { Conn().Execute("CREATE TEMP TABLE orders AS SELECT * FROM few WHERE id > 4"); };
  const struct {
    const char* change;
    std::function<void()> before;  // run before the first page
    size_t countedBefore;
    std::function<void()> between;  // run between the two pages
    size_t countedAfter;
  } cases[] = {
      {"a row added by this connection", {}, 9, addRow, 10},
      {"rows deleted by another connection", {}, 9, [&] { OpenAnother()->Execute("DELETE FROM orders WHERE id > 9"); },
       7},
      {"the table swapped by this connection", {}, 9, [&] { swapTables(Conn()); }, 3},
      {"the table swapped by another connection", {}, 9, [&] { swapTables(*OpenAnother()); }, 3},
      {"a temporary table hiding the table", {}, 9, hideTable, 1},
      {"the hiding temporary table dropped by a reset", hideTable, 1, [&] { Conn().Reset(); }, 9},
      {"a row added and rolled back",
       {},
       9,
       [&] {
         Conn().BeginTrans();
         addRow();
         EXPECT_EQ(CountedRows(), 10u);
         Conn().RollbackTrans();
       },
       9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    Conn().Reset();
    for (const char* table : {"orders", "old_orders", "few"}) Conn().Execute(std::string("DROP TABLE IF EXISTS ") + table);
    FillOrders();
    Conn().Execute("CREATE TABLE few AS SELECT * FROM orders WHERE id <= 5");
    if (c.before) c.before();
    EXPECT_EQ(CountedRows(), c.countedBefore);
    EXPECT_EQ(CountedRows(), c.countedBefore);  // unchanged data, the same count
    EXPECT_EQ(CountedRows(100), c.countedBefore == 9 ? 2u : 0u) << "counted for other values";
    c.between();
    EXPECT_EQ(CountedRows(), c.countedAfter);
  }
}

VORLIN_DB_BACKENDS(ListWindowTest);

}  // namespace
}  // namespace vorlin::testing

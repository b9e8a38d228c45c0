// The SQL of the shop model on its schema (a real PostgreSQL database): every
// statement runs with its parameters bound the way the pages bind them, the
// columns the model describes are the columns the statements return, and a
// customer sees and cancels only his own orders.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/model/ObjModel.h"
#include "platform/core/TextUtil.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "tests/fixtures/ModelFixtureIds.h"
#include "tests/modelfixture/ModelFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PostgresServer.h"

namespace vorlin::fixture {
namespace {

using TFilters = std::map<std::string, std::string>;

// Field names in the data set's order, so an EXPECT_EQ against them checks order as well.
std::vector<std::string> FieldNames(TDataSet& data) {
  std::vector<std::string> names;
  for (int i = 0; i < data.FieldCount(); ++i) names.push_back(data.Fields(i).FieldName());
  return names;
}

std::vector<std::string> AttributeNames(const TZMQHTMLTableColumnAttributes& attributes) {
  std::vector<std::string> names;
  for (int i = 0; i < attributes.Count(); ++i) names.push_back(attributes[i].FieldName);
  return names;
}

std::vector<std::string> ColumnNames(const TDataSetTableProducer& table) {
  std::vector<std::string> names;
  for (int i = 0; i < table.Columns.Count(); ++i) names.push_back(table.Columns[i].FieldName);
  return names;
}

// Every one of names is among fields (ASCII case ignored, as fields are found).
void ExpectAmong(const std::vector<std::string>& names, const std::vector<std::string>& fields) {
  // Each missing name is reported on its own; an empty names list passes.
  for (const std::string& name : names) {
    bool found = false;
    for (const std::string& field : fields) found = found || SameText(field, name);
    EXPECT_TRUE(found) << name << " is not a field";
  }
}

class ShopSqlTest : public ::testing::Test {
 protected:
  // Each test loads its own model and gets a new database on the shared server, with the schema
  // script run in it, so rows one test changes never reach another.
  void SetUp() override {
    LoadShopModel(model_);
    testing::PostgresServer& server = testing::PostgresServer::Shared();
    connection_ = std::make_unique<TADOConnection>(server.ConnectionString(), server.CreateDatabase());
    // The tests read their expected rows from this script, so it holds both the tables and their
    // data.
    connection_->Execute(test::ReadFileText(VORLIN_MODEL_FIXTURE_SCHEMA));
  }

  // Get throws when the element is missing, so these helpers end the test with an exception rather
  // than return a null.
  TEvidenceItem& Item(std::string_view id) { return Get<TEvidenceItem>(model_, id); }
  TEvidenceItemDetailPage& Page(std::string_view id) { return Get<TEvidenceItemDetailPage>(model_, id); }
  const TUserAccount& Account(std::string_view user) {
    const TUserAccount* account = FindAccountByUser(model_, user);
    if (!account) throw std::runtime_error("no account " + std::string(user));
    return *account;
  }

  // A command of item's SQL with every parameter bound as a page binds it:
  // PID the record, a filter parameter from filters (none: null), any
  // other parameter the account's value of that name.
  std::unique_ptr<TADOCommand> Command(const TEvidenceItem& item, const std::string& sql, const TUserAccount& account,
                                       int pid = 0, const TFilters& filters = {}) {
    // Parameters() is read after SetCommandText, and holds the parameters named in sql, which the
    // loop then types and binds.
    auto command = std::make_unique<TADOCommand>(*connection_);
    command->SetCommandText(sql);
    for (TParameter& p : command->Parameters().Items()) {
      // PID is matched ignoring ASCII case and needs no definition, so it is handled before the
      // item's definitions are searched.
      if (SameText(p.Name, "PID")) {
        p.DataType = TFieldType::ftInteger;
        p.Value = pid;
        continue;
      }
      // Definitions are looked up by name in the item passed in, even for a detail page's or
      // action's SQL, which therefore uses its item's parameters.
      const TParamDef* definition = item.FindParamDef(p.Name);
      if (!definition) {
        ADD_FAILURE() << item.EvidenceName << ": no definition of the parameter " << p.Name << " in\n" << sql;
        continue;
      }
      p.DataType = definition->ParamDataType;
      if (definition->IsFilterParam()) {
        auto value = filters.find(p.Name);
        // A filter missing from filters binds null. A present one binds its text, typed by the
        // definition, so date_from is bound as ftDate.
        p.Value = value == filters.end() ? TDbValue() : TDbValue(value->second);
      } else if (const TAccountParameter* value = account.ParameterValues.FindParam(p.Name)) {
        p.Value = value->Value;
      } else {
        ADD_FAILURE() << account.AccountName << " has no value of " << p.Name;
      }
    }
    return command;
  }

  // The values of field in the rows of item's sql.
  std::vector<std::string> Column(const TEvidenceItem& item, const TStringList& sql, std::string_view user,
                                  const char* field, int pid = 0, const TFilters& filters = {}) {
    // Runs the statement as that user and reads field from each row, from First until Eof.
    std::unique_ptr<TDataSet> rows = Command(item, sql.Text(), Account(user), pid, filters)->Open();
    std::vector<std::string> values;
    for (rows->First(); !rows->Eof(); rows->Next()) values.push_back(rows->FieldByName(field).AsString());
    return values;
  }

  int64_t CancelOrder(std::string_view user, int order) {
    const TEvidenceItemAction& cancel = Get<TEvidenceItemAction>(model_, kCancelOrderAction);
    // Runs the cancel action's SQL through the my-orders item, with order as PID and the user's
    // parameter values, and returns Execute's result.
    return Command(Item(kMyOrders), cancel.ActionSQL.Text(), Account(user), order)->Execute();
  }

  TInetMgrModel model_;
  std::unique_ptr<TADOConnection> connection_;
};

// Every statement of every item, page and SQL action runs, for an account of
// the item's role. A list's column attributes name exactly its fields, in
// order (as refreshing the columns leaves them); the other attributes, the
// table columns and a summary row's fields name fields that exist.
TEST_F(ShopSqlTest, EveryStatementRunsAndReturnsTheDescribedColumns) {
  // exactly must list the fields in the same order. some, table and summaryOf need only name
  // existing fields; summaryOf points at the field names of the list being summed.
  struct Statement {
    std::string where;
    const TStringList* sql;
    const TZMQHTMLTableColumnAttributes* exactly = nullptr;
    const TZMQHTMLTableColumnAttributes* some = nullptr;
    const TDataSetTableProducer* table = nullptr;
    const std::vector<std::string>* summaryOf = nullptr;  // the fields of the list it sums
  };
  // Each statement actually run is counted and checked against a fixed total at the end.
  int statements = 0;
  for (int i = 0; i < model_.EvidenceItems().Count(); ++i) {
    TEvidenceItem& item = model_.EvidenceItems().Items(i);
    ASSERT_NE(item.Role(), nullptr) << item.EvidenceName;
    const TUserAccount* account = nullptr;
    // The first account of the item's role runs its statements.
    for (int a = 0; a < item.Role()->UserAccounts().Count() && !account; ++a)
      account = &item.Role()->UserAccounts().Items(a);
    ASSERT_NE(account, nullptr) << item.EvidenceName;

    // The parameter definitions are those of the list's SQL (what
    // refreshing them from the SQL would leave).
    std::set<std::string> sqlParams, definitions;
    TADOCommand listCommand(*connection_);
    listCommand.SetCommandText(item.ParametrizedSelectClause.Text());
    for (const TParameter& p : listCommand.Parameters().Items()) sqlParams.insert(p.Name);
    for (int p = 0; p < item.ParamDefs().Count(); ++p) definitions.insert(item.ParamDefs().Items(p).ParamName);
    EXPECT_EQ(definitions, sqlParams) << item.EvidenceName;

    std::vector<std::string> listFields, pageListFields;
    // Order matters here. The list runs before its summary, and each page's list before that
    // page's summary, so listFields and pageListFields are filled by the time a summary is checked
    // against them.
    std::vector<Statement> list{
        {"list", &item.ParametrizedSelectClause, &item.ColumnAttributes, nullptr, item.ProducerTemplate.get()},
        {"summary", &item.SummaryRowSelectClause, nullptr, nullptr, nullptr, &listFields},
        {"body", &item.BodySelectClause, nullptr, &item.BodyColumnAttributes}};
    for (int p = 0; p < item.DetailPages().Count(); ++p) {
      TEvidenceItemDetailPage& page = item.DetailPages().Items(p);
      list.push_back({page.EvidenceDetailName + " record", &page.DetailSelectClause, nullptr,
                      &page.DetailColumnAttributes});
      list.push_back({page.EvidenceDetailName + " list", &page.DetailListSelectClause, &page.DetailListColumnAttributes,
                      nullptr, page.DetailListProducerTemplate.get()});
      list.push_back(
          {page.EvidenceDetailName + " summary", &page.ListSummaryRowSelectClause, nullptr, nullptr, nullptr, &pageListFields});
    }
    for (const Statement& s : list) {
      // Blank SQL is skipped and not counted.
      if (Trim(s.sql->Text()).empty()) continue;
      SCOPED_TRACE(item.EvidenceName + ", " + s.where);
      ++statements;
      std::unique_ptr<TDataSet> rows;
      // Every statement runs with PID 1 and no filters, so each filter parameter binds null.
      ASSERT_NO_THROW(rows = Command(item, s.sql->Text(), *account, 1)->Open()) << s.sql->Text();
      std::vector<std::string> fields = FieldNames(*rows);
      if (s.where == "list") listFields = fields;
      // A page list's where is the page name plus " list". The item's own list is exactly "list",
      // which has no leading space and so does not match here.
      if (s.where.ends_with(" list")) pageListFields = fields;
      if (s.exactly) {
        EXPECT_EQ(AttributeNames(*s.exactly), fields);
      }
      if (s.some) ExpectAmong(AttributeNames(*s.some), fields);
      if (s.table) ExpectAmong(ColumnNames(*s.table), fields);
      if (s.summaryOf) ExpectAmong(fields, *s.summaryOf);
    }
    // Stored content: the BLOB statement once per BLOB column.
    for (int c = 0; c < item.ColumnAttributes.Count(); ++c) {
      // Only columns with a non-blank BlobType hold stored content.
      if (Trim(item.ColumnAttributes[c].BlobType).empty()) continue;
      ++statements;
      std::string sql = item.BlobSelectClause.Text();
      // The first %s becomes the column's field name, such as photo for the products item.
      sql.replace(sql.find("%s"), 2, item.ColumnAttributes[c].FieldName);
      std::unique_ptr<TDataSet> rows = Command(item, sql, *account, 1)->Open();
      ASSERT_EQ(rows->RecordCount(), 1) << sql;
      // The stored bytes must begin with the GIF file signature.
      EXPECT_EQ(rows->Fields(0).Value().AsBytes().substr(0, 6), "GIF89a");
    }
  }
  // SQL actions, undone afterwards.
  connection_->BeginTrans();
  for (int i = 0; i < model_.EvidenceItemActions().Count(); ++i) {
    const TEvidenceItemAction& action = model_.EvidenceItemActions().Items(i);
    std::string text = Trim(action.ActionSQL.Text());
    if (text.starts_with("{")) continue;  // a plug-in's class
    ++statements;
    // Every SQL action runs with the first customer's account and PID 1, bound through the
    // action's own item.
    EXPECT_NO_THROW(Command(*action.EvidenceItem(), text, Account(kJanaUser), 1)->Execute()) << text;
  }
  connection_->RollbackTrans();
  // A changed total shows that a statement was added, lost or left blank.
  EXPECT_EQ(statements, 12);
}

// Lists run with PID 0. The customer parameter comes from the account, so each customer gets only
// his own rows, narrowed further by any filter given.
TEST_F(ShopSqlTest, ListsShowTheAccountsOwnRowsFiltered) {
  struct Case {
    const char* what;
    std::string_view item, user;
    const char* field;
    TFilters filters;
    std::vector<std::string> rows;
  } cases[] = {
      {"Jana's orders", kMyOrders, kJanaUser, "order_no", {}, {"O-2024-001", "O-2024-002", "O-2024-003"}},
      {"Petr's orders", kMyOrders, kPetrUser, "order_no", {}, {"O-2024-004"}},
      {"cancelled", kMyOrders, kJanaUser, "order_no", {{"status", "cancelled"}}, {"O-2024-003"}},
      {"since February", kMyOrders, kJanaUser, "order_no", {{"date_from", "2024-02-01"}}, {"O-2024-001", "O-2024-002"}},
      {"Jana's invoices", kMyInvoices, kJanaUser, "invoice_no", {}, {"F-2024-0001"}},
      {"Petr's invoices", kMyInvoices, kPetrUser, "invoice_no", {}, {}},
      {"all orders", kAllOrders, kKarelUser, "order_no", {}, {"O-2024-004", "O-2024-001", "O-2024-002", "O-2024-003"}},
      {"all new orders", kAllOrders, kKarelUser, "order_no", {{"status", "new"}}, {"O-2024-004", "O-2024-001"}},
      {"products", kProducts, kKarelUser, "code", {}, {"KLA-01", "MON-24", "MYS-02"}},
  };
  for (const Case& c : cases) {
    TEvidenceItem& item = Item(c.item);
    EXPECT_EQ(Column(item, item.ParametrizedSelectClause, c.user, c.field, 0, c.filters), c.rows) << c.what;
  }
  // The order page shows an order with its lines only to its customer.
  TEvidenceItemDetailPage& order = Page(kOrderPage);
  // PID 1 is an order of the first customer; PID 4 below is another customer's order, so its
  // record and lines come back empty.
  EXPECT_EQ(Column(Item(kMyOrders), order.DetailSelectClause, kJanaUser, "order_no", 1),
            std::vector<std::string>{"O-2024-001"});
  EXPECT_EQ(Column(Item(kMyOrders), order.DetailListSelectClause, kJanaUser, "product", 1),
            (std::vector<std::string>{"Klávesnice", "Myš bezdrátová"}));
  // The page's summary row gives one amount for the order, read as text with two decimals.
  EXPECT_EQ(Column(Item(kMyOrders), order.ListSummaryRowSelectClause, kJanaUser, "amount", 1),
            std::vector<std::string>{"1331.00"});
  EXPECT_TRUE(Column(Item(kMyOrders), order.DetailSelectClause, kJanaUser, "order_no", 4).empty());
  EXPECT_TRUE(Column(Item(kMyOrders), order.DetailListSelectClause, kJanaUser, "product", 4).empty());
}

// The cases run in order on one database: after the third case cancels order 1, the fourth finds
// it no longer new and changes nothing.
TEST_F(ShopSqlTest, CancellingTouchesOnlyTheCustomersNewOrder) {
  struct Case {
    const char* what;
    std::string_view user;
    int order;
    int64_t rows;
  } cases[] = {
      {"another customer's order", kJanaUser, 4, 0},
      {"a shipped order", kJanaUser, 2, 0},
      {"a new order", kJanaUser, 1, 1},
      {"the same order again", kJanaUser, 1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CancelOrder(c.user, c.order), c.rows) << c.what;

  // The order number now leads to the cancelled order page, which shows it.
  std::vector<std::string> status = Column(Item(kMyOrders), Item(kMyOrders).ParametrizedSelectClause, kJanaUser,
                                           "status", 0, {{"status", "cancelled"}});
  EXPECT_EQ(status, (std::vector<std::string>{"cancelled", "cancelled"}));
  const TEvidenceItemDetailPageSwitch& byStatus = Get<TEvidenceItemDetailPageSwitch>(model_, kOrderStatusSwitch);
  // The switch maps the new status to the cancelled order page.
  EXPECT_EQ(byStatus.DetailPageFor(status[0]), kCancelledOrderPage);
  // That page, with PID 1, shows the order just cancelled.
  EXPECT_EQ(Column(Item(kMyOrders), Page(kCancelledOrderPage).DetailSelectClause, kJanaUser, "order_no", 1),
            std::vector<std::string>{"O-2024-001"});
}

}  // namespace
}  // namespace vorlin::fixture

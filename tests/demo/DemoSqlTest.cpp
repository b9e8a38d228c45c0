// The bundled demo application's model on its own database, the SQLite file
// the build makes and the same SQL loaded into a real PostgreSQL database:
// every list, summary, detail and look-up statement runs with its parameters
// bound the way the pages bind them (filters from the request or their
// default expressions, the account's own values), each filter narrows the
// rows as its caption says, and a customer's number keeps him to his own
// records.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/model/ObjModel.h"
#include "common/model/ObjModelFiles.h"
#include "common/model/ZMVisited.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/TextUtil.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PostgresServer.h"

namespace vorlin {
namespace {

// Request fields of a list page: filter name -> the text a user typed.
using TRequest = std::map<std::string, std::string>;
// One row: field name -> display text.
using TRow = std::map<std::string, std::string>;

const std::string kDemoDir = VORLIN_DEMO_DIR;

// The demo's element names (the model names its elements by them).
constexpr const char* kMyOrders = "Moje objednávky";
constexpr const char* kMyInvoices = "Moje faktury";
constexpr const char* kCatalogue = "Katalog zboží";
constexpr const char* kOrders = "Objednávky";
constexpr const char* kCustomers = "Zákazníci";
constexpr const char* kStock = "Zboží a sklad";
constexpr const char* kInvoices = "Faktury";
constexpr const char* kJana = "novakova";   // customer 1001
constexpr const char* kPetr = "svoboda";    // customer 1002
constexpr const char* kKarel = "dvorak";    // salesperson

bool IsOn(const std::string& text) {
  const char c = text.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return (c >= '1' && c <= '9') || c == 'A' || c == 'T' || c == 'Y';
}

// A filter's text as the list page sets it into its parameter: empty is
// null (false for a check box); otherwise by the parameter's type.
TDbValue FilterParamValue(TFieldType type, const std::string& text) {
  if (text.empty()) return type == TFieldType::ftBoolean ? TDbValue(false) : TDbValue();
  switch (type) {
    case TFieldType::ftInteger: return TDbValue(std::stoi(text));
    case TFieldType::ftBoolean: return TDbValue(IsOn(text));
    case TFieldType::ftDate: return TDbValue(TDateValue{StrToDate(text)});
    default: return TDbValue(text);
  }
}

class DemoSqlTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    model_.ModelEditMode = tModelEditMode::mdmEndUser;
    LoadModelFromFile(model_, kDemoDir + "/" + kDefaultUserFileName);
    if (GetParam() == "SQLite") {
      connection_ = std::make_unique<TADOConnection>("Provider=SQLite;Data Source=" + kDemoDir + "/demo.sqlite", "",
                                                     0, true);
    } else {
      testing::PostgresServer& server = testing::PostgresServer::Shared();
      connection_ = std::make_unique<TADOConnection>(server.ConnectionString(), server.CreateDatabase());
      connection_->Execute(test::ReadFileText(kDemoDir + "/demo.sql"));
    }
  }

  TEvidenceItem& Item(std::string_view name) {
    for (int i = 0; i < model_.EvidenceItems().Count(); ++i)
      if (model_.EvidenceItems().Items(i).EvidenceName == name) return model_.EvidenceItems().Items(i);
    throw std::runtime_error("no evidence item " + std::string(name));
  }
  const TUserAccount& Account(std::string_view user) {
    for (int i = 0; i < model_.UserAccounts().Count(); ++i)
      if (model_.UserAccounts().Items(i).Username == user) return model_.UserAccounts().Items(i);
    throw std::runtime_error("no account " + std::string(user));
  }
  const TUserAccount& AccountOfRole(const TEvidenceItem& item) {
    if (!item.Role() || item.Role()->UserAccounts().Count() == 0)
      throw std::runtime_error(item.EvidenceName + " has no account");
    return item.Role()->UserAccounts().Items(0);
  }

  // sql of item with its parameters bound as a page binds them: PID the
  // record, a filter its request text or else its default, any other
  // parameter the account's value.
  std::vector<TRow> Rows(const TEvidenceItem& item, const std::string& sql, const TUserAccount& account,
                         const TRequest& request = {}, int pid = 0) {
    TADOCommand command(*connection_);
    command.SetCommandText(sql);
    TStringList requestLines;
    for (const auto& [name, value] : request) requestLines.Add(name + "=" + value);
    for (TParameter& p : command.Parameters().Items()) {
      if (SameText(p.Name, "PID")) {
        p.DataType = TFieldType::ftInteger;
        p.Value = pid;
        continue;
      }
      const TParamDef* definition = item.FindParamDef(p.Name);
      if (!definition || !definition->ParamType())
        throw std::runtime_error(item.EvidenceName + ": no typed definition of " + p.Name);
      p.DataType = definition->ParamDataType;
      if (definition->IsFilterParam()) {
        p.Value = FilterParamValue(p.DataType, definition->ParamType()->DefaultFilterValue(p.Name, requestLines));
      } else if (const TAccountParameter* value = account.ParameterValues.FindParam(p.Name)) {
        p.Value = value->Value;
      } else {
        throw std::runtime_error(account.AccountName + " has no value of " + p.Name);
      }
    }
    std::unique_ptr<TDataSet> data = command.Open();
    std::vector<TRow> rows;
    for (data->First(); !data->Eof(); data->Next()) {
      TRow row;
      for (int i = 0; i < data->FieldCount(); ++i) row[data->Fields(i).FieldName()] = data->Fields(i).AsString();
      rows.push_back(row);
    }
    return rows;
  }
  std::vector<TRow> List(std::string_view item, std::string_view user, const TRequest& request = {}) {
    TEvidenceItem& list = Item(item);
    return Rows(list, list.ParametrizedSelectClause.Text(), Account(user), request);
  }
  std::vector<TRow> Summary(std::string_view item, std::string_view user, const TRequest& request = {}) {
    TEvidenceItem& list = Item(item);
    return Rows(list, list.SummaryRowSelectClause.Text(), Account(user), request);
  }
  int64_t Count(const std::string& sql) {
    TADOCommand command(*connection_);
    command.SetCommandText(sql);
    std::unique_ptr<TDataSet> data = command.Open();
    return data->Fields(0).AsInteger();
  }

  TInetMgrModel model_;
  std::unique_ptr<TADOConnection> connection_;
};

std::vector<std::string> FieldsOf(const TRow& row) {
  std::vector<std::string> names;
  for (const auto& [name, value] : row) names.push_back(name);
  return names;
}

std::set<std::string> Values(const std::vector<TRow>& rows, const std::string& field) {
  std::set<std::string> values;
  for (const TRow& row : rows) values.insert(row.at(field));
  return values;
}

double Sum(const std::vector<TRow>& rows, const std::string& field) {
  double sum = 0;
  for (const TRow& row : rows) sum += std::stod(row.at(field));
  return sum;
}

// The first row whose detail link opens the page: the page of a link
// column, or the one its switch chooses for the column's value.
const TRow* FirstRowOpening(TEvidenceItem& item, const TEvidenceItemDetailPage& page, const std::vector<TRow>& rows) {
  TEvidenceItemDetailPageSwitchesList& switches = item.DetailPageSwitches();
  for (int c = 0; c < item.ColumnAttributes.Count(); ++c) {
    const TZMQHTMLTableColumnAttribute& rule = item.ColumnAttributes[c];
    if (rule.IDDetailPageSwitch.empty()) {
      if (SameText(rule.IDDetailPage, page.InstanceID()) && !rows.empty()) return &rows.front();
      continue;
    }
    for (int w = 0; w < switches.Count(); ++w) {
      if (!SameText(switches.Items(w).InstanceID(), rule.IDDetailPageSwitch)) continue;
      for (const TRow& row : rows)
        if (SameText(switches.Items(w).DetailPageFor(row.at(rule.FieldName)), page.InstanceID())) return &row;
    }
  }
  return nullptr;
}

// Every list of every role, as its account first sees it (no request, so
// the filters' defaults): rows come back, the column rules and the table's
// columns name the list's fields, the summary's fields are the list's, the
// detail pages show the first row that links to them (a page that no row
// of the account opens still runs), and every look-up list offers "all"
// first and then its rows.
TEST_P(DemoSqlTest, EveryStatementRunsWithTheDefaultFilters) {
  ASSERT_EQ(model_.EvidenceItems().Count(), 8);
  for (int i = 0; i < model_.EvidenceItems().Count(); ++i) {
    TEvidenceItem& item = model_.EvidenceItems().Items(i);
    SCOPED_TRACE(item.EvidenceName);
    const TUserAccount& account = AccountOfRole(item);

    std::set<std::string> sqlParams, definitions;
    TADOCommand listCommand(*connection_);
    listCommand.SetCommandText(item.ParametrizedSelectClause.Text());
    for (const TParameter& p : listCommand.Parameters().Items()) sqlParams.insert(p.Name);
    for (int p = 0; p < item.ParamDefs().Count(); ++p) definitions.insert(item.ParamDefs().Items(p).ParamName);
    EXPECT_EQ(definitions, sqlParams);

    std::vector<TRow> rows = Rows(item, item.ParametrizedSelectClause.Text(), account);
    ASSERT_FALSE(rows.empty());
    std::set<std::string> fields;
    for (const std::string& name : FieldsOf(rows[0])) fields.insert(name);
    for (int c = 0; c < item.ColumnAttributes.Count(); ++c)
      EXPECT_TRUE(fields.count(item.ColumnAttributes[c].FieldName)) << item.ColumnAttributes[c].FieldName;
    for (int c = 0; c < item.ProducerTemplate->Columns.Count(); ++c)
      EXPECT_TRUE(fields.count(item.ProducerTemplate->Columns[c].FieldName)) << item.ProducerTemplate->Columns[c].FieldName;

    if (!Trim(item.SummaryRowSelectClause.Text()).empty()) {
      std::vector<TRow> summary = Rows(item, item.SummaryRowSelectClause.Text(), account);
      ASSERT_EQ(summary.size(), 1u);
      for (const std::string& name : FieldsOf(summary[0])) EXPECT_TRUE(fields.count(name)) << "summary " << name;
    }

    for (int p = 0; p < item.DetailPages().Count(); ++p) {
      TEvidenceItemDetailPage& page = item.DetailPages().Items(p);
      SCOPED_TRACE(page.EvidenceDetailName);
      const TRow* opening = FirstRowOpening(item, page, rows);
      if (!opening) {
        EXPECT_NO_THROW(Rows(item, page.DetailSelectClause.Text(), account, {}, std::stoi(rows[0].at("id"))));
        continue;
      }
      const int pid = std::stoi(opening->at("id"));
      EXPECT_EQ(Rows(item, page.DetailSelectClause.Text(), account, {}, pid).size(), 1u);
      for (const TStringList* sql : {&page.DetailListSelectClause, &page.ListSummaryRowSelectClause}) {
        if (!Trim(sql->Text()).empty()) {
          EXPECT_FALSE(Rows(item, sql->Text(), account, {}, pid).empty());
        }
      }
    }
  }
  for (int t = 0; t < model_.ParamTypeDefs().Count(); ++t) {
    const TParamTypeDef& type = model_.ParamTypeDefs().Items(t);
    if (!SameText(type.detParamEditorID(), kParamEditorLookupID)) continue;
    SCOPED_TRACE(type.ParamTypeName);
    auto* options = dynamic_cast<TZMQVisitedStrings*>(type.Options());
    ASSERT_NE(options, nullptr);
    TADOCommand command(*connection_);
    command.SetCommandText(options->Lines.Text());
    std::unique_ptr<TDataSet> choices = command.Open();
    ASSERT_FALSE(choices->Eof());
    EXPECT_EQ(choices->Fields(0).AsString(), "");
    int count = 0;
    for (; !choices->Eof(); choices->Next()) ++count;
    EXPECT_GT(count, 2);
  }
}

// The salesperson's order list is long enough to page through, and its
// summary row adds up what the list shows.
TEST_P(DemoSqlTest, TheOrderListHasSeveralHundredRowsAndASummary) {
  std::vector<TRow> orders = List(kOrders, kKarel);
  EXPECT_GE(orders.size(), 500u);
  std::vector<TRow> summary = Summary(kOrders, kKarel);
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_NEAR(std::stod(summary[0].at("celkem")), Sum(orders, "celkem"), 0.005);
  EXPECT_EQ(summary[0].at("zakaznik"), "Počet objednávek " + std::to_string(orders.size()));
}

// Each filter narrows the rows to what its caption promises, on every list
// that has it; a filter value and its default are both bound the page's way.
TEST_P(DemoSqlTest, EachFilterKeepsOnlyTheMatchingRows) {
  struct Case {
    const char* what;
    const char* item;
    const char* user;
    TRequest request;
    const char* field;                  // every remaining row has ...
    std::set<std::string> allowed;      // ... one of these values there
  } cases[] = {
      {"combo box: cancelled", kOrders, kKarel, {{"stav", "zrusena"}}, "stav", {"Zrušená"}},
      {"combo box: new, own orders", kMyOrders, kJana, {{"stav", "nova"}}, "stav", {"Nová"}},
      {"look-up: one customer", kInvoices, kKarel, {{"odberatel", "1002"}}, "zakaznik", {"Truhlářství Svoboda a syn"}},
      {"look-up: one category", kCatalogue, kJana, {{"kategorie", "5"}}, "kategorie", {"Elektronika"}},
      {"plain text: town", kOrders, kKarel, {{"text", "brno"}}, "mesto", {"Brno"}},
      {"plain text: name", kStock, kKarel, {{"text", "obálky"}}, "kategorie", {"Papír a obálky"}},
      {"check box: unpaid", kInvoices, kKarel, {{"nezaplacene", "1"}}, "zaplaceno", {"False"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TRow> all = List(c.item, c.user);
    const std::vector<TRow> rows = List(c.item, c.user, c.request);
    EXPECT_FALSE(rows.empty());
    EXPECT_LT(rows.size(), all.size());
    for (const std::string& value : Values(rows, c.field)) EXPECT_TRUE(c.allowed.count(value)) << value;
  }
  // The other check box keeps the goods in stock.
  const std::vector<TRow> inStock = List(kCatalogue, kJana, {{"skladem", "1"}});
  EXPECT_LT(inStock.size(), List(kCatalogue, kJana).size());
  for (const TRow& row : inStock) EXPECT_GT(std::stoi(row.at("skladem")), 0) << row.at("nazev");
  // Dates typed as a user types them bound a closed range; the summary
  // follows the same filter.
  const TRequest year2024{{"od", "1.1.2024"}, {"do", "31.12.2024"}};
  const std::vector<TRow> orders = List(kOrders, kKarel, year2024);
  EXPECT_EQ(static_cast<int64_t>(orders.size()),
            Count("select count(*) from objednavky where datum >= '2024-01-01' and datum <= '2024-12-31'"));
  EXPECT_NEAR(std::stod(Summary(kOrders, kKarel, year2024)[0].at("celkem")), Sum(orders, "celkem"), 0.005);
  EXPECT_TRUE(List(kOrders, kKarel, {{"od", "1.1.2030"}}).empty());
  // Both ends of the range count: a range of one day that has orders (the
  // first order's day, 2 January 2023) shows them all.
  const std::vector<TRow> oneDay = List(kOrders, kKarel, {{"od", "2.1.2023"}, {"do", "2.1.2023"}});
  EXPECT_FALSE(oneDay.empty());
  EXPECT_EQ(static_cast<int64_t>(oneDay.size()), Count("select count(*) from objednavky where datum = '2023-01-02'"));
}

// A customer's account number is bound into every statement of his lists:
// he sees exactly his own orders and invoices, and another customer's order
// does not open on his detail page.
TEST_P(DemoSqlTest, ACustomerSeesOnlyHisOwnRecords) {
  struct Case {
    const char* user;
    int customer;
  } cases[] = {{kJana, 1001}, {kPetr, 1002}};
  std::set<std::string> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    const std::string own = std::to_string(c.customer);
    const std::vector<TRow> orders = List(kMyOrders, c.user);
    EXPECT_EQ(static_cast<int64_t>(orders.size()), Count("select count(*) from objednavky where zakaznik_id = " + own));
    EXPECT_GT(orders.size(), 10u);
    for (const std::string& number : Values(orders, "cislo")) EXPECT_TRUE(seen.insert(number).second) << number;
    EXPECT_EQ(static_cast<int64_t>(List(kMyInvoices, c.user).size()),
              Count("select count(*) from faktury where zakaznik_id = " + own));
    EXPECT_NEAR(std::stod(Summary(kMyOrders, c.user)[0].at("celkem")), Sum(orders, "celkem"), 0.005);
  }
  // Petr's first order on Jana's order page: nothing, record or lines.
  const int petrsOrder = std::stoi(List(kMyOrders, kPetr)[0].at("id"));
  TEvidenceItem& myOrders = Item(kMyOrders);
  const TEvidenceItemDetailPage& page = myOrders.DetailPages().Items(0);
  EXPECT_TRUE(Rows(myOrders, page.DetailSelectClause.Text(), Account(kJana), {}, petrsOrder).empty());
  EXPECT_TRUE(Rows(myOrders, page.DetailListSelectClause.Text(), Account(kJana), {}, petrsOrder).empty());
  EXPECT_EQ(Rows(myOrders, page.DetailSelectClause.Text(), Account(kPetr), {}, petrsOrder).size(), 1u);
  // The salesperson's lists know no customer number.
  EXPECT_EQ(List(kCustomers, kKarel).size(), 60u);
}

INSTANTIATE_TEST_SUITE_P(Backends, DemoSqlTest, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace vorlin

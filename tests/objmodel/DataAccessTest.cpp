// Design-time queries against a real SQLite database, parameter names,
// filter defaults and the process-wide settings.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/core/FormatSettings.h"
#include "tests/objmodel/ObjModelFixtures.h"
#include "tests/support/TempDir.h"

namespace vorlin::testing {
namespace {

// Each case pairs a raw name with its base, which is cut at the first point, and with the type
// named after that point. The suffix must be one known type name, matched regardless of case
// ("integer" gives ftInteger). An unknown word, no point, two suffixes or an empty name all give
// ftUnknown, while "a.String.Date" still has base "a".
TEST(ParamNames, TypeSuffixAfterThePoint) {
  const std::tuple<const char*, const char*, TFieldType> cases[] = {
      {"od.DateTime", "od", TFieldType::ftDateTime},
      {"n.integer", "n", TFieldType::ftInteger},
      {"x.Nonsense", "x", TFieldType::ftUnknown},
      {"plain", "plain", TFieldType::ftUnknown},
      {"a.String.Date", "a", TFieldType::ftUnknown},
      {"", "", TFieldType::ftUnknown},
  };
  for (const auto& [name, base, type] : cases) {
    EXPECT_EQ(ParamBaseName(name), base) << name;
    EXPECT_EQ(ParamNameDataType(name), type) << name;
  }
  // FindParamDef compares base names regardless of case. So "OD" and "od.Date" both reach the
  // definition stored as "od.DateTime", even with a different suffix. "warehouse" belongs to
  // Stock, not Invoices, so it gives nullptr.
  TSampleModel s;
  EXPECT_EQ(s.invoices->FindParamDef("OD"), s.dateFrom);
  EXPECT_EQ(s.invoices->FindParamDef("od.Date"), s.dateFrom);
  EXPECT_EQ(s.invoices->FindParamDef("Branch.String"), s.branch);
  EXPECT_EQ(s.invoices->FindParamDef("warehouse"), nullptr);
}

TEST(DefaultFilterValue, RequestValueElseTheExpression) {
  TParamTypeDef type;
  // Request values are "name=value" lines.
  TStringList values;
  values.Add("od=1.2.2020");
  values.Add("empty=");
  struct Case {
    const char* name;
    const char* expression;
    const char* want;
  };
  // A name found among the request values wins, matched regardless of case and even when its value
  // is empty. Only the absent name "do" evaluates the expression: "1+2" gives "3", and a date
  // literal and a string concatenation come back as text. Division by zero, an expression that
  // does not compile, a blank one, or one whose result is empty all give an empty string instead
  // of an exception.
  const Case cases[] = {
      {"od", "1+2", "1.2.2020"},
      {"EMPTY", "1+2", ""},  // present but empty: the request's value
      {"do", "1+2", "3"},
      {"do", "24.12.2005", "24.12.2005"},
      {"do", "\"x\" + \"y\"", "xy"},
      {"do", "1 DIV 0", ""},
      {"do", "1 +", ""},  // does not compile
      {"do", "  ", ""},
      {"do", "IF(1=1, \"\", \"b\")", ""},
  };
  // FormatSettings() is process-wide. It is saved, set to the day.month.year shape that the
  // expected date text uses, and restored after the loop so later tests see the original format.
  TFormatSettings saved = FormatSettings();
  FormatSettings().ShortDateFormat = "d.M.yyyy";
  FormatSettings().DateSeparator = '.';
  for (const Case& c : cases) {
    type.HtmlFilterDefaultExpression = c.expression;
    EXPECT_EQ(type.DefaultFilterValue(c.name, values), c.want) << c.name << " " << c.expression;
  }
  FormatSettings() = saved;
}

TEST(GlobalSettings, AccessRequests) {
  // arForget first drops any instance left by earlier tests. Request 0 only returns an existing
  // instance, so it now gives nullptr.
  T_GlobalSettings::AccessInstance(T_GlobalSettings::arForget);
  EXPECT_EQ(T_GlobalSettings::AccessInstance(0), nullptr);
  // Request 1 creates the instance on first use and then keeps returning that same one, which
  // request 0 now finds too.
  std::shared_ptr<T_GlobalSettings> first = T_GlobalSettings::AccessInstance(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(T_GlobalSettings::AccessInstance(1), first);
  EXPECT_EQ(T_GlobalSettings::AccessInstance(0), first);
  EXPECT_EQ(first->DefinitionConnection().CommandTimeout, 500);
  // Request 2 returns nullptr and releases the shared instance, so request 0 no longer finds it.
  // The caller's shared_ptr still keeps the object alive, so writing through first stays valid.
  EXPECT_EQ(T_GlobalSettings::AccessInstance(2), nullptr);
  EXPECT_EQ(T_GlobalSettings::AccessInstance(0), nullptr);
  first->UserConnection().CommandTimeout = 9;  // still alive for its holder
  // Any other request number throws std::invalid_argument, and its text names that number.
  for (int bad : {3, -1, 100}) {
    try {
      T_GlobalSettings::AccessInstance(bad);
      ADD_FAILURE() << bad;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), "Illegal request " + std::to_string(bad) + " in AccessInstance");
    }
  }
  // Concurrent first uses create one instance.
  std::vector<std::shared_ptr<T_GlobalSettings>> got(8);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, so the vector needs no lock. The joins make every write
  // visible before the slots are compared.
  for (auto& slot : got) threads.emplace_back([&slot] { slot = T_GlobalSettings::AccessInstance(1); });
  for (auto& t : threads) t.join();
  for (const auto& g : got) EXPECT_EQ(g, got[0]);
  // The new instance differs from first and starts with fresh settings, so the 9 written into the
  // old one does not carry over.
  EXPECT_NE(got[0], first);
  {
    // The settings are read under the instance's ReadLock, held until the end of the block.
    auto lock = got[0]->ReadLock();
    EXPECT_EQ(got[0]->UserConnection().CommandTimeout, 500);
  }
}

// A model whose definition connection reaches an SQLite file with one table.
class DesignQueries : public ::testing::Test {
 protected:
  // Each test gets a new database file in its own temporary directory. ";Create=1" is used only on
  // the connection that makes the table and its single row. The model's definition connection then
  // gets the plain string for both read and read-write use, with catalogs off, so design queries
  // go straight to this file.
  void SetUp() override {
    connectionString_ = "Provider=SQLite;Data Source=" + dir_.File("shop.db");
    TADOConnection db(connectionString_ + ";Create=1");
    db.Execute(
        "create table invoices (id integer, number varchar(20), amount real, issued date, branch varchar(10))");
    db.Execute("insert into invoices values (1, 'F1', 10.5, '2020-01-02', 'Brno')");
    TConnectionManager& manager = s_.model.DefinitionConnection();
    manager.R_ConnectionString = connectionString_;
    manager.RW_ConnectionString = connectionString_;
    manager.SupportsCatalogs = false;
  }

  // ParamNames lists the ParamName of each definition under the invoices item in list order. The
  // cast assumes ParamDefs holds only TParamDef elements.
  std::vector<std::string> ParamNames() const {
    std::vector<std::string> names;
    s_.invoices->ParamDefs().ForEach(
        [&names](T_V_DataElement& e) { names.push_back(static_cast<TParamDef&>(e).ParamName); });
    return names;
  }

  // Members are destroyed in reverse order, so the model goes before the directory that holds the
  // database file.
  TempDir dir_;
  std::string connectionString_;
  TSampleModel s_;
};

// With SupportsCatalogs on, CreateDataSet needs a default catalog on the application type, and
// "Shop" has none. With catalogs off it needs R_ConnectionString, so clearing it gives the second
// error.
TEST_F(DesignQueries, DataSetNeedsACatalogOrAConnectionString) {
  TConnectionManager& manager = s_.model.DefinitionConnection();
  manager.SupportsCatalogs = true;
  try {
    s_.type->CreateDataSet();
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Pro typ katalogu Shop není nastaven výchozí katalog");
  }
  manager.SupportsCatalogs = false;
  manager.R_ConnectionString.clear();
  try {
    s_.type->CreateDataSet();
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Není nastaven připojovací řetězec");
  }
  // The item reports its role's application type instead, leaving the list as it was.
  s_.invoices->ParametrizedSelectClause.SetText("select * from invoices where id = :id");
  TParameters params;
  params.Add("keep", TFieldType::ftInteger, TParameterDirection::pdInput);
  try {
    s_.invoices->GetParametrizedSelectParams(params);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "pro roli Shop není definován výchozí katalog");
  }
  // The list is checked after the exception, which shows that the failure happened before anything
  // was added.
  ASSERT_EQ(params.Count(), 1);
  EXPECT_EQ(params[0].Name, "keep");

  // With the read string restored, CreateDataSet succeeds. Its connection is read-only and carries
  // the definition connection's command timeout of 500.
  manager.R_ConnectionString = connectionString_;
  std::unique_ptr<TModelDataSet> dataSet = s_.type->CreateDataSet();
  EXPECT_EQ(dataSet->Connection().CommandTimeout(), 500);
  EXPECT_TRUE(dataSet->Connection().ReadOnly());
}

// The SQL names od.DateTime, branch and ID as parameters, while ':x' inside quotes is not one.
// "BRANCH" already covers :branch because names are matched regardless of case. So only the two
// missing names are appended, in SQL order, and each keeps its typed suffix, which also sets
// DataType.
TEST_F(DesignQueries, SelectParamsAreAddedWhenMissing) {
  s_.invoices->ParametrizedSelectClause.SetText(
      "select * from invoices where issued >= :od.DateTime and branch = :branch and id <> :ID and ':x' <> ''");
  TParameters params;
  params.Add("BRANCH", TFieldType::ftString, TParameterDirection::pdInput);
  s_.invoices->GetParametrizedSelectParams(params);
  ASSERT_EQ(params.Count(), 3);
  EXPECT_EQ(params[0].Name, "BRANCH");
  EXPECT_EQ(params[1].Name, "od.DateTime");
  EXPECT_EQ(params[1].DataType, TFieldType::ftDateTime);
  EXPECT_EQ(params[2].Name, "ID");
}

// RefreshParamDefs makes the item's definitions follow the SQL in order. A new name gets a
// definition registered both under the item and in the model list. It has display name "Parameter:
// " plus the full name, a type from the suffix, the item as owner key, and a fresh 38-character
// braced identity.
TEST_F(DesignQueries, RefreshParamDefsFollowsTheSql) {
  s_.invoices->ParametrizedSelectClause.SetText(
      "select * from invoices where issued >= :od.DateTime and branch = :branch and amount > :min.Float");
  s_.invoices->RefreshParamDefs();
  EXPECT_EQ(ParamNames(), (std::vector<std::string>{"od.DateTime", "branch", "min.Float"}));
  TParamDef* added = s_.invoices->FindParamDef("min");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->ParamDisplayName, "Parameter: min.Float");
  EXPECT_EQ(added->ParamDataType, TFieldType::ftFloat);
  EXPECT_EQ(added->detEvidenceItemID, s_.invoices->InstanceID());
  EXPECT_TRUE(s_.model.ParamDefs().Contains(*added));
  EXPECT_EQ(added->InstanceID().size(), 38u);

  // ":MIN" matches the existing "min.Float" by base name regardless of case, so that object is
  // kept, and definitions missing from the SQL are dropped.
  s_.invoices->ParametrizedSelectClause.SetText("select * from invoices where amount > :MIN");
  s_.invoices->RefreshParamDefs();
  EXPECT_EQ(ParamNames(), (std::vector<std::string>{"min.Float"}));
  EXPECT_EQ(s_.invoices->FindParamDef("min"), added);  // the same definition stays
  EXPECT_TRUE(s_.model.ParamDefs().Contains(*s_.warehouse));  // other items keep theirs

  // SQL made only of whitespace leaves the item with no definitions.
  s_.invoices->ParametrizedSelectClause.SetText("  \r\n");
  s_.invoices->RefreshParamDefs();
  EXPECT_TRUE(ParamNames().empty());
}

// An item editor that sets the SQL and ends with OK (or Cancel).
struct TSqlForm : T_V_EditorForm {
  static inline bool ok = true;
  bool Run(T_V_DataElement& element) override {
    static_cast<TEvidenceItem&>(element).ParametrizedSelectClause.SetText("select * from invoices where id = :id");
    return ok;
  }
};

// Edit uses the form registered under "Tfrm_edEvidenceItem". After Cancel the fixture's two
// definitions stay and the model is unmodified, although the SQL was already replaced. After OK
// the definitions are refreshed to "id" and the model is modified. With nullptr registered, Edit
// returns false, and this reset keeps the static registration from reaching other tests.
TEST_F(DesignQueries, EditingAnItemRefreshesItsParameters) {
  TInetMgrBase::RegisterEditorForm("Tfrm_edEvidenceItem",
                                   [] { return std::unique_ptr<T_V_EditorForm>(std::make_unique<TSqlForm>()); });
  TSqlForm::ok = false;
  EXPECT_FALSE(s_.invoices->Edit());
  EXPECT_EQ(ParamNames(), (std::vector<std::string>{"od.DateTime", "branch"}));  // cancelled: no refresh
  EXPECT_FALSE(s_.model.Modified());
  TSqlForm::ok = true;
  EXPECT_TRUE(s_.invoices->Edit());
  EXPECT_EQ(ParamNames(), (std::vector<std::string>{"id"}));
  EXPECT_TRUE(s_.model.Modified());
  TInetMgrBase::RegisterEditorForm("Tfrm_edEvidenceItem", nullptr);
  EXPECT_FALSE(s_.invoices->Edit());
}

// RefreshColumns rebuilds the producer's columns and the attribute list from the fields the SQL
// returns, in field order. Entries whose field name matches a result field regardless of case keep
// their settings ("NUMBER" matches number). Unmatched ones ("gone") are dropped, and new fields
// get defaults such as haDefault and Precision 2. The query runs even though :od and :branch get
// no values.
TEST_F(DesignQueries, RefreshColumnsKeepsTheLayoutOfKnownFields) {
  TDataSetTableProducer producer;
  THTMLTableColumn& amount = producer.Columns.Add();
  amount.FieldName = "amount";
  amount.Align = THTMLAlign::haRight;
  amount.BgColor = "Silver";
  amount.Title.Caption = "Částka";
  producer.Columns.Add().FieldName = "gone";
  TZMQHTMLTableColumnAttributes attributes;
  TZMQHTMLTableColumnAttribute& link = attributes.Add();
  link.FieldName = "NUMBER";
  link.IDDetailPage = s_.page->InstanceID();
  link.Precision = 0;
  attributes.Add().FieldName = "gone";

  TStringList sql;
  sql.SetText("select id, number, amount from invoices where issued >= :od and branch = :branch");
  s_.invoices->RefreshColumns(sql, &producer, false, attributes);
  ASSERT_EQ(producer.Columns.Count(), 3);
  EXPECT_EQ(producer.Columns[0].FieldName, "id");
  EXPECT_EQ(producer.Columns[0].Align, THTMLAlign::haDefault);
  EXPECT_EQ(producer.Columns[2].FieldName, "amount");
  EXPECT_EQ(producer.Columns[2].Align, THTMLAlign::haRight);
  EXPECT_EQ(producer.Columns[2].BgColor, "Silver");
  EXPECT_EQ(producer.Columns[2].Title.Caption, "Částka");
  ASSERT_EQ(attributes.Count(), 3);
  EXPECT_EQ(attributes[0].FieldName, "id");
  EXPECT_EQ(attributes[0].Precision, 2);  // a new attribute: defaults
  EXPECT_EQ(attributes[1].FieldName, "NUMBER");  // the kept attribute, as it was
  EXPECT_EQ(attributes[1].IDDetailPage, s_.page->InstanceID());
  EXPECT_EQ(attributes[1].Precision, 0);

  // Attributes only: the producer stays as it is.
  sql.SetText("select branch from invoices");
  // Passing true refreshes only the attributes: the producer keeps its three columns while the
  // attributes follow the single-field SQL.
  s_.invoices->RefreshColumns(sql, &producer, true, attributes);
  EXPECT_EQ(producer.Columns.Count(), 3);
  ASSERT_EQ(attributes.Count(), 1);
  EXPECT_EQ(attributes[0].FieldName, "branch");

  // Broken SQL raises and changes nothing yet.
  sql.SetText("select nothing from nowhere");
  // The failing query runs before any list is changed, so the exception leaves all three columns
  // in place.
  EXPECT_ANY_THROW(s_.invoices->RefreshColumns(sql, &producer, false, attributes));
  EXPECT_EQ(producer.Columns.Count(), 3);

  sql.SetText(" ");
  // Whitespace-only SQL empties both the columns and the attributes.
  s_.invoices->RefreshColumns(sql, &producer, false, attributes);
  EXPECT_EQ(producer.Columns.Count(), 0);
  EXPECT_EQ(attributes.Count(), 0);
}

TEST_F(DesignQueries, ParameterValuesAreBoundNeverSpliced) {
  // A parameter named like SQL text stays a parameter: the query runs and
  // the table survives.
  TStringList sql;
  sql.SetText("select id from invoices where number = :drop_table");
  TZMQHTMLTableColumnAttributes attributes;
  // With a null producer only the attributes are refreshed. A separate connection then still
  // counts the one inserted row.
  s_.invoices->RefreshColumns(sql, nullptr, false, attributes);
  ASSERT_EQ(attributes.Count(), 1);
  TADOConnection db(connectionString_);
  EXPECT_EQ(db.Open("select count(*) from invoices")->Fields(0).AsInteger(), 1);
}

// AssignFromField copies the display format and precision of numeric and date fields. For a text
// field the old format stays and precision is 0. AssignToField goes the other way: on a boolean
// field the text becomes DisplayValues, and on other fields it becomes DisplayFormat. The flags
// table exists only to get a field of type ftBoolean.
TEST_F(DesignQueries, AttributesTakeDisplayFormatsFromFields) {
  TADOConnection db(connectionString_);
  db.Execute("create table flags (ok bool)");
  std::unique_ptr<TDataSet> rows = db.Open("select amount, number, issued from invoices");
  rows->Fields(0).DisplayFormat = "0.000";
  rows->Fields(1).DisplayFormat = "ignored";
  rows->Fields(2).DisplayFormat = "d.m.yyyy";
  TZMQHTMLTableColumnAttribute amount, number, issued;
  for (auto* a : {&amount, &number, &issued}) a->DisplayFormat = "old";
  amount.AssignFromField(rows->Fields(0));
  number.AssignFromField(rows->Fields(1));
  issued.AssignFromField(rows->Fields(2));
  EXPECT_EQ(amount.DisplayFormat, "0.000");
  EXPECT_EQ(amount.Precision, rows->Fields(0).Precision());
  EXPECT_EQ(number.DisplayFormat, "old");  // text fields have no display format
  EXPECT_EQ(number.Precision, 0);
  EXPECT_EQ(issued.DisplayFormat, "d.m.yyyy");

  std::unique_ptr<TDataSet> flags = db.Open("select ok from flags");
  ASSERT_EQ(flags->Fields(0).DataType(), TFieldType::ftBoolean);
  TZMQHTMLTableColumnAttribute check;
  check.DisplayFormat = "ano;ne";
  check.AssignToField(flags->Fields(0));
  EXPECT_EQ(flags->Fields(0).DisplayValues, "ano;ne");
  check.AssignToField(rows->Fields(0));
  EXPECT_EQ(rows->Fields(0).DisplayFormat, "ano;ne");
}

// A manager with no connection strings returns an empty TPooledConnection in either mode. Once the
// strings are set, true picks R_ConnectionString and opens read-only, while false picks
// RW_ConnectionString, and both use the manager's CommandTimeout. The two strings reach different
// files, so a table that exists in only one of them shows which string was used.
TEST_F(DesignQueries, ConnectionManagerPicksTheStringByMode) {
  TempDir other;
  std::string readOnly = "Provider=SQLite;Data Source=" + other.File("r.db");
  {
    TADOConnection db(readOnly + ";Create=1");
    db.Execute("create table r_only (x integer)");
  }
  TConnectionManager manager;
  manager.CommandTimeout = 17;
  EXPECT_FALSE(manager.CreateConnection(true));
  EXPECT_FALSE(manager.CreateConnection(false));
  manager.R_ConnectionString = readOnly;
  manager.RW_ConnectionString = connectionString_;
  TPooledConnection r = manager.CreateConnection(true);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->ReadOnly());
  EXPECT_EQ(r->CommandTimeout(), 17);
  EXPECT_NO_THROW(r->Open("select * from r_only"));
  TPooledConnection rw = manager.CreateConnection(false);
  ASSERT_TRUE(rw);
  EXPECT_FALSE(rw->ReadOnly());
  EXPECT_NO_THROW(rw->Open("select * from invoices"));
}

}  // namespace
}  // namespace vorlin::testing

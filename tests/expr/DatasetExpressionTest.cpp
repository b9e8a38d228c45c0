/*
 * Tests how tDatasetExpression turns the columns of a data set into typed identifiers and reads
 * their values from the current record. Each test gets a fresh SQLite database in a temporary
 * folder, opened through TADOConnection, with a two-row items table. The first row has a value in
 * every column and the second leaves most of them null. Eval compiles a text and renders the
 * result through EvalShow as prefixed text such as "n:5", "s:chair" or "null".
 */
#include "common/model/DatasetExpression.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/db/Connection.h"
#include "tests/expr/ExprTestUtil.h"
#include "tests/support/TempDir.h"

namespace vorlin::testing {
namespace {

class DatasetExpressionTest : public ::testing::Test {
 protected:
  // Column names are chosen for the checks. "Unit Price" has a space that turns into an
  // underscore, one column name has non-ASCII letters, and the blob column must get no identifier.
  void SetUp() override {
    db_ = std::make_unique<TADOConnection>("Provider=SQLite;Create=1;Data Source=" + dir_.File("items.db"));
    db_->Execute(
        "create table items (id integer, \"Unit Price\" real, name varchar(20), note text, paid bool, "
        "due date, \"\xC4\x8C\xC3\xADslo\" integer, picture blob)");
    db_->Execute(
        "insert into items values (1, 2.5, 'chair', null, 1, '2005-12-24', 10, x'00'), "
        "(2, 4, 'table', 'oak', 0, null, null, null)");
    data_ = db_->Open("select * from items order by id");
  }

  // Compiles text and evaluates it on the data set's current record.
  std::string Eval(tDatasetExpression& e, const char* text) {
    e.Compile(text);
    return EvalShow(e);
  }

  TempDir dir_;
  std::unique_ptr<TADOConnection> db_;
  std::unique_ptr<TDataSet> data_;
};

TEST_F(DatasetExpressionTest, FieldsBecomeTypedIdentifiers) {
  tDatasetExpression e(data_.get(), "items");
  const auto& defs = e.Table().Definitions();
  // Eight columns give seven identifiers. Names are upper-cased and take no operands. By default
  // they are grouped under the data set's name, and a third constructor argument replaces that
  // group text.
  ASSERT_EQ(defs.size(), 7u);  // the BLOB field gives none
  const std::pair<const char*, TExprType> want[] = {
      {"ID", etNumber},   {"UNIT_PRICE", etNumber}, {"NAME", etString},          {"NOTE", etString},
      {"PAID", etBoolean}, {"DUE", etDate},          {"\xC4\x8C\xC3\x8DSLO", etNumber},
  };
  for (size_t i = 0; i < defs.size(); ++i) {
    EXPECT_EQ(defs[i].Name, want[i].first);
    EXPECT_EQ(defs[i].ResultType, want[i].second) << defs[i].Name;
    EXPECT_EQ(defs[i].OperandCount, 0);
    EXPECT_EQ(defs[i].Group, "Fields of items dataset");
  }
  // The field table is chained in front of the built-in operations, so functions such as UPPER
  // still resolve.
  EXPECT_EQ(e.Table().Next(), &BuiltInOperations());
  tDatasetExpression named(data_.get(), "items", ">> DATASET <<");
  EXPECT_EQ(named.Table().Definitions()[0].Group, ">> DATASET <<");
}

TEST_F(DatasetExpressionTest, ValuesOfTheCurrentRecord) {
  tDatasetExpression e(data_.get(), "items");
  // Field names match in any case. A null field makes "+" give null, while ISNULL with a second
  // argument replaces the null.
  const std::pair<const char*, const char*> first[] = {
      {"unit_price * 2", "n:5"},
      {"Unit_Price + ID", "n:3.5"},
      {"UPPER(NAME)", "s:CHAIR"},
      {"ISNULL(NOTE, \"-\")", "s:-"},
      {"NOTE + \"x\"", "null"},
      {"IF(PAID, NAME, \"unpaid\")", "s:chair"},
      {"YEAR(DUE)", "n:2005"},
      {"DUE + 1", "d:25.12.2005"},
      {"\xC4\x8D\xC3\xADslo + 1", "n:11"},  // číslo, written in lower case
      {"\"x\" + name + \".htm\"", "s:xchair.htm"},
  };
  for (const auto& [text, want] : first) EXPECT_EQ(Eval(e, text), want) << text;

  e.Compile("IF(PAID, NAME, NOTE)");
  // The program is compiled once. Moving the data set makes the next evaluation read the second
  // record.
  data_->Next();  // the same program reads the next record
  EXPECT_EQ(EvalShow(e), "s:oak");
  EXPECT_EQ(Eval(e, "ISNULL(DUE)"), "b:TRUE");
  EXPECT_EQ(Eval(e, "\xC4\x8C\xC3\x8DSLO"), "null");
  auto empty = db_->Open("select * from items where id = 0");
  // A data set with no record makes every field null.
  e.SetDataSet(empty.get());  // no record: no values
  EXPECT_EQ(Eval(e, "ID"), "null");
}

TEST_F(DatasetExpressionTest, ClosedDataSetGivesNull) {
  tDatasetExpression e(data_.get(), "items");
  e.Compile("UNIT_PRICE * 2");
  // Without a data set every field is null, and ISNULL(UNIT_PRICE, 0) gives 0, whose result text
  // is "0".
  e.SetDataSet(nullptr);
  EXPECT_EQ(EvalShow(e), "null");
  EXPECT_EQ(Eval(e, "ISNULL(UNIT_PRICE, 0)"), "n:0");
  EXPECT_EQ(e.ResultText(), "0");

  // Reopened with fewer fields: the missing one is null, the others bound by name.
  auto narrow = db_->Open("select name, id from items where id = 2");
  e.SetDataSet(narrow.get());
  EXPECT_EQ(Eval(e, "NAME + STR$(ID)"), "s:table2");
  EXPECT_EQ(Eval(e, "UNIT_PRICE"), "null");
}

TEST_F(DatasetExpressionTest, StoredValueOfAnotherTypeIsAConversionError) {
  // SQLite keeps 'abc' as text in the integer column, so ID holds a value of another type.
  db_->Execute("insert into items (id) values ('abc')");
  auto rows = db_->Open("select id from items where id = 'abc'");
  tDatasetExpression e(rows.get(), "rows");
  e.Compile("ID + 1");
  TExprValue v;
  // Evaluate reports the conversion failure as a code and leaves the value null, while
  // EvaluateOrRaise throws instead.
  EXPECT_EQ(e.Evaluate(v), kExprConvertError);
  EXPECT_TRUE(v.IsNull());
  EXPECT_THROW(e.EvaluateOrRaise(), EExprEvalError);
}

TEST_F(DatasetExpressionTest, UnknownFieldIsAnUnknownOperation) {
  tDatasetExpression e(data_.get(), "items");
  try {
    e.Compile("PRICE * 2");
    ADD_FAILURE() << "no error";
  } catch (const EExprCompileError& err) {
    // The unknown name is quoted after a '\r' in the message.
    EXPECT_EQ(err.what(), std::string("Unknown operation:\r\"PRICE\""));
  }
  // A null data set gives no field identifiers, but expressions built only from built-in
  // operations still compile and evaluate.
  tDatasetExpression none(nullptr, "nothing");
  EXPECT_EQ(none.Table().Definitions().size(), 0u);
  none.Compile("1 + 1");
  EXPECT_EQ(EvalShow(none), "n:2");
}

}  // namespace
}  // namespace vorlin::testing

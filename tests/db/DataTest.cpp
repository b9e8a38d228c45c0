// Field types, parameters, data sets and commands on both backends.
#include <cmath>
#include <filesystem>
#include <optional>
#include <random>
#include <vector>

#include "platform/core/FormatSettings.h"
#include "tests/db/DbTestBase.h"

namespace vorlin::testing {
namespace {

class DataTest : public DbTest {};
// Runs each DataTest case once per database backend; IsPg() tells the cases which backend they are
// on.
VORLIN_DB_BACKENDS(DataTest);

struct TypeCase {
  const char* sqlType;  // one declaration both backends read the same way
  TFieldType type;
  int size;
  TDbValue value;
};

// Returns every byte value from 0 to 255 once, in order, so a blob round trip proves that zero and
// high bytes survive.
std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

// Each case creates a one-column table of the given SQL type, inserts the sample as row 1 and NULL
// as row 2, and reads both rows back. It checks the reported field type and size as well as the
// value.
TEST_P(DataTest, EveryFieldTypeRoundTripsWithNull) {
  const TypeCase cases[] = {
      {"smallint", TFieldType::ftSmallint, 0, TDbValue(int64_t{-32768})},
      {"integer", TFieldType::ftInteger, 0, TDbValue(int64_t{2147483647})},
      {"bigint", TFieldType::ftLargeint, 0, TDbValue(int64_t{9007199254740993})},
      {"double precision", TFieldType::ftFloat, 0, TDbValue(1.5e-7)},
      {"numeric(10,2)", TFieldType::ftBCD, 0, TDbValue("12345678.9")},
      {"numeric(30,10)", TFieldType::ftFMTBcd, 0, TDbValue("-0.5")},
      {"varchar(20)", TFieldType::ftString, 20, TDbValue("Žluťoučký kůň: 'x'")},
      {"char(5)", TFieldType::ftFixedChar, 5, TDbValue("abcde")},
      {"text", TFieldType::ftMemo, 0, TDbValue(std::string(100000, 'm'))},
      {"boolean", TFieldType::ftBoolean, 0, TDbValue(true)},
      {"date", TFieldType::ftDate, 0, TDbValue(TDateValue{EncodeDateTime(2024, 2, 29)})},
      {"time", TFieldType::ftTime, 0, TDbValue(TDateValue{EncodeDateTime(1899, 12, 30, 13, 45, 30)})},
      {"timestamp", TFieldType::ftDateTime, 0, TDbValue(TDateValue{EncodeDateTime(2024, 2, 29, 23, 59, 58, 250)})},
      {"bytea", TFieldType::ftBlob, 0, TDbValue(TBytes{AllBytes()})},
      {"uuid", TFieldType::ftGuid, 38, TDbValue("{A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11}")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sqlType);
    Conn().Execute("DROP TABLE IF EXISTS t");
    Conn().Execute(std::string("CREATE TABLE t (id integer, v ") + c.sqlType + ")");
    TADOCommand insert(Conn());
    insert.SetCommandText("INSERT INTO t (id, v) VALUES (:id, :v)");
    // Declares the parameter's type, so the value is bound as the field type of the case.
    insert.Parameters().ParamByName("v").DataType = c.type;
    insert.Parameters().ParamByName("id").Value = 1;
    insert.Parameters().ParamByName("v").Value = c.value;
    EXPECT_EQ(insert.Execute(), 1);
    insert.Parameters().ParamByName("id").Value = 2;
    insert.Parameters().ParamByName("v").Value = TDbValue();
    insert.Execute();

    auto ds = Conn().Open("SELECT v FROM t ORDER BY id");
    ASSERT_EQ(ds->RecordCount(), 2);
    TField& f = ds->Fields(0);
    EXPECT_EQ(f.FieldName(), "v");
    EXPECT_EQ(f.DataType(), c.type);
    EXPECT_EQ(f.Size(), c.size);
    ASSERT_FALSE(f.IsNull());
    // Numeric samples that are not integers are compared as doubles, so text such as "-0.5" meets
    // the number read back. Dates are compared through their ISO text, and all other values must
    // be equal as a TDbValue.
    if (f.IsNumeric() && !c.value.IsInteger())
      EXPECT_DOUBLE_EQ(f.AsFloat(), c.value.AsFloat());
    else if (c.value.IsDate())
      EXPECT_EQ(IsoDateTime(f.AsDateTime()), IsoDateTime(c.value.AsDateTime()));
    else
      EXPECT_EQ(f.Value(), c.value);
    // The same TField reference now reports null with an empty display text, so the field follows
    // the cursor as it moves.
    ds->Next();
    EXPECT_TRUE(f.IsNull());
    EXPECT_EQ(f.DisplayText(), "");
    ds->Next();
    EXPECT_TRUE(ds->Eof());
  }
}

// The 6 MiB of bytes come from a generator with a fixed seed, so every run stores the same data.
// Both cursor types must return all of it.
TEST_P(DataTest, BlobOfSeveralMegabytesRoundTripsOnBothCursors) {
  std::string bytes(6 * 1024 * 1024, '\0');
  std::mt19937 random(7);
  for (char& b : bytes) b = static_cast<char>(random());
  Conn().Execute("CREATE TABLE pics (id integer, data bytea)");
  TADOCommand insert(Conn());
  // A suffix after a parameter name, as in :data.Blob, gives the parameter's type; the parameter
  // is reached here by its index 0.
  insert.SetCommandText("INSERT INTO pics VALUES (1, :data.Blob)");
  insert.Parameters()[0].Value = TBytes{bytes};
  insert.Execute();

  for (auto type : {TCursorType::ctStatic, TCursorType::ctOpenForwardOnly}) {
    auto ds = Conn().Open("SELECT data FROM pics", type);
    ASSERT_FALSE(ds->Eof());
    const TBytes* got = ds->Fields(0).Value().BytesOrNull();
    ASSERT_NE(got, nullptr);
    EXPECT_TRUE(got->data == bytes);
  }
}

// Only :x inside the CAST and :n are parameters. The ':x' inside a string literal, :y inside the
// block comment and :z after -- are left alone. The -- inside 'a--b' does not start a comment.
TEST_P(DataTest, ParametersInTrickyTextsAreBoundNeverSpliced) {
  TADOCommand cmd(Conn());
  cmd.SetCommandText(
      "SELECT ':x' AS lit, CAST(:x AS varchar(40)) AS p, /* :y */ 'a--b' AS dash -- :z\n"
      ", :n.Integer + 1 AS n");
  ASSERT_EQ(cmd.Parameters().Count(), 2);
  // The value is bound, not spliced into the text, so its quotes and DROP come back verbatim as
  // text and no table is touched.
  cmd.Parameters().ParamByName("x").Value = "'); DROP TABLE t; --";
  // The text "41" is bound as the integer that the .Integer suffix asks for, so n reads as 42.
  cmd.Parameters().ParamByName("n").Value = "41";
  auto ds = cmd.Open();
  EXPECT_EQ(ds->FieldByName("lit").AsString(), ":x");
  EXPECT_EQ(ds->FieldByName("p").AsString(), "'); DROP TABLE t; --");
  EXPECT_EQ(ds->FieldByName("dash").AsString(), "a--b");
  EXPECT_EQ(ds->FieldByName("n").AsInteger(), 42);
}

TEST_P(DataTest, PostgreSqlCastsAreNoParameters) {
  if (!IsPg()) GTEST_SKIP() << "casts with :: are PostgreSQL's";
  TADOCommand cmd(Conn());
  // Neither the :: of a cast nor the colon inside '12:30' marks a parameter, so only :v counts.
  cmd.SetCommandText("SELECT :v::integer * 2 AS twice, '12:30'::time AS t");
  ASSERT_EQ(cmd.Parameters().Count(), 1);
  cmd.Parameters()[0].Value = 21;
  auto ds = cmd.Open();
  EXPECT_EQ(ds->FieldByName("twice").AsInteger(), 42);
  EXPECT_EQ(ds->FieldByName("t").DataType(), TFieldType::ftTime);
}

TEST_P(DataTest, SortsByTwoFieldsWithDescending) {
  Conn().Execute("CREATE TABLE s (a integer, b varchar(5))");
  Conn().Execute("INSERT INTO s VALUES (1,'x'),(2,'y'),(1,'z'),(10,'x'),(NULL,'w'),(2,'x')");
  auto ds = Conn().Open("SELECT a, b FROM s");
  auto order = [&] {
    std::string out;
    // FieldByName("B") finds column b, so field names match without case. A null a prints as an
    // empty string, which is why "w" appears alone.
    for (ds->First(); !ds->Eof(); ds->Next()) out += ds->FieldByName("a").AsString() + ds->FieldByName("B").AsString() + " ";
    return out;
  };
  ds->SetSort("a, b DESC");
  // Ascending order puts the null a first. Among equal a values b runs descending, so 1z comes
  // before 1x.
  EXPECT_EQ(order(), "w 1z 1x 2y 2x 10x ");
  ds->SetSort("A DESC, b");
  EXPECT_EQ(order(), "10x 2x 2y 1x 1z w ");
  // An empty sort restores the order in which the query returned the rows.
  ds->SetSort("");
  EXPECT_EQ(order(), "1x 2y 1z 10x w 2x ");
  EXPECT_THROW(ds->SetSort("nosuch DESC"), EDatabaseError);
}

// Filters compare lower(column) with lower(:text); Czech letters must meet
// their capitals there on both backends.
TEST_P(DataTest, LowerAndUpperMapLettersBeyondAscii) {
  Conn().Execute("CREATE TABLE m (name varchar(40))");
  Conn().Execute("INSERT INTO m VALUES ('České Budějovice'), ('ŽATEC'), ('Brno'), (NULL)");
  struct Case {
    const char* sql;
    const char* expected;
  } cases[] = {
      {"SELECT lower('ŽLUŤOUČKÝ KŮŇ ÚPĚL ĎÁBELSKÉ ÓDY')", "žluťoučký kůň úpěl ďábelské ódy"},
      {"SELECT upper('žluťoučký kůň úpěl ďábelské ódy')", "ŽLUŤOUČKÝ KŮŇ ÚPĚL ĎÁBELSKÉ ÓDY"},
      {"SELECT upper('straße ΑΒΓ абв')", "STRAßE ΑΒΓ АБВ"},
      {"SELECT count(*) FROM m WHERE lower(name) LIKE '%' || lower('čEsKé') || '%'", "1"},
      {"SELECT count(*) FROM m WHERE lower(name) LIKE '%' || lower('žat') || '%'", "1"},
      {"SELECT count(*) FROM m WHERE lower(name) IS NULL", "1"},
  };
  // The last three cases count rows. Each pattern matches exactly one name, and lower(NULL) stays
  // NULL, so only the null row satisfies IS NULL. In the third case ß is left unchanged by upper,
  // while the Greek and Cyrillic letters change.
  for (const Case& c : cases) EXPECT_EQ(Scalar(c.sql).AsString(), c.expected) << c.sql;
}

TEST_P(DataTest, StaticCursorPositions) {
  Conn().Execute("CREATE TABLE n (v integer)");
  Conn().Execute("INSERT INTO n VALUES (1),(2),(3),(4)");
  auto ds = Conn().Open("SELECT v FROM n ORDER BY v");
  EXPECT_EQ(ds->RecordCount(), 4);
  EXPECT_EQ(ds->RecNo(), 1);
  // MoveBy returns how many rows it actually moved; from row 1, moving by 2 lands on row 3.
  EXPECT_EQ(ds->MoveBy(2), 2);
  EXPECT_EQ(ds->Fields(0).AsInteger(), 3);
  // From row 3 only one row remains, so MoveBy(5) moves by 1 and sets Eof, while the current
  // record stays row 4.
  EXPECT_EQ(ds->MoveBy(5), 1);
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->Fields(0).AsInteger(), 4);
  // From row 4, a move of -10 can only go back 3 rows to row 1, and it sets Bof.
  EXPECT_EQ(ds->MoveBy(-10), -3);
  EXPECT_TRUE(ds->Bof());
  auto empty = Conn().Open("SELECT v FROM n WHERE v > 100");
  EXPECT_TRUE(empty->IsEmpty());
  // An empty result has RecNo 0, and its fields read as null.
  EXPECT_EQ(empty->RecNo(), 0);
  EXPECT_TRUE(empty->Fields(0).IsNull());
}

TEST_P(DataTest, StaticDataSetKeepingAWindowCountsEveryRow) {
  Conn().Execute("CREATE TABLE w (n integer)");
  Conn().Execute("INSERT INTO w VALUES (1),(2),(3),(4),(5)");
  struct Case {
    size_t first, count;
    int maxRecords;
    int recordCount;
    std::vector<int64_t> kept;
  } cases[] = {
      {1, 2, 0, 5, {2, 3}},
      {3, 10, 0, 5, {4, 5}},  // runs past the last row
      {7, 2, 0, 5, {}},       // begins past the last row
      {0, 2, 4, 4, {1, 2}},   // the limit counts the rows skipped too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    TADOCommand select(Conn());
    select.SetCommandText("SELECT n FROM w ORDER BY n");
    int fieldsKnown = -1;
    // The callback runs once the fields are known, which is why FieldCount is 1 inside it. It
    // returns the rows to keep: first is a zero-based index into the result and count is how many
    // rows to keep. With {1, 2} the kept rows hold the values 2 and 3, and rows outside the window
    // are still counted.
    auto ds = select.Open(TCursorType::ctStatic, c.maxRecords, [&](TDataSet& dataSet) -> std::optional<TRowWindow> {
      fieldsKnown = dataSet.FieldCount();
      return TRowWindow{c.first, c.count};
    });
    EXPECT_EQ(fieldsKnown, 1);
    EXPECT_TRUE(ds->KeepsAWindow());
    EXPECT_EQ(ds->RecordCount(), c.recordCount);
    std::vector<int64_t> kept;
    // Moving by first from row 1 lands on the first kept row. With first 3 the cursor reaches the
    // fourth row, value 4; with first 7 it runs past the end and nothing is read.
    ds->MoveBy(static_cast<int>(c.first));
    for (size_t i = 0; i < c.kept.size(); ++i, ds->Next()) kept.push_back(ds->Fields(0).AsInteger());
    EXPECT_EQ(kept, c.kept);
    ds->Last();
    // Values run from 1 to 5, so the last row was kept only when the last kept value equals
    // recordCount. With {1, 2} the last kept value is 3, not 5, so reading the last row must
    // throw.
    if (c.kept.empty() || c.kept.back() != c.recordCount) {
      EXPECT_THROW(ds->Fields(0).Value(), EDatabaseError);  // the last row was only counted
    }
    // A data set that keeps a window refuses both sorting and appending.
    EXPECT_THROW(ds->SetSort("n"), EDatabaseError);
    EXPECT_THROW(ds->Append(), EDatabaseError);
  }
}

// Statements are kept for the next run of their text: a run after the
// table changed, or after a run that failed, must behave as a fresh one.
TEST_P(DataTest, TextRunAgainAfterItsTableChangedDescribesTheNewColumns) {
  Conn().Execute("CREATE TABLE t (v integer)");
  Conn().Execute("INSERT INTO t VALUES (7)");
  // The first run of the text describes v as an integer. The same text run after the table was
  // recreated must report the new varchar and integer columns.
  EXPECT_EQ(Conn().Open("SELECT * FROM t")->Fields(0).DataType(), TFieldType::ftInteger);
  Conn().Execute("DROP TABLE t");
  Conn().Execute("CREATE TABLE t (v varchar(10), w integer)");
  Conn().Execute("INSERT INTO t VALUES ('sedm', 8)");
  auto ds = Conn().Open("SELECT * FROM t");
  ASSERT_EQ(ds->FieldCount(), 2);
  EXPECT_EQ(ds->Fields(0).DataType(), TFieldType::ftString);
  EXPECT_EQ(ds->Fields(0).AsString(), "sedm");
  EXPECT_EQ(ds->Fields(1).AsInteger(), 8);
}

TEST_P(DataTest, StatementThatFailedRunsAgainWithOtherValues) {
  Conn().Execute("CREATE TABLE k (id integer PRIMARY KEY)");
  TADOCommand insert(Conn());
  insert.SetCommandText("INSERT INTO k (id) VALUES (:id)");
  // Holding a reference to the parameter's value lets the test change it between runs without
  // looking the parameter up again.
  TDbValue& id = insert.Parameters().ParamByName("id").Value;
  id = 1;
  EXPECT_EQ(insert.Execute(), 1);
  EXPECT_THROW(insert.Execute(), EDatabaseError);  // the key is taken
  id = 2;
  // After the failed run the same command binds 2 and succeeds, which leaves two rows.
  EXPECT_EQ(insert.Execute(), 1);
  EXPECT_EQ(Scalar("SELECT count(*) FROM k").AsInteger(), 2);
}

TEST_P(DataTest, ForwardOnlyCursorReadsRowByRow) {
  Conn().Execute("CREATE TABLE n (v integer)");
  TADOCommand insert(Conn());
  insert.SetCommandText("INSERT INTO n VALUES (:v)");
  for (int i = 1; i <= 5; ++i) {
    insert.Parameters()[0].Value = i;
    insert.Execute();
  }
  {
    auto ds = Conn().Open("SELECT v FROM n ORDER BY v", TCursorType::ctOpenForwardOnly);
    // A forward-only cursor reports a RecordCount of -1 instead of a count.
    EXPECT_EQ(ds->RecordCount(), -1);
    int64_t sum = 0;
    for (; !ds->Eof(); ds->Next()) sum += ds->Fields(0).AsInteger();
    EXPECT_EQ(sum, 15);
    // Sorting and stepping back are both refused on a forward-only cursor.
    EXPECT_THROW(ds->SetSort("v"), EDatabaseError);
    EXPECT_THROW(ds->Prior(), EDatabaseError);
  }
  {
    // Left half read: the connection must still serve the next statement.
    auto ds = Conn().Open("SELECT v FROM n ORDER BY v", TCursorType::ctOpenForwardOnly);
    // ds is destroyed at the closing brace with four rows still unread, and the count below then
    // runs on the same connection.
    EXPECT_EQ(ds->Fields(0).AsInteger(), 1);
  }
  EXPECT_EQ(Scalar("SELECT count(*) FROM n").AsInteger(), 5);
}

// A page opens its summary forward-only and then its list on the same
// connection, reading the first while the second is open.
TEST_P(DataTest, ForwardOnlyCursorLeavesTheConnectionFreeForTheNext) {
  Conn().Execute("CREATE TABLE f (v integer)");
  Conn().Execute("INSERT INTO f VALUES (1),(2),(3),(4),(5)");
  auto first = Conn().Open("SELECT v FROM f ORDER BY v", TCursorType::ctOpenForwardOnly);
  EXPECT_EQ(first->Fields(0).AsInteger(), 1);
  // Two forward-only cursors stay open together, and a third statement runs before either is read
  // through. Each must still yield all of its rows in its own order.
  auto second = Conn().Open("SELECT v FROM f ORDER BY v DESC", TCursorType::ctOpenForwardOnly);
  EXPECT_EQ(Scalar("SELECT count(*) FROM f").AsInteger(), 5);
  std::vector<int64_t> firstRows, secondRows;
  for (; !first->Eof(); first->Next()) firstRows.push_back(first->Fields(0).AsInteger());
  for (; !second->Eof(); second->Next()) secondRows.push_back(second->Fields(0).AsInteger());
  EXPECT_EQ(firstRows, (std::vector<int64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(secondRows, (std::vector<int64_t>{5, 4, 3, 2, 1}));
}

TEST_P(DataTest, RowsAffectedAndTransactions) {
  Conn().Execute("CREATE TABLE r (v integer)");
  EXPECT_EQ(Conn().Execute("INSERT INTO r VALUES (1),(2),(3)"), 3);
  // Only the rows 2 and 3 satisfy v >= 2, so the UPDATE reports 2 rows affected.
  EXPECT_EQ(Conn().Execute("UPDATE r SET v = v + 1 WHERE v >= 2"), 2);
  Conn().BeginTrans();
  EXPECT_TRUE(Conn().InTransaction());
  // Transactions do not nest: a second BeginTrans while one is open throws.
  EXPECT_THROW(Conn().BeginTrans(), EDatabaseError);
  Conn().Execute("DELETE FROM r");
  Conn().RollbackTrans();
  EXPECT_FALSE(Conn().InTransaction());
  // The rollback undid the DELETE, so all three rows remain.
  EXPECT_EQ(Scalar("SELECT count(*) FROM r").AsInteger(), 3);
  Conn().BeginTrans();
  EXPECT_EQ(Conn().Execute("DELETE FROM r WHERE v = 1"), 1);
  Conn().CommitTrans();
  EXPECT_EQ(Scalar("SELECT count(*) FROM r").AsInteger(), 2);
}

// SQLite only. Values bound with the .Float suffix into a numeric(30,10) column are stored as
// real. For each value, the field's text must equal SQLite's own CAST(v AS TEXT), across tiny and
// huge magnitudes and sums such as 0.1 + 0.2.
TEST_P(DataTest, ExactNumericsStoredAsRealsReadAsSqlitesOwnText) {
  if (IsPg()) GTEST_SKIP() << "PostgreSQL keeps numerics exact";
  Conn().Execute("CREATE TABLE n (id integer, v numeric(30,10))");
  const double values[] = {0.1, 1.0 / 3, 0.1 + 0.2, -2.5e-7, 1e-5, 12345678.9, 123456789012.345,
                           1e15 + 0.5, 1e20, -1.5e300, 4.0e-320};
  TADOCommand insert(Conn());
  insert.SetCommandText("INSERT INTO n VALUES (:id, :v.Float)");
  for (int i = 0; i < static_cast<int>(std::size(values)); ++i) {
    insert.Parameters().ParamByName("id").Value = i;
    insert.Parameters().ParamByName("v").Value = values[i];
    insert.Execute();
  }
  auto ds = Conn().Open("SELECT v, CAST(v AS TEXT) AS t, typeof(v) AS k FROM n ORDER BY id");
  ASSERT_EQ(ds->RecordCount(), static_cast<int>(std::size(values)));
  for (; !ds->Eof(); ds->Next()) {
    EXPECT_EQ(ds->FieldByName("k").AsString(), "real");
    EXPECT_EQ(ds->Fields(0).AsString(), ds->FieldByName("t").AsString());
  }
}

// One SQL text carries binary values for both databases.
TEST_P(DataTest, HexTextDecodesToTheSameBytesOnBothDatabases) {
  Conn().Execute("CREATE TABLE pics (id integer, data bytea)");
  // The same decode(text, 'hex') call must work on both databases. An empty string gives empty
  // bytes, and NULL stays NULL.
  Conn().Execute("INSERT INTO pics VALUES (1, decode('00ff41DE', 'hex')), (2, decode('', 'hex')), "
                 "(3, decode(null, 'hex'))");
  auto ds = Conn().Open("SELECT data FROM pics ORDER BY id");
  const TBytes* bytes = ds->Fields(0).Value().BytesOrNull();
  ASSERT_NE(bytes, nullptr);
  // Hex digits are read in either case, so 'DE' and 'ff' both decode.
  EXPECT_EQ(bytes->data, std::string("\x00\xff\x41\xde", 4));
  ds->Next();
  EXPECT_EQ(ds->Fields(0).Value().AsBytes(), "");
  ds->Next();
  EXPECT_TRUE(ds->Fields(0).IsNull());
  // An odd number of digits and characters that are not hex both raise EDatabaseError.
  for (const char* bad : {"decode('abc', 'hex')", "decode('zz', 'hex')"})
    EXPECT_THROW(Conn().Open(std::string("SELECT ") + bad), EDatabaseError) << bad;
}

TEST_P(DataTest, DatabaseErrorsCarryTheDatabasesMessage) {
  try {
    Conn().Open("SELECT * FROM no_such_table");
    FAIL();
  } catch (const EDatabaseError& e) {
    // The raised message must name the missing table, not just report a failure.
    EXPECT_NE(std::string(e.what()).find("no_such_table"), std::string::npos) << e.what();
  }
  EXPECT_THROW(Conn().Execute("SELEKT 1"), EDatabaseError);
  EXPECT_EQ(Scalar("SELECT 7").AsInteger(), 7);  // the connection still works
}

TEST_P(DataTest, ReadOnlyModeRefusesWrites) {
  Conn().Execute("CREATE TABLE w (v integer)");
  Conn().Execute("INSERT INTO w VALUES (1)");
  // OpenAnother opens a second, read-only connection to the same database, which can still read
  // table w.
  auto ro = OpenAnother(/*readOnly=*/true);
  EXPECT_EQ(ro->Open("SELECT v FROM w")->RecordCount(), 1);
  EXPECT_THROW(ro->Execute("INSERT INTO w VALUES (2)"), EDatabaseError);
  EXPECT_THROW(ro->Execute("DELETE FROM w"), EDatabaseError);
  // The count through the first connection shows that neither refused write reached the table.
  EXPECT_EQ(Scalar("SELECT count(*) FROM w").AsInteger(), 1);
}

TEST_P(DataTest, CommandTimeOutCancelsALongStatement) {
  auto conn = OpenAnother(false, 1);
  // With the command time-out of 1 given to OpenAnother, both statements must be stopped. On
  // SQLite the recursive query has no end condition, so only the time-out can end it.
  std::string slow = IsPg() ? "SELECT pg_sleep(30)"
                            : "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c";
  try {
    conn->Open(slow);
    FAIL() << "no time-out";
  } catch (const EDatabaseError& e) {
    std::string message = e.what();
    // The message may spell the word either with or without a hyphen.
    EXPECT_TRUE(message.find("time-out") != std::string::npos || message.find("timeout") != std::string::npos)
        << message;
  }
  // Setting the time-out to 0 afterwards lets the same connection run an ordinary query again.
  conn->SetCommandTimeout(0);
  EXPECT_EQ(conn->Open("SELECT 1")->Fields(0).AsInteger(), 1);
}

TEST_P(DataTest, CatalogsListTheDatabases) {
  // Opening a connection to a second catalog makes sure it exists: ;Create=1 creates other_db on
  // SQLite, while PostgreSQL's postgres database is already present.
  auto other = IsPg() ? std::make_unique<TADOConnection>(connectionString_, "postgres")
                      : std::make_unique<TADOConnection>(connectionString_ + ";Create=1", "other_db");
  auto names = Conn().GetCatalogNames();
  EXPECT_NE(std::find(names.begin(), names.end(), catalog_), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), IsPg() ? "postgres" : "other_db"), names.end());
  // template0 must not be listed, and the names must come back sorted.
  EXPECT_EQ(std::find(names.begin(), names.end(), "template0"), names.end());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST_P(DataTest, SqliteCatalogCannotLeadOutOfItsFolder) {
  if (IsPg()) GTEST_SKIP() << "a PostgreSQL catalog is a database name";
  for (const char* name : {"../escape", "sub/dir", ".hidden"})
    EXPECT_THROW(TADOConnection(connectionString_, name), EDatabaseError) << name;
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() + "/../escape.db"));
}

TEST_P(DataTest, AppendsARowToADataSetOverOneTable) {
  Conn().Execute("CREATE TABLE o (id integer, item varchar(20), qty integer DEFAULT 7)");
  // The data set reads a single table, so Append can write into o. qty is never set and takes its
  // DEFAULT.
  auto ds = Conn().Open("SELECT id, item, qty FROM o WHERE id > 0");
  ds->Append();
  ds->FieldByName("id").SetValue(5);
  ds->FieldByName("item").SetValue("boat: 'Ag'");
  ds->Post();
  EXPECT_EQ(ds->RecordCount(), 1);
  EXPECT_EQ(ds->FieldByName("qty").AsInteger(), 7);  // the database's default came back
  auto check = Conn().Open("SELECT item FROM o WHERE id = 5");
  EXPECT_EQ(check->Fields(0).AsString(), "boat: 'Ag'");
  auto joined = Conn().Open("SELECT a.id FROM o a, o b");
  // A data set over a join of two tables refuses Append.
  EXPECT_THROW(joined->Append(), EDatabaseError);
}

struct AutoIncCase {
  const char* sqliteTable;
  const char* pgTable;
  TFieldType idType;
};

TEST_P(DataTest, AutoIncrementColumnsAreNumberedByTheDatabaseOnAppend) {
  const AutoIncCase cases[] = {
      {"(id INTEGER PRIMARY KEY, name text)", "(id serial PRIMARY KEY, name text)", TFieldType::ftAutoInc},
      {"(id integer PRIMARY KEY AUTOINCREMENT, name text)",
       "(id bigint GENERATED BY DEFAULT AS IDENTITY, name text)", TFieldType::ftAutoInc},
      {"(name text, id integer NOT NULL PRIMARY KEY)", "(name text, id integer GENERATED ALWAYS AS IDENTITY)",
       TFieldType::ftAutoInc},
      // Not numbered by the database: a key of two columns, a table without rowid, a plain integer.
      {"(id INTEGER, name text, PRIMARY KEY (id, name))", "(id integer PRIMARY KEY, name text)",
       TFieldType::ftInteger},
      {"(id INTEGER PRIMARY KEY, name text) WITHOUT ROWID", "(id integer DEFAULT 5, name text)",
       TFieldType::ftInteger},
  };
  // For each case the table is recreated in the current backend's dialect and the reported type of
  // id is checked. Only the ftAutoInc cases go on to append rows.
  for (const auto& c : cases) {
    SCOPED_TRACE(IsPg() ? c.pgTable : c.sqliteTable);
    Conn().Execute("DROP TABLE IF EXISTS items");
    Conn().Execute(std::string("CREATE TABLE items ") + (IsPg() ? c.pgTable : c.sqliteTable));
    auto ds = Conn().Open("SELECT id, name FROM items");
    EXPECT_EQ(ds->FieldByName("id").DataType(), c.idType);
    // A column declared as text is reported as ftMemo on both backends.
    EXPECT_EQ(ds->FieldByName("name").DataType(), TFieldType::ftMemo);
    // An expression over the column is no longer the column.
    EXPECT_NE(Conn().Open("SELECT id + 0 AS n FROM items")->Fields(0).DataType(), TFieldType::ftAutoInc);
    if (c.idType != TFieldType::ftAutoInc) continue;
    for (int i = 1; i <= 2; ++i) {
      ds->Append();
      ds->FieldByName("id").SetValue(99);  // the database numbers the row all the same
      ds->FieldByName("name").SetValue("row " + std::to_string(i));
      ds->Post();
      // After Post, id shows the number the database assigned, 1 and then 2, even though 99 was
      // set.
      EXPECT_EQ(ds->FieldByName("id").AsInteger(), i);
    }
    auto stored = Conn().Open("SELECT id, name FROM items ORDER BY id", TCursorType::ctOpenForwardOnly);
    // The auto-increment type must be recognised on a forward-only cursor as well.
    EXPECT_EQ(stored->FieldByName("id").DataType(), TFieldType::ftAutoInc);
    EXPECT_EQ(stored->FieldByName("id").AsInteger(), 1);
    EXPECT_EQ(stored->FieldByName("name").AsString(), "row 1");
  }
}

// The expected texts "2,5" and the grouped "1 234,50" assume format settings with a decimal comma
// and the thousands separator written in the literal.
TEST_P(DataTest, DisplayTextsFollowTheFormatSettings) {
  Conn().Execute("CREATE TABLE dt (b boolean, d date, f double precision, n numeric(10,2))");
  TADOCommand insert(Conn());
  insert.SetCommandText("INSERT INTO dt VALUES (:b.Boolean, :d.Date, :f.Float, :n.BCD)");
  insert.Parameters()[0].Value = true;
  insert.Parameters()[1].Value = TDateValue{EncodeDateTime(2024, 3, 5)};
  insert.Parameters()[2].Value = 2.5;
  insert.Parameters()[3].Value = "1234.5";
  insert.Execute();
  auto ds = Conn().Open("SELECT b, d, f, n FROM dt");
  TField& b = ds->FieldByName("b");
  EXPECT_EQ(b.DisplayText(), "True");
  // DisplayValues gives the texts for true and false, separated by ';', so true now shows as
  // "Ano".
  b.DisplayValues = "Ano;Ne";
  EXPECT_EQ(b.DisplayText(), "Ano");
  EXPECT_EQ(ds->FieldByName("d").DisplayText(), FormatDateTime("ddddd", EncodeDateTime(2024, 3, 5)));
  EXPECT_EQ(ds->FieldByName("f").DisplayText(), "2,5");
  TField& n = ds->FieldByName("n");
  // "#,##0.00" groups thousands and keeps two decimals, so 1234.5 is shown as 1, separator, 234,
  // decimal separator, 50.
  n.DisplayFormat = "#,##0.00";
  EXPECT_EQ(n.DisplayText(), "1\xC2\xA0" "234,50");
}

}  // namespace
}  // namespace vorlin::testing

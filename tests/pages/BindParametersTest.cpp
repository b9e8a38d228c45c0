// Parameter binding of the evidence pages over a real SQLite database: each
// case runs "SELECT :p, typeof(:p)" so the value that reached the database
// and the type it was bound as are both seen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/model/UserObjects.h"
#include "platform/core/DateTime.h"
#include "platform/core/FormatSettings.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "tests/fixtures/ModelFixtureIds.h"
#include "tests/pages/AppCntxTestSupport.h"

namespace vorlin::testing {
namespace {

// Sent as the session cookie, which the SESSID parameter must return unchanged.
const char* const kSessionID = "{1B4E28BA-2FA1-11D2-883F-0016D3CCA427}";

// A data page with record keys (the detail and action pages have them).
class TKeyedEvidenceContext : public TVorlinEvidenceContext {
 public:
  using TVorlinEvidenceContext::TVorlinEvidenceContext;
  // Both keys come from these fields, so each case can set the record keys directly instead of
  // through a request.
  std::string GetPID() override { return pid; }
  std::string GetPID2() override { return pid2; }
  std::string pid;
  std::string pid2;
};

// The value and SQLite storage class of each parameter after binding.
class BoundValues {
 public:
  // The temporary folder is created first, and the connection is opened on a database created
  // inside it.
  BoundValues() : connection_("Provider=SQLite;Create=1;Data Source=" + dir_.Path(), "main_db") {}

  // "value|type" for each name, in order.
  std::vector<std::string> Bind(TVorlinEvidenceContext& context, const std::vector<std::string>& names) {
    // For names {"a", "b"} this builds "SELECT :a, typeof(:a), :b, typeof(:b)", so each name fills
    // two columns.
    std::string sql = "SELECT ";
    for (size_t i = 0; i < names.size(); ++i) {
      if (i) sql += ", ";
      sql += ":" + names[i] + ", typeof(:" + names[i] + ")";
    }
    TADOCommand command(connection_);
    command.SetCommandText(sql);
    // BindParameters fills every parameter of the command from the context: request fields, keys,
    // account values and uploads.
    context.BindParameters(command);
    auto row = command.Open();
    std::vector<std::string> out;
    // Columns are read in pairs, value then storage class; AsBytes keeps a blob whole, including
    // any NUL bytes.
    for (int i = 0; i < row->FieldCount(); i += 2)
      out.push_back(row->Fields(i).Value().AsBytes() + "|" + row->Fields(i + 1).AsString());
    return out;
  }

 private:
  // Declared before connection_ so that the folder exists when the connection is built from its
  // path.
  TempDir dir_;
  TADOConnection connection_;
};

// EXPECT rather than ASSERT, because an ASSERT cannot stop a function that returns a value.
std::unique_ptr<TKeyedEvidenceContext> MyOrdersPage(AppContextFixture& f) {
  f.LogIn(fixture::kJanaUser);
  auto context = f.Create<TKeyedEvidenceContext>();
  EXPECT_TRUE(context->Initialized);
  return context;
}

TEST(BindParameters, RequestFieldsWithoutDefinitionAreTypedByTheirText) {
  SavedFormatSettings restore;
  // An ISO short date format, so "5.3.2026" under od.Date must still be read as day.month.year,
  // giving 2026-03-05.
  FormatSettings().ShortDateFormat = "yyyy-MM-dd";
  FormatSettings().DateSeparator = '-';
  // The "bad" field holds a quote and a statement; it reaches the database only as a bound text
  // value.
  AppContextFixture f("GET", "/ShowList",
                      "ID=" + std::string(fixture::kMyOrders) +
                          "&qty=12&price=1,5&g={6F9619FF-8B86-D011-B42D-00C04FC964FF}&od=5.3.2026"
                          "&iso=2026-03-07&bad=x%27;DROP TABLE t;--&n=12&bogus=31.2.2026");
  auto context = MyOrdersPage(f);
  BoundValues db;
  struct Case {
    std::string param, want;
  } cases[] = {
      {"qty", "12|integer"},
      {"price", "1.5|real"},
      {"g", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}|text"},
      {"od.Date", "2026-03-05|text"},  // day.month.year under another short date format
      {"iso.Date", "2026-03-07|text"},
      {"bad", "x';DROP TABLE t;--|text"},
      {"n.String", "12|text"},
      {"flag.Boolean", "0|integer"},
      {"missing", "|null"},
      {"missing.Integer", "|null"},
  };
  // Each parameter is bound in its own statement; a ".Type" suffix sets the type, and fields that
  // are missing or never sent bind as null unless the suffix is Boolean.
  for (const Case& c : cases) EXPECT_EQ(db.Bind(*context, {c.param}), std::vector<std::string>{c.want}) << c.param;
  // Text that is no date stays text, which a date parameter refuses.
  EXPECT_THROW(db.Bind(*context, {"bogus.Date"}), std::exception);
}

TEST(BindParameters, RecordKeysAndIdentities) {
  AppContextFixture f("GET", "/ShowList", "ID=" + std::string(fixture::kMyOrders) + "&PID=request");
  // The session cookie is the source of SESSID.
  f.Cookie("ZMQSESSIONID", kSessionID);
  auto context = MyOrdersPage(f);
  BoundValues db;
  const std::string guid = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
  struct Case {
    std::string pid, param, want;
  } cases[] = {
      {"42", "PID", "42|integer"},
      {guid, "PID", guid + "|text"},
      {"A-7", "PID", "A-7|text"},
      {"42", "PID.String", "42|text"},
      {"", "PID", "request|text"},  // no key: an ordinary request field
      {"", "SESSID", std::string(kSessionID) + "|text"},
      {"", "EVIDENCEID", std::string(fixture::kMyOrders) + "|text"},
      {"", "DETAILID", "|null"},
  };
  for (const Case& c : cases) {
    // The same context is reused and only pid changes: "42" binds as an integer, a GUID or "A-7"
    // as text, ".String" forces text, and an empty key falls back to the request's PID field.
    context->pid = c.pid;
    EXPECT_EQ(db.Bind(*context, {c.param}), std::vector<std::string>{c.want}) << c.pid << " " << c.param;
  }
  context->pid2 = "7";
  // PID2 is typed from its own key in the same way, so "7" binds as an integer.
  EXPECT_EQ(db.Bind(*context, {"PID2"}), std::vector<std::string>{"7|integer"});
}

TEST(BindParameters, FilterDefaultExpressionUnlessTheRequestHasAValue) {
  // With d.M.yyyy dates, "24.12.2005" and "1.2.2020" read as day.month.year.
  DayMonthYearDates dates;
  struct Case {
    std::string query, expression;
    std::vector<std::string> want;
  } cases[] = {
      {"", "24.12.2005", {"2005-12-24|text", "|null"}},
      {"&date_from=1.2.2020", "24.12.2005", {"2020-02-01|text", "|null"}},
      {"&date_from=&status=new", "", {"|null", "new|text"}},
      {"", "1 +", {"|null", "|null"}},  // an expression that fails gives no value
  };
  for (const Case& c : cases) {
    AppContextFixture f("GET", "/ShowList", "ID=" + std::string(fixture::kMyOrders) + c.query);
    auto* dateType = static_cast<TParamTypeDef*>(f.Model().ParamTypeDefs().FindByInstanceID(fixture::kDateFromType));
    ASSERT_NE(dateType, nullptr);
    // The default expression is set on the parameter type before the context is created.
    dateType->HtmlFilterDefaultExpression = c.expression;
    auto context = MyOrdersPage(f);
    BoundValues db;
    // A value in the request overrides the expression, an empty request value gives null, a
    // failing expression gives null instead of throwing, and status is null unless the request
    // sends it.
    EXPECT_EQ(db.Bind(*context, {"date_from", "status"}), c.want) << c.query << " " << c.expression;
  }
}

TEST(BindParameters, AccountValueOrTheErrorNamingTheParameter) {
  AppContextFixture f("GET", "/ShowList", "ID=" + std::string(fixture::kMyOrders) + "&customer_id=666");
  auto context = MyOrdersPage(f);
  BoundValues db;
  // The request's customer_id=666 is ignored; the account's own parameter value is bound instead.
  EXPECT_EQ(db.Bind(*context, {"customer_id"}), std::vector<std::string>{"1001|integer"});

  TAccountParameters& values = f.Account(fixture::kJanaUser).ParameterValues;
  // Deleting from the end keeps the remaining indices valid while the list shrinks.
  for (int i = values.Count() - 1; i >= 0; --i) values.Delete(i);
  try {
    db.Bind(*context, {"customer_id"});
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    // With the account's values gone, binding throws an error that names the parameter.
    EXPECT_STREQ(e.what(), "Unknown value for param customer_id");
  }
}

// Each part of the body begins with "--" plus this boundary, which is why it appears as "------B".
const char* const kMultipartType = "multipart/form-data; boundary=----B";

// The body carries the item ID as an ordinary field and the bytes as the file part "doc".
std::string UploadBody(const std::string& fileName, const std::string& bytes) {
  return "------B\r\nContent-Disposition: form-data; name=\"ID\"\r\n\r\n" + std::string(fixture::kMyOrders) +
         "\r\n------B\r\nContent-Disposition: form-data; name=\"doc\"; filename=\"" + fileName +
         "\"\r\nContent-Type: application/pdf\r\n\r\n" + bytes + "\r\n------B--\r\n";
}

std::unique_ptr<TKeyedEvidenceContext> UploadPage(AppContextFixture& f, const std::string& fileName,
                                                  const std::string& bytes) {
  // The body and content type are set after the fixture is built and before the context exists, so
  // the context reads them as the upload.
  f.request.SetVariable(rvContent, UploadBody(fileName, bytes));
  f.request.SetVariable(rvContentType, kMultipartType);
  return MyOrdersPage(f);
}

TEST(BindParameters, UploadedFileAndItsNameParts) {
  AppContextFixture f("POST", "/ShowList");
  // The length argument keeps the NUL byte inside the file contents.
  auto context = UploadPage(f, "C:\\docs\\smlouva.pdf", std::string("%PDF\0\x01", 6));
  BoundValues db;
  // The extension keeps its dot, the folder has no trailing backslash, and a name part of a field
  // that was never uploaded binds as null.
  EXPECT_EQ(db.Bind(*context, {"doc", "File_Fileext_doc", "File_Filename_doc", "File_Filedir_doc",
                               "File_Filepath_doc", "File_ContentType_doc", "File_Fileext_other"}),
            (std::vector<std::string>{std::string("%PDF\0\x01", 6) + "|blob", ".pdf|text", "smlouva.pdf|text",
                                      "C:\\docs|text", "C:\\docs\\smlouva.pdf|text", "application/pdf|text",
                                      "|null"}));
}

TEST(BindParameters, UploadOverTheSizeLimitIsRefused) {
  struct Case {
    int limitKb;
    size_t size;
    std::string error;
  } cases[] = {
      {1, 2050, "Uploadovaný soubor je příliš velký (big.bin ,2 kb). Maximální povolená velikost souboru je 1 kb"},
      {2, 2048, ""},
      {0, 5000, ""},
  };
  for (const Case& c : cases) {
    AppContextFixture f("POST", "/ShowList");
    f.options.UploadStreamSizeLimit = c.limitKb;
    auto context = UploadPage(f, "big.bin", std::string(c.size, 'x'));
    BoundValues db;
    try {
      db.Bind(*context, {"doc"});
      // Reaching this line means nothing was thrown, which only the cases with no expected error
      // allow.
      EXPECT_EQ(c.error, "") << c.size;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.error) << c.size;
    }
  }
}

TEST(SetParamFromText, ValueByTheParameterType) {
  // With d.M.yyyy dates, "7.3.2026" reads as 7 March, the same date as the ISO text.
  DayMonthYearDates dates;
  struct Case {
    TFieldType type;
    std::string text;
    TDbValue want;
  } cases[] = {
      {TFieldType::ftInteger, "17", TDbValue(17)},
      {TFieldType::ftBoolean, "Ano", TDbValue(true)},
      {TFieldType::ftBoolean, "yes", TDbValue(true)},
      {TFieldType::ftBoolean, "0", TDbValue(false)},
      {TFieldType::ftBoolean, "Ne", TDbValue(false)},
      {TFieldType::ftBoolean, "", TDbValue(false)},
      {TFieldType::ftFloat, " 2.5 ", TDbValue(2.5)},
      {TFieldType::ftCurrency, "2,5", TDbValue(2.5)},
      {TFieldType::ftString, "a b", TDbValue("a b")},
      {TFieldType::ftString, "", TDbValue()},
      // As typed, and as accounts keep their dates (ISO 8601).
      {TFieldType::ftDate, "7.3.2026", TDbValue(TDateValue{EncodeDateTime(2026, 3, 7)})},
      {TFieldType::ftDate, "2026-03-07", TDbValue(TDateValue{EncodeDateTime(2026, 3, 7)})},
      {TFieldType::ftDateTime, "2026-03-07 12:00:00", TDbValue(TDateValue{EncodeDateTime(2026, 3, 7, 12)})},
  };
  for (const Case& c : cases) {
    // A fresh parameter for each case, so no value or type carries over.
    TParameter param;
    param.DataType = c.type;
    TVorlinEvidenceContext::SetParamFromText(param, c.text);
    EXPECT_EQ(param.Value, c.want) << static_cast<int>(c.type) << " " << c.text;
  }
  TParameter bad;
  bad.DataType = TFieldType::ftInteger;
  // Text with trailing characters is refused rather than read as 12.
  EXPECT_THROW(TVorlinEvidenceContext::SetParamFromText(bad, "12a"), std::exception);
}

// An empty filter is a null of the parameter's type (of the statement's
// ".Type" suffix when it has one): PostgreSQL cannot type a bare null.
TEST(SetParamFromText, AnEmptyTextIsANullOfAKnownType) {
  struct Case {
    TFieldType type;
    TFieldType suffix;
    TFieldType want;
  } cases[] = {
      {TFieldType::ftString, TFieldType::ftUnknown, TFieldType::ftString},
      {TFieldType::ftDate, TFieldType::ftUnknown, TFieldType::ftDate},
      {TFieldType::ftInteger, TFieldType::ftUnknown, TFieldType::ftInteger},
      {TFieldType::ftString, TFieldType::ftInteger, TFieldType::ftInteger},
  };
  for (const Case& c : cases) {
    TParameter param;
    param.DataType = c.type;
    // A non-null value is set first, so the cases show that an empty text clears it.
    param.Value = TDbValue(1);
    TVorlinEvidenceContext::SetParamFromText(param, "", c.suffix);
    EXPECT_EQ(param.Value, TDbValue()) << static_cast<int>(c.type);
    // The type after the call is the suffix when one is given, and otherwise the parameter's own
    // type.
    EXPECT_EQ(param.DataType, c.want) << static_cast<int>(c.type);
  }
}

}  // namespace
}  // namespace vorlin::testing

// The demo through the real server program on SQLite when things go wrong:
// a database, a file or a model expression fails, a path is unknown, a
// request is malformed, a table stays locked while requests pile up. Every
// page carries the status it shows, a failure of the server's own resources
// shows the visitor a plain message with the reference of its log line
// (the failure itself only when the author asks for details), links made of
// the database's text are links only for web and mail addresses, and a full
// line for the database is refused at once while the pages and files that
// need no database are served as ever.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "common/model/ObjModel.h"
#include "common/model/ObjModelFiles.h"
#include "platform/core/TextUtil.h"
#include "tests/demo/DemoServer.h"

namespace vorlin::testing {
namespace {

using namespace std::chrono_literals;

const char kOrderPage[] = "{DE000000-0000-0000-0005-000000000001}";
const char kMainPage[] = "<title>Kancelář a domov – úvod</title>";
const char kStaticIndexText[] = "Webový aplikační server běží";

// The demo's model with two things an author might do: the order page's
// template named by the order's note, and the invoices' document link made
// of the order's note.
std::string ModelWithNoteDrivenPages(TempDir& folder) {
  TInetMgrModel model;
  model.ModelEditMode = tModelEditMode::mdmEndUser;
  LoadModelFromFile(model, kDemoDir + "/" + kDefaultUserFileName);
  auto* page = static_cast<TEvidenceItemDetailPage*>(model.EvidenceItemDetailPages().FindByInstanceID(kOrderPage));
  page->Expr_DetailTemplate = "poznamka + \".html\"";
  auto* invoices = static_cast<TEvidenceItem*>(model.EvidenceItems().FindByInstanceID(kMyInvoices));
  const std::string sql = invoices->ParametrizedSelectClause.Text();
  const std::regex documentColumn("case when f\\.dokument .* end as doklad");
  invoices->ParametrizedSelectClause.SetText(std::regex_replace(sql, documentColumn, "o.poznamka as doklad"));
  model.ModelEditMode = tModelEditMode::mdmLXR;
  SaveModelToFile(model, folder.File(kDefinitionFileName));
  std::filesystem::copy_file(kDemoDir + "/" + kDefaultUserFileName, folder.File(kDefaultUserFileName));
  return folder.Path();
}

// Orders of Jana whose notes the tests set.
struct Orders {
  std::string invoiced;  // its invoice's document link is its note
  std::string outside;   // its page's template would lie outside the templates folder
  std::string missing;   // its page's template does not exist
};

// The server on that model over a copy of the data with those notes and
// without the table of categories, which the catalog list reads; small
// lines for the database. A second server with the same data shows the
// details of failures.
class FaultyDemo {
 public:
  FaultyDemo() : modelDir_(ModelWithNoteDrivenPages(modelFolder_)), database_(SqliteCopy(dataFolder_)) {
    TADOConnection data("Provider=SQLite;Data Source=" + database_);
    auto jana = [&](const std::string& sql) { return data.Open(sql)->Fields(0).AsString(); };
    orders_.invoiced = jana("select min(objednavka_id) from faktury where zakaznik_id = 1001");
    orders_.outside = jana("select min(id) from objednavky where zakaznik_id = 1001 and id <> " + orders_.invoiced);
    orders_.missing = jana("select max(id) from objednavky where zakaznik_id = 1001");
    data.Execute("update objednavky set poznamka = 'javascript://%0aalert(1)' where id = " + orders_.invoiced);
    data.Execute("update objednavky set poznamka = '../www/index' where id = " + orders_.outside);
    data.Execute("update objednavky set poznamka = 'chybi' where id = " + orders_.missing);
    data.Execute("alter table kategorie rename to kategorie_stare");
  }

  DemoServer& Server() {
    if (!server_)
      server_ = std::make_unique<DemoServer>(Connection(),
                                             DemoServer::Lines{{"MaxDatabaseRequests", "2"},
                                                               {"RequestQueueLength", "2"},
                                                               {"RequestQueueWait", "30"}},
                                             modelDir_);
    return *server_;
  }
  DemoServer& DetailsServer() {
    if (!details_)
      details_ = std::make_unique<DemoServer>(Connection(), DemoServer::Lines{{"show_error_details", "1"}}, modelDir_);
    return *details_;
  }
  const Orders& Notes() const { return orders_; }
  const std::string& Database() const { return database_; }

 private:
  std::string Connection() const { return "Provider=SQLite;Data Source=" + database_; }

  TempDir modelFolder_;
  TempDir dataFolder_;
  std::string modelDir_;
  std::string database_;
  Orders orders_;
  std::unique_ptr<DemoServer> server_;
  std::unique_ptr<DemoServer> details_;
};

FaultyDemo& Faulty() {
  static FaultyDemo demo;
  return demo;
}

std::string OrderPage(const std::string& order) {
  return "/ShowDetail?ID=" + FormEncode(kMyOrders) + "&EID=" + FormEncode(kOrderPage) + "&PID=" + order;
}

TEST(DemoFaultsHttpTest, ErrorPagesCarryTheirStatusAndKeepTheServersFailuresToTheLog) {
  FaultyDemo& demo = Faulty();
  BrowserClient jana = LogIn(demo.Server(), kJana);
  struct Case {
    std::string name, path;
    int status;
    std::string failure;  // in the log line only; "" when nothing is logged
    std::string absent;   // never on the page
  } cases[] = {
      {"the database fails", "/ShowList?ID=" + FormEncode(kCatalog), 500, "no such table: kategorie", "kategorie"},
      {"a template file is missing", OrderPage(demo.Notes().missing), 500, "chybi.html", "templates/"},
      {"a template outside the templates folder", OrderPage(demo.Notes().outside), 500, "", kStaticIndexText},
      {"an unknown path", "/nope", 404, "", "Chyba č.400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpAnswer answer = jana.Get(c.path);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_TRUE(Has(answer.body, kErrorPage)) << answer.body;
    EXPECT_TRUE(Has(answer.body, "Chyba č." + std::to_string(c.status))) << answer.body;
    EXPECT_FALSE(Has(answer.body, c.absent)) << answer.body;
    const std::string reference = LogReference(answer.body);
    EXPECT_EQ(reference.empty(), c.failure.empty()) << answer.body;
    if (!c.failure.empty()) {
      EXPECT_TRUE(Has(LogLine(demo.Server(), reference), c.failure)) << demo.Server().Log();
    }
  }
  EXPECT_TRUE(Has(jana.Get("/nope").body, "Neplatný vstupní bod"));

  // For the application's author, the failure follows the plain message.
  BrowserClient author = LogIn(demo.DetailsServer(), kJana);
  const HttpAnswer detailed = author.Get("/ShowList?ID=" + FormEncode(kCatalog));
  EXPECT_EQ(detailed.status, 500);
  EXPECT_FALSE(LogReference(detailed.body).empty()) << detailed.body;
  EXPECT_TRUE(Has(detailed.body, "no such table: kategorie")) << detailed.body;
}

// HTTP/1.0 has no transfer codings: such a request is refused and its
// connection ends, so nothing after it is read as a request of its own.
TEST(DemoFaultsHttpTest, TransferEncodingOnHttp10IsABadRequest) {
  HttpConnection connection(Faulty().Server().Port());
  connection.Send(
      "POST /Rem HTTP/1.0\r\nTransfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n"
      "0\r\n\r\nGET /nope HTTP/1.0\r\n\r\n");
  const HttpAnswer answer = ParseHttpAnswer(connection.ReadAll());
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.raw.find("HTTP/1.1", 1), std::string::npos) << "one answer, then the end: " << answer.raw;
}

// A link is made of the database's text only for web and mail addresses
// and for paths of the site; any other scheme is shown as text.
TEST(DemoFaultsHttpTest, DocumentLinksOfOtherSchemesAreText) {
  BrowserClient jana = LogIn(Faulty().Server(), kJana);
  const HttpAnswer invoices = jana.Get("/ShowList?ID=" + FormEncode(kMyInvoices) + "&rows=500");
  ASSERT_EQ(invoices.status, 200);
  EXPECT_TRUE(Has(invoices.body, "javascript://%0aalert(1)")) << invoices.body;
  EXPECT_FALSE(std::regex_search(invoices.body, std::regex("href=\"javascript:", std::regex::icase))) << invoices.body;
}

std::string CookieLine(const BrowserClient& client) {
  std::string line = "Cookie: ";
  for (const auto& [name, cookie] : client.Cookies()) line += FormEncode(name) + "=" + FormEncode(cookie.value) + "; ";
  return line;
}

// A table locked for long holds the database's places and its line; the
// requests beyond them get 503 with Retry-After at once, while the main
// page and the document root's files, small and large, are served as ever.
// Once the lock goes, the requests in work and in line get their pages.
TEST(DemoFaultsHttpTest, ALockedTableFillsItsLineAndFurtherRequestsAreRefusedAtOnce) {
  FaultyDemo& demo = Faulty();
  DemoServer& server = demo.Server();
  BrowserClient jana = LogIn(server, kJana);
  const std::string big(1 << 20, 'x');
  server.Folder().Write("www/big.css", big);

  TADOConnection locker("Provider=SQLite;Data Source=" + demo.Database());
  locker.Execute("BEGIN EXCLUSIVE");
  const std::string request = "GET /ShowList?ID=" + FormEncode(kMyOrders) +
                              "&rows=5 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + CookieLine(jana) +
                              "\r\n\r\n";
  std::vector<std::unique_ptr<HttpConnection>> lists;
  for (int i = 0; i < 6; ++i) {
    lists.push_back(std::make_unique<HttpConnection>(server.Port()));
    lists.back()->Send(request);
  }
  // Two in work on the locked table, two in line: two are left over.
  const std::vector<size_t> refused = FirstReadable(lists, 2, 20s);
  ASSERT_EQ(refused.size(), 2u);
  for (size_t i : refused) {
    const HttpAnswer answer = lists[i]->ReadAnswer();
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(answer.Header("Retry-After"), "5");
  }
  const HttpAnswer main = jana.Get("/main");
  EXPECT_EQ(main.status, 200);
  EXPECT_TRUE(Has(main.body, kMainPage)) << main.body;
  EXPECT_EQ(server.Client().Get("/vorlin.css").status, 200);
  EXPECT_TRUE(server.Client().Get("/big.css").body == big);

  locker.Execute("ROLLBACK");
  for (size_t i = 0; i < lists.size(); ++i) {
    if (std::find(refused.begin(), refused.end(), i) != refused.end()) continue;
    const HttpAnswer answer = lists[i]->ReadAnswer(30s);
    EXPECT_EQ(answer.status, 200) << i;
    EXPECT_TRUE(Has(answer.body, "Moje objednávky")) << i;
  }
}

}  // namespace
}  // namespace vorlin::testing

// The demo's pictures and documents through the real server program on
// SQLite and PostgreSQL: stored pictures fitted into the asked box and never
// enlarged, the default picture for a null, unknown or undecoded picture,
// invoice documents sent unchanged with a type that cannot turn them into a
// page of the site, column names that are no plain identifier refused, other
// customers' records kept out by the binding, the list cells that link the
// pictures and documents, and the default and security-code pictures.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/core/TextUtil.h"
#include "platform/image/JpegPicture.h"
#include "tests/demo/DemoServer.h"

namespace vorlin::testing {
namespace {

struct PictureSize {
  int width = 0;
  int height = 0;
  bool operator==(const PictureSize&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PictureSize& size) {
  return out << size.width << "x" << size.height;
}

// The size of a JPEG answer; 0 × 0 when it is not one.
PictureSize JpegSize(const HttpAnswer& answer) {
  if (answer.Header("Content-Type") != "image/jpeg" || answer.body.empty()) return {};
  const auto picture = TJpegPicture::Decode(answer.body);
  return {picture->Width(), picture->Height()};
}

// The default picture of apps/templates/nofoto.jpg.
constexpr PictureSize kDefaultPicture{160, 120};

std::string Picture(const std::string& item, const std::string& query) {
  return "/ShowImg?ID=" + FormEncode(item) + "&" + query;
}

std::string StoredDocument(const std::string& invoiceId) {
  return Data().Bytes("select dokument from faktury where id = " + invoiceId);
}

std::string FirstInvoiceOf(int customer) {
  return Data().Text("select min(id) from faktury where dokument is not null and zakaznik_id = " +
                     std::to_string(customer));
}

// The address of a link as the browser follows it: entities decoded, on this server.
std::string FollowedPath(const std::string& href) {
  std::string path = StringReplace(href, "&amp;", "&", rfReplaceAll);
  const size_t host = path.find("://");
  if (host != std::string::npos) path = path.substr(path.find('/', host + 3));
  return path;
}

std::vector<std::string> Matches(const std::string& text, const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    found.push_back((*it)[1].str());
  return found;
}

class DemoPicturesHttpTest : public ::testing::TestWithParam<std::string> {
 protected:
  DemoServer& Server() { return ServerOn(GetParam()); }
  BrowserClient LoggedIn(const Account& account) { return LogIn(Server(), account); }
};

// Goods 1 is a 400 × 300 JPEG, 4 a 240 × 180 GIF, 6 a 180 × 135 BMP; 2 is a
// PNG (not decoded) and 8 has none.
TEST_P(DemoPicturesHttpTest, StoredPicturesAreFittedIntoTheBoxAndNeverEnlarged) {
  struct Case {
    const char* query;
    PictureSize size;
  } cases[] = {
      {"PID=1&IMGF=foto&IMGW=200", {200, 150}},
      {"PID=1&IMGF=foto&IMGH=150", {200, 150}},
      {"PID=1&IMGF=foto", {400, 300}},
      {"PID=1&IMGF=foto&IMGW=200&IMGH=100", {133, 100}},
      {"PID=1&IMGF=foto&IMGW=800&IMGH=900", {400, 300}},
      {"PID=1&IMGF=foto&IMGW=-5&IMGH=-7", {400, 300}},
      {"PID=1&IMGF=foto&IMGW=2147483647&IMGH=2147483647", {400, 300}},
      {"PID=1&IMGF=FOTO&IMGW=100", {100, 75}},
      {"PID=1&IMGF=produkty.foto&IMGW=100", {100, 75}},
      {"PID=4&IMGF=foto&IMGW=120", {120, 90}},
      {"PID=6&IMGF=foto", {180, 135}},
      {"PID=8&IMGF=foto", kDefaultPicture},
      {"PID=8&IMGF=foto&IMGW=40&IMGH=40", {40, 30}},
      {"PID=2&IMGF=foto", kDefaultPicture},
      {"PID=9999&IMGF=foto", kDefaultPicture},
      {"IMGF=foto", kDefaultPicture},
  };
  BrowserClient jana = LoggedIn(kJana);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const HttpAnswer answer = jana.Get(Picture(kCatalog, c.query));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.Header("Content-Type"), "image/jpeg");
    EXPECT_EQ(JpegSize(answer), c.size);
  }
}

// IMGF is put into the SQL text, so anything but a plain identifier is
// refused before any SQL runs; a statement it could have made would have
// answered with a picture.
TEST_P(DemoPicturesHttpTest, AColumnThatIsNoPlainIdentifierIsRefused) {
  BrowserClient jana = LoggedIn(kJana);
  for (const char* column : {"id from produkty; --", "a b", "1a", "foto,kod", "foto from produkty union select foto",
                             "(select foto from produkty where id = 1)", "\"foto\"", "a.b.c"}) {
    SCOPED_TRACE(column);
    const HttpAnswer answer = jana.Get(Picture(kCatalog, "PID=1&IMGF=" + FormEncode(column)));
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, "");
  }
  // Without a column nothing is asked and nothing written.
  const HttpAnswer none = jana.Get(Picture(kCatalog, "PID=1"));
  EXPECT_EQ(none.status, 200);
  EXPECT_EQ(none.body, "");
}

// The bytes go out as stored; the type only when it is a well-formed one,
// never sniffed, and markup a browser would run only as a download.
TEST_P(DemoPicturesHttpTest, DocumentsAreSentUnchangedAndNeverAsAPageOfTheSite) {
  struct Case {
    const char* type;  // URL-encoded
    const char* contentType;
    bool attachment;
  } cases[] = {
      {"application%2Fpdf", "application/pdf", false},
      {"text%2Fplain%3B%20charset%3Dutf-8", "text/plain; charset=utf-8", false},
      {"application%2Fpdf%0D%0ASet-Cookie%3A%20planted%3D1", "application/octet-stream", false},
      {"garbage", "application/octet-stream", false},
      {"text%2Fhtml%3B%20charset%3Dutf-8%3B%20x%3Dy", "application/octet-stream", false},
      {"text%2Fhtml", "text/html", true},
      {"image%2Fsvg%2Bxml", "image/svg+xml", true},
      {"application%2Fxhtml%2Bxml", "application/xhtml+xml", true},
  };
  const std::string invoice = FirstInvoiceOf(kJana.customer);
  const std::string stored = StoredDocument(invoice);
  ASSERT_TRUE(stored.starts_with("%PDF-")) << stored.substr(0, 20);
  BrowserClient jana = LoggedIn(kJana);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const HttpAnswer answer =
        jana.Get(Picture(kMyInvoices, "PID=" + invoice + "&IMGF=dokument&TYPE=" + std::string(c.type)));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, stored);
    EXPECT_EQ(answer.Header("Content-Type"), c.contentType);
    EXPECT_EQ(answer.Header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(answer.Header("Content-Disposition"), c.attachment ? "attachment" : "");
    EXPECT_FALSE(Has(answer.raw, "planted"));
  }
}

// Each customer's invoices are selected with his own customer number, so
// another customer's key finds no record.
TEST_P(DemoPicturesHttpTest, AnotherCustomersRecordStaysOut) {
  struct Case {
    const Account& account;
    const Account& owner;
  } cases[] = {{kJana, kPetr}, {kPetr, kJana}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account.user);
    BrowserClient client = LoggedIn(c.account);
    const std::string foreign = FirstInvoiceOf(c.owner.customer);
    const HttpAnswer document =
        client.Get(Picture(kMyInvoices, "PID=" + foreign + "&IMGF=dokument&TYPE=application%2Fpdf"));
    EXPECT_EQ(document.status, 200);
    EXPECT_EQ(document.body, "");
    const HttpAnswer picture = client.Get(Picture(kMyInvoices, "PID=" + foreign + "&IMGF=dokument"));
    EXPECT_EQ(JpegSize(picture), kDefaultPicture);
    // The own invoice does come.
    const std::string own = FirstInvoiceOf(c.account.customer);
    EXPECT_EQ(client.Get(Picture(kMyInvoices, "PID=" + own + "&IMGF=dokument&TYPE=application%2Fpdf")).body,
              StoredDocument(own));
  }
}

// An item the account may not see (or that does not exist) writes nothing;
// without a login the guard shows the login page; a type asked for a column
// that is no BLOB stops with the error page.
TEST_P(DemoPicturesHttpTest, RequestsOutsideTheAccountOrOfTheWrongKindGetNoPicture) {
  const std::string invoice = FirstInvoiceOf(kJana.customer);
  const std::string document = "PID=" + invoice + "&IMGF=dokument&TYPE=application%2Fpdf";
  struct Case {
    const Account& account;
    std::string item;
  } cases[] = {
      {kJana, kOrders},
      {kJana, "{DE000000-0000-0000-0004-000000000099}"},
      {kJana, "nonsense"},
      {kKarel, kMyInvoices},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.account.user) + " " + c.item);
    const HttpAnswer answer = LoggedIn(c.account).Get(Picture(c.item, document));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "");
  }
  EXPECT_TRUE(Has(Server().ClientWithSession().Get(Picture(kMyInvoices, document)).body, kLoginPage));

  const HttpAnswer notBlob =
      LoggedIn(kJana).Get(Picture(kMyInvoices, "PID=" + invoice + "&IMGF=cislo&TYPE=application%2Fpdf"));
  EXPECT_EQ(notBlob.status, 500);  // the error page's status
  EXPECT_TRUE(Has(notBlob.body, kErrorPage)) << notBlob.body;
}

TEST_P(DemoPicturesHttpTest, ListCellsShowThumbnailsAndLinkTheDocuments) {
  BrowserClient jana = LoggedIn(kJana);
  const std::string catalog = jana.Get(List(kCatalog, "rows=1000")).body;
  const std::vector<std::string> stored = Matches(catalog, "<img src=\"([^\"]*/ShowImg\\?[^\"]*)\"");
  const std::vector<std::string> defaults = Matches(catalog, "<img src=\"([^\"]*/Img\\?[^\"]*)\"");
  EXPECT_EQ(static_cast<int>(stored.size()), Data().Count("from produkty where foto is not null"));
  EXPECT_EQ(static_cast<int>(defaults.size()), Data().Count("from produkty where foto is null"));
  for (const std::string& src : {stored.at(0), defaults.at(0)}) {
    SCOPED_TRACE(src);
    EXPECT_TRUE(Has(src, "IMGW=40&amp;IMGH=40"));
    const PictureSize size = JpegSize(jana.Get(FollowedPath(src)));
    EXPECT_TRUE(size.width == 40 || size.height == 40) << size;
    EXPECT_LE(size.width, 40);
    EXPECT_LE(size.height, 40);
  }

  const std::string invoices = jana.Get(List(kMyInvoices, "rows=1000")).body;
  const std::vector<std::string> links = Matches(invoices, "<A HREF=\"([^\"]*/ShowImg\\?[^\"]*)\"");
  ASSERT_EQ(static_cast<int>(links.size()), Data().Count("from faktury where zakaznik_id = 1001"));
  const HttpAnswer pdf = jana.Get(FollowedPath(links.at(0)));
  EXPECT_EQ(pdf.Header("Content-Type"), "application/pdf") << links.at(0) << "\n" << pdf.body.substr(0, 400);
  EXPECT_TRUE(pdf.body.starts_with("%PDF-")) << pdf.body.substr(0, 40);
}

INSTANTIATE_TEST_SUITE_P(Backends, DemoPicturesHttpTest, ::testing::Values("SQLite", "PostgreSQL"));

// The picture page that needs no database: the default picture, the
// security code's picture, nothing for another kind.
TEST(DemoPicturesWithoutDatabase, TheDefaultAndTheSecurityCodePicture) {
  BrowserClient client = ServerOn("SQLite").ClientWithSession();
  struct Case {
    const char* query;
    PictureSize size;
  } cases[] = {
      {"IMGType=0", kDefaultPicture},
      {"IMGType=0&IMGW=40&IMGH=40", {40, 30}},
      {"IMGW=80", {80, 60}},
      {"IMGType=0&IMGW=-1&IMGH=999999", kDefaultPicture},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(JpegSize(client.Get(std::string("/Img?") + c.query)), c.size);
  }

  const PictureSize code = JpegSize(client.Get("/Img?IMGType=1"));
  EXPECT_GT(code.height, 0);
  EXPECT_GT(code.width, code.height);
  const PictureSize fitted = JpegSize(client.Get("/Img?IMGType=1&IMGW=60"));
  EXPECT_EQ(fitted.width, 60);
  EXPECT_LT(fitted.height, code.height);

  for (const char* kind : {"IMGType=2", "IMGType=-1"}) {
    const HttpAnswer answer = client.Get(std::string("/Img?") + kind);
    EXPECT_EQ(answer.status, 200) << kind;
    EXPECT_EQ(answer.body, "") << kind;
  }
}

}  // namespace
}  // namespace vorlin::testing

// The picture and media cells' links, the media types of file extensions,
// the column names a picture request may name, the content types a document
// answer may carry, and the security code of the picture pages.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "server/pages/AppCntx.h"
#include "tests/pages/AppCntxTestSupport.h"

namespace vorlin::testing {
namespace {

TEST(MimeTypeForExtension, KnowsTheMediaTypesInAnyCaseAndNothingElse) {
  // Extensions match in any case and without a leading dot; a prefix such as mp or an unlisted
  // type such as pdf is no match.
  struct Case {
    const char* extension;
    const char* type;  // empty: unknown
  } cases[] = {
      {"mid", "midi/mid"},
      {"wav", "audio/x-wav"},
      {"mp3", "audio/mp3"},
      {"wma", "audio/x-ms-wma"},
      {"avi", "video/x-msvideo"},
      {"mpeg", "video/x-mpeg2a"},
      {"mpg", "video/mpeg"},
      {"mov", "video/quicktime"},
      {"wmv", "video/x-ms-wmv"},
      {"swf", "application/x-shockwave-flash"},
      {"MP3", "audio/mp3"},
      {"Mov", "video/quicktime"},
      {"pdf", ""},
      {".mp3", ""},
      {"mp", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    // type starts non-empty so a failed lookup is seen to clear it; the result is true exactly
    // when the expected type is non-empty.
    std::string type = "left over";
    EXPECT_EQ(TVorlinEvidenceContext::MimeTypeForExtension(c.extension, type), *c.type != '\0');
    EXPECT_EQ(type, c.type);
  }
}

TEST(QuotedColumnName, OnlyPlainIdentifiersAreQuotedForTheDatabase) {
  // SQLite keeps the column's case while PostgreSQL lower-cases it, and one dot splits a table and
  // a column, each quoted on its own. Keywords such as order are quoted, not refused. Anything
  // else, such as a leading digit, a space, punctuation, a quote, two dots, an edge dot or a
  // non-ASCII letter, gives an empty string.
  struct Case {
    const char* column;
    const char* sqlite;  // empty: refused
    const char* postgres;
  } cases[] = {
      {"foto", "\"foto\"", "\"foto\""},
      {"Foto_2", "\"Foto_2\"", "\"foto_2\""},
      {"_x", "\"_x\"", "\"_x\""},
      {"p.foto", "\"p\".\"foto\"", "\"p\".\"foto\""},
      {"order", "\"order\"", "\"order\""},
      {"1a", "", ""},
      {"a b", "", ""},
      {"id from produkty; --", "", ""},
      {"foto,kod", "", ""},
      {"\"foto\"", "", ""},
      {"a.b.c", "", ""},
      {".foto", "", ""},
      {"foto.", "", ""},
      {"fot\xC3\xB3", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(TVorlinDBImageContext::QuotedColumnName(c.column, TDbProvider::SQLite), c.sqlite);
    EXPECT_EQ(TVorlinDBImageContext::QuotedColumnName(c.column, TDbProvider::PostgreSQL), c.postgres);
  }
}

TEST(IsWellFormedMimeType, AcceptsTypeSubtypeAndACharsetOnly) {
  // Only type/subtype with one unquoted charset parameter passes; line breaks, other or extra
  // parameters, trailing words and a second slash fail.
  struct Case {
    const char* type;
    bool wellFormed;
  } cases[] = {
      {"application/pdf", true},
      {"image/svg+xml", true},
      {"application/vnd.ms-excel", true},
      {"text/plain; charset=utf-8", true},
      {"text/plain;charset=windows-1250", true},
      {"", false},
      {"pdf", false},
      {"application/", false},
      {"/pdf", false},
      {"application/pdf\r\nSet-Cookie: a=b", false},
      {"application/pdf\n", false},
      {"text/html; name=x", false},
      {"text/plain; charset=\"utf-8\"", false},
      {"text/plain; charset=utf-8; x=y", false},
      {"image/jpeg extra", false},
      {"a/b/c", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWellFormedMimeType(c.type), c.wellFormed) << c.type;
}

class PictureLinks : public ::testing::Test {
 protected:
  // Every test here lists kSellerProductsItem for a logged-in seller on shop.example at port 80,
  // and the links show the host without a port.
  PictureLinks() : f("GET", "/ShowList", std::string("ID=") + kSellerProductsItem) {
    f.request.SetVariable(rvHost, "shop.example");
    f.request.SetVariable(rvServerPort, "80");
    f.LogIn(kSellerUser);
    context = f.Create<TVorlinEvidenceContext>();
  }

  AppContextFixture f;
  std::unique_ptr<TVorlinEvidenceContext> context;
};

TEST_F(PictureLinks, AnImageCellShowsTheFieldThroughThePicturePage) {
  ASSERT_TRUE(context->Initialized);
  const std::string id = URLEncode(kSellerProductsItem);
  // The arguments are key, field, border (-1 leaves it out), extra attributes, 40 and 50 sent as
  // IMGH and IMGW, then 30 and 20 added as height and width only when non-zero, and the null flag.
  EXPECT_EQ(context->ImageLink("7", "photo", -1, {}, 40, 50, 0, 0, false),
            "<img src=\"http://shop.example/ShowImg?ID=" + id +
                "&amp;PID=7&amp;IMGW=50&amp;IMGH=40&amp;IMGF=photo\" alt=\"photo\" >");
  EXPECT_EQ(context->ImageLink("7", "photo", 0, "class=\"t\"", 40, 50, 30, 20, false),
            "<img src=\"http://shop.example/ShowImg?ID=" + id +
                "&amp;PID=7&amp;IMGW=50&amp;IMGH=40&amp;IMGF=photo\" alt=\"photo\" border=\"0\"  class=\"t\" "
                "width=\"20\" height=\"30\">");
}

TEST_F(PictureLinks, ANullFieldShowsTheDefaultPictureAtTheListsSize) {
  // A null field links to Img rather than ShowImg and drops ID, PID and IMGF, keeping only the
  // list's IMGW and IMGH; a null media field gives an empty paragraph.
  EXPECT_EQ(context->ImageLink("7", "photo", -1, {}, 40, 50, 0, 0, true),
            "<img src=\"http://shop.example/Img?IMGW=50&amp;IMGH=40\" alt=\"photo\" >");
  EXPECT_EQ(context->MediaLink("7", "clip", "video/mpeg", {}, 0, 0, true), "<p></p>");
}

// A key or name that holds URL or HTML characters stays one value of one
// attribute.
TEST_F(PictureLinks, ValuesAreURLEncodedAndTheAttributesHTMLEncoded) {
  const std::string image = context->ImageLink("1&IMGF=x\"><script>", "a\"b", -1, {}, 0, 0, 0, 0, false);
  // The key's & and = are percent-encoded, so the inserted IMGF stays inside PID's value and adds
  // no second parameter.
  EXPECT_NE(image.find("PID=1%26IMGF%3Dx%22%3E%3Cscript%3E&amp;"), std::string::npos) << image;
  // The field's quote is %22 in the URL and &quot; in alt, so neither attribute is closed early.
  EXPECT_NE(image.find("IMGF=a%22b\" alt=\"a&quot;b\""), std::string::npos) << image;
  EXPECT_EQ(image.find("<script>"), std::string::npos) << image;

  // The media type goes into src URL-encoded and into the type attribute as it is; 50 becomes
  // height, while the zero after it adds nothing.
  const std::string media = context->MediaLink("3", "clip", "audio/x-wav", "loop", 50, 0, false);
  EXPECT_EQ(media, "<embed src=\"http://shop.example/ShowImg?ID=" + URLEncode(kSellerProductsItem) +
                       "&amp;PID=3&amp;IMGF=clip&amp;TYPE=audio%2Fx-wav\" autostart=false play=false "
                       "type=\"audio/x-wav\"  loop height=\"50\"/>");
}

TEST(SecurityCode, IsTheSameForOneSessionAndDayAndVariesBetweenSessions) {
  auto codeOf = [](const std::string& session) {
    AppContextFixture f("GET", "/Img", "IMGType=1");
    f.Cookie("ZMQSESSIONID", session);
    auto context = f.Create<TVorlinImageContext>();
    EXPECT_EQ(context->SessionID(), session);
    // The expected code is the session hash of the whole part of Now(), so two contexts built on
    // the same day with the same session agree.
    EXPECT_EQ(context->SecurityCode(),
              std::to_string(context->SessionIDHash(static_cast<int32_t>(std::floor(Now())))));
    return context->SecurityCode();
  };
  const std::string session = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
  const std::string code = codeOf(session);
  EXPECT_GE(std::stoi(code), 999);
  EXPECT_LE(std::stoi(code), 9999);
  EXPECT_EQ(codeOf(session), code);

  std::set<std::string> codes;
  // Ten sessions differing only in the last hex digit must give at least two distinct codes; the
  // test does not ask for ten.
  for (char last : std::string("0123456789"))
    codes.insert(codeOf("{6F9619FF-8B86-D011-B42D-00C04FC964F" + std::string(1, last) + "}"));
  EXPECT_GT(codes.size(), 1u);
}

}  // namespace
}  // namespace vorlin::testing

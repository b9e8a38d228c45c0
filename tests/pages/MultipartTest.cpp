/*
 * Checks multipart/form-data parsing in the in-memory request. Text parts become content fields,
 * and parts with a filename become file entries holding their raw bytes. Malformed bodies raise
 * one runtime_error message. A context built from a multipart POST reads those fields and not the
 * query string.
 */
#include <gtest/gtest.h>

#include "tests/pages/PagesTestSupport.h"

namespace vorlin::testing {
namespace {

const char* const kType = "multipart/form-data; boundary=----XyZ";

// The body has a preamble, a file holding a NUL, CR LF and a prefix of the delimiter, and a
// lower-case header name; the s suffix keeps the NUL from ending the literal.
std::string Body() {
  using namespace std::string_literals;
  return "preamble\r\n"
             "------XyZ\r\n"
             "Content-Disposition: form-data; name=\"EID\"\r\n"
             "\r\n"
             "{AB}\r\n"
             "------XyZ\r\n"
             "Content-Disposition: form-data; name=\"doc\"; filename=\"a b.bin\"\r\n"
             "Content-Type: application/octet-stream\r\n"
             "\r\n"
             "\x00\x01\r\n------X\xff"s +
         "\r\n"
         "------XyZ\r\n"
         "content-disposition: form-data; name=\"note\"\r\n"
         "\r\n"
         "line1\r\nline2\r\n"
         "------XyZ--\r\n";
}

TEST(MultipartFormData, FieldsAndFiles) {
  TMemoryWebRequest request("POST", "/Action", Body());
  request.SetVariable(rvContentType, kType);
  // The CR LF inside note stays in its value; only the one before the next delimiter is dropped.
  EXPECT_EQ(request.ContentFields().Text(), "EID={AB}\r\nnote=line1\r\nline2\r\n");
  ASSERT_EQ(request.Files().size(), 1u);
  const TWebRequestFile& file = request.Files()[0];
  EXPECT_EQ(file.FieldName, "doc");
  EXPECT_EQ(file.FileName, "a b.bin");
  EXPECT_EQ(file.ContentType, "application/octet-stream");
  // The length 12 keeps the NUL and 0xFF; the partial delimiter did not split the part.
  EXPECT_EQ(file.Bytes, std::string("\x00\x01\r\n------X\xff", 12));
}

TEST(MultipartFormData, ContextSeesMultipartFieldsOnly) {
  ContextFixture f("POST", "/Action", "rows=3", Body(), kType);
  auto context = f.Create();
  EXPECT_EQ(context->RequestFields().Values("EID"), "{AB}");
  EXPECT_EQ(context->rows, 25);  // the query's rows=3 is not seen
}

TEST(MultipartFormData, MalformedBodiesAreRefused) {
  struct Case {
    std::string type, body;
  } cases[] = {
      {"multipart/form-data", "--x\r\n\r\n--x--"},
      {kType, "no delimiter"},
      {kType, "------XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nunterminated"},
      {kType, "------XyZ\r\nno blank line\r\n------XyZ--"},
  };
  for (const Case& c : cases) {
    TMemoryWebRequest request("POST", "/x", c.body);
    request.SetVariable(rvContentType, c.type);
    try {
      request.ContentFields();
      FAIL() << c.body;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Malformed multipart/form-data content");
    }
  }
}

TEST(MultipartFormData, EmptyFormHasNoFields) {
  TMemoryWebRequest request("POST", "/x", "------XyZ--\r\n");
  request.SetVariable(rvContentType, kType);
  EXPECT_EQ(request.ContentFields().Count(), 0);
  EXPECT_TRUE(request.Files().empty());
}

}  // namespace
}  // namespace vorlin::testing

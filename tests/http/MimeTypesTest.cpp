/*
 * Checks that TMimeTypes::FromFile lays a mime.types file over a built-in extension table. File
 * entries override built-in ones, lookups ignore case, and unknown or empty extensions give an
 * empty string; an unreadable path keeps the built-in table alone.
 */
#include "platform/http/MimeTypes.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace vorlin::testing {
namespace {

TEST(MimeTypesTest, SystemFileOverBuiltInTable) {
  TempDir dir;
  dir.Write("mime.types", "# comment html\ntext/x-test\t\ttst  TST2\napplication/x-over css\n\nbroken/no-ext\n");
  TMimeTypes table = TMimeTypes::FromFile(dir.File("mime.types"));
  EXPECT_EQ(table.TypeOf("tst"), "text/x-test");
  EXPECT_EQ(table.TypeOf("TsT2"), "text/x-test");
  EXPECT_EQ(table.TypeOf("css"), "application/x-over");
  EXPECT_EQ(table.TypeOf("html"), "text/html");  // from the built-in table
  EXPECT_EQ(table.TypeOf("unknown"), "");
  EXPECT_EQ(table.TypeOf(""), "");
  // Only the extension of the last path component counts, so a dot in a folder name gives nothing.
  EXPECT_EQ(table.TypeOfFile("/a.b/page.HTM"), "text/html");
  EXPECT_EQ(table.TypeOfFile("/a.html/noext"), "");
}

TEST(MimeTypesTest, MissingFileKeepsTheBuiltInTable) {
  TMimeTypes table = TMimeTypes::FromFile("/nonexistent/mime.types");
  EXPECT_EQ(table.TypeOf("png"), "image/png");
  EXPECT_EQ(table.TypeOf("pdf"), "application/pdf");
}

}  // namespace
}  // namespace vorlin::testing

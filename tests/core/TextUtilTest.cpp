/*
 * Table-driven checks of the text helpers. They cover MatchesMask wildcard matching and Base64
 * encoding with lenient decoding. They also cover telling UTF-8 file text from code page 1250 and
 * converting between them, TStringList comma text, name=value and line handling, and the order
 * ComparePropNames gives to property names.
 */
#include "platform/core/TextUtil.h"

#include <gtest/gtest.h>

#include "platform/core/Persistent.h"
#include "platform/core/StringList.h"

namespace vorlin {
namespace {

// The cases show that * matches any run of characters, including an empty one, and ? matches
// exactly one. [..] matches a set or range and [!..] its complement. Letters compare without case,
// as in "SOAP/x" matching "soap*", and a [ with no closing ] is taken literally.
TEST(MatchesMask, Table) {
  struct Case {
    const char* text;
    const char* mask;
    bool match;
  } cases[] = {
      {"192.168.1.7", "192.168.1.*", true},   {"192.168.10.7", "192.168.1.*", false},
      {"10.0.0.1", "10.0.0.1", true},         {"10.0.0.12", "10.0.0.1", false},
      {"10.0.0.5", "10.0.0.?", true},         {"10.0.0.55", "10.0.0.?", false},
      {"abc", "*", true},                     {"", "*", true},
      {"", "?", false},                       {"SOAP/x", "soap*", true},
      {"10.0.0.7", "10.0.0.[5-8]", true},     {"10.0.0.9", "10.0.0.[5-8]", false},
      {"10.0.0.9", "10.0.0.[!5-8]", true},    {"10.0.0.6", "10.0.0.[!5-8]", false},
      {"aXb", "a[xyz]b", true},               {"a[b", "a[b", true},
      {"/wsdl/IFoo", "/wsdl*", true},         {"xaaab", "x*a*b", true},
      {"xaaac", "x*a*b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.text, c.mask), c.match) << c.text << " ~ " << c.mask;
}

TEST(Base64, RoundTripAndJunk) {
  EXPECT_EQ(Base64Encode("a\r\nb\r\n"), "YQ0KYg0K");
  EXPECT_EQ(Base64Encode("ab"), "YWI=");
  // The line break and the '*' after the padding are skipped rather than rejected.
  EXPECT_EQ(Base64Decode("YW\nI=*"), "ab");
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(Base64Decode(Base64Encode(all)), all);
}

TEST(FileText, Utf8KeptCp1250Converted) {
  auto u = DecodeFileText("P\xC5\x99\xC3\xADli\xC5\xA1");  // "Příliš" in UTF-8
  EXPECT_EQ(u.encoding, TextEncoding::Utf8);
  // Bytes that are not valid UTF-8 are read as code page 1250 and converted, so both decodings
  // yield the same text, and encoding back restores the original bytes.
  auto c = DecodeFileText("P\xF8\xEDli\x9A");  // the same in code page 1250
  EXPECT_EQ(c.encoding, TextEncoding::Cp1250);
  EXPECT_EQ(c.text, u.text);
  EXPECT_EQ(EncodeFileText(c.text, TextEncoding::Cp1250), "P\xF8\xEDli\x9A");
  EXPECT_FALSE(IsValidUtf8("\xC5"));  // truncated sequence
}

TEST(StringList, CommaTextAndValues) {
  TStringList l;
  l.SetCommaText("192.168.1.*, 10.0.0.1");
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l[1], "10.0.0.1");
  // Spaces separate items as commas do. Double quotes group "b c", and a doubled quote inside them
  // stands for one quote. CommaText writes the list back with commas, quoting only the items that
  // need it.
  l.SetCommaText("a \"b c\" \"d\"\"e\"");
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l[1], "b c");
  EXPECT_EQ(l[2], "d\"e");
  EXPECT_EQ(l.CommaText(), "a,\"b c\",\"d\"\"e\"");
  l.SetValue("Key", "v");
  EXPECT_EQ(l.Values("KEY"), "v");
  // Setting an empty value removes the name altogether, and names are matched without case.
  l.SetValue("key", "");
  EXPECT_EQ(l.IndexOfName("Key"), -1);
  l.SetText("x\r\ny\nz");
  // Text ends every line with \r\n, the last one included, whatever line ends the input used.
  EXPECT_EQ(l.Text(), "x\r\ny\r\nz\r\n");
}

// Names compare as if bit 0x20 were cleared in each character, which folds lower case onto upper
// case. A name that is a prefix of another sorts first. Example: '1' is 0x31 and becomes 0x11,
// below 'B' at 0x42, so "A1" precedes "AB".
TEST(Persistent, NameOrderClearsBit0x20AndPutsPrefixFirst) {
  EXPECT_TRUE(ComparePropNames("DOCROOT", "LogRequests"));
  EXPECT_TRUE(ComparePropNames("LogRequests", "SSLPort"));
  EXPECT_TRUE(ComparePropNames("Port", "PortX"));
  EXPECT_TRUE(ComparePropNames("force_https", "FILES") == false);  // 'O' > 'I'
  EXPECT_TRUE(ComparePropNames("A1", "AB"));  // digits before letters
}

}  // namespace
}  // namespace vorlin

/*
 * Tests the value layer beneath component records: TValueWriter and TValueReader over a
 * TMemoryStream. One table case per value type writes a value, compares the bytes in hex, rewinds,
 * reads it back and requires the stream to be fully consumed. Further tests cover the ten-byte
 * extended float conversion, the conversions from UTF-8 to code page 1250 and to UTF-16, and
 * malformed values. Each malformed value must raise EReadError with an exact message and leave the
 * position no later than the stream size. The last test checks list counts against the data that
 * is left.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

#include "common/model/StreamPers.h"
#include "common/model/StreamPersValues.h"
#include "tests/stream/StreamTestUtil.h"

namespace vorlin {
namespace {

using namespace std::string_literals;

// One value: how it is written, its exact bytes, and what reading them gives.
struct ValueCase {
  const char* name;
  // Receives a writer over an empty stream.
  std::function<void(TValueWriter&)> write;
  std::string bytes;
  // Reads from the start of the same stream and must consume every byte the writer produced.
  std::function<void(TValueReader&)> readAndCheck;
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

TEST(ComponentValues, EveryValueTypeHasItsBytesAndReadsBack) {
  // Integers take the smallest form that holds them, stored little-endian: 127 is Int8, 128 needs
  // Int16 (80 00), 70000 needs Int32, and 2^31 moves to Int64. Currency 123456 is stored as an
  // integer and reads back as 12.3456, that is, scaled by 10000. Text that code page 1250 cannot
  // hold becomes a WString with a count of UTF-16 units.
  const ValueCase cases[] = {
      {"Int8", [](TValueWriter& w) { w.WriteInteger(-5); }, "\x02\xFB"s,
       [](TValueReader& r) { EXPECT_EQ(r.ReadInteger(), -5); }},
      {"Int8 upper bound", [](TValueWriter& w) { w.WriteInteger(127); }, "\x02\x7F"s,
       [](TValueReader& r) { EXPECT_EQ(r.ReadInteger(), 127); }},
      {"Int16 just past Int8", [](TValueWriter& w) { w.WriteInteger(128); }, "\x03\x80\x00"s,
       [](TValueReader& r) { EXPECT_EQ(r.ReadInteger(), 128); }},
      {"Int16 negative", [](TValueWriter& w) { w.WriteInteger(-129); }, "\x03\x7F\xFF"s,
       [](TValueReader& r) { EXPECT_EQ(r.ReadInteger(), -129); }},
      {"Int32", [](TValueWriter& w) { w.WriteInteger(70000); }, "\x04\x70\x11\x01\x00"s,
       [](TValueReader& r) { EXPECT_EQ(r.ReadInteger(), 70000); }},
      {"Int32 lower bound", [](TValueWriter& w) { w.WriteInteger(INT32_MIN); }, "\x04\x00\x00\x00\x80"s,
       [](TValueReader& r) { EXPECT_EQ(r.ReadInteger(), INT32_MIN); }},
      {"Int64", [](TValueWriter& w) { w.WriteInteger(int64_t{1} << 40); }, "\x13\x00\x00\x00\x00\x00\x01\x00\x00"s,
       [](TValueReader& r) { EXPECT_EQ(r.ReadInteger(), int64_t{1} << 40); }},
      {"Int64 just past Int32", [](TValueWriter& w) { w.WriteInteger(int64_t{INT32_MAX} + 1); },
       "\x13\x00\x00\x00\x80\x00\x00\x00\x00"s,
       [](TValueReader& r) { EXPECT_EQ(r.ReadInteger(), int64_t{INT32_MAX} + 1); }},
      {"Extended", [](TValueWriter& w) { w.WriteFloat(1.5); }, "\x05\x00\x00\x00\x00\x00\x00\x00\xC0\xFF\x3F"s,
       [](TValueReader& r) { EXPECT_EQ(r.ReadFloat(), 1.5); }},
      {"Extended negative", [](TValueWriter& w) { w.WriteFloat(-2.0); },
       "\x05\x00\x00\x00\x00\x00\x00\x00\x80\x00\xC0"s, [](TValueReader& r) { EXPECT_EQ(r.ReadFloat(), -2.0); }},
      {"Single", [](TValueWriter& w) { w.WriteSingle(0.5f); }, "\x0F\x00\x00\x00\x3F"s,
       [](TValueReader& r) { EXPECT_EQ(r.ReadFloat(), 0.5); }},
      {"Currency", [](TValueWriter& w) { w.WriteCurrency(123456); }, "\x10\x40\xE2\x01\x00\x00\x00\x00\x00"s,
       [](TValueReader& r) { EXPECT_DOUBLE_EQ(r.ReadFloat(), 12.3456); }},
      {"Date", [](TValueWriter& w) { w.WriteDate(1.25); }, "\x11\x00\x00\x00\x00\x00\x00\xF4\x3F"s,
       [](TValueReader& r) { EXPECT_EQ(r.ReadFloat(), 1.25); }},
      {"String", [](TValueWriter& w) { w.WriteString("Ab"); }, "\x06\x02" "Ab"s,
       [](TValueReader& r) { EXPECT_EQ(r.ReadString(), "Ab"); }},
      {"String in code page 1250", [](TValueWriter& w) { w.WriteString("čí€"); }, "\x06\x03\xE8\xED\x80"s,
       [](TValueReader& r) { EXPECT_EQ(r.ReadString(), "čí€"); }},
      {"LString", [](TValueWriter& w) { w.WriteString(Repeat('x', 300)); },
       "\x0C\x2C\x01\x00\x00"s + Repeat('x', 300), [](TValueReader& r) { EXPECT_EQ(r.ReadString(), Repeat('x', 300)); }},
      {"String outside code page 1250 becomes WString", [](TValueWriter& w) { w.WriteString("Ωa"); },
       "\x12\x02\x00\x00\x00\xA9\x03" "a\x00"s, [](TValueReader& r) { EXPECT_EQ(r.ReadString(), "Ωa"); }},
      {"WString with a surrogate pair", [](TValueWriter& w) { w.WriteWideString("😀"); },
       "\x12\x02\x00\x00\x00\x3D\xD8\x00\xDE"s, [](TValueReader& r) { EXPECT_EQ(r.ReadString(), "😀"); }},
      {"Ident", [](TValueWriter& w) { w.WriteIdent("scBlue"); }, "\x07\x06scBlue"s,
       [](TValueReader& r) { EXPECT_EQ(r.ReadIdent(), "scBlue"); }},
      {"False", [](TValueWriter& w) { w.WriteBoolean(false); }, "\x08"s,
       [](TValueReader& r) { EXPECT_FALSE(r.ReadBoolean()); }},
      {"True", [](TValueWriter& w) { w.WriteBoolean(true); }, "\x09"s,
       [](TValueReader& r) { EXPECT_TRUE(r.ReadBoolean()); }},
      {"Binary", [](TValueWriter& w) { w.WriteBinary(std::vector<uint8_t>{1, 0, 255}); },
       "\x0A\x03\x00\x00\x00\x01\x00\xFF"s,
       [](TValueReader& r) {
         // Binary and Set values are read in two steps, first the type byte and then the data.
         ASSERT_EQ(r.ReadValueType(), TValueType::Binary);
         EXPECT_EQ(r.ReadBinaryData(), (std::vector<uint8_t>{1, 0, 255}));
       }},
      {"Set", [](TValueWriter& w) { w.WriteSet({"a", "bc"}); }, "\x0B\x01" "a\x02" "bc\x00"s,
       [](TValueReader& r) {
         ASSERT_EQ(r.ReadValueType(), TValueType::Set);
         EXPECT_EQ(r.ReadSetData(), (std::vector<std::string>{"a", "bc"}));
       }},
      {"Nil", [](TValueWriter& w) { w.WriteNil(); }, "\x0D"s,
       [](TValueReader& r) { EXPECT_EQ(r.ReadValueType(), TValueType::Nil); }},
      {"List", [](TValueWriter& w) {
         // A list is its begin byte, the values, and a zero end byte.
         w.WriteListBegin();
         w.WriteInteger(1);
         w.WriteListEnd();
       },
       "\x01\x02\x01\x00"s,
       [](TValueReader& r) {
         ASSERT_EQ(r.ReadValueType(), TValueType::List);
         // EndOfList only looks at the next byte: after it returns true the zero byte is still
         // there for ReadListEnd, and the stream ends up fully consumed.
         EXPECT_FALSE(r.EndOfList());
         EXPECT_EQ(r.ReadInteger(), 1);
         EXPECT_TRUE(r.EndOfList());
         r.ReadListEnd();
       }},
      {"Collection", [](TValueWriter& w) {
         // A collection opens with its own type byte but closes with the same zero end byte as a
         // list.
         w.WriteCollectionBegin();
         w.WriteListEnd();
       },
       "\x0E\x00"s,
       [](TValueReader& r) {
         EXPECT_EQ(r.ReadValueType(), TValueType::Collection);
         r.ReadListEnd();
       }},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream stream;
    TValueWriter writer(stream);
    c.write(writer);
    EXPECT_EQ(Hex(BytesOf(stream)), Hex(c.bytes));
    // Rewind so that the reader sees exactly what the writer produced.
    stream.SetPosition(0);
    TValueReader reader(stream);
    c.readAndCheck(reader);
    EXPECT_EQ(stream.Remaining(), 0u) << "the reader must consume exactly the value";
  }
}

// Every double, including the subnormal DBL_TRUE_MIN and both infinities, must come back unchanged
// from the ten-byte form. Negative zero is checked through signbit because it compares equal to
// 0.0, and NaN through isnan because it equals nothing.
TEST(ComponentValues, DoublesSurviveTheExtendedFormExactly) {
  const double values[] = {0.0,     1.0,     -1.0,   0.1,     1e308,  -1e-308, DBL_MIN, DBL_MAX,
                           DBL_TRUE_MIN, 123456.789, std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
  for (double v : values) {
    uint8_t bytes[10];
    DoubleToExtended(v, bytes);
    EXPECT_EQ(ExtendedToDouble(bytes), v) << v;
  }
  uint8_t bytes[10];
  DoubleToExtended(-0.0, bytes);
  EXPECT_TRUE(std::signbit(ExtendedToDouble(bytes)));
  DoubleToExtended(std::nan(""), bytes);
  EXPECT_TRUE(std::isnan(ExtendedToDouble(bytes)));
}

// Extended values that a double cannot hold: an exponent past the range of double becomes
// infinity, one below it becomes zero, and an extended denormal becomes zero.
TEST(ComponentValues, ExtendedValuesBeyondDoubleAreRoundedOrSaturated) {
  struct {
    const char* name;
    std::string bytes;
    double expected;
  } cases[] = {
      // A 64-bit mantissa of all ones rounds up to the next power of two.
      {"rounded mantissa", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x3F"s, 2.0},
      {"too large", "\x00\x00\x00\x00\x00\x00\x00\x80\xFE\x7F"s, std::numeric_limits<double>::infinity()},
      {"too small", "\x00\x00\x00\x00\x00\x00\x00\x80\x01\x00"s, 0.0},
      {"denormal extended", "\x00\x00\x00\x00\x00\x00\x00\x40\x00\x00"s, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtendedToDouble(reinterpret_cast<const uint8_t*>(c.bytes.data())), c.expected) << c.name;
  }
}

// TryUtf8ToCp1250 returns false instead of substituting a character when a character is missing
// from the code page or the input is not valid UTF-8; Czech letters each map to a single byte.
TEST(ComponentValues, CodePage1250HoldsCzechButNotEverything) {
  std::string out;
  EXPECT_TRUE(TryUtf8ToCp1250("Příliš žluťoučký kůň", out));
  EXPECT_EQ(out, "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2");
  EXPECT_FALSE(TryUtf8ToCp1250("Ω", out));
  EXPECT_FALSE(TryUtf8ToCp1250("a?\xFF", out)) << "invalid UTF-8 is not silently turned into '?'";
  // Invalid UTF-8 and lone surrogates become U+FFFD rather than being dropped.
  EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', char16_t(0xD800), u'b'}), "a\uFFFDb");
}

// Reading past the data raises kStreamReadError, while a bad type byte or a negative length gets a
// message naming that value; even a wide string length near 2^31 must end in kStreamReadError.
TEST(ComponentValues, MalformedValuesRaiseWithoutReadingPastTheEnd) {
  struct {
    const char* name;
    std::string bytes;
    std::function<void(TValueReader&)> read;
    std::string message;
  } cases[] = {
      {"empty", "", [](TValueReader& r) { r.ReadValueType(); }, kStreamReadError},
      {"unknown value type", "\x14"s, [](TValueReader& r) { r.ReadValueType(); },
       "Invalid component record: unknown value type 20"},
      {"Int32 cut short", "\x04\x01\x02"s, [](TValueReader& r) { r.ReadInteger(); }, kStreamReadError},
      {"short string longer than the data", "\x06\x05" "ab"s, [](TValueReader& r) { r.ReadString(); },
       kStreamReadError},
      {"long string longer than the data", "\x0C\xFF\xFF\x00\x00" "a"s, [](TValueReader& r) { r.ReadString(); },
       kStreamReadError},
      {"negative long string length", "\x0C\xFF\xFF\xFF\xFF"s, [](TValueReader& r) { r.ReadString(); },
       "Invalid component record: negative length -1"},
      {"huge wide string length", "\x12\xFF\xFF\xFF\x7F" "ab"s, [](TValueReader& r) { r.ReadString(); },
       kStreamReadError},
      {"binary longer than the data", "\x0A\x10\x00\x00\x00\x01"s,
       [](TValueReader& r) {
         r.ReadValueType();
         r.ReadBinaryData();
       },
       kStreamReadError},
      {"set without its end", "\x0B\x01" "a"s,
       [](TValueReader& r) {
         r.ReadValueType();
         r.ReadSetData();
       },
       kStreamReadError},
      {"string where an integer belongs", "\x06\x00"s, [](TValueReader& r) { r.ReadInteger(); },
       "Invalid component record: unexpected value type 6"},
      {"signature cut short", "TPF"s, [](TValueReader& r) { r.ReadSignature(); }, kBadSignature},
      {"wrong signature", "TPF1"s, [](TValueReader& r) { r.ReadSignature(); }, kBadSignature},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream stream = StreamOf(c.bytes);
    TValueReader reader(stream);
    try {
      c.read(reader);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // This catches a reader that moves past the end before it notices that the data is short.
    EXPECT_LE(stream.Position(), stream.Size());
  }
}

// The count is four little-endian bytes; with 4 as the second argument, a count of 2 passes over 8
// remaining bytes, a count of 3 throws, and so does a count of -1.
TEST(ComponentValues, ListCountsAreCheckedAgainstTheDataLeft) {
  TMemoryStream stream;
  WriteListCount(stream, 2);
  stream.Write("12345678", 8);
  stream.SetPosition(0);
  EXPECT_EQ(ReadListCount(stream, 4), 2);

  TMemoryStream tooMany = StreamOf("\x03\x00\x00\x00" "12345678"s);
  EXPECT_THROW(ReadListCount(tooMany, 4), EReadError);
  TMemoryStream negative = StreamOf("\xFF\xFF\xFF\xFF"s);
  EXPECT_THROW(ReadListCount(negative), EReadError);
}

}  // namespace
}  // namespace vorlin

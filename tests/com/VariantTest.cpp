// Variant conversions, the string list object and the memory stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/ComStream.h"
#include "platform/com/ComStrings.h"
#include "platform/com/Variant.h"

namespace vorlin {
namespace {

struct TextCase {
  const char* name;
  Variant value;
  std::string text;
};

// Empty and null both read as "". A double with no fraction drops its decimal part, booleans read
// as "True"/"False", and text and bytes keep every byte, including NUL.
TEST(VariantTest, ReadsAsTextTheWayTheContractNeeds) {
  const std::vector<TextCase> cases = {
      {"empty", Variant(), ""},
      {"null", Variant::Null(), ""},
      {"int32", Variant(int32_t{-2147483647 - 1}), "-2147483648"},
      {"int64", Variant(int64_t{9000000000}), "9000000000"},
      {"double", Variant(2.5), "2.5"},
      {"double whole", Variant(3.0), "3"},
      {"true", Variant(true), "True"},
      {"false", Variant(false), "False"},
      {"utf-8 text", Variant("Žluťoučký kůň"), "Žluťoučký kůň"},
      {"text with NUL", Variant(std::string_view("a\0b", 3)), std::string("a\0b", 3)},
      {"bytes", Variant::FromBytes("\x01\xFF", 2), "\x01\xFF"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(c.value.AsText(), c.text) << c.name;
  }
  // An array has no text form and throws.
  EXPECT_THROW(Variant(std::vector<Variant>{Variant("x")}).AsText(), std::invalid_argument);
}

TEST(VariantTest, ReadsIntegersAndRefusesWhatIsNoInteger) {
  EXPECT_EQ(Variant("-17").AsInt32(), -17);
  EXPECT_EQ(Variant(int64_t{5}).AsInt32(), 5);
  // true reads as the integer -1.
  EXPECT_EQ(Variant(true).AsInt32(), -1);
  // Refused inputs: text with trailing characters, empty text, values beyond 32 bits whether text
  // or int64, null, and a double with a fraction.
  for (const Variant& bad : {Variant("12a"), Variant(""), Variant("99999999999"), Variant(int64_t{1} << 40),
                             Variant::Null(), Variant(1.5)}) {
    EXPECT_THROW(bad.AsInt32(), std::invalid_argument) << bad.AsText();
  }
}

TEST(VariantTest, ArraysCopyDeeplyAndMoveLeaveEmpty) {
  Variant params(std::vector<Variant>{Variant("PID-1"), Variant(""), Variant(std::vector<Variant>{Variant(7)})});
  // The copy is deep. Replacing params afterwards leaves all three elements, including the nested
  // array, intact in the copy.
  Variant copy = params;
  params = Variant("replaced");
  ASSERT_EQ(copy.Count(), 3u);
  EXPECT_EQ(copy[0].AsText(), "PID-1");
  EXPECT_EQ(copy[1].AsText(), "");
  EXPECT_EQ(copy[2][0].AsInt32(), 7);
  // An index past Count throws std::out_of_range.
  EXPECT_THROW(copy[3], std::out_of_range);

  Variant moved = std::move(copy);
  EXPECT_TRUE(copy.IsEmpty());  // NOLINT: reading a moved-from Variant is defined
  EXPECT_EQ(moved.Count(), 3u);
}

TEST(StringsObjectTest, DeliversItsItemsByIndexAndRefusesOthers) {
  ComPtr<IStrings> list(new TStringsObject({"a=1", "b=", "c=x=y"}));
  EXPECT_EQ(ReadStrings(*list), (std::vector<std::string>{"a=1", "b=", "c=x=y"}));
  Variant item("untouched");
  // Indexes outside 0..Count-1 give E_FAIL, and a null out pointer gives E_POINTER.
  EXPECT_EQ(list->Item(3, &item), E_FAIL);
  EXPECT_EQ(list->Item(-1, &item), E_FAIL);
  EXPECT_EQ(list->Item(0, nullptr), E_POINTER);
  EXPECT_TRUE(list.As<IUnknown>());
  EXPECT_FALSE(list.As<IStream>());
}

TEST(MemoryViewStreamTest, ReadsTheBytesInPlaceAndSeeks) {
  std::string file = "0123456789";
  // The stream refers to the string's own bytes, so the string must outlive the stream. A change
  // made after creation is seen by reads.
  ComPtr<IStream> stream(new TMemoryViewStream(file));
  file[1] = 'X';  // read in place: the stream sees the request's own bytes
  uint64_t size = 0;
  ASSERT_EQ(stream->Stat(&size), S_OK);
  EXPECT_EQ(size, 10u);

  char buffer[8];
  uint32_t read = 0;
  EXPECT_EQ(stream->Read(buffer, 4, &read), S_OK);
  EXPECT_EQ(std::string(buffer, read), "0X23");

  uint64_t position = 0;
  // Three bytes back from the end of ten gives position 7.
  EXPECT_EQ(stream->Seek(-3, StreamOrigin::End, &position), S_OK);
  EXPECT_EQ(position, 7u);
  // Eight bytes are asked for but only three remain, so the read returns S_FALSE with read set to
  // 3.
  EXPECT_EQ(stream->Read(buffer, 8, &read), S_FALSE);
  EXPECT_EQ(std::string(buffer, read), "789");

  // A negative absolute position is refused, while a position past the end is accepted and reads
  // zero bytes with S_FALSE.
  EXPECT_EQ(stream->Seek(-1, StreamOrigin::Begin, &position), E_FAIL);
  EXPECT_EQ(stream->Seek(5, StreamOrigin::End, &position), S_OK);
  EXPECT_EQ(stream->Read(buffer, 1, &read), S_FALSE);
  EXPECT_EQ(read, 0u);
}

}  // namespace
}  // namespace vorlin

#include "common/html/CRC32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vorlin {
namespace {

struct CrcCase {
  const char* name;
  std::string bytes;
  uint32_t want;
};

// Expected values come from a separate computation of the same rule: the
// most-significant-bit-first table of 0x04C11DB7 driven by the
// least-significant-bit-first update, start 0xFFFFFFFF, final inversion.
std::string AllBytes() {
  std::string s(256, '\0');
  for (int i = 0; i < 256; ++i) s[static_cast<size_t>(i)] = static_cast<char>(i);
  return s;
}

class Crc32Table : public ::testing::TestWithParam<CrcCase> {};

TEST_P(Crc32Table, MatchesIndependentComputation) {
  const CrcCase& c = GetParam();
  EXPECT_EQ(CRC32OfBuffer(c.bytes.data(), static_cast<std::ptrdiff_t>(c.bytes.size())), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, Crc32Table,
    ::testing::Values(CrcCase{"OneLetter", "a", 0xE6939B94u}, CrcCase{"Check", "123456789", 0x7EAD5C77u},
                      CrcCase{"Short", "123", 0x72C267B1u},
                      CrcCase{"Sentence", "The quick brown fox jumps over the lazy dog", 0xCE2A6BA9u},
                      CrcCase{"EveryByte", AllBytes(), 0x9CACF932u},
                      CrcCase{"CzechUtf8", "Příliš žluťoučký kůň", 0x95FC7009u}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Crc32, IsNotTheCommonCrc) {
  // The common CRC-32 of "123456789" is 0xCBF43926.
  EXPECT_NE(CRC32OfBuffer("123456789", 9), 0xCBF43926u);
}

TEST(Crc32, ReadsOnlyTheGivenLength) {
  EXPECT_EQ(CRC32OfBuffer("123456789", 3), 0x72C267B1u);
}

TEST(Crc32, NoBytesGiveZero) {
  EXPECT_EQ(CRC32OfBuffer("abc", 0), 0u);
  EXPECT_EQ(CRC32OfBuffer("abc", -5), 0u);
  EXPECT_EQ(CRC32OfBuffer(nullptr, 0), 0u);
}

}  // namespace
}  // namespace vorlin

/*
 * Computes the checksum one byte at a time through a 256-entry table, starting from all one bits
 * and inverting the final value.
 */
#include "common/html/CRC32.h"

#include <array>

namespace vorlin {

namespace {

std::array<uint32_t, 256> BuildTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i << 24;
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
    table[i] = r;
  }
  return table;
}

}  // namespace

uint32_t CRC32OfBuffer(const void* bytes, std::ptrdiff_t length) {
  if (length < 1) return 0;
  // A function-local static, so the table is built on the first call only.
  static const std::array<uint32_t, 256> table = BuildTable();
  const auto* p = static_cast<const uint8_t*>(bytes);
  uint32_t c = 0xFFFFFFFFu;
  for (std::ptrdiff_t i = 0; i < length; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return ~c;
}

}  // namespace vorlin

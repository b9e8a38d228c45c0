// The checksum of session-bound codes. Its table is the most-significant-bit-
// first table of the CRC-32 polynomial, but it is applied with the
// least-significant-bit-first update, so the result is NOT the common CRC-32
// of the data. Codes already handed out depend on this exact function; do not
// "fix" it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlin {

// 0 for a length below 1.
uint32_t CRC32OfBuffer(const void* bytes, std::ptrdiff_t length);

}  // namespace vorlin

/*
 * Creates random version-4 GUIDs and converts them to and from the 38-character brace text.
 * Parsing checks the length, the braces and the dash positions first, then reads each field's hex
 * digits at fixed offsets and writes the result only when every field has parsed. StringToGUID
 * turns a failed parse into EConvertError.
 */
#include "platform/core/Guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "platform/core/Persistent.h"

namespace vorlin {

namespace {

bool FillRandom(uint8_t* out, size_t size) {
  // getrandom may deliver fewer bytes than asked, so the loop advances and asks again for the
  // rest; EINTR retries, and any other error fails.
  while (size > 0) {
    ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads `digits` hex digits at text[pos]; false on a non-digit.
bool ReadHex(std::string_view text, size_t pos, int digits, uint32_t& value) {
  value = 0;
  for (int i = 0; i < digits; ++i) {
    int v = HexValue(text[pos + static_cast<size_t>(i)]);
    if (v < 0) return false;
    value = value << 4 | static_cast<uint32_t>(v);
  }
  return true;
}

}  // namespace

TGUID CreateGUID() {
  uint8_t b[16];
  if (!FillRandom(b, sizeof b)) throw std::runtime_error("CreateGUID failed");
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4: random
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  TGUID g;
  // The bytes are packed most significant first, so b[0] becomes the top byte of D1 and the text
  // shows the bytes in the order they were drawn.
  g.D1 = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 | b[3];
  g.D2 = static_cast<uint16_t>(b[4] << 8 | b[5]);
  g.D3 = static_cast<uint16_t>(b[6] << 8 | b[7]);
  for (int i = 0; i < 8; ++i) g.D4[static_cast<size_t>(i)] = b[8 + i];
  return g;
}

std::string GUIDToString(const TGUID& g) {
  // 38 characters of text plus the terminating NUL.
  char buf[39];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.D1, g.D2, g.D3, g.D4[0],
                g.D4[1], g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6], g.D4[7]);
  return std::string(buf, 38);
}

bool TryStringToGUID(std::string_view text, TGUID& guid) {
  if (text.size() != 38 || text[0] != '{' || text[37] != '}') return false;
  if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-') return false;
  TGUID g;
  uint32_t v;
  if (!ReadHex(text, 1, 8, g.D1)) return false;
  if (!ReadHex(text, 10, 4, v)) return false;
  g.D2 = static_cast<uint16_t>(v);
  if (!ReadHex(text, 15, 4, v)) return false;
  g.D3 = static_cast<uint16_t>(v);
  // Where the eight D4 byte pairs start: 20 and 22 form the fourth group, then six pairs follow
  // the dash at 24, e.g. kD4Pos[2] = 25.
  static constexpr size_t kD4Pos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (size_t i = 0; i < 8; ++i) {
    if (!ReadHex(text, kD4Pos[i], 2, v)) return false;
    g.D4[i] = static_cast<uint8_t>(v);
  }
  // guid is written only here, so every earlier false return leaves it untouched.
  guid = g;
  return true;
}

TGUID StringToGUID(std::string_view text) {
  TGUID g;
  if (!TryStringToGUID(text, g)) throw EConvertError("'" + std::string(text) + "' is not a valid GUID value");
  return g;
}

}  // namespace vorlin

// Helpers of the component record tests: byte strings and their hex form.
#pragma once

#include <cstdio>
#include <string>

#include "common/model/StreamPersStream.h"

namespace vorlin {

inline std::string BytesOf(const TMemoryStream& stream) {
  auto bytes = stream.Bytes();
  return std::string(bytes.begin(), bytes.end());
}

// "54 50 46 30 ..." for readable failure messages.
inline std::string Hex(const std::string& bytes) {
  std::string out;
  char buffer[4];
  for (unsigned char c : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02X ", c);
    out += buffer;
  }
  return out;
}

inline TMemoryStream StreamOf(const std::string& bytes) {
  return TMemoryStream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace vorlin

// Globally unique identifiers: random (version 4) creation and the brace text
// form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in which the system stores and
// exchanges them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorlin {

struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  std::array<uint8_t, 8> D4{};

  bool operator==(const TGUID&) const = default;
  bool IsEmpty() const { return *this == TGUID{}; }
};

// A new random GUID from the kernel's random source; raises
// std::runtime_error("CreateGUID failed") when the source cannot deliver.
TGUID CreateGUID();

// Brace form, upper-case hexadecimal digits.
std::string GUIDToString(const TGUID& guid);

// Accepts exactly the brace form (38 characters, hex digits of either case);
// false for anything else, leaving guid unchanged.
bool TryStringToGUID(std::string_view text, TGUID& guid);
// The same; raises EConvertError "'<text>' is not a valid GUID value".
TGUID StringToGUID(std::string_view text);

}  // namespace vorlin

// Messages with "%s" placeholders, filled in order.
#pragma once

#include <initializer_list>
#include <string>

namespace vorlin {

// Each "%s" of format, from the left, gets the next value; placeholders
// without a value stay, values without a placeholder are dropped. A value
// that itself holds "%s" is never filled again.
inline std::string FillPlaceholders(std::string format, std::initializer_list<std::string> values) {
  size_t at = 0;
  for (const std::string& value : values) {
    at = format.find("%s", at);
    if (at == std::string::npos) break;
    format.replace(at, 2, value);
    at += value.size();
  }
  return format;
}

}  // namespace vorlin

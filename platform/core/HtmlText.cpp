/*
 * Replaces each of the four characters with its character reference in one pass and copies every
 * other byte unchanged.
 */
#include "platform/core/HtmlText.h"

namespace vorlin {

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace vorlin

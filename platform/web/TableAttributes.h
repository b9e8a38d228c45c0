// Attributes of an HTML table written by a table producer. The table
// producer writes a value only when it is set: a width above 0, a cell
// spacing, cell padding or border of 0 or more, a non-empty colour or
// custom text.
#pragma once

#include <string>

namespace vorlin {

enum class THTMLAlign { haDefault, haLeft, haRight, haCenter };
enum class THTMLVAlign { haVDefault, haTop, haMiddle, haBottom, haBaseline };

struct THTMLTableAttributes {
  int Width = 100;  // percent
  THTMLAlign Align = THTMLAlign::haDefault;
  int CellSpacing = -1;
  int CellPadding = -1;
  int Border = -1;
  std::string BgColor;
  std::string Custom;
};

}  // namespace vorlin

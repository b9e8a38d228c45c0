// Finds the ":name" and ":name.Type" parameters of a command text and
// rewrites them into the backend's placeholders, so values are always bound,
// never spliced. Colons inside string literals ('...', E'...', $tag$...$tag$),
// quoted identifiers ("...", `...`, [...]), comments (--, /* */) and
// PostgreSQL "::" casts are left alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/FieldTypes.h"

namespace vorlin {

enum class TPlaceholderStyle {
  SQLite,     // ?1, ?2, ...
  PostgreSQL  // $1, $2, ...
};

struct TParsedParam {
  std::string Name;                            // as written, without ':' and type
  TFieldType DataType = TFieldType::ftUnknown;  // from ".Type"; ftUnknown when absent
};

struct TParsedCommand {
  std::string Sql;                    // the text with placeholders
  std::vector<TParsedParam> Params;   // one per distinct name (case-insensitive), first use first
};

TParsedCommand ParseCommandText(std::string_view text, TPlaceholderStyle style);

// The field type named by a ".Type" suffix ("Integer", "ftInteger", "Date"...);
// ftUnknown when the name is none.
TFieldType FieldTypeFromName(std::string_view name);

}  // namespace vorlin

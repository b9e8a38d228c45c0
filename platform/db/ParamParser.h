// Finds the ":name" and ":name.Type" parameters of a command text and
// rewrites them into the backend's placeholders, so values are always bound,
// never spliced. Colons inside string literals ('...', E'...', $tag$...$tag$),
// quoted identifiers ("...", `...`, [...]), comments (--, /* */) and
// PostgreSQL "::" casts are left alone.
//
// A text of several statements separated by ";" is split into them, since
// PostgreSQL prepares one statement at a time; each statement numbers its own
// placeholders. A ";" inside literals, quoted identifiers, comments or the
// BEGIN ... END body of a CREATE TRIGGER, FUNCTION or PROCEDURE splits nothing.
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
  TFieldType DataType = TFieldType::ftUnknown;  // from ".Type"; ftUnknown when absent or unknown
};

struct TParsedStatement {
  std::string Sql;                   // without the ";", placeholders numbered from 1
  std::vector<size_t> ParamIndexes;  // placeholder n stands for TParsedCommand::Params[ParamIndexes[n - 1]]
};

struct TParsedCommand {
  std::vector<TParsedStatement> Statements;  // in order; none for a text of only blanks and comments
  std::vector<TParsedParam> Params;          // one per distinct name (case-insensitive), first use first
};

TParsedCommand ParseCommandText(std::string_view text, TPlaceholderStyle style);

// The field type named by a ".Type" suffix ("Integer", "ftInteger", "Date"...);
// ftUnknown when the name is none.
TFieldType FieldTypeFromName(std::string_view name);

// True when statement (one parsed statement) is a SELECT that may be read as
// a subquery and take LIMIT and OFFSET at its end without changing what it
// selects: no LIMIT, OFFSET, FETCH, FOR or INTO clause of its own (outside
// parentheses, literals and quoted names), no comment and no ";".
// countableEnd, when given, receives the length of the statement's text that
// counts the same rows more cheaply: without its own ORDER BY unless that
// holds placeholders.
bool IsPageableSelect(std::string_view statement, TPlaceholderStyle style, size_t* countableEnd = nullptr);

// True when the statement begins or ends a transaction or savepoint itself
// (BEGIN, START, COMMIT, END, ROLLBACK, ABORT, SAVEPOINT, RELEASE).
bool ControlsTransaction(std::string_view statement);

}  // namespace vorlin

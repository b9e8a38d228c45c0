// Unicode case mapping for SQLite connections.
//
// SQLite's built-in lower() and upper() change only ASCII letters, so a
// filter written as lower(name) like lower(:text) misses "Č" for "č". The
// replacements map every letter the C library's UTF-8 locale knows, as
// PostgreSQL's do under a UTF-8 character type, and keep bytes that are no
// valid UTF-8 as they are.
#pragma once

#include <string>
#include <string_view>

struct sqlite3;

namespace vorlin {

// Installs lower(X) and upper(X) on the connection; false when the process
// has no UTF-8 locale to take the case tables from (the built-ins stay).
bool RegisterUnicodeCaseFunctions(sqlite3* db);

// The mappings themselves, for text in UTF-8.
std::string Utf8Lower(std::string_view text);
std::string Utf8Upper(std::string_view text);

}  // namespace vorlin

/*
 * Turns "Name=Value;..." text into TConnectionString and back. NextItem cuts one item at a time,
 * Parse maps the known names (several aliases each) onto fields and picks the provider, and
 * Compose writes the fields back in one fixed order, quoting values only where Parse would
 * otherwise misread them. WithSqlitePathUnder parses, anchors a relative SQLite path under a
 * folder and recomposes, falling back to the untouched text whenever parsing or composing fails.
 */
#include "platform/db/ConnectionString.h"

#include "platform/core/TextUtil.h"
#include "platform/db/DbError.h"

namespace vorlin {

namespace {

// Splits the next "name=value" item off text; false at the end.
bool NextItem(std::string_view& text, std::string& name, std::string& value) {
  while (!text.empty() && (text[0] == ';' || static_cast<unsigned char>(text[0]) <= ' ')) text.remove_prefix(1);
  // Leading ';' and blanks or control characters have been skipped, so empty items such as ";;"
  // are ignored.
  if (text.empty()) return false;
  size_t eq = text.find('=');
  size_t semi = text.find(';');
  // The '=' must come before the next ';', so "a;b=1" is refused rather than read as a name
  // containing ';'.
  if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq))
    throw EDatabaseError("Invalid connection string: an item without '='");
  name = Trim(text.substr(0, eq));
  text.remove_prefix(eq + 1);
  std::string_view rest = TrimView(text);
  // A quoted value is taken verbatim between the quotes, with no trimming and no escape for an
  // inner '"'; reading resumes after the closing quote.
  if (!rest.empty() && rest[0] == '"') {
    size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) throw EDatabaseError("Invalid connection string: unterminated quote");
    value = std::string(rest.substr(1, close - 1));
    text = rest.substr(close + 1);
    return true;
  }
  semi = text.find(';');
  // Example: " Data Source = a.db ;x=1" gives name "Data Source" and value "a.db", leaving ";x=1"
  // for the next call.
  value = Trim(text.substr(0, semi));
  text.remove_prefix(semi == std::string_view::npos ? text.size() : semi);
  return true;
}

bool IsYes(std::string_view value) {
  return value == "1" || SameText(value, "true") || SameText(value, "yes");
}

void SplitHostPort(TConnectionString& cs) {
  std::string& ds = cs.DataSource;
  size_t colon = ds.rfind(':');
  if (colon == std::string::npos || ds.find('/') != std::string::npos) return;
  // The last ':' is taken. A Data Source containing '/' is a socket folder and is left whole.
  // Example: "db.local:5433" becomes DataSource "db.local" with Port 5433; a port that is not an
  // integer from 1 to 65535 throws.
  auto port = ParseInt(std::string_view(ds).substr(colon + 1));
  if (!port || *port <= 0 || *port > 65535) throw EDatabaseError("Invalid port in Data Source: " + ds);
  cs.Port = *port;
  ds.resize(colon);
}

}  // namespace

TConnectionString TConnectionString::Parse(std::string_view text) {
  TConnectionString cs;
  std::string provider, name, value;
  // A name given twice keeps its last value; unknown names are ignored.
  while (NextItem(text, name, value)) {
    if (SameText(name, "Provider")) provider = value;
    else if (SameText(name, "Data Source") || SameText(name, "Server") || SameText(name, "Host")) cs.DataSource = value;
    else if (SameText(name, "Initial Catalog") || SameText(name, "Database")) cs.InitialCatalog = value;
    else if (SameText(name, "User ID") || SameText(name, "User")) cs.UserID = value;
    else if (SameText(name, "Password") || SameText(name, "PWD")) cs.Password = value;
    else if (SameText(name, "Create")) cs.Create = IsYes(value);
    // Other ADO items (Persist Security Info, Extended Properties...) carry nothing here.
  }
  if (SameText(provider, "SQLite") || SameText(provider, "SQLite3")) {
    cs.Provider = TDbProvider::SQLite;
    // SQLite requires a Data Source. A PostgreSQL Data Source may be empty, leaving the host to
    // the library.
    if (cs.DataSource.empty()) throw EDatabaseError("The connection string names no Data Source");
  } else if (SameText(provider, "PostgreSQL") || SameText(provider, "PgSQL") || SameText(provider, "Postgres")) {
    cs.Provider = TDbProvider::PostgreSQL;
    SplitHostPort(cs);
  } else {
    throw EDatabaseError(provider.empty() ? "The connection string names no Provider"
                                          : "Unknown database provider: " + provider);
  }
  return cs;
}

namespace {

std::string QuotedValue(const std::string& value) {
  // Quotes are needed for a ';', blanks at either edge (Parse would trim them), or a leading '"'
  // (Parse would read it as an opening quote). Since no escape exists, a quoted value cannot
  // contain '"'.
  const bool needsQuotes = value.find(';') != std::string::npos || value != Trim(value) ||
                           (!value.empty() && value[0] == '"');
  if (!needsQuotes) return value;
  if (value.find('"') != std::string::npos)
    throw EDatabaseError("A connection string cannot hold a value with both '\"' and ';'");
  return '"' + value + '"';
}

void AppendItem(std::string& s, const char* name, const std::string& value) {
  // Empty values are omitted, which Parse reads back as the same empty defaults.
  if (value.empty()) return;
  s += ';';
  s += name;
  s += '=';
  s += QuotedValue(value);
}

}  // namespace

std::string TConnectionString::Compose(const std::string& password) const {
  std::string s = Provider == TDbProvider::SQLite ? "Provider=SQLite" : "Provider=PostgreSQL";
  // A nonzero Port is joined back onto the host, so Parse's SplitHostPort recovers both.
  AppendItem(s, "Data Source", Port ? DataSource + ':' + std::to_string(Port) : DataSource);
  AppendItem(s, "Initial Catalog", InitialCatalog);
  AppendItem(s, "User ID", UserID);
  AppendItem(s, "Password", password);
  if (Create && Provider == TDbProvider::SQLite) s += ";Create=1";
  return s;
}

std::string WithSqlitePathUnder(std::string_view connectionString, const std::string& folder) {
  TConnectionString settings;
  try {
    settings = TConnectionString::Parse(connectionString);
  } catch (const EDatabaseError&) {
    return std::string(connectionString);
  }
  std::string& path = settings.DataSource;
  if (settings.Provider != TDbProvider::SQLite || path.empty() || path == ":memory:")
    return std::string(connectionString);
  // Remembered because a path written with '\\' must be rewritten even when it is already
  // absolute.
  const bool backslashes = path.find('\\') != std::string::npos;
  for (char& c : path)
    if (c == '\\') c = '/';
  // An absolute '/' path is returned as the original text, keeping items that Compose would not
  // write back.
  if (path[0] == '/' && !backslashes) return std::string(connectionString);
  // Example: folder "/srv/app" and "data\\main.db" give "/srv/app/data/main.db"; a folder ending
  // in '/' gets no second one.
  if (path[0] != '/') path = folder + (folder.ends_with('/') ? "" : "/") + path;
  try {
    return settings.Text();
  } catch (const EDatabaseError&) {
    return std::string(connectionString);
  }
}

std::string TConnectionString::Text() const { return Compose(Password); }

// The mask replaces only a password that exists, so an empty one still shows no Password item.
std::string TConnectionString::SafeText() const { return Compose(Password.empty() ? "" : "*****"); }

}  // namespace vorlin

// vorlin_sql: runs one command through the system's data-access layer (one
// statement or several separated by ";", run as one unit; the last one's
// rows are printed).
//
//   vorlin_sql --connection STRING [--catalog NAME] [--param NAME=VALUE ...]
//              [--timeout SECONDS] [--read-only] [--create] [--catalogs] [SQL]
//
// A SQLite database file (or catalog) that does not exist is an error; with
// --create a new, empty one is made first, for scripts that build a database.
// Prints the rows as CSV (RFC 4180) with a header line of the field names
// (a BLOB as its size in bytes), the number of rows a statement without rows
// touched, or the list of catalogs. Without SQL the statement is read from
// standard input. A CALL of a procedure prints its output parameters as its
// row. --catalogs needs no catalog, also for a SQLite folder of databases.
// Errors go to standard error with exit status 1; the password of the
// connection string is never printed.
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/TextUtil.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

namespace {

using namespace vorlin;

struct Options {
  std::string connection;
  std::string catalog;
  std::vector<std::pair<std::string, std::string>> params;
  std::string sql;
  bool haveSql = false;
  bool catalogs = false;
  bool readOnly = false;
  bool create = false;
  int timeout = 0;
};

constexpr const char* kUsage =
    "usage: vorlin_sql --connection STRING [--catalog NAME] [--param NAME=VALUE ...] [--timeout SECONDS]\n"
    "                  [--read-only] [--create] [--catalogs] [SQL]\n";

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Options ParseArguments(int argc, char** argv) {
  Options o;
  bool haveConnection = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--connection") {
      o.connection = value();
      haveConnection = true;
    } else if (arg == "--catalog") {
      o.catalog = value();
    } else if (arg == "--param") {
      std::string item = value();
      size_t eq = item.find('=');
      if (eq == std::string::npos || eq == 0) throw UsageError("--param needs NAME=VALUE");
      o.params.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    } else if (arg == "--timeout") {
      std::string t = value();
      try {
        o.timeout = std::stoi(t);
      } catch (...) {
        throw UsageError("--timeout needs a number of seconds");
      }
    } else if (arg == "--read-only") {
      o.readOnly = true;
    } else if (arg == "--create") {
      o.create = true;
    } else if (arg == "--catalogs") {
      o.catalogs = true;
    } else if (arg == "--help" || arg == "-h") {
      throw UsageError("");
    } else if (arg.starts_with("--")) {
      throw UsageError("unknown option " + arg);
    } else if (!o.haveSql) {
      o.sql = arg;
      o.haveSql = true;
    } else {
      throw UsageError("more than one statement given");
    }
  }
  if (!haveConnection) throw UsageError("--connection is required");
  return o;
}

void WriteCsvField(std::ostream& out, const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    out << text;
    return;
  }
  out << '"';
  for (char c : text) {
    if (c == '"') out << '"';
    out << c;
  }
  out << '"';
}

std::string CsvValue(TField& field) {
  if (field.IsNull()) return {};
  if (const TBytes* bytes = field.Value().BytesOrNull()) return std::to_string(bytes->data.size());
  return field.AsString();
}

void WriteCsv(std::ostream& out, TDataSet& ds) {
  for (int i = 0; i < ds.FieldCount(); ++i) {
    if (i) out << ',';
    WriteCsvField(out, ds.Fields(i).FieldName());
  }
  out << "\r\n";
  for (; !ds.Eof(); ds.Next()) {
    for (int i = 0; i < ds.FieldCount(); ++i) {
      if (i) out << ',';
      WriteCsvField(out, CsvValue(ds.Fields(i)));
    }
    out << "\r\n";
  }
}

// The connection string, with the request for a new database file when
// --create asks for one.
std::string ConnectionText(const Options& o) {
  if (!o.create) return o.connection;
  TConnectionString settings = TConnectionString::Parse(o.connection);
  settings.Create = true;
  return settings.Text();
}

int Run(const Options& o) {
  if (o.create && o.readOnly) throw UsageError("--create and --read-only exclude each other");
  TADOConnection conn(ConnectionText(o), o.catalog, o.timeout, o.readOnly);
  if (o.catalogs) {
    for (const auto& name : conn.GetCatalogNames()) std::cout << name << '\n';
    return 0;
  }
  std::string sql = o.sql;
  if (!o.haveSql) sql.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  TADOCommand cmd(conn);
  cmd.SetCommandText(sql);
  for (const auto& [name, value] : o.params) {
    TParameter* p = cmd.Parameters().FindParam(name);
    if (!p) throw EDatabaseError("The statement has no parameter :" + name);
    p->Value = value;  // the ":name.Type" suffix decides how the text is bound
  }
  for (int i = 0; i < cmd.Parameters().Count(); ++i) {
    bool found = false;
    for (const auto& item : o.params) found = found || SameText(item.first, cmd.Parameters()[i].Name);
    if (!found) throw EDatabaseError("No value given for the parameter :" + cmd.Parameters()[i].Name);
  }
  auto ds = cmd.Open(TCursorType::ctOpenForwardOnly);
  if (ds->FieldCount() == 0) {
    std::cout << std::max<int64_t>(ds->RowsAffected(), 0) << '\n';
    return 0;
  }
  WriteCsv(std::cout, *ds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  try {
    return Run(ParseArguments(argc, argv));
  } catch (const UsageError& e) {
    if (*e.what()) std::cerr << "vorlin_sql: " << e.what() << '\n';
    std::cerr << kUsage;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "vorlin_sql: " << e.what() << '\n';
    return 1;
  }
}

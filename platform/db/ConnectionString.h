// Connection strings of the ADO shape, "Name=Value;Name=Value":
//   Provider=SQLite;Data Source=FILE-OR-FOLDER
//   Provider=PostgreSQL;Data Source=host[:port];Initial Catalog=DB;User ID=U;Password=P
// Names are case-insensitive; a value may be double-quoted to hold ';'.
// A SQLite database file must exist: opening a missing one is an error,
// unless the string asks for a new one with "Create=1" (for the tools whose
// work is to make a database, never for a server's own connections).
#pragma once

#include <string>
#include <string_view>

namespace vorlin {

enum class TDbProvider { SQLite, PostgreSQL };

struct TConnectionString {
  TDbProvider Provider = TDbProvider::SQLite;
  std::string DataSource;      // SQLite: file or folder; PostgreSQL: host (a '/' path: socket folder)
  int Port = 0;                // PostgreSQL; 0 = the library's default
  std::string InitialCatalog;  // PostgreSQL: database connected to
  std::string UserID;
  std::string Password;
  bool Create = false;         // SQLite: a missing database file is made (read-write only)

  // Throws EDatabaseError on a malformed string or an unknown provider;
  // the message never repeats the password.
  static TConnectionString Parse(std::string_view text);

  // The string again, each value quoted where it needs it (a ';' or blanks at
  // its edges); Parse gives these settings back. Throws EDatabaseError for a
  // value that no connection string can hold (a '"' together with a ';').
  std::string Text() const;
  // The string again with the password masked, fit for messages and logs.
  std::string SafeText() const;

 private:
  std::string Compose(const std::string& password) const;
};

// The connection string with a relative SQLite Data Source made absolute
// against folder (a stored "\\" read as "/"), so that the database lies where
// every other file of the application does, whichever folder the program
// was started in. Any other string, and one that does not parse, is
// returned as it is (opening it reports what is wrong).
std::string WithSqlitePathUnder(std::string_view connectionString, const std::string& folder);

}  // namespace vorlin

// The demo application served by the real server program, on a copy of the
// application folder whose server.ini names the built SQLite file or the
// same data loaded into PostgreSQL and whose class registry names the
// demo's action plug-in, as the demo's build registers it; one server per
// backend, shared by the tests of the program. The expectations come from the SQLite file the
// build made (DemoData), not from a page.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "tests/support/ApplicationServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PageServer.h"
#include "tests/support/PostgresServer.h"

namespace vorlin::testing {

inline const std::string kDemoDir = VORLIN_DEMO_DIR;

inline constexpr char kLoginPage[] = "<title>Přihlášení</title>";
inline constexpr char kErrorPage[] = "<title>Chyba";

// The demo's lists (the model names them by these identities).
inline constexpr char kMyOrders[] = "{DE000000-0000-0000-0004-000000000001}";
inline constexpr char kMyInvoices[] = "{DE000000-0000-0000-0004-000000000002}";
inline constexpr char kCatalog[] = "{DE000000-0000-0000-0004-000000000003}";
inline constexpr char kOrders[] = "{DE000000-0000-0000-0004-000000000004}";

struct Account {
  const char* user;
  const char* password;
  int customer;  // 0: the salesperson, who sees every customer
};
inline const Account kJana{"novakova", "nakupuji", 1001};
inline const Account kPetr{"svoboda", "truhlar", 1002};
inline const Account kKarel{"dvorak", "obchod", 0};

// The server on a copy of the demo's folder; connection is what its
// server.ini names; options replace lines of the demo's options.
class DemoServer : public ApplicationServer {
 public:
  explicit DemoServer(const std::string& connection, const Lines& options = {})
      : DemoServer(connection, options, kDemoDir) {}
  // The same with the model of modelDir (lxrdef.idt, user.idt).
  DemoServer(const std::string& connection, const Lines& options, const std::string& modelDir)
      : ApplicationServer(modelDir, DemoServerIni(connection), {VORLIN_DEMO_PLUGIN}, options) {}

 private:
  // The shipped server.ini with its database replaced.
  static std::string DemoServerIni(const std::string& connection) {
    const std::string ini = test::ReadFileText(std::string(VORLIN_SOURCE_DIR) + "/apps/server.ini");
    const std::string named = std::regex_replace(
        ini, std::regex("(RW_|R_)ConnectionString=Provider=SQLite;Data Source=demo\\.sqlite"),
        "$1ConnectionString=" + connection);
    if (named == ini) throw std::runtime_error("apps/server.ini names no demo.sqlite to replace:\n" + ini);
    return named;
  }
};

inline std::string SqliteCopy(TempDir& folder) {
  std::filesystem::copy_file(kDemoDir + "/demo.sqlite", folder.File("demo.sqlite"));
  return folder.File("demo.sqlite");
}

inline std::string PostgresDemoDatabase() {
  PostgresServer& postgres = PostgresServer::Shared();
  const std::string database = postgres.CreateDatabase();
  TADOConnection(postgres.ConnectionString(), database).Execute(test::ReadFileText(kDemoDir + "/demo.sql"));
  return postgres.ConnectionString(database);
}

// The demo's rows as the build wrote them.
class DemoData {
 public:
  DemoData() : connection_("Provider=SQLite;Data Source=" + kDemoDir + "/demo.sqlite", "", 0, true) {}
  std::string Text(const std::string& sql) {
    TADOCommand command(connection_);
    command.SetCommandText(sql);
    return command.Open()->Fields(0).AsString();
  }
  // The raw bytes of the first column (a BLOB).
  std::string Bytes(const std::string& sql) {
    TADOCommand command(connection_);
    command.SetCommandText(sql);
    return command.Open()->Fields(0).Value().AsBytes();
  }
  int Count(const std::string& sql) { return std::stoi(Text("select count(*) " + sql)); }
  std::vector<std::string> Column(const std::string& sql) {
    TADOCommand command(connection_);
    command.SetCommandText(sql);
    std::vector<std::string> values;
    for (auto rows = command.Open(); !rows->Eof(); rows->Next()) values.push_back(rows->Fields(0).AsString());
    return values;
  }

 private:
  TADOConnection connection_;
};

inline DemoData& Data() {
  static DemoData data;
  return data;
}

inline bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The reference of a server log line that a page names ("E-1A2B3C4D"); ""
// when it names none.
inline std::string LogReference(const std::string& page) {
  std::smatch match;
  return std::regex_search(page, match, std::regex("E-[0-9A-F]{8}")) ? match.str() : std::string();
}

// The line of the server's log that carries reference; "" when none does.
inline std::string LogLine(const PageServer& server, const std::string& reference) {
  const std::string log = server.Log();
  const size_t at = reference.empty() ? std::string::npos : log.find(reference);
  if (at == std::string::npos) return {};
  const size_t newline = log.rfind('\n', at);
  const size_t begin = newline == std::string::npos ? 0 : newline + 1;
  const size_t end = log.find('\n', at);
  return log.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// One server per backend ("SQLite", "PostgreSQL"), shared by the tests of the program.
inline DemoServer& ServerOn(const std::string& backend) {
  static TempDir folder;
  static std::map<std::string, std::unique_ptr<DemoServer>> servers;
  std::unique_ptr<DemoServer>& server = servers[backend];
  if (!server) {
    server = std::make_unique<DemoServer>(backend == "SQLite" ? "Provider=SQLite;Data Source=" + SqliteCopy(folder)
                                                              : PostgresDemoDatabase());
  }
  return *server;
}

inline BrowserClient LogIn(const PageServer& server, const Account& account) {
  return LogIn(server, account.user, account.password);
}

inline std::string List(const std::string& id, const std::string& query = {}) {
  return "/ShowList?ID=" + FormEncode(id) + (query.empty() ? "" : "&" + query);
}

}  // namespace vorlin::testing

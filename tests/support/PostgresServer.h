// A real PostgreSQL server for tests: initdb into a temporary folder, run by
// the unprivileged "postgres" account when the tests run as root, listening
// on a free loopback port and a unix socket in the same folder. One server
// per test program (Shared()), stopped when the program ends.
#pragma once

#include <memory>
#include <string>

#include "tests/support/TempDir.h"

namespace vorlin::testing {

class PostgresServer {
 public:
  // The program's server, started on first use. Throws when PostgreSQL's
  // programs are missing or the server does not start.
  static PostgresServer& Shared();

  PostgresServer();
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  int Port() const { return port_; }
  const std::string& SocketDir() const { return socketDir_; }
  // "Provider=PostgreSQL;Data Source=127.0.0.1:PORT;Initial Catalog=DB;User ID=postgres".
  std::string ConnectionString(const std::string& database = "postgres") const;
  // A new empty database with a unique name; returns the name.
  std::string CreateDatabase();

  // Stops and starts the same cluster (tests of a lost server).
  void Stop();
  void Start();
  bool Running() const { return running_; }

 private:
  void RunTool(const std::string& tool, const std::string& args) const;
  void StartWatchdog();

  TempDir dir_;
  std::string bin_;
  std::string dataDir_;
  std::string socketDir_;
  int port_ = 0;
  bool running_ = false;
  int databases_ = 0;
  int watchdogFd_ = -1;
};

}  // namespace vorlin::testing

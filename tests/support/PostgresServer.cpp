#include "tests/support/PostgresServer.h"

#include <libpq-fe.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "tests/support/Ports.h"

namespace vorlin::testing {

namespace fs = std::filesystem;

namespace {

// The newest installed server's programs, else whatever PATH offers.
std::string FindBinDir() {
  std::string best;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec))
    if (fs::exists(entry.path() / "bin" / "initdb") && entry.path().string() > best) best = entry.path().string();
  return best.empty() ? std::string() : best + "/bin/";
}

void ChownToPostgres(const std::string& path) {
  if (::geteuid() != 0) return;
  passwd* pw = ::getpwnam("postgres");
  if (!pw) throw std::runtime_error("PostgreSQL tests run as root need the 'postgres' account");
  if (::chown(path.c_str(), pw->pw_uid, pw->pw_gid) != 0) throw std::runtime_error("chown failed: " + path);
}

}  // namespace

PostgresServer& PostgresServer::Shared() {
  static PostgresServer server;
  return server;
}

PostgresServer::PostgresServer() : bin_(FindBinDir()) {
  ChownToPostgres(dir_.Path());
  dataDir_ = dir_.File("data");
  socketDir_ = dir_.Path();
  port_ = FreeLoopbackPort();
  RunTool("initdb", "-D " + dataDir_ + " -A trust -U postgres -E UTF8 --locale=C --lc-ctype=C.UTF-8 --no-sync >" + dir_.File("initdb.log") +
                        " 2>&1");
  StartWatchdog();
  Start();
}

// A test program that crashes or is killed runs no destructors; a child
// process waits for the program's end and then stops the server and removes
// its folder, so no server outlives its tests.
void PostgresServer::StartWatchdog() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Everything the child needs is prepared before fork: it may only make system calls.
  std::string script = bin_ + "pg_ctl -D " + dataDir_ + " -m immediate -w -s stop >/dev/null 2>&1; rm -rf " + dir_.Path();
  passwd* pw = ::geteuid() == 0 ? ::getpwnam("postgres") : nullptr;
  uid_t uid = pw ? pw->pw_uid : ::geteuid();
  gid_t gid = pw ? pw->pw_gid : ::getegid();
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(fds[1]);
    char byte;
    while (::read(fds[0], &byte, 1) != 0) {
    }
    if (::access(dataDir_.c_str(), F_OK) != 0) ::_exit(0);  // the program cleaned up itself
    if (::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(126);
    ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[0]);
  watchdogFd_ = fds[1];  // never written; closing it (also by the kernel on exit) wakes the child
}

PostgresServer::~PostgresServer() {
  if (running_) {
    try {
      Stop();
    } catch (...) {
    }
  }
  std::error_code ec;
  fs::remove_all(dataDir_, ec);
  if (watchdogFd_ >= 0) ::close(watchdogFd_);
}

void PostgresServer::RunTool(const std::string& tool, const std::string& args) const {
  std::string command = bin_ + tool + " " + args;
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (watchdogFd_ >= 0) ::close(watchdogFd_);
    // The server refuses to run as root; the tools run as its own account.
    if (::geteuid() == 0) {
      passwd* pw = ::getpwnam("postgres");
      if (!pw || ::setgid(pw->pw_gid) != 0 || ::setuid(pw->pw_uid) != 0) ::_exit(126);
    }
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("'" + command + "' failed; see " + dir_.Path());
}

void PostgresServer::Start() {
  // Durability is of no use to a throw-away cluster; it only costs time.
  RunTool("pg_ctl", "-D " + dataDir_ + " -l " + dir_.File("server.log") + " -w -s -o \"-p " + std::to_string(port_) +
                        " -k " + socketDir_ + " -h 127.0.0.1 -c fsync=off -c full_page_writes=off" +
                        " -c synchronous_commit=off -c max_connections=200\" start");
  running_ = true;
}

void PostgresServer::Stop() {
  RunTool("pg_ctl", "-D " + dataDir_ + " -m fast -w -s stop");
  running_ = false;
}

std::string PostgresServer::ConnectionString(const std::string& database) const {
  return "Provider=PostgreSQL;Data Source=127.0.0.1:" + std::to_string(port_) + ";Initial Catalog=" + database +
         ";User ID=postgres";
}

std::string PostgresServer::CreateDatabase() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::string name = "test_" + std::to_string(++databases_);
  std::string conninfo = "host=127.0.0.1 port=" + std::to_string(port_) + " dbname=postgres user=postgres";
  PGconn* conn = PQconnectdb(conninfo.c_str());
  PGresult* r = PQexec(conn, ("CREATE DATABASE " + name + " TEMPLATE template0").c_str());
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  std::string error = PQerrorMessage(conn);
  PQclear(r);
  PQfinish(conn);
  if (!ok) throw std::runtime_error("CREATE DATABASE failed: " + error);
  return name;
}

}  // namespace vorlin::testing

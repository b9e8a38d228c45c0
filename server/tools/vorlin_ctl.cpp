// The operator's monitoring tool: asks the server that runs as the service
// for an application folder to report its state or to disconnect its
// clients, the way the service manager's control codes do.
//   vorlin_ctl status|disconnect [--home DIR]
// The server is the one that holds the instance lock of the application
// folder; its reply (the state, or the number of client connections it
// closed) is read from the control pipe in $RUNTIME_DIRECTORY, else in the
// application folder, where the server writes it.
// Exit codes: 0 done, 1 no running server or no answer, 2 bad command line.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "platform/core/AppPaths.h"
#include "platform/service/ControlPipe.h"
#include "platform/service/InstanceLock.h"

namespace vorlin {
namespace {

constexpr char kServiceName[] = "LXRVorlin_Service";
constexpr char kInstanceLockName[] = "LXRVorlin_APP";
constexpr std::chrono::milliseconds kReplyWait{5000};
// The control code that asks the service to disconnect and report (see the
// server's control handler).
constexpr int kControlDisconnectAndReport = 130;

int Usage() {
  std::fprintf(stderr, "Použití: vorlin_ctl status|disconnect [--home ADRESÁŘ]\n");
  return 2;
}

int32_t CountOf(const std::string& reply) {
  uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(reply[static_cast<size_t>(i)]);
  return static_cast<int32_t>(bits);
}

// The reply of the state request in words.
int PrintState(const std::string& reply) {
  if (reply.size() < 4) {
    std::fprintf(stderr, "Server poslal neúplnou odpověď (%zu B).\n", reply.size());
    return 1;
  }
  int32_t count = CountOf(reply);
  if (count < 0)
    std::printf("Server běží (klienti se nepočítají).\n");
  else if (count == 0)
    std::printf("Server stojí.\n");
  else
    std::printf("Server běží, připojení klienti: %d\n%s", count, reply.substr(4).c_str());
  return 0;
}

int Status(pid_t pid) {
  std::string pipe = ControlPipePath(kServiceName);
  ::kill(pid, SIGUSR2);
  std::optional<std::string> reply = ReadReplyFromFifo(pipe, kReplyWait);
  if (!reply) {
    std::fprintf(stderr,
                 "Server (PID %d) neodpověděl do %lld s na %s. Stav hlásí jen server spuštěný jako služba.\n",
                 static_cast<int>(pid), static_cast<long long>(kReplyWait.count() / 1000), pipe.c_str());
    return 1;
  }
  return PrintState(*reply);
}

// Asks for code 130 (a SIGUSR1 that carries the code): the server closes
// its client connections and answers on the control pipe how many.
int Disconnect(pid_t pid) {
  std::string pipe = ControlPipePath(kServiceName);
  sigval value{};
  value.sival_int = kControlDisconnectAndReport;
  if (::sigqueue(pid, SIGUSR1, value) != 0) {
    std::fprintf(stderr, "Serveru (PID %d) nelze poslat signál: %s\n", static_cast<int>(pid), std::strerror(errno));
    return 1;
  }
  std::optional<std::string> reply = ReadReplyFromFifo(pipe, kReplyWait);
  if (!reply || reply->size() < 4) {
    std::fprintf(stderr,
                 "Server (PID %d) neodpověděl do %lld s na %s. Klienty odpojí jen server spuštěný jako služba.\n",
                 static_cast<int>(pid), static_cast<long long>(kReplyWait.count() / 1000), pipe.c_str());
    return 1;
  }
  const int32_t closed = CountOf(*reply);
  if (closed < 0) {
    std::fprintf(stderr, "Server (PID %d) nemá jak klienty odpojit.\n", static_cast<int>(pid));
    return 1;
  }
  std::printf("Server (PID %d) odpojil klienty, uzavřená spojení: %d\n", static_cast<int>(pid), closed);
  return 0;
}

int Main(int argc, char** argv) {
  InitAppPaths(argc, argv);
  if (argc != 2) return Usage();
  std::string command = argv[1];
  if (command != "status" && command != "disconnect") return Usage();
  pid_t pid = TInstanceLock::RunningHolder(PathInProgramFolder(std::string(kInstanceLockName) + ".lock"));
  if (pid == 0) {
    std::fprintf(stderr, "V adresáři %s neběží žádný server Vorlin.\n", ProgramFolder().c_str());
    return 1;
  }
  return command == "status" ? Status(pid) : Disconnect(pid);
}

}  // namespace
}  // namespace vorlin

int main(int argc, char** argv) {
  try {
    return vorlin::Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

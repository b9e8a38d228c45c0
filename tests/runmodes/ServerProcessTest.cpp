// The server program in its run modes, as real child processes with their
// own application folder, unit folder and loopback ports.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

#include "tests/support/ChildProcess.h"
#include "tests/support/HttpClient.h"
#include "tests/support/NotifySocket.h"
#include "tests/support/TempDir.h"
#include "platform/service/ControlPipe.h"
#include "platform/service/InstanceLock.h"
#include "platform/service/UnitFile.h"

namespace vorlin {
namespace {

namespace fs = std::filesystem;
using test::TChildProcess;
using namespace std::chrono_literals;

constexpr char kUnit[] = "LXRVorlin_Service.service";

// An application folder with vorlin.ini and a static file, and a unit folder.
class ServerProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_.File("www"));
    fs::create_directories(home_.File("units"));
    home_.Write("www/a.txt", "static");
    WriteOptions(test::FreePort());
  }

  void WriteOptions(int port) {
    port_ = port;
    home_.Write("vorlin.ini", "[OPTIONS]\nPort=" + std::to_string(port) +
                                  "\nSSLPort=0\nDOCROOT=www\nFILES=txt\nIPALLOW=*\nLogRequests=0\n");
  }

  std::map<std::string, std::string> Env() const { return {{"VORLIN_UNIT_DIR", home_.File("units")}}; }

  std::vector<std::string> Args(std::vector<std::string> switches) const {
    std::vector<std::string> args{"--home", home_.Path()};
    args.insert(args.end(), switches.begin(), switches.end());
    return args;
  }

  int Run(std::vector<std::string> switches, std::string* out = nullptr, std::string* err = nullptr) {
    return test::RunServer(Args(std::move(switches)), Env(), output_.Path(), out, err);
  }

  std::unique_ptr<TChildProcess> Start(std::vector<std::string> switches,
                                       std::map<std::string, std::string> env = {}) {
    std::vector<std::string> argv{VORLIN_SVC_PATH};
    for (const std::string& a : Args(std::move(switches))) argv.push_back(a);
    env.merge(Env());
    return std::make_unique<TChildProcess>(argv, env, output_.Path());
  }

  std::string RunningLine() const { return "Vorlin server běží na portu " + std::to_string(port_) + "\n"; }

  // Starts the console program and waits until it reports that it serves.
  std::unique_ptr<TChildProcess> StartConsole() {
    auto server = Start({});
    bool up = test::WaitUntil([&] { return server->Stdout().find(RunningLine()) != std::string::npos; });
    EXPECT_TRUE(up) << "stdout: " << server->Stdout() << "\nstderr: " << server->Stderr();
    return server;
  }

  std::string UnitPath() const { return home_.File("units/") + kUnit; }
  std::string WantsLink() const { return home_.File("units/multi-user.target.wants/") + kUnit; }

  testing::TempDir home_;
  testing::TempDir output_;
  int port_ = 0;
};

class InstallSwitches : public ServerProcessTest, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(InstallSwitches, InstallWritesTheUnitAndUninstallRemovesIt) {
  std::string out, err;
  ASSERT_EQ(Run(GetParam(), &out, &err), 0) << err;
  EXPECT_EQ(out, "Service installed successfully\n");
  EXPECT_EQ(err, "");
  TUnitFile unit = TUnitFile::LoadFromFile(UnitPath());
  std::string program = fs::canonical(VORLIN_SVC_PATH).string();
  EXPECT_EQ(unit.Value("Service", "ExecStart"),
            QuoteExecWord(program) + " --home " + QuoteExecWord(home_.Path()) + " -AS_SERVICE");
  EXPECT_EQ(unit.Value("Service", "ExecReload"), "/bin/kill -HUP $MAINPID");
  EXPECT_EQ(unit.Value("Unit", "Description"), "LXRVorlin_Service");
  EXPECT_EQ(unit.Value("Install", "WantedBy"), "multi-user.target");
  EXPECT_EQ(fs::read_symlink(WantsLink()), UnitPath());
  EXPECT_FALSE(fs::exists(home_.File("LXRVorlin_APP.lock")));  // no instance check when installing

  ASSERT_EQ(Run({"-UNINSTALL"}, &out, &err), 0) << err;
  EXPECT_EQ(out, "Service uninstalled successfully\n");
  EXPECT_EQ(err, "");
  EXPECT_FALSE(fs::exists(UnitPath()));
  EXPECT_FALSE(fs::is_symlink(WantsLink()));
}

INSTANTIATE_TEST_SUITE_P(Spellings, InstallSwitches,
                         ::testing::Values(std::vector<std::string>{"-INSTALL"}, std::vector<std::string>{"/install"},
                                           std::vector<std::string>{"\\Install"},
                                           std::vector<std::string>{"-as_service", "-install"}));

TEST_F(ServerProcessTest, FailedInstallAndUninstallAreReportedWithTheServiceName) {
  std::string out, err;
  ASSERT_EQ(Run({"-install"}, &out, &err), 0) << err;
  std::string installed = test::ReadFileText(UnitPath());

  EXPECT_EQ(Run({"-install"}, &out, &err), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "Service \"LXRVorlin_Service\" failed to install with error: \"The unit file " + UnitPath() +
                     " already exists\"\n");
  EXPECT_EQ(test::ReadFileText(UnitPath()), installed);

  ASSERT_EQ(Run({"-uninstall"}, &out, &err), 0) << err;
  EXPECT_EQ(Run({"-uninstall"}, &out, &err), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "Service \"LXRVorlin_Service\" failed to uninstall with error: \"The unit file " + UnitPath() +
                     " does not exist\"\n");
}

TEST_F(ServerProcessTest, SilentPrintsNothingButKeepsTheExitCode) {
  struct Step {
    std::vector<std::string> switches;
    int exitCode;
    bool unitAfter;
  };
  for (const Step& step : {Step{{"-install", "-silent"}, 0, true}, Step{{"/SILENT", "/INSTALL"}, 1, true},
                           Step{{"-uninstall", "\\silent"}, 0, false}, Step{{"-uninstall", "-silent"}, 1, false}}) {
    std::string out = "x", err = "x";
    EXPECT_EQ(Run(step.switches, &out, &err), step.exitCode) << step.switches[0];
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(fs::exists(UnitPath()), step.unitAfter);
  }
}

TEST_F(ServerProcessTest, SecondStartEndsAtOnceWhileTheFirstServes) {
  auto first = StartConsole();
  ASSERT_TRUE(test::AnswersHttp(port_));

  // A second start does not serve: it says so and fails, in both modes.
  for (const std::vector<std::string>& switches : {std::vector<std::string>{}, std::vector<std::string>{"-as_service"}}) {
    std::string out, err;
    EXPECT_EQ(Run(switches, &out, &err), 1);
    EXPECT_EQ(err, "LXRVorlin: Server je již spuštěn \n");
    EXPECT_EQ(out, "");
  }

  EXPECT_TRUE(first->Running());
  EXPECT_TRUE(test::AnswersHttp(port_));
  first->Signal(SIGTERM);
  EXPECT_EQ(first->WaitExit(), 0);
}

class ConsoleEndSignal : public ServerProcessTest, public ::testing::WithParamInterface<int> {};

TEST_P(ConsoleEndSignal, ConsoleShowsThePortAndEndsCleanly) {
  auto server = StartConsole();
  EXPECT_TRUE(test::AnswersHttp(port_));
  server->Signal(GetParam());
  EXPECT_EQ(server->WaitExit(), 0) << server->Stderr();
  EXPECT_EQ(server->Stdout(), RunningLine());
  EXPECT_EQ(server->Stderr(), "");
  EXPECT_FALSE(test::AnswersHttp(port_));
  // The lock went with the process: a new start succeeds.
  auto again = StartConsole();
  again->Signal(SIGTERM);
  EXPECT_EQ(again->WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, ConsoleEndSignal, ::testing::Values(SIGTERM, SIGINT));

// A loopback listener that holds a port so that the server cannot bind it.
class PortBlocker {
 public:
  explicit PortBlocker(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 4) == 0;
  }
  ~PortBlocker() { ::close(fd_); }
  bool Bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

// A console start that cannot listen ends at once with the reason and a
// failure status, rather than living on without serving.
TEST_F(ServerProcessTest, ConsoleStartThatCannotListenEndsWithTheReason) {
  PortBlocker blocker(port_);
  ASSERT_TRUE(blocker.Bound());
  std::string out, err;
  EXPECT_EQ(Run({}, &out, &err), 1);
  EXPECT_NE(err.find("Could not bind socket on port " + std::to_string(port_)), std::string::npos) << err;
  EXPECT_EQ(out, "");

  home_.Write("vorlin.ini", "[OPTIONS]\nPort=0\nDOCROOT=www\n");
  EXPECT_EQ(Run({}, &out, &err), 1);
  EXPECT_EQ(err, "no listener is open (every port is 0 or none could be opened)\n");
}

// A port that is no number or no port stops the start in both modes, with
// the key named; nothing listens anywhere.
TEST_F(ServerProcessTest, PortThatIsNoPortStopsTheStart) {
  struct Case {
    const char* line;
    const char* key;
  } cases[] = {{"Port=99999", "Port"}, {"Port=-1", "Port"}, {"Port=abc", "Port"},
               {"SSLPort=65536", "SSLPort"}, {"MorePorts=8081,70000", "MorePorts"}};
  for (const Case& c : cases) {
    for (const std::vector<std::string>& switches : {std::vector<std::string>{}, std::vector<std::string>{"-AS_SERVICE"}}) {
      SCOPED_TRACE(std::string(c.line) + (switches.empty() ? " console" : " service"));
      home_.Write("vorlin.ini", std::string("[OPTIONS]\nDOCROOT=www\n") + c.line + "\n");
      std::string out, err;
      EXPECT_EQ(Run(switches, &out, &err), 1);
      EXPECT_NE(err.find(home_.File("vorlin.ini") + ": " + c.key + ": "), std::string::npos) << err;
    }
  }
}

TEST_F(ServerProcessTest, ServiceWithoutAnyPortDoesNotStart) {
  home_.Write("vorlin.ini", "[OPTIONS]\nPort=0\nDOCROOT=www\n");
  std::string out, err;
  int code = Run({"-AS_SERVICE"}, &out, &err);
  EXPECT_NE(code, 0);
  EXPECT_NE(code, -1) << "still running";
  EXPECT_EQ(err, "Service \"LXRVorlin_Service\" failed to start: no listener is open (every port is 0 or none "
                 "could be opened)\n");
  EXPECT_EQ(out, "");
}

TEST_F(ServerProcessTest, ServiceWhoseListenerFailsReportsTheError) {
  PortBlocker blocker(port_);
  ASSERT_TRUE(blocker.Bound());
  std::string out, err;
  int code = Run({"-AS_SERVICE"}, &out, &err);
  EXPECT_NE(code, 0);
  EXPECT_NE(code, -1) << "still running";
  EXPECT_EQ(err.rfind("Service \"LXRVorlin_Service\" failed to start with error: \"", 0), 0u) << err;
  EXPECT_EQ(out, "");
}

using test::NotifySocket;

TEST_F(ServerProcessTest, ServicePausesAndContinuesWithFreshOptions) {
  NotifySocket notify(output_.File("notify"));
  auto server = Start({"-as_service"}, {{"NOTIFY_SOCKET", notify.Path()}});
  ASSERT_TRUE(notify.WaitFor("READY=1")) << server->Stderr();
  EXPECT_TRUE(notify.WaitFor("STATUS=Running: " + RunningLine().substr(0, RunningLine().size() - 1)));
  EXPECT_TRUE(test::AnswersHttp(port_));
  int oldPort = port_;

  server->Signal(SIGTSTP);
  EXPECT_TRUE(notify.WaitFor("STATUS=Paused: Vorlin server stojí")) << notify.Received();
  EXPECT_FALSE(test::AnswersHttp(oldPort));
  EXPECT_TRUE(server->Running());

  WriteOptions(test::FreePort());
  server->Signal(SIGCONT);
  EXPECT_TRUE(notify.WaitFor("STATUS=Running: Vorlin server běží na portu " + std::to_string(port_)))
      << notify.Received();
  EXPECT_TRUE(test::AnswersHttp(port_));
  EXPECT_FALSE(test::AnswersHttp(oldPort));

  server->Signal(SIGTERM);
  EXPECT_EQ(server->WaitExit(), 0) << server->Stderr();
  EXPECT_TRUE(notify.WaitFor("STOPPING=1"));
  EXPECT_EQ(server->Stdout(), "");
  EXPECT_EQ(server->Stderr(), "");
}

// Options that a page has been built from are read again after a pause: the
// listener's port as well as the web options' sections.
TEST_F(ServerProcessTest, PauseAfterAPageReadsTheChangedOptionsOnContinue) {
  const fs::path apps = fs::path(VORLIN_SOURCE_DIR) / "apps";
  fs::copy(apps / "vorlin0.ini", home_.File("vorlin0.ini"));
  fs::copy(apps / "templates", home_.File("templates"), fs::copy_options::recursive);
  home_.Write("templates/first.html", "first page");
  home_.Write("templates/second.html", "second page");
  const auto writeOptions = [this](int port, const std::string& page) {
    WriteOptions(port);
    home_.Write("vorlin.ini", home_.Read("vorlin.ini") + "[SIMPLEPAGES]\nX=" + page + "\n");
  };
  writeOptions(port_, "first.html");

  NotifySocket notify(output_.File("notify"));
  auto server = Start({"-as_service"}, {{"NOTIFY_SOCKET", notify.Path()}});
  ASSERT_TRUE(notify.WaitFor("READY=1")) << server->Stderr();
  EXPECT_NE(testing::HttpClient(port_).Get("/Page?ID=X").body.find("first page"), std::string::npos);

  server->Signal(SIGTSTP);
  ASSERT_TRUE(notify.WaitFor("STATUS=Paused")) << notify.Received();
  const int oldPort = port_;
  writeOptions(test::FreePort(), "second.html");
  server->Signal(SIGCONT);
  ASSERT_TRUE(notify.WaitFor("STATUS=Running: Vorlin server běží na portu " + std::to_string(port_)))
      << notify.Received();
  EXPECT_NE(testing::HttpClient(port_).Get("/Page?ID=X").body.find("second page"), std::string::npos);
  EXPECT_FALSE(test::AnswersHttp(oldPort));

  server->Signal(SIGTERM);
  EXPECT_EQ(server->WaitExit(), 0) << server->Stderr();
}

// The service's control codes through signals, with the reply read from
// the control pipe the way a monitoring program reads it.
class ServiceControlTest : public ServerProcessTest {
 protected:
  const std::string kRunning{"\xFF\xFF\xFF\xFF", 4};
  const std::string kStopped{"\x00\x00\x00\x00", 4};

  std::string Pipe() const { return home_.File("lxr_pipe_LXRVorlin_Service"); }
  std::string LockFile() const { return home_.File("LXRVorlin_APP.lock"); }

  // A service child that has reported readiness. The pipe is in the
  // application folder unless the test names a runtime folder.
  std::unique_ptr<TChildProcess> StartService(std::map<std::string, std::string> env = {}) {
    env.emplace("RUNTIME_DIRECTORY", "");
    env["NOTIFY_SOCKET"] = notify_.Path();
    auto server = Start({"-as_service"}, env);
    EXPECT_TRUE(notify_.WaitFor("READY=1")) << server->Stderr();
    return server;
  }

  std::optional<std::string> AskState(TChildProcess& server, const std::string& pipe) {
    server.Signal(SIGUSR2);
    return ReadReplyFromFifo(pipe, 5s);
  }

  struct CtlResult {
    int code;
    std::string out, err;
  };
  CtlResult Ctl(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    env.emplace("RUNTIME_DIRECTORY", "");
    std::vector<std::string> argv{VORLIN_CTL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    TChildProcess ctl(argv, env, output_.Path());
    int code = ctl.WaitExit();
    return {code, ctl.Stdout(), ctl.Stderr()};
  }
  CtlResult CtlHere(const std::string& command, std::map<std::string, std::string> env = {}) {
    return Ctl({command, "--home", home_.Path()}, std::move(env));
  }

  NotifySocket notify_{output_.File("notify")};
};

TEST_F(ServiceControlTest, StateReplyIsMinusOneWhileRunningAndZeroWhilePaused) {
  auto server = StartService();
  EXPECT_EQ(TInstanceLock::RunningHolder(LockFile()), server->Pid());
  EXPECT_EQ(AskState(*server, Pipe()), kRunning);

  server->Signal(SIGTSTP);
  ASSERT_TRUE(notify_.WaitFor("STATUS=Paused")) << notify_.Received();
  EXPECT_EQ(AskState(*server, Pipe()), kStopped);

  // Code 128 changes nothing visible; the service goes on answering.
  server->Signal(SIGUSR1);
  server->Signal(SIGCONT);
  ASSERT_TRUE(notify_.WaitFor("STATUS=Running")) << notify_.Received();
  EXPECT_EQ(AskState(*server, Pipe()), kRunning);
  EXPECT_TRUE(test::AnswersHttp(port_));

  server->Signal(SIGTERM);
  EXPECT_EQ(server->WaitExit(), 0) << server->Stderr();
  EXPECT_EQ(server->Stderr(), "");
  EXPECT_FALSE(fs::exists(fs::symlink_status(Pipe())));
}

TEST_F(ServiceControlTest, CtlPrintsTheStateInWordsAndPassesTheDisconnect) {
  const std::string runtime = output_.Path();
  auto server = StartService({{"RUNTIME_DIRECTORY", runtime}});
  CtlResult status = CtlHere("status", {{"RUNTIME_DIRECTORY", runtime}});
  EXPECT_EQ(status.code, 0) << status.err;
  EXPECT_EQ(status.out, "Server běží (klienti se nepočítají).\n");
  EXPECT_EQ(status.err, "");

  CtlResult disconnect = CtlHere("disconnect", {{"RUNTIME_DIRECTORY", runtime}});
  EXPECT_EQ(disconnect.code, 0) << disconnect.err;
  EXPECT_EQ(disconnect.out,
            "Server (PID " + std::to_string(server->Pid()) + ") odpojil klienty, uzavřená spojení: 0\n");

  server->Signal(SIGTSTP);
  ASSERT_TRUE(notify_.WaitFor("STATUS=Paused")) << notify_.Received();
  status = CtlHere("status", {{"RUNTIME_DIRECTORY", runtime}});
  EXPECT_EQ(status.code, 0) << status.err;
  EXPECT_EQ(status.out, "Server stojí.\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(Pipe())));  // the pipe was in the runtime folder

  EXPECT_TRUE(server->Running());
  server->Signal(SIGTERM);
  EXPECT_EQ(server->WaitExit(), 0) << server->Stderr();
}

// The operator's disconnect closes every client connection, kept-alive idle
// ones included, says how many, and the service serves new ones.
TEST_F(ServiceControlTest, CtlDisconnectClosesTheClientConnectionsAndSaysHowMany) {
  auto server = StartService();
  std::vector<std::unique_ptr<testing::HttpConnection>> clients;
  for (int i = 0; i < 10; ++i) {
    clients.push_back(std::make_unique<testing::HttpConnection>(port_));
    ASSERT_TRUE(clients.back()->Send("GET /a.txt HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_EQ(clients.back()->ReadAnswer().status, 200);
  }
  CtlResult disconnect = CtlHere("disconnect");
  EXPECT_EQ(disconnect.code, 0) << disconnect.err;
  EXPECT_EQ(disconnect.out,
            "Server (PID " + std::to_string(server->Pid()) + ") odpojil klienty, uzavřená spojení: 10\n");
  for (auto& client : clients) EXPECT_TRUE(client->ClosedWithoutAnswer(5s));
  EXPECT_TRUE(test::AnswersHttp(port_));
  server->Signal(SIGTERM);
  EXPECT_EQ(server->WaitExit(), 0) << server->Stderr();
}

// A hang-up reads the configuration again, as daemons do (the manager sees
// RELOADING and READY); requests on their way in are answered, not cut.
TEST_F(ServiceControlTest, HangUpReloadsWithoutCuttingRequestsInFlight) {
  auto server = StartService();
  std::vector<std::unique_ptr<testing::HttpConnection>> inFlight;
  for (int i = 0; i < 4; ++i) {
    inFlight.push_back(std::make_unique<testing::HttpConnection>(port_));
    ASSERT_TRUE(inFlight.back()->Send("GET /a.txt HTTP/1.1\r\nHost: x\r\n"));
  }
  server->Signal(SIGHUP);
  ASSERT_TRUE(notify_.WaitFor("RELOADING=1")) << notify_.Received() << server->Stderr();
  ASSERT_TRUE(notify_.WaitFor("READY=1")) << notify_.Received();
  for (auto& request : inFlight) {
    ASSERT_TRUE(request->Send("\r\n"));
    testing::HttpAnswer answer = request->ReadAnswer();
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "static");
  }
  EXPECT_TRUE(server->Running());
  server->Signal(SIGTERM);
  EXPECT_EQ(server->WaitExit(), 0) << server->Stderr();
  EXPECT_EQ(server->Stderr(), "");
}

// A full disk under the request log (the day's file is /dev/full, where
// every write fails with ENOSPC): requests are served, the lines are
// counted, the operator hears once; with space again, a reload writes the
// next line and tells how many were lost.
TEST_F(ServiceControlTest, FullLogDiskCostsLinesNotRequestsAndTheLogResumes) {
  home_.Write("vorlin.ini", "[OPTIONS]\nPort=" + std::to_string(port_) +
                                "\nDOCROOT=www\nFILES=txt\nLogRequests=1\nLogRequestsFolder=logs\n");
  fs::create_directories(home_.File("logs"));
  std::vector<std::string> files;
  for (std::time_t at : {std::time(nullptr), std::time(nullptr) + 24 * 3600}) {
    std::tm t{};
    localtime_r(&at, &t);
    char name[32];
    std::snprintf(name, sizeof name, "logs/vo%.2d%.2d%.2d.log", t.tm_year % 100, t.tm_mon + 1, t.tm_mday);
    files.push_back(home_.File(name));
    fs::create_symlink("/dev/full", files.back());
  }
  auto server = StartService();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(testing::HttpClient(port_).Get("/a.txt").status, 200);
  const std::string full = "cannot be written (No space left on device)";
  const std::string err = server->Stderr();
  EXPECT_NE(err.find(full), std::string::npos) << err;
  EXPECT_EQ(err.find(full), err.rfind(full)) << err;  // once

  for (const std::string& file : files) fs::remove(file);
  server->Signal(SIGHUP);
  ASSERT_TRUE(notify_.WaitFor("READY=1")) << notify_.Received();
  EXPECT_EQ(testing::HttpClient(port_).Get("/a.txt?back").status, 200);
  std::string written;
  for (const std::string& file : files) written += test::ReadFileText(file);
  EXPECT_NE(written.find("GET /a.txt?back HTTP/1.1"), std::string::npos) << written;
  EXPECT_NE(server->Stderr().find("is written again; 3 lines could not be written"), std::string::npos)
      << server->Stderr();
  server->Signal(SIGTERM);
  EXPECT_EQ(server->WaitExit(), 0) << server->Stderr();
}

// While the first reply waits for its reader, a second request is lost: the
// reader gets the running state although the server was paused since.
TEST_F(ServiceControlTest, ASecondRequestWhileTheFirstReplyWaitsIsLost) {
  auto server = StartService();
  server->Signal(SIGUSR2);
  ASSERT_TRUE(test::WaitUntil([&] { return fs::is_fifo(Pipe()); }));
  server->Signal(SIGTSTP);
  ASSERT_TRUE(notify_.WaitFor("STATUS=Paused")) << notify_.Received();
  server->Signal(SIGUSR2);
  EXPECT_EQ(ReadReplyFromFifo(Pipe(), 5s), kRunning);
  // The next request after the reader took the first reply is answered.
  EXPECT_TRUE(test::WaitUntil([&] { return !fs::exists(fs::symlink_status(Pipe())); }));
  EXPECT_EQ(AskState(*server, Pipe()), kStopped);
  server->Signal(SIGTERM);
  EXPECT_EQ(server->WaitExit(), 0) << server->Stderr();
}

// A reader that opens the pipe and closes it at once, and a regular file
// left in place of the pipe: the service goes on and answers the next one.
TEST_F(ServiceControlTest, AnEarlyLeavingReaderAndAStaleFileDoNotHarmTheService) {
  home_.Write("lxr_pipe_LXRVorlin_Service", "left over");
  auto server = StartService();
  server->Signal(SIGUSR2);
  ASSERT_TRUE(test::WaitUntil([&] { return fs::is_fifo(Pipe()); }));
  int fd = ::open(Pipe().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_TRUE(test::WaitUntil([&] { return AskState(*server, Pipe()) == kRunning; }));
  EXPECT_TRUE(server->Running());
  server->Signal(SIGTERM);
  EXPECT_EQ(server->WaitExit(), 0) << server->Stderr();
  EXPECT_EQ(server->Stderr(), "");
}

// Codes that arrive while the service starts wait for the start's end; a
// code that arrives with the stop is dropped with the process.
TEST_F(ServiceControlTest, CodesDuringStartAndStopNeitherCrashNorHang) {
  auto server = Start({"-as_service"}, {{"NOTIFY_SOCKET", notify_.Path()}, {"RUNTIME_DIRECTORY", ""}});
  ASSERT_TRUE(test::WaitUntil([&] { return TInstanceLock::RunningHolder(LockFile()) == server->Pid(); }));
  server->Signal(SIGUSR1);
  server->Signal(SIGUSR2);
  EXPECT_EQ(ReadReplyFromFifo(Pipe(), 5s), kRunning);
  EXPECT_TRUE(notify_.WaitFor("READY=1"));

  server->Signal(SIGTERM);
  server->Signal(SIGUSR2);
  server->Signal(SIGUSR1);
  EXPECT_EQ(server->WaitExit(), 0) << server->Stderr();
  EXPECT_EQ(server->Stderr(), "");
}

TEST_F(ServiceControlTest, CtlWithoutARunningServerSaysSoAndSignalsNobody) {
  CtlResult status = CtlHere("status");
  EXPECT_EQ(status.code, 1);
  EXPECT_EQ(status.err, "V adresáři " + home_.Path() + " neběží žádný server Vorlin.\n");
  EXPECT_EQ(status.out, "");
  // A lock file left by an ended server naming a process that lives (this
  // test): that process holds no lock and must not get the signal.
  home_.Write("LXRVorlin_APP.lock", std::to_string(::getpid()) + "\n");
  EXPECT_EQ(CtlHere("status").code, 1);
  EXPECT_EQ(CtlHere("disconnect").code, 1);

  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"restart"},
                                               std::vector<std::string>{"status", "now"}}) {
    CtlResult bad = Ctl(args);
    EXPECT_EQ(bad.code, 2);
    EXPECT_EQ(bad.err, "Použití: vorlin_ctl status|disconnect [--home ADRESÁŘ]\n");
  }
}

// The desktop program keeps the codes blocked: it survives them, and the
// tool reports that no answer came.
TEST_F(ServiceControlTest, TheDesktopProgramDoesNotAnswerButSurvives) {
  auto server = StartConsole();
  CtlResult status = CtlHere("status");
  EXPECT_EQ(status.code, 1);
  EXPECT_NE(status.err.find("neodpověděl"), std::string::npos) << status.err;
  CtlResult disconnect = CtlHere("disconnect");
  EXPECT_EQ(disconnect.code, 1);
  EXPECT_NE(disconnect.err.find("neodpověděl"), std::string::npos) << disconnect.err;
  EXPECT_TRUE(server->Running());
  EXPECT_TRUE(test::AnswersHttp(port_));
  server->Signal(SIGTERM);
  EXPECT_EQ(server->WaitExit(), 0);
}

}  // namespace
}  // namespace vorlin

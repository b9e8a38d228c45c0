// The control pipe: the FIFO that carries one reply to one reader, the state
// reply of the service's control handler, and tPipesThread's rule that a
// reply waiting for its reader makes the next one give up.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/service/ControlPipe.h"
#include "server/host/SvcBase.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestAdapter.h"

namespace vorlin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TTestAdapter;

const std::string kReply("\xFF\xFF\xFF\xFF", 4);

class FifoTest : public ::testing::Test {
 protected:
  std::string Pipe() const { return folder_.File("lxr_pipe_LXRVorlin_Service"); }

  std::future<TPipeOutcome> Serve(std::string data, std::chrono::milliseconds wait = 5s) {
    return std::async(std::launch::async, [this, data = std::move(data), wait] {
      return ServeReplyOnFifo(Pipe(), data, wait);
    });
  }

  bool FifoExists() const {
    struct stat st;
    return ::lstat(Pipe().c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
  }

  testing::TempDir folder_;
};

TEST_F(FifoTest, OneReaderGetsTheBytesFromAPrivateFifoThatIsRemovedAfterwards) {
  auto served = Serve(kReply + "a\r\n");
  ASSERT_TRUE(test::WaitUntil([&] { return FifoExists(); }));
  struct stat st;
  ASSERT_EQ(::lstat(Pipe().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadReplyFromFifo(Pipe(), 5s), kReply + "a\r\n");
  EXPECT_EQ(served.get(), TPipeOutcome::Delivered);
  EXPECT_FALSE(fs::exists(fs::symlink_status(Pipe())));
}

// Whatever an ended process or someone else left at the name is replaced;
// a symbolic link is removed as a link and its target stays as it was.
TEST_F(FifoTest, ReplacesWhatStandsAtTheNameWithoutFollowingIt) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> leave;
  };
  const std::string target = folder_.Write("target.txt", "keep me");
  const Case cases[] = {
      {"stale FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }},
      {"regular file", [](const std::string& p) { ASSERT_EQ(::close(::creat(p.c_str(), 0644)), 0); }},
      {"symlink to a file", [&](const std::string& p) { fs::create_symlink(target, p); }},
      {"dangling symlink", [&](const std::string& p) { fs::create_symlink(folder_.File("nowhere"), p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.leave(Pipe());
    auto served = Serve(kReply);
    EXPECT_EQ(ReadReplyFromFifo(Pipe(), 5s), kReply);
    EXPECT_EQ(served.get(), TPipeOutcome::Delivered);
    EXPECT_FALSE(fs::exists(fs::symlink_status(Pipe())));
  }
  EXPECT_EQ(folder_.Read("target.txt"), "keep me");
  EXPECT_FALSE(fs::exists(folder_.File("nowhere")));
}

TEST_F(FifoTest, AFolderOfThatNameIsLeftAlone) {
  fs::create_directory(Pipe());
  EXPECT_EQ(ServeReplyOnFifo(Pipe(), kReply, 5s), TPipeOutcome::CannotCreate);
  EXPECT_TRUE(fs::is_directory(Pipe()));
}

TEST_F(FifoTest, AReaderThatNeverComesEndsTheWaitAndTheFifoGoes) {
  EXPECT_EQ(ServeReplyOnFifo(Pipe(), kReply, 100ms), TPipeOutcome::NoReader);
  EXPECT_FALSE(fs::exists(fs::symlink_status(Pipe())));
  EXPECT_EQ(ReadReplyFromFifo(Pipe(), 100ms), std::nullopt);
}

// A reply larger than the pipe's buffer, and a reader that takes a few
// bytes and leaves: the writer learns it from the write and the process
// gets no SIGPIPE, even where nobody ignores that signal.
TEST_F(FifoTest, AReaderThatLeavesEarlyEndsTheReplyWithoutASignal) {
  struct sigaction old {};
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &byDefault, &old);
  auto served = Serve(std::string(4 << 20, 'x'));
  ASSERT_TRUE(test::WaitUntil([&] { return FifoExists(); }));
  int fd = ::open(Pipe().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  char some[16];
  EXPECT_EQ(::read(fd, some, sizeof some), static_cast<ssize_t>(sizeof some));
  ::close(fd);
  EXPECT_EQ(served.get(), TPipeOutcome::ReaderLeft);
  ::sigaction(SIGPIPE, &old, nullptr);
  EXPECT_FALSE(fs::exists(fs::symlink_status(Pipe())));
}

// The reader may find the FIFO of an ended process before the writer
// replaces it; it then follows the new one.
TEST_F(FifoTest, AReaderOnAStaleFifoGetsTheReplyOfTheNewOne) {
  ASSERT_EQ(::mkfifo(Pipe().c_str(), 0600), 0);
  auto read = std::async(std::launch::async, [this] { return ReadReplyFromFifo(Pipe(), 5s); });
  std::this_thread::sleep_for(100ms);  // lets the reader open the stale FIFO first
  EXPECT_EQ(ServeReplyOnFifo(Pipe(), kReply, 5s), TPipeOutcome::Delivered);
  EXPECT_EQ(read.get(), kReply);
}

TEST_F(FifoTest, RuntimeFolderIsTheFirstRuntimeDirectoryElseTheApplicationFolder) {
  testing::TempAppFolder app;
  ::unsetenv("RUNTIME_DIRECTORY");
  EXPECT_EQ(ControlPipePath("S"), app.Path() + "/lxr_pipe_S");
  ::setenv("RUNTIME_DIRECTORY", "/run/vorlin:/run/other", 1);
  EXPECT_EQ(ControlPipePath("S"), "/run/vorlin/lxr_pipe_S");
  ::unsetenv("RUNTIME_DIRECTORY");
}

TEST(StateReplyTest, CountFirstThenTheClientLinesOnlyWhenThereAreClients) {
  struct Case {
    bool adapter;
    bool active;
    int count;
    std::string reply;
  };
  const Case cases[] = {
      {false, false, 0, std::string("\xFF\xFF\xFF\xFF", 4)},
      {true, false, 2, std::string("\x00\x00\x00\x00", 4)},
      {true, true, -1, std::string("\xFF\xFF\xFF\xFF", 4)},
      {true, true, 0, std::string("\x00\x00\x00\x00", 4)},
      {true, true, 2, std::string("\x02\x00\x00\x00", 4) + "10.0.0.1\r\n10.0.0.2\r\n"},
      {true, true, 258, std::string("\x02\x01\x00\x00", 4) + "10.0.0.1\r\n10.0.0.2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.adapter << c.active << c.count);
    TTestAdapter adapter;
    adapter.active = c.active;
    adapter.count = c.count;
    adapter.clients = {"10.0.0.1", "10.0.0.2"};
    EXPECT_EQ(BuildStateReply(c.adapter ? &adapter : nullptr), c.reply);
  }
}

std::unique_ptr<tServerAdapterObject> CreateTestAdapter(TAppService* service) {
  return std::make_unique<TTestAdapter>(service);
}

class TTestService : public TAppService {
 public:
  TServerAdapterClass AdapterClass() const override { return &CreateTestAdapter; }
  TTestAdapter& Test() const { return *static_cast<TTestAdapter*>(Adapter()); }
};

class ControlHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("RUNTIME_DIRECTORY", runtime_.Path().c_str(), 1);
    service_.Init("LXRVorlin_Service");
  }
  void TearDown() override {
    ::unsetenv("RUNTIME_DIRECTORY");
    EXPECT_TRUE(test::WaitUntil([] { return !tPipesThread::ReplyPending(); }));
  }
  std::string Pipe() const { return runtime_.File("lxr_pipe_LXRVorlin_Service"); }

  testing::TempDir runtime_;
  TTestService service_;
};

TEST_F(ControlHandlerTest, DisconnectCodeReachesTheAdapterAndAnswersNothing) {
  service_.OnControl(kControlDisconnectAll);
  EXPECT_EQ(service_.Test().disconnects, 1);
  EXPECT_FALSE(tPipesThread::ReplyPending());
  EXPECT_FALSE(fs::exists(fs::symlink_status(Pipe())));
  service_.OnControl(131);  // an unknown code is accepted without effect
  EXPECT_EQ(service_.Test().disconnects, 1);
  EXPECT_FALSE(tPipesThread::ReplyPending());
}

// The operator's code disconnects as well and answers how many were closed.
TEST_F(ControlHandlerTest, DisconnectAndReportCodeAnswersTheNumberClosed) {
  service_.Test().closed = 258;
  service_.OnControl(kControlDisconnectAndReport);
  EXPECT_EQ(service_.Test().disconnects, 1);
  EXPECT_EQ(ReadReplyFromFifo(Pipe(), 5s), std::string("\x02\x01\x00\x00", 4));
}

TEST_F(ControlHandlerTest, StateCodeRepliesOnThePipeOfTheService) {
  service_.Test().active = true;
  service_.OnControl(kControlReportState);
  EXPECT_EQ(ReadReplyFromFifo(Pipe(), 5s), kReply);
  EXPECT_EQ(service_.Test().disconnects, 0);
}

// While a reply waits for its reader a second one is dropped: the reader
// gets the state of the first request.
TEST_F(ControlHandlerTest, ASecondRequestWhileTheFirstWaitsIsDropped) {
  service_.Test().active = true;
  service_.OnControl(kControlReportState);
  ASSERT_TRUE(tPipesThread::ReplyPending());
  service_.Test().active = false;
  service_.OnControl(kControlReportState);
  EXPECT_FALSE(tPipesThread::Start(Pipe(), "other"));
  EXPECT_EQ(ReadReplyFromFifo(Pipe(), 5s), kReply);
  ASSERT_TRUE(test::WaitUntil([] { return !tPipesThread::ReplyPending(); }));
  service_.OnControl(kControlReportState);
  EXPECT_EQ(ReadReplyFromFifo(Pipe(), 5s), std::string("\x00\x00\x00\x00", 4));
}

TEST_F(ControlHandlerTest, AReplyNobodyCollectsGivesWayAfterItsWait) {
  ASSERT_TRUE(tPipesThread::Start(Pipe(), "late", 100ms));
  EXPECT_TRUE(test::WaitUntil([] { return !tPipesThread::ReplyPending(); }));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Pipe())));
  ASSERT_TRUE(tPipesThread::Start(Pipe(), "next"));
  EXPECT_EQ(ReadReplyFromFifo(Pipe(), 5s), "next");
}

}  // namespace
}  // namespace vorlin

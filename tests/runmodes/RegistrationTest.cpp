// The service's registration: unit files, the service manager component
// with the after-install step, and the single-instance lock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "platform/service/InstanceLock.h"
#include "platform/service/UnitFile.h"
#include "server/host/SvcBase.h"
#include "server/host/ZMsvcmgr.h"

namespace vorlin {
namespace {

namespace fs = std::filesystem;

// A unit an administrator has edited: comments, a continued ExecStart, a
// second [Service] key and settings this program never writes.
constexpr char kEditedUnit[] =
    "# Vorlin for the sales department\n"
    "[Unit]\n"
    "Description=LXRVorlin_Service\n"
    "ExecStart=/not/this/one\n"
    "\n"
    "[Service]\n"
    "Type=notify\n"
    "ExecStart = \"/opt/vorlin/vorlin_svc\" \\\n"
    "    --home /srv/sales\n"
    "User=vorlin\n"
    "; kept as it is\n"
    "\n"
    "[Install]\n"
    "WantedBy=multi-user.target\n";

// The same text as kEditedUnit after OnAfterInstall. Only the [Service] ExecStart differs: the
// spaces around its equals sign are gone, its continuation line is joined into one line and
// -AS_SERVICE is appended. The [Unit] ExecStart, the comment lines, the blank lines and the other
// keys stay byte for byte.
constexpr char kEditedUnitAfterInstall[] =
    "# Vorlin for the sales department\n"
    "[Unit]\n"
    "Description=LXRVorlin_Service\n"
    "ExecStart=/not/this/one\n"
    "\n"
    "[Service]\n"
    "Type=notify\n"
    "ExecStart=\"/opt/vorlin/vorlin_svc\" --home /srv/sales -AS_SERVICE\n"
    "User=vorlin\n"
    "; kept as it is\n"
    "\n"
    "[Install]\n"
    "WantedBy=multi-user.target\n";

// Value looks a key up only within the named section, so the [Unit] ExecStart never answers for
// [Service]. The backslash-newline continuation and the next line's leading spaces fold into a
// single space, and spaces around the equals sign are dropped. Text() must still return the input
// unchanged, so reading never rewrites the document.
TEST(UnitFileTest, ReadsTheEntryOfItsSectionWithContinuationLines) {
  TUnitFile unit = TUnitFile::FromText(kEditedUnit);
  EXPECT_EQ(unit.Value("Service", "ExecStart"), "\"/opt/vorlin/vorlin_svc\" --home /srv/sales");
  EXPECT_EQ(unit.Value("Unit", "ExecStart"), "/not/this/one");
  EXPECT_EQ(unit.Value("Service", "Restart"), std::nullopt);
  EXPECT_EQ(unit.Value("service", "User"), std::nullopt);  // names are case-sensitive
  EXPECT_EQ(unit.Text(), kEditedUnit);
}

// SetValue has three cases. It rewrites an existing key in place. It inserts a new key after the
// section's last entry, before the blank line that ends the section. It appends a missing section
// at the end, after a blank line.
TEST(UnitFileTest, SetValueReplacesAppendsOrAddsTheSection) {
  TUnitFile unit = TUnitFile::FromText("[Unit]\nDescription=x\n\n[Service]\nType=simple\n\n[Install]\nWantedBy=a\n");
  unit.SetValue("Service", "Type", "notify");
  unit.SetValue("Service", "ExecStart", "/bin/true");
  unit.SetValue("X-Vorlin", "Folder", "/srv");
  EXPECT_EQ(unit.Text(),
            "[Unit]\nDescription=x\n\n[Service]\nType=notify\nExecStart=/bin/true\n\n[Install]\nWantedBy=a\n"
            "\n[X-Vorlin]\nFolder=/srv\n");
  // A value with a newline throws invalid_argument before anything changes, so one value can never
  // add a second key such as User.
  EXPECT_THROW(unit.SetValue("Service", "ExecStart", "/bin/true\nUser=root"), std::invalid_argument);
  EXPECT_EQ(unit.Value("Service", "User"), std::nullopt);
}

// After SaveToFile the folder must hold only the target file, so any temporary used for the write
// has to be gone. Loading a missing file throws system_error with ENOENT, and saving into a folder
// that does not exist also throws system_error.
TEST(UnitFileTest, SavesWholeAndLeavesNoTemporaryFile) {
  testing::TempDir folder;
  std::string path = folder.File("a.service");
  TUnitFile::FromText(kEditedUnit).SaveToFile(path);
  EXPECT_EQ(test::ReadFileText(path), kEditedUnit);
  EXPECT_EQ(TUnitFile::LoadFromFile(path).Text(), kEditedUnit);
  int files = 0;
  // Every entry counts, the saved unit included, so a count of one means nothing else was left
  // behind.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.Path())) ++files;
  EXPECT_EQ(files, 1);
  try {
    TUnitFile::LoadFromFile(folder.File("missing.service"));
    FAIL() << "no error for a missing unit";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOENT);
  }
  EXPECT_THROW(TUnitFile::FromText("x").SaveToFile(folder.File("no/such/folder.service")), std::system_error);
}

// QuoteExecWord leaves a plain path bare. A word with a space, percent, dollar, quote or backslash
// gets double quotes: percent and dollar are doubled, and quote and backslash get a backslash in
// front. For example /srv/100%/$HOME becomes "/srv/100%%/$$HOME", and an empty word becomes "" so
// it still counts as one argument.
TEST(UnitFileTest, QuotesExecWordsSoSystemdTakesThemLiterally) {
  EXPECT_EQ(QuoteExecWord("/usr/lib/vorlin/vorlin_svc"), "/usr/lib/vorlin/vorlin_svc");
  EXPECT_EQ(QuoteExecWord("/srv/my apps/sales"), "\"/srv/my apps/sales\"");
  EXPECT_EQ(QuoteExecWord("/srv/100%/$HOME"), "\"/srv/100%%/$$HOME\"");
  EXPECT_EQ(QuoteExecWord("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(QuoteExecWord(""), "\"\"");
}

// Runs each test with VORLIN_UNIT_DIR naming a fresh folder.
class ServiceManagerTest : public ::testing::Test {
 protected:
  // The manager finds unit files through VORLIN_UNIT_DIR. The variable is set with overwrite so
  // that each test points at its own fresh folder.
  void SetUp() override { ::setenv("VORLIN_UNIT_DIR", units_.Path().c_str(), 1); }
  // Removing the variable keeps later tests from pointing at this test's folder after it is
  // deleted.
  void TearDown() override { ::unsetenv("VORLIN_UNIT_DIR"); }
  // The unit file name is the service name followed by .service.
  std::string UnitPath() const { return units_.File("LXRVorlin_Service.service"); }
  testing::TempDir units_;
};

// Init registers the object as the current service, with no adapter yet. OnAfterInstall then edits
// the existing unit in place, and the result must equal kEditedUnitAfterInstall exactly.
TEST_F(ServiceManagerTest, AfterInstallAppendsTheSwitchAndKeepsEveryOtherSetting) {
  units_.Write("LXRVorlin_Service.service", kEditedUnit);
  TAppService service;
  service.Init("LXRVorlin_Service");
  EXPECT_EQ(service.Adapter(), nullptr);
  EXPECT_EQ(CurrentService(), &service);
  service.OnAfterInstall();
  EXPECT_EQ(test::ReadFileText(UnitPath()), kEditedUnitAfterInstall);
}

// With no unit file, the after-install step throws EZMQSvcMgrException with the inactive-manager
// message, and it must not create the file.
TEST_F(ServiceManagerTest, AfterInstallWithoutUnitFailsAsInactiveManager) {
  TAppService service;
  service.Init("LXRVorlin_Service");
  try {
    service.OnAfterInstall();
    FAIL() << "no error";
  } catch (const EZMQSvcMgrException& e) {
    EXPECT_STREQ(e.what(), "Manažer služby není aktivní.");
  }
  EXPECT_FALSE(fs::exists(UnitPath()));
}

// Open reports failure through Active() and LastError() instead of throwing. An empty name, an
// unknown service and a name with a path part each leave the manager inactive, each with its own
// message; the last two end with the quoted service name. While inactive, ServicePath and
// SetServicePath throw. A code with no text of its own gets a numbered message, as 4242 shows.
TEST_F(ServiceManagerTest, OpenRecordsErrorsThatNameTheService) {
  TZMQServiceManager manager;
  manager.Open();
  EXPECT_FALSE(manager.Active());
  EXPECT_EQ(manager.LastError(), "Nebyl zadán název služby.");
  manager.SetServiceName("LXRVorlin_Service");
  manager.Open();
  EXPECT_FALSE(manager.Active());
  EXPECT_EQ(manager.LastError(), "Zadaná služba neexistuje. Služba \"LXRVorlin_Service\"");
  manager.SetServiceName("../escape");
  manager.Open();
  EXPECT_EQ(manager.LastError(), "Jméno služby je neplatné. Služba \"../escape\"");
  EXPECT_THROW(manager.ServicePath(), EZMQSvcMgrException);
  EXPECT_THROW(manager.SetServicePath("/bin/true"), EZMQSvcMgrException);
  EXPECT_EQ(SvcMgrErrorMessage(4242, "S"), "Chyba číslo 4242. Služba \"S\"");
}

// Open reads the [Service] ExecStart, with its continuation already joined, as the service path.
// Renaming throws while the manager is active. SetServicePath keeps the manager active and changes
// what ServicePath returns. After Close, reading the path throws again.
TEST_F(ServiceManagerTest, OpenLoadsTheCommandLineAndLocksTheName) {
  units_.Write("LXRVorlin_Service.service", kEditedUnit);
  TZMQServiceManager manager;
  manager.SetServiceName("LXRVorlin_Service");
  manager.Open();
  ASSERT_TRUE(manager.Active()) << manager.LastError();
  EXPECT_EQ(manager.LastError(), "");
  EXPECT_EQ(manager.ServicePath(), "\"/opt/vorlin/vorlin_svc\" --home /srv/sales");
  try {
    manager.SetServiceName("Other");
    FAIL() << "renamed while active";
  } catch (const EZMQSvcMgrException& e) {
    EXPECT_STREQ(e.what(), "Manažer služby je aktivní.");
  }
  manager.SetServicePath("/bin/vorlin");
  EXPECT_TRUE(manager.Active());
  EXPECT_EQ(manager.ServicePath(), "/bin/vorlin");
  manager.Close();
  EXPECT_FALSE(manager.Active());
  EXPECT_THROW(manager.ServicePath(), EZMQSvcMgrException);
}

// The empty name, LOCALHOST and this host's own name in capitals all count as this computer, so
// the comparison ignores case. Any other name fails Open with a numbered error that names the
// machine. The machine name cannot be changed while the manager is active.
TEST_F(ServiceManagerTest, OnlyThisComputerIsReachedAndErrorsNameTheMachine) {
  units_.Write("LXRVorlin_Service.service", kEditedUnit);
  char host[256] = {};
  // Passing one byte less than the buffer keeps the zeroed last byte as a terminator, even when
  // the name is cut short.
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  std::string shouted = host;
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& local : {std::string(), std::string("LOCALHOST"), shouted}) {
    SCOPED_TRACE(local);
    TZMQServiceManager manager;
    manager.SetMachineName(local);
    manager.SetServiceName("LXRVorlin_Service");
    manager.Open();
    ASSERT_TRUE(manager.Active()) << manager.LastError();
    EXPECT_EQ(manager.Status().ServiceType, 0x10);
    EXPECT_THROW(manager.SetMachineName("other"), EZMQSvcMgrException);
  }
  TZMQServiceManager remote;
  remote.SetMachineName("sklad-2");
  remote.SetServiceName("LXRVorlin_Service");
  remote.Open();
  EXPECT_FALSE(remote.Active());
  EXPECT_EQ(remote.LastError(), "Chyba číslo 1722. Služba \"LXRVorlin_Service\" Počítač \"sklad-2\"");
  EXPECT_EQ(SvcMgrErrorMessage(1060, "S", "M"), "Zadaná služba neexistuje. Služba \"S\" Počítač \"M\"");
}

// Without a running systemd the status reads as stopped, with no accepted controls. In every case
// an open manager reports a nonzero state, and Close zeroes the status record.
TEST_F(ServiceManagerTest, StatusIsThatOfTheManagerAndClearedOnClose) {
  units_.Write("LXRVorlin_Service.service", kEditedUnit);
  TZMQServiceManager manager;
  manager.SetServiceName("LXRVorlin_Service");
  manager.Open();
  ASSERT_TRUE(manager.Active()) << manager.LastError();
  if (!SystemdIsRunning()) {
    EXPECT_EQ(manager.Status().CurrentState, 1);  // stopped: no manager runs it
    EXPECT_EQ(manager.Status().ControlsAccepted, 0);
  }
  EXPECT_NE(manager.Status().CurrentState, 0);
  manager.Close();
  EXPECT_EQ(manager.Status().CurrentState, 0);
  EXPECT_EQ(manager.Status().ServiceType, 0);
}

// RunningHolder returns 0 when the file is missing or nobody holds the lock; otherwise it returns
// the holder's pid. RecordPid replaces whatever the file held with the pid and a newline. After
// release the pid stays in the file but RunningHolder returns 0, so a monitor must check the lock,
// not only the file. RecordPid on an unheld lock throws system_error.
TEST(InstanceLockTest, RecordsTheHolderWhomAMonitorMaySignal) {
  testing::TempDir folder;
  const std::string path = folder.File("LXRVorlin_APP.lock");
  EXPECT_EQ(TInstanceLock::RunningHolder(path), 0);
  {
    TInstanceLock lock(folder.Path(), "LXRVorlin_APP");
    ASSERT_TRUE(lock.TryAcquire());
    folder.Write("LXRVorlin_APP.lock", "999999999 and some junk from before\n");
    lock.RecordPid();
    EXPECT_EQ(test::ReadFileText(path), std::to_string(::getpid()) + "\n");
    EXPECT_EQ(TInstanceLock::RunningHolder(path), ::getpid());
  }
  // The id stays in the file, but nobody holds the lock any more.
  EXPECT_EQ(test::ReadFileText(path), std::to_string(::getpid()) + "\n");
  EXPECT_EQ(TInstanceLock::RunningHolder(path), 0);
  TInstanceLock unheld(folder.Path(), "LXRVorlin_APP");
  EXPECT_THROW(unheld.RecordPid(), std::system_error);
}

// The holder may call TryAcquire again and still gets true. A second object for the same name gets
// false, even within one process, until the first object is destroyed. A folder that does not
// exist makes TryAcquire throw instead of returning false.
TEST(InstanceLockTest, OneHolderAtATimeUntilItIsReleased) {
  testing::TempDir folder;
  auto first = std::make_unique<TInstanceLock>(folder.Path(), "LXRVorlin_APP");
  TInstanceLock second(folder.Path(), "LXRVorlin_APP");
  EXPECT_EQ(first->Path(), folder.File("LXRVorlin_APP.lock"));
  ASSERT_TRUE(first->TryAcquire());
  EXPECT_TRUE(first->TryAcquire());
  EXPECT_FALSE(second.TryAcquire());
  EXPECT_FALSE(second.Held());
  first.reset();
  EXPECT_TRUE(second.TryAcquire());
  TInstanceLock nowhere(folder.File("missing"), "LXRVorlin_APP");
  EXPECT_THROW(nowhere.TryAcquire(), std::system_error);
}

}  // namespace
}  // namespace vorlin

// Plug-in libraries through the class registry: registration with the real
// tool, creation by class identifier, the action base class driven the way
// the server drives it, and the libraries the loader must refuse.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/ComActivation.h"
#include "platform/com/ComRegistry.h"
#include "platform/core/AppPaths.h"
#include "plugins/contract/IActionsBase.h"
#include "tests/support/TestRequestContext.h"

namespace vorlin {
namespace {

namespace fs = std::filesystem;

// The identifier that tTestingVorlinAction reports from ActionClassID. The tool registers it and
// CreateComObject looks it up.
const CLSID kTestingClass{0x5B0E2A71, 0x0C4D, 0x4F7E, {0x9A, 0x13, 0x6E, 0x21, 0xC4, 0x88, 0x0F, 0x3D}};
// The identifier that tUnresolvedVorlinAction reports. Nothing registers it except the registry
// entry one test writes by hand, so elsewhere it stands for an unregistered class.
const CLSID kUnresolvedClass{0x5B0E2A72, 0x0C4D, 0x4F7E, {0x9A, 0x13, 0x6E, 0x21, 0xC4, 0x88, 0x0F, 0x3D}};

using testing::TTestRequestContext;

// Whether the file is mapped into this process, which dlclose undoes only
// when the library really leaves memory.
bool Mapped(const std::string& path) {
  // Each line of /proc/self/maps ends with the path of the mapped file. The path must be the exact
  // string the library was loaded from, which here is the copy in the test folder.
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.ends_with(" " + path)) return true;
  }
  return false;
}

// The parameter is always a three-element array, even with empty parts. The plug-in therefore
// reports a count of 3 in every call.
Variant Params(const std::string& pid, const std::string& pid2 = "", const std::string& fid = "") {
  return Variant(std::vector<Variant>{Variant(pid), Variant(pid2), Variant(fid)});
}

struct Outcome {
  HRESULT status;
  HRESULT outcome;
  std::string text;
};

Outcome Execute(IVorlinAction& action, IVorlinRegisteredRequestContext* context, const Variant& params) {
  // The result and outcome are preset to values the plug-in would not produce, so a call that
  // never touches them shows up in the comparisons.
  Variant result("not set");
  HRESULT outcome = S_FALSE;
  HRESULT status = action.Execute(context, &params, &result, &outcome);
  return {status, outcome, result.AsText()};
}

// A folder with a copy of each test plug-in and its own registry file.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name combines the process id and the test name, so tests and parallel runs never
    // share a registry or copies. Any leftover from an earlier run is removed first.
    folder_ = fs::temp_directory_path() / ("vorlin-com-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // Only the owner gets access to the folder, which keeps group and others out of the registry
    // file and the copies made inside it.
    fs::permissions(folder_, fs::perms::owner_all);
    registry_ = (folder_ / "com-registry.ini").string();
    // Both the registration tool and CreateComObject read this variable, so both use the per-test
    // registry file.
    setenv("VORLIN_COM_REGISTRY", registry_.c_str(), 1);
    plugin_ = CopyPlugin(VORLIN_TESTING_PLUGIN);
  }
  void TearDown() override {
    // Libraries are freed before the folder holding their copies is deleted. By then every object
    // created in the test has been released, because its ComPtr has gone out of scope.
    FreeUnusedComLibraries();
    fs::remove_all(folder_);
    unsetenv("VORLIN_COM_REGISTRY");
  }

  std::string CopyPlugin(const std::string& built) {
    fs::path copy = folder_ / fs::path(built).filename();
    fs::copy_file(built, copy, fs::copy_options::overwrite_existing);
    // Setting owner_all drops any group and others bits that the copy got. The loader refuses
    // libraries that others may change.
    fs::permissions(copy, fs::perms::owner_all);
    return copy.string();
  }
  static int RegSvr(const std::string& arguments) {
    int status = std::system((std::string(VORLIN_REGSVR_PATH) + " " + arguments + " >/dev/null 2>&1").c_str());
    // The tool's exit code is returned, or -1 if it did not exit normally, for example when a
    // signal killed it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // An ASSERT in a helper ends only the helper, not the test. Callers check the object they create
  // with ASSERT_TRUE.
  void Register(const std::string& library) { ASSERT_EQ(RegSvr(library), 0) << library; }
  ComPtr<IVorlinAction> CreateTestingAction() {
    Register(plugin_);
    return CreateComObject<IVorlinAction>(kTestingClass);
  }
  // The message of the EComError that creating clsid raises.
  static std::string CreationError(const CLSID& clsid) {
    try {
      CreateComObject<IVorlinAction>(clsid);
    } catch (const EComError& error) {
      return error.what();
    }
    return "no error";
  }

  fs::path folder_;
  std::string registry_;
  std::string plugin_;
};

TEST_F(PluginTest, RegistrationWritesTheClassKeysAndUnregistrationRemovesThem) {
  Register(plugin_);
  const std::string progId = "act_testing.tTestingVorlinAction";
  const std::string classKey = "CLSID\\{5B0E2A71-0C4D-4F7E-9A13-6E21C4880F3D}";
  {
    ComRegistryFile registry(registry_);
    // "@" names a key's default value.
    EXPECT_EQ(registry.Read(classKey, "@"), "Vorlin testing action");
    EXPECT_EQ(registry.Read(classKey + "\\InprocServer32", "@"), plugin_);
    EXPECT_EQ(registry.Read(classKey + "\\InprocServer32", "ThreadingModel"), "Both");
    EXPECT_EQ(registry.Read(classKey + "\\ProgID", "@"), progId);
    EXPECT_EQ(registry.Read(progId, "@"), "Vorlin testing action");
    EXPECT_EQ(registry.Read(progId + "\\Clsid", "@"), "{5B0E2A71-0C4D-4F7E-9A13-6E21C4880F3D}");
  }
  // Another class's keys survive both.
  ComRegistryFile other(registry_);
  other.Write("CLSID\\{00000000-0000-0000-0000-000000000001}", "@", "kept");
  other.Save();
  // Saving the registry must not give group or others write access, or the loader would later
  // refuse the file.
  EXPECT_EQ(fs::status(registry_).permissions() & (fs::perms::group_write | fs::perms::others_write), fs::perms::none);

  ASSERT_EQ(RegSvr("-u " + plugin_), 0);
  ComRegistryFile registry(registry_);
  for (const std::string& key :
       {classKey, classKey + "\\InprocServer32", classKey + "\\ProgID", progId, progId + "\\Clsid"}) {
    // A removed key reads as an empty string.
    EXPECT_EQ(registry.Read(key, "@"), "") << key;
  }
  EXPECT_EQ(registry.Read("CLSID\\{00000000-0000-0000-0000-000000000001}", "@"), "kept");
}

TEST_F(PluginTest, WithoutARegistryFileNamedTheApplicationFolderHoldsIt) {
  unsetenv("VORLIN_COM_REGISTRY");
  // With no VORLIN_COM_REGISTRY, --home chooses where the tool writes com-registry.ini.
  // SetProgramFolder then makes the loader look in the same folder.
  ASSERT_EQ(RegSvr("--home " + folder_.string() + " " + plugin_), 0);
  EXPECT_TRUE(fs::exists(folder_ / "com-registry.ini"));
  SetProgramFolder(folder_.string());
  EXPECT_TRUE(CreateComObject<IVorlinAction>(kTestingClass));
}

TEST_F(PluginTest, RegistrationToolRefusesBadCommandLinesAndMissingLibraries) {
  // A missing argument or an unknown option gives exit code 2, and a missing library gives 1. None
  // of these failures creates the registry file.
  EXPECT_EQ(RegSvr(""), 2);
  EXPECT_EQ(RegSvr("-x " + plugin_), 2);
  EXPECT_EQ(RegSvr((folder_ / "missing.so").string()), 1);
  EXPECT_FALSE(fs::exists(registry_));
}

TEST_F(PluginTest, ExecuteCopiesTheContextAndArgumentsAndReturnsThePluginsResult) {
  ComPtr<IVorlinAction> action = CreateTestingAction();
  ASSERT_TRUE(action);
  ComPtr<TTestRequestContext> context(new TTestRequestContext());

  // PID2 is empty and FID is F9. The text then lists PID, PID2, FID, the count of 3, and values
  // the plug-in read from the test context's account, option and request lists and its timeout.
  Outcome done = Execute(*action, context.Get(), Params("P1", "", "F9"));
  EXPECT_EQ(done.status, S_OK);
  EXPECT_EQ(done.outcome, S_OK);
  EXPECT_EQ(done.text, "P1||F9|3|user=jan|smtp=mail.example.com|q=kola|timeout=30");
  // PID does not start with "page:", so the action offers no page of its own.
  EXPECT_TRUE(action->GetResultPage().IsNull());

  // The lists and arguments are refreshed by every call.
  context->requestFields = {"q=auta"};
  // A PID starting with "page:" still succeeds. The whole PID appears in the text, and the part
  // after the prefix becomes the result page.
  done = Execute(*action, context.Get(), Params("page:<h1>Hotovo</h1>", "P2"));
  EXPECT_EQ(done.text,
            "page:<h1>Hotovo</"
            "h1>|P2||3|user=jan|smtp=mail.example.com|q=auta|timeout=30");
  EXPECT_EQ(action->GetResultPage().AsText(), "<h1>Hotovo</h1>");
}

TEST_F(PluginTest, FailuresBecomeTheOutcomeAndTheResultText) {
  struct Case {
    const char* name;
    std::string pid;
    std::function<void(TTestRequestContext&)> arrange;
    // status is what Execute returns and outcome is its out parameter. Ordinary failures keep
    // status S_OK and report through outcome and the result text.
    HRESULT status;
    HRESULT outcome;
    std::string text;
  };
  const auto none = [](TTestRequestContext&) {};
  const std::vector<Case> cases = {
      {"plug-in error", "throw:Kapacita vyčerpána", none, S_OK, E_UNEXPECTED, "Kapacita vyčerpána"},
      {"error without message", "throw:", none, S_OK, E_UNEXPECTED, "Internal Vorlin error"},
      {"list delivered no list", "P",
       [](TTestRequestContext& c) { c.failingList = "ircGetAccountParams", c.failingResult = E_UNEXPECTED; }, S_OK,
       E_UNEXPECTED, "ircGetAccountParams returned 0x8000FFFF"},
      {"list call failed", "P",
       [](TTestRequestContext& c) { c.failingList = "ircGetOptionsFields", c.failingStatus = E_FAIL; }, S_OK,
       E_UNEXPECTED, "ircGetOptionsFields failed with 0x80004005"},
      {"no context", "P", none, S_OK, E_UNEXPECTED, "The action has no request context"},
      {"not an ordinary error", "raise-int", none, E_FAIL, S_OK, ""},
  };
  // A single action object serves every case, while each case gets a fresh context. Earlier
  // failures must not affect later calls.
  ComPtr<IVorlinAction> action = CreateTestingAction();
  ASSERT_TRUE(action);
  for (const Case& c : cases) {
    ComPtr<TTestRequestContext> context(new TTestRequestContext());
    c.arrange(*context);
    // The "no context" case is picked out by its name and is given a null context pointer.
    Outcome done = Execute(*action, std::string(c.name) == "no context" ? nullptr : context.Get(), Params(c.pid));
    EXPECT_EQ(done.status, c.status) << c.name;
    EXPECT_EQ(done.outcome, c.outcome) << c.name;
    EXPECT_EQ(done.text, c.text) << c.name;
  }
}

TEST_F(PluginTest, UnknownClassIsRefused) {
  Register(plugin_);
  try {
    CreateComObject<IVorlinAction>(kUnresolvedClass);
    FAIL() << "created an unregistered class";
  } catch (const EComError& error) {
    EXPECT_EQ(error.Status(), CLASS_E_CLASSNOTAVAILABLE);
    // The message shows the identifier in its registry form, with braces and uppercase hex.
    EXPECT_STREQ(error.what(), "Class {5B0E2A72-0C4D-4F7E-9A13-6E21C4880F3D} is not registered");
  }
}

TEST_F(PluginTest, ClassWithoutTheInterfaceIsRefused) {
  Register(plugin_);
  // The class exists, but asking it for an interface it does not implement is refused with an
  // EComError. IUnknown is always available.
  EXPECT_THROW(CreateComObject<IStrings>(kTestingClass), EComError);
  EXPECT_TRUE(CreateComObject<IUnknown>(kTestingClass));
}

TEST_F(PluginTest, LibraryWithAMissingSymbolIsRefusedWithTheLoadersReason) {
  // The registration tool cannot load it either, so its keys are written as
  // they were when the library still had all it needs.
  ComRegistryFile registry(registry_);
  // The tool would have to load the library to register it, so its InprocServer32 path is written
  // by hand.
  registry.Write(InprocServerKey(kUnresolvedClass), "@", CopyPlugin(VORLIN_UNRESOLVED_PLUGIN));
  registry.Save();
  // The message must carry the name of the unresolved symbol, which comes from the dynamic
  // loader's reason.
  EXPECT_NE(CreationError(kUnresolvedClass).find("vorlin_function_nobody_defines"), std::string::npos)
      << CreationError(kUnresolvedClass);
}

TEST_F(PluginTest, RegistryOrLibraryThatOthersMayChangeIsRefused) {
  Register(plugin_);
  // Group write on the registry file alone is enough for creation to be refused.
  fs::permissions(registry_, fs::perms::group_write, fs::perm_options::add);
  EXPECT_NE(CreationError(kTestingClass).find("others than its owner may change it"), std::string::npos);
  fs::permissions(registry_, fs::perms::group_write, fs::perm_options::remove);

  fs::permissions(plugin_, fs::perms::others_write, fs::perm_options::add);
  EXPECT_EQ(CreationError(kTestingClass),
            "The library \"" + plugin_ + "\" is refused: others than its owner may change it");
  // The library is refused before it is loaded, so a refused library never enters the process.
  EXPECT_FALSE(IsComLibraryLoaded(plugin_));
  fs::permissions(plugin_, fs::perms::others_write, fs::perm_options::remove);
  EXPECT_TRUE(CreateComObject<IVorlinAction>(kTestingClass));
}

TEST_F(PluginTest, RelativeLibraryPathIsRefused) {
  ComRegistryFile registry(registry_);
  // A bare file name is refused, even though the tool would normally write an absolute path.
  registry.Write(InprocServerKey(kTestingClass), "@", "act_testing.so");
  registry.Save();
  EXPECT_NE(CreationError(kTestingClass).find("is not an absolute path"), std::string::npos);
}

TEST_F(PluginTest, LibraryIsUnloadedOnlyWhenNoObjectOfItLives) {
  ComPtr<IVorlinAction> first = CreateTestingAction();
  ComPtr<IVorlinAction> second = CreateComObject<IVorlinAction>(kTestingClass);
  ASSERT_TRUE(first && second);
  // Each creation gives a new object, even from the same loaded library.
  EXPECT_NE(first.Get(), second.Get());

  first.Reset();
  // With one object of the library still alive, freeing unused libraries must keep it loaded and
  // mapped.
  FreeUnusedComLibraries();
  EXPECT_TRUE(IsComLibraryLoaded(plugin_));
  EXPECT_TRUE(Mapped(plugin_));
  second.Reset();
  FreeUnusedComLibraries();
  EXPECT_FALSE(IsComLibraryLoaded(plugin_));
  // Checking Mapped shows that the library really left memory, not just the loader's table.
  EXPECT_FALSE(Mapped(plugin_));

  // Loaded again on demand.
  EXPECT_TRUE(CreateComObject<IVorlinAction>(kTestingClass));
  EXPECT_TRUE(IsComLibraryLoaded(plugin_));
}

}  // namespace
}  // namespace vorlin

// The vorlin_model tool run as a child process over temporary model folders:
// info, usage and the errors of every command.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/modeltool/ModelToolFixture.h"
#include "tests/support/TempDir.h"

namespace vorlin::modeltool {
namespace {

// Substring test, used where only part of the output matters.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// info over the standard folder prints counts, the type tree, the accounts and the four connection
// strings, with every password value shown as ***.
TEST(ModelToolInfoTest, SummaryListsTheModelWithPasswordsMasked) {
  testing::TempDir dir;
  WriteModelFolder(dir.Path(), StandardAccounts());

  TToolRun run = RunTool({"info", dir.Path()});

  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Four types are the three built-in ones plus Shop; under an item, the expected order is
  // parameters, detail pages, switches, then actions.
  EXPECT_EQ(run.out,
            "Application types: 4, roles: 2, evidence items: 2, accounts: 3\n"
            "Application type \"Velan\"\n"  // the built-in types come first
            "Application type \"Pemrák\"\n"
            "Application type \"Borkanek\"\n"
            "Application type \"Shop\", default catalog \"SHOP\"\n"
            "  Role \"clerk\"\n"
            "    Evidence item \"Orders\"\n"
            "      Parameter \"branch\"\n"
            "      Parameter \"od\"\n"
            "      Detail page \"Order lines\"\n"
            "      Detail page \"Invoice\"\n"
            "      Detail switch \"By state\"\n"
            "      Action \"Close order\"\n"
            "  Role \"boss\"\n"
            "    Evidence item \"Stock\"\n"
            "Accounts:\n"
            "  Account \"alice\", user \"alice\", role \"clerk\"\n"
            "  Account \"bob\", user \"bob\", role \"boss\"\n"
            "  Account \"carol\", user \"carol\", role \"clerk\"\n"
            "Connections:\n"
            "  Definition, read/write: Provider=PostgreSQL;Data Source=db;User ID=maker;Password=***;\n"
            "  Definition, read-only: Provider=SQLite;Data Source=/srv/shop.db\n"
            "  User, read/write: Server=db;UID=web;PWD=***\n"
            "  User, read-only: (none)\n");
  // An extra guard: the definition password appears nowhere in stdout.
  EXPECT_EQ(run.out.find(kDefinitionPassword), std::string::npos);
}

// Without user.idt, info still succeeds and reports no accounts and no user connection.
TEST(ModelToolInfoTest, FolderWithoutUserFileHasNoAccounts) {
  testing::TempDir dir;
  WriteModelFolder(dir.Path(), {});
  std::filesystem::remove(dir.File("user.idt"));

  TToolRun run = RunTool({"info", dir.Path()});

  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "\nAccounts: none\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "  User, read/write: (none)\n")) << run.out;
}

// ---- usage -------------------------------------------------------------------------

TEST(ModelToolUsageTest, HelpPrintsUsage) {
  TToolRun run = RunTool({"--help"});
  EXPECT_EQ(run.code, 0);
  // rfind at 0: the usage text must be the very start of stdout.
  EXPECT_EQ(run.out.rfind("usage: vorlin_model info DIR\n", 0), 0u) << run.out;
  EXPECT_TRUE(Contains(run.out, "vorlin_model import-accounts FILE DIR\n")) << run.out;
  EXPECT_EQ(run.err, "");
}

// Missing, extra or unknown arguments and commands; each must exit 1 with empty stdout and with
// stderr that starts with the tool's name and contains the usage.
TEST(ModelToolUsageTest, BadInvocationsPrintUsageToStandardError) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate", "dir"},
      {"info"},
      {"info", "a", "b"},
      {"export-accounts", "dir"},
      {"export-definition", "dir", "-o"},
      {"build-definition", "-o", "out.idt"},
      {"import-accounts", "file.xml"},
      {"import-accounts", "file.xml", "dir", "-o", "x"},
      {"info", "dir", "--bogus"},
  };
  for (const auto& args : cases) {
    std::string shown;
    // shown only labels failing cases.
    for (const auto& a : args) shown += a + " ";
    TToolRun run = RunTool(args);
    EXPECT_EQ(run.code, 1) << shown;
    EXPECT_EQ(run.out, "") << shown;
    EXPECT_EQ(run.err.rfind("vorlin_model: ", 0), 0u) << shown << run.err;
    EXPECT_TRUE(Contains(run.err, "usage: vorlin_model info DIR\n")) << run.err << shown;
  }
}

// ---- errors ------------------------------------------------------------------------

// Replaces the body of a model file after its 507-byte header by garbage.
void DamageBody(const testing::TempDir& dir, const char* name) {
  // Keeps the first 507 bytes so the header still reads as a model file and the failure comes from
  // the body.
  std::string bytes = dir.Read(name);
  bytes.resize(507);
  bytes += "this is not a zlib stream";
  dir.Write(name, bytes);
}

// prepare changes the fresh folder as the case needs and returns the arguments; message builds the
// expected start of stderr for that folder.
struct ErrorCase {
  const char* title;
  std::function<std::vector<std::string>(const testing::TempDir& dir)> prepare;  // the arguments
  std::function<std::string(const testing::TempDir& dir)> message;               // the first line of stderr
};

// Every case must fail with status 1 and an error message, print no usage, and leave every file
// and folder listing as it was before the run.
TEST(ModelToolErrorTest, LayerMessagesWithExitStatusOne) {
  const ErrorCase cases[] = {
      {"missing folder", [](const auto& d) { return std::vector<std::string>{"info", d.File("nowhere")}; },
       [](const auto& d) { return "Cannot open file \"" + d.File("nowhere/lxrdef.idt") + "\". No such file or directory"; }},
      {"folder without a definition",
       [](const auto& d) {
         std::filesystem::remove(d.File("model/lxrdef.idt"));
         return std::vector<std::string>{"export-accounts", d.File("model"), "-o", d.File("a.xml")};
       },
       [](const auto& d) { return "Cannot open file \"" + d.File("model/lxrdef.idt") + "\". No such file or directory"; }},
      {"not a model file",
       [](const auto& d) {
         // 600 bytes of x, longer than the 507-byte header but without a model file's header.
         d.Write("model/lxrdef.idt", std::string(600, 'x'));
         return std::vector<std::string>{"info", d.File("model")};
       },
       [](const auto&) { return std::string("Neplatný typ souboru"); }},
      {"damaged definition",
       [](const auto& d) {
         // The header survives, so loading fails on the definition's body.
         DamageBody(d, "model/lxrdef.idt");
         return std::vector<std::string>{"export-definition", d.File("model"), "-o", d.File("def.xml")};
       },
       [](const auto&) { return std::string("Vadný definiční soubor. Nelze načíst."); }},
      {"damaged user file",
       [](const auto& d) {
         DamageBody(d, "model/user.idt");
         return std::vector<std::string>{"info", d.File("model")};
       },
       [](const auto&) { return std::string("Vadný uživatelský soubor. Nelze načíst."); }},
      {"broken XML",
       [](const auto& d) {
         // The unclosed element makes parsing fail; only the fixed prefix of the message is
         // compared, not the parser's detail.
         d.Write("def.xml", "<?xml version=\"1.0\"?><Vorlin ModelEditMode=\"mdmLXR\"><oops");
         return std::vector<std::string>{"build-definition", d.File("def.xml"), "-o", d.File("model/lxrdef.idt")};
       },
       [](const auto&) { return std::string("Invalid XML document: "); }},
      {"accounts document given as a definition",
       [](const auto& d) {
         // A well-formed end-user accounts document, refused by build-definition because its mode
         // is mdmEndUser.
         d.Write("accounts.xml",
                 "<Vorlin ModelEditMode=\"mdmEndUser\" PersistenceVersion=\"18\" Partial=\"true\">"
                 "<TUserAccountImportList ElementClass=\"TUserAccountImport\" Count=\"0\"/></Vorlin>");
         return std::vector<std::string>{"build-definition", d.File("accounts.xml"), "-o", d.File("model/lxrdef.idt")};
       },
       [](const auto&) { return std::string("XML editor mismatch"); }},
      {"missing document",
       [](const auto& d) { return std::vector<std::string>{"import-accounts", d.File("none.xml"), d.File("model")}; },
       [](const auto& d) { return "Cannot open file \"" + d.File("none.xml") + "\". No such file or directory"; }},
      {"document without accounts",
       [](const auto& d) {
         // Count 0: the list element is there but holds no accounts.
         d.Write("empty.xml",
                 "<Vorlin ModelEditMode=\"mdmEndUser\" PersistenceVersion=\"18\" Partial=\"true\">"
                 "<TUserAccountImportList ElementClass=\"TUserAccountImport\" Count=\"0\"/></Vorlin>");
         return std::vector<std::string>{"import-accounts", d.File("empty.xml"), d.File("model")};
       },
       [](const auto& d) { return "Soubor " + d.File("empty.xml") + " neobsahuje definice uživ.účtů"; }},
      {"output folder missing",
       [](const auto& d) {
         // The output's parent folder does not exist and the tool is expected not to create it.
         return std::vector<std::string>{"export-accounts", d.File("model"), "-o", d.File("nowhere/a.xml")};
       },
       [](const auto& d) { return "Cannot create file \"" + d.File("nowhere/a.xml") + "\". No such file or directory"; }},
  };
  for (const ErrorCase& c : cases) {
    testing::TempDir dir;
    WriteModelFolder(dir.File("model"), StandardAccounts());
    // prepare runs before the snapshot, so its changes belong to the starting state the checks
    // compare against.
    std::vector<std::string> args = c.prepare(dir);
    std::string definition = dir.Read("model/lxrdef.idt");
    std::string user = dir.Read("model/user.idt");
    std::vector<std::string> entries = FolderEntries(dir.Path());
    std::vector<std::string> modelEntries;
    // The model folder is listed only when it exists.
    if (std::filesystem::exists(dir.File("model"))) modelEntries = FolderEntries(dir.File("model"));

    TToolRun run = RunTool(args);

    EXPECT_EQ(run.code, 1) << c.title;
    EXPECT_EQ(run.out, "") << c.title;
    // rfind at 0 compares only the start of stderr, so detail appended after the message is
    // allowed.
    EXPECT_EQ(run.err.rfind(c.message(dir), 0), 0u) << c.title << ": " << run.err;
    // Errors raised while loading or writing print only their message, never the usage text.
    EXPECT_EQ(run.err.find("usage:"), std::string::npos) << c.title;
    // Nothing written, nothing half-written.
    EXPECT_EQ(dir.Read("model/lxrdef.idt"), definition) << c.title;
    EXPECT_EQ(dir.Read("model/user.idt"), user) << c.title;
    EXPECT_EQ(FolderEntries(dir.Path()), entries) << c.title;
    if (std::filesystem::exists(dir.File("model"))) {
      EXPECT_EQ(FolderEntries(dir.File("model")), modelEntries) << c.title;
    }
  }
}

}  // namespace
}  // namespace vorlin::modeltool

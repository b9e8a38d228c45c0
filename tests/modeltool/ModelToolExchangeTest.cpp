// The exchange commands of vorlin_model: accounts out of one folder and into
// another, and a definition through XML and back.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "common/model/ObjModelFiles.h"
#include "tests/modeltool/ModelToolFixture.h"
#include "tests/support/ModelElements.h"
#include "tests/support/TempDir.h"

namespace vorlin::modeltool {
namespace {

// One import-log block: number is the four-digit sequence from the header, and lines are the lines
// that follow it up to the next header.
struct LogBlock {
  std::string number;
  std::vector<std::string> lines;
};

// The import log as one block per account name, in order.
std::vector<std::pair<std::string, LogBlock>> ParseLog(const std::string& text) {
  // regex_match must cover the whole line, so a header-like line with extra leading text counts as
  // an ordinary line of the current block.
  static const std::regex header("^(\\d{4}) ------------ Import účtu (.*)$");
  std::vector<std::pair<std::string, LogBlock>> blocks;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    // Each header opens a new block and every other line joins the latest block; a line before the
    // first header fails the test, but parsing goes on.
    if (std::regex_match(line, m, header))
      blocks.push_back({m[2], {m[1], {}}});
    else if (!blocks.empty())
      blocks.back().second.lines.push_back(line);
    else
      ADD_FAILURE() << "log line before any header: " << line;
  }
  return blocks;
}

// Linear search by account name; returns the address of the first match inside the model's list,
// or nullptr when no account has that name.
const TUserAccount* FindAccount(const TInetMgrModel& model, const std::string& name) {
  for (int i = 0; i < model.UserAccounts().Count(); ++i)
    if (model.UserAccounts().Items(i).AccountName == name) return &model.UserAccounts().Items(i);
  return nullptr;
}

// A missing branch parameter yields "(none)", so it shows up as a mismatch in an EXPECT instead of
// a null dereference.
std::string Branch(const TUserAccount& account) {
  const TAccountParameter* p = account.ParameterValues.FindParam("branch");
  return p ? p->Value : "(none)";
}

// Folder a holds alice, bob and carol. Folder b holds alice with old data and an eve whose
// username is bob, so importing a's export should update alice, add carol and refuse bob.
TEST(ModelToolAccountsTest, ExportThenImportIntoAnotherFolder) {
  testing::TempDir dir;
  WriteModelFolder(dir.File("a"), StandardAccounts());
  // alice exists in b; eve there uses bob's login, so bob is refused.
  WriteModelFolder(dir.File("b"), {{"alice", "clerk", "old-pw", "Ostrava"}, {"eve", "boss", "bob-pw", "", "bob"}});
  // Kept to prove afterwards that importing accounts does not rewrite the definition file.
  std::string definition = dir.Read("b/lxrdef.idt");

  TToolRun exported = RunTool({"export-accounts", dir.File("a"), "-o", dir.File("accounts.xml")});
  ASSERT_EQ(exported.code, 0) << exported.err;
  EXPECT_EQ(exported.out, "Exported accounts: 3\n");

  pugi::xml_document document;
  // load_string's result converts to false on a parse error, so a malformed export stops the test
  // here.
  ASSERT_TRUE(document.load_string(dir.Read("accounts.xml").c_str()));
  pugi::xml_node root = document.child("Vorlin");
  EXPECT_STREQ(root.attribute("ModelEditMode").value(), "mdmEndUser");
  pugi::xml_node list = root.child("TUserAccountImportList");
  EXPECT_STREQ(list.attribute("ElementClass").value(), "TUserAccountImport");
  EXPECT_STREQ(list.attribute("Count").value(), "3");
  // Counts the UserAccountImport children themselves, so both the Count attribute and the real
  // number of elements are checked.
  EXPECT_EQ(std::distance(list.children("UserAccountImport").begin(), list.children("UserAccountImport").end()), 3);

  TToolRun imported = RunTool({"import-accounts", dir.File("accounts.xml"), dir.File("b")});
  ASSERT_EQ(imported.code, 0) << imported.err;
  EXPECT_EQ(imported.err, "");
  // One added (carol), one updated (alice) and one refused (bob) give two imported; the log path
  // is b's import.log.
  EXPECT_EQ(imported.out,
            "1 uživatelských účtů bude přidáno\n"
            "1 uživatelských účtů bude aktualizováno\n"
            "1 uživatelských účtů NEbude naimportováno z důvodu chybného zadání\n"
            "Bylo importováno 2 uživatelských účtů\n"
            "Log importu byl zapsán do " + dir.File("b/import.log") + "\n");

  // One block per exported account. The map then keys their lines by account name so the checks
  // below do not depend on the order of the blocks.
  auto blocks = ParseLog(dir.Read("b/import.log"));
  ASSERT_EQ(blocks.size(), 3u);
  std::map<std::string, std::vector<std::string>> outcome;
  for (size_t i = 0; i < blocks.size(); ++i) {
    // Numbers run 0001, 0002, 0003 in the order of the log.
    EXPECT_EQ(blocks[i].second.number, "000" + std::to_string(i + 1));
    outcome[blocks[i].first] = blocks[i].second.lines;
  }
  EXPECT_EQ(outcome["alice"], (std::vector<std::string>{"Účet již existuje", "Účet byl aktualizován"}));
  EXPECT_EQ(outcome["bob"],
            (std::vector<std::string>{"Účet obsahuje již existující kombinaci uživ.jména a hesla. Import se nezdařil."}));
  EXPECT_EQ(outcome["carol"], (std::vector<std::string>{"Účet byl naimportován"}));

  // Reloading b checks what was actually written: alice's old-pw and Ostrava are replaced by the
  // exported alice-pw and Praha.
  TInetMgrModel model;
  LoadFolder(model, dir.File("b"));
  ASSERT_EQ(model.UserAccounts().Count(), 3);
  const TUserAccount* alice = FindAccount(model, "alice");
  const TUserAccount* carol = FindAccount(model, "carol");
  const TUserAccount* eve = FindAccount(model, "eve");
  ASSERT_TRUE(alice && carol && eve);
  EXPECT_EQ(alice->Password, "alice-pw");
  EXPECT_EQ(Branch(*alice), "Praha");
  EXPECT_EQ(carol->Password, "carol-pw");
  EXPECT_EQ(carol->AccountE_mail, "carol@example.cz");
  ASSERT_NE(carol->Role(), nullptr);
  EXPECT_EQ(carol->Role()->RoleName, "clerk");
  EXPECT_EQ(Branch(*carol), "Brno");
  EXPECT_EQ(eve->Username, "bob");
  // bob was refused, so b still holds three accounts: alice, carol and eve.
  EXPECT_EQ(FindAccount(model, "bob"), nullptr);
  // The definition is untouched and no temporary file is left behind.
  EXPECT_EQ(dir.Read("b/lxrdef.idt"), definition);
  // Only import.log is new next to the two model files; a leftover temporary file would show up in
  // this list.
  EXPECT_EQ(FolderEntries(dir.File("b")), (std::vector<std::string>{"import.log", "lxrdef.idt", "user.idt"}));
}

TEST(ModelToolAccountsTest, DocumentOfOnlyInvalidAccountsChangesNothing) {
  testing::TempDir dir;
  WriteModelFolder(dir.File("a"), StandardAccounts());
  // A folder whose definition has none of the roles: every record is refused.
  std::filesystem::create_directories(dir.File("b"));
  // A default model saved as b's definition; b gets no user file before the import.
  TInetMgrModel empty;
  SaveModelToFile(empty, dir.File("b/lxrdef.idt"));
  ASSERT_EQ(RunTool({"export-accounts", dir.File("a"), "-o", dir.File("accounts.xml")}).code, 0);

  TToolRun run = RunTool({"import-accounts", dir.File("accounts.xml"), dir.File("b")});

  // With nothing valid to import, the tool fails with status 1 and writes neither a user file nor
  // an import log.
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "Soubor " + dir.File("accounts.xml") + " neobsahuje platné definice uživ.účtů\n");
  EXPECT_EQ(FolderEntries(dir.File("b")), (std::vector<std::string>{"lxrdef.idt"}));
}

// The identities of every element of the definition's lists.
std::set<std::string> DefinitionIdentities(const TInetMgrModel& model) {
  // Keyed by class name plus instance ID, so equal IDs in different lists count as different
  // elements.
  std::set<std::string> ids;
  const T_V_AbstractDataList* lists[] = {&model.ApplicationTypes(), &model.ApplicationRoles(),
                                         &model.EvidenceItems(),    &model.EvidenceItemDetailPages(),
                                         &model.EvidenceItemActions(), &model.EvidenceItemDetailPageSwitches(),
                                         &model.ParamDefs(),        &model.ParamTypeDefs()};
  for (const T_V_AbstractDataList* list : lists)
    for (int i = 0; i < list->Count(); ++i) ids.insert(std::string(list->Items(i).ClassInfo().Name) + list->Items(i).InstanceID());
  return ids;
}

// Loads only a definition file, in mdmLXR, the mode named in the exported XML; LoadFolder instead
// loads the user file in mdmEndUser.
void LoadDefinition(TInetMgrModel& model, const std::string& file) {
  model.ModelEditMode = tModelEditMode::mdmLXR;
  LoadModelFromFile(model, file);
}

// Round trip: a's definition goes out to XML, is built into b and is exported again. The two XML
// texts must match, and the loaded definitions must hold the same elements and links.
TEST(ModelToolDefinitionTest, ExportThenBuildGivesTheSameDefinition) {
  testing::TempDir dir;
  WriteModelFolder(dir.File("a"), StandardAccounts());
  std::filesystem::create_directories(dir.File("b"));

  TToolRun exported = RunTool({"export-definition", dir.File("a"), "-o", dir.File("def.xml")});
  ASSERT_EQ(exported.code, 0) << exported.err;
  EXPECT_EQ(exported.out, "");
  // The maker's connection password travels with the definition: say so.
  EXPECT_EQ(exported.err, "warning: " + dir.File("def.xml") +
                              " holds the password of the definition connection; keep it out of shared version control\n");
  std::string xml = dir.Read("def.xml");
  // rfind at position 0 is a starts-with test: the document must begin with exactly this
  // declaration.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>", 0), 0u);
  EXPECT_NE(xml.find("ModelEditMode=\"mdmLXR\""), std::string::npos);
  EXPECT_EQ(xml.find("alice"), std::string::npos);  // accounts are not part of a definition

  // Building writes only the given output file, prints nothing, and adds no user file to b.
  TToolRun built = RunTool({"build-definition", dir.File("def.xml"), "-o", dir.File("b/lxrdef.idt")});
  ASSERT_EQ(built.code, 0) << built.err;
  EXPECT_EQ(built.out + built.err, "");
  EXPECT_EQ(FolderEntries(dir.File("b")), (std::vector<std::string>{"lxrdef.idt"}));

  // Exporting the rebuilt definition gives the same document.
  ASSERT_EQ(RunTool({"export-definition", dir.File("b"), "-o", dir.File("again.xml")}).code, 0);
  EXPECT_EQ(dir.Read("again.xml"), xml);

  TInetMgrModel original, rebuilt;
  LoadDefinition(original, dir.File("a/lxrdef.idt"));
  LoadDefinition(rebuilt, dir.File("b/lxrdef.idt"));
  EXPECT_EQ(DefinitionIdentities(rebuilt), DefinitionIdentities(original));
  // 16 = 4 application types (Shop plus the built-in three) + 2 roles + 2 evidence items + 2
  // detail pages + 1 action + 1 switch + 2 parameters + 2 parameter types.
  EXPECT_EQ(DefinitionIdentities(rebuilt).size(), 16u);  // with the three built-in application types
  // FindByInstanceID returns the base element, so the cast relies on 0x10 being the Shop
  // application type that WriteModelFolder creates.
  auto* shop = static_cast<TApplicationType*>(rebuilt.ApplicationTypes().FindByInstanceID(Id(0x10)));
  ASSERT_NE(shop, nullptr);
  const TApplicationType& type = *shop;
  EXPECT_EQ(type.DefaultCatalog, "SHOP");
  ASSERT_EQ(type.ApplicationRoles().Count(), 2);
  auto* orders = static_cast<TEvidenceItem*>(rebuilt.EvidenceItems().FindByInstanceID(Id(0x30)));
  ASSERT_NE(orders, nullptr);
  EXPECT_EQ(orders->Role()->RoleName, "clerk");
  EXPECT_EQ(orders->ParamDefs().Count(), 2);
  EXPECT_EQ(orders->DetailPages().Count(), 2);
  ASSERT_EQ(orders->DetailPageSwitches().Count(), 1);
  // The fixture maps "open" to Order lines (0x60) and anything else to Invoice (0x61); the test
  // expects "OPEN" to match "open" as well.
  EXPECT_EQ(orders->DetailPageSwitches().Items(0).DetailPageFor("OPEN"), Id(0x60));
  EXPECT_EQ(orders->DetailPageSwitches().Items(0).DetailPageFor("closed"), Id(0x61));
  ASSERT_EQ(orders->Actions().Count(), 1);
  EXPECT_EQ(orders->Actions().Items(0).IDSuccessDetailPage, Id(0x60));
  // The SQL was set without a line break; the rebuilt text is expected to end with CRLF.
  EXPECT_EQ(orders->Actions().Items(0).ActionSQL.Text(), "update orders set closed = 1 where id = :id\r\n");
  EXPECT_EQ(orders->ParametrizedSelectClause.Text(), original.EvidenceItems().Items(0).ParametrizedSelectClause.Text());
  // The full, unmasked password survives the round trip through XML.
  EXPECT_EQ(rebuilt.DefinitionConnection().RW_ConnectionString,
            std::string("Provider=PostgreSQL;Data Source=db;User ID=maker;Password=") + kDefinitionPassword + ";");
}

// Adds to a's definition a role whose application type 0xFF does not exist, and an evidence item
// under that role. Export must warn about both, leave both out, and still export everything under
// Shop.
TEST(ModelToolDefinitionTest, ExportNamesTheElementsUnderNoApplicationTypeAndKeepsTheRest) {
  testing::TempDir dir;
  WriteModelFolder(dir.File("a"), StandardAccounts());
  {
    // A role of a deleted application type, and an item of that role.
    TInetMgrModel model;
    LoadDefinition(model, dir.File("a/lxrdef.idt"));
    // IDs chosen apart from the ones the fixture uses.
    auto& ghosts = testing::AddWithTestId<TApplicationRole>(model, 0x22);
    ghosts.RoleName = "ghosts";
    ghosts.detApplicationTypeID = Id(0xFF);
    auto& lost = testing::AddWithTestId<TEvidenceItem>(model, 0x32);
    lost.EvidenceName = "Lost";
    lost.detApplicationRoleID = ghosts.InstanceID();
    // Saved over a's definition file, so the tool reads these orphans as part of the folder.
    SaveModelToFile(model, dir.File("a/lxrdef.idt"));
  }

  TToolRun exported = RunTool({"export-definition", dir.File("a"), "-o", dir.File("def.xml")});

  EXPECT_EQ(exported.code, 0) << exported.err;
  // One warning per orphan, role before item, then the usual password warning; the exit status
  // stays 0.
  EXPECT_EQ(exported.err,
            "warning: TApplicationRole \"ghosts\" " + Id(0x22) +
                " hangs under no application type and is not exported\n"
                "warning: TEvidenceItem \"Lost\" " + Id(0x32) +
                " hangs under no application type and is not exported\n"
                "warning: " + dir.File("def.xml") +
                " holds the password of the definition connection; keep it out of shared version control\n");
  std::string xml = dir.Read("def.xml");
  // The orphan role's identity must appear nowhere in the document.
  EXPECT_EQ(xml.find(Id(0x22)), std::string::npos);
  EXPECT_NE(xml.find(Id(0x30)), std::string::npos);  // "Orders" of a real role is there
  EXPECT_NE(xml.find(Id(0x80)), std::string::npos);  // and so is its action
}

}  // namespace
}  // namespace vorlin::modeltool

// vorlin_model import-roles: the end user's role names and notice boards
// from an exchange document into a folder's user file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/modeltool/ModelToolFixture.h"
#include "tests/support/TempDir.h"

namespace vorlin::modeltool {
namespace {

// An override document: for each entry the override's identity, its role
// and its name; each board holds one line naming the override.
std::string RolesDocument(const std::vector<std::vector<std::string>>& overrides) {
  // Each entry is {identity, role ID, name}; Count matches the number of entries, and the board
  // holds one line with the name.
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
      "<Vorlin ModelEditMode=\"mdmEndUser\" PersistenceVersion=\"18\" Partial=\"True\">\n"
      "<TUserOverrides_ApplicationRoleList ElementClass=\"TUserOverride_ApplicationRole\" Count=\"" +
      std::to_string(overrides.size()) + "\">\n";
  for (const auto& o : overrides)
    xml += "<UserOverride_ApplicationRole><BlackBoard Count=\"1\"><Item0>Nástěnka " + o[2] +
           "</Item0></BlackBoard><detApplicationRoleID>" + o[1] + "</detApplicationRoleID><InstanceID>" + o[0] +
           "</InstanceID><RoleName>" + o[2] + "</RoleName></UserOverride_ApplicationRole>\n";
  return xml + "</TUserOverrides_ApplicationRoleList>\n</Vorlin>\n";
}

// role name -> its override's name and board, as the folder holds them.
std::vector<std::string> Overrides(const std::string& folder) {
  TInetMgrModel model;
  LoadFolder(model, folder);
  std::vector<std::string> shown;
  for (int i = 0; i < model.ApplicationRoles().Count(); ++i) {
    const TApplicationRole& role = model.ApplicationRoles().Items(i);
    // Only the first override of each role is shown; a role without one shows a dash.
    const TUserOverride_ApplicationRole* o = role.Overrides().Count() ? &role.Overrides().Items(0) : nullptr;
    shown.push_back(role.RoleName + ": " + (o ? o->RoleName + " / " + o->BlackBoard.Text() : "-"));
  }
  return shown;
}

TEST(ModelToolRolesTest, ImportsAndReplacesRoleOverrides) {
  testing::TempDir dir;
  WriteModelFolder(dir.File("m"), StandardAccounts());
  // Override identities 0x90 and 0x91 point at clerk (0x20) and boss (0x21).
  dir.Write("roles.xml", RolesDocument({{Id(0x90), Id(0x20), "Úředník"}, {Id(0x91), Id(0x21), "Šéf"}}));

  TToolRun run = RunTool({"import-roles", dir.File("roles.xml"), dir.File("m")});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "Imported role overrides: 2\n");
  // The single line of each board is read back with a trailing CRLF.
  EXPECT_EQ(Overrides(dir.File("m")),
            (std::vector<std::string>{"clerk: Úředník / Nástěnka Úředník\r\n", "boss: Šéf / Nástěnka Šéf\r\n"}));

  // The same identity again replaces the override; the accounts stay.
  dir.Write("roles.xml", RolesDocument({{Id(0x91), Id(0x21), "Ředitel"}}));
  ASSERT_EQ(RunTool({"import-roles", dir.File("roles.xml"), dir.File("m")}).code, 0);
  EXPECT_EQ(Overrides(dir.File("m")),
            (std::vector<std::string>{"clerk: Úředník / Nástěnka Úředník\r\n", "boss: Ředitel / Nástěnka Ředitel\r\n"}));
  TInetMgrModel model;
  LoadFolder(model, dir.File("m"));
  EXPECT_EQ(model.UserAccounts().Count(), 3);
  // Still two overrides after the second import: 0x91 was replaced, not added again.
  EXPECT_EQ(model.UserOverrides_ApplicationRole().Count(), 2);
}

TEST(ModelToolRolesTest, BadDocumentsChangeNothing) {
  struct Case {
    const char* what;
    std::string document;
    std::string error;
  } cases[] = {
      {"no overrides", RolesDocument({}), "Soubor %s neobsahuje předefinování rolí\n"},
      {"a role the definition lacks", RolesDocument({{Id(0x90), Id(0x20), "a"}, {Id(0x91), Id(0x77), "b"}}),
       "Import obsahuje referenci na neexistující roli\n"},
  };
  // Each case gets a fresh folder so one case's leftovers cannot affect the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    WriteModelFolder(dir.File("m"), StandardAccounts());
    const std::string userFile = dir.Read("m/user.idt");
    dir.Write("roles.xml", c.document);

    TToolRun run = RunTool({"import-roles", dir.File("roles.xml"), dir.File("m")});

    EXPECT_EQ(run.code, 1);
    std::string error = c.error;
    // The expected message names the document, whose path is only known per temporary folder, so
    // it is substituted for %s.
    if (size_t at = error.find("%s"); at != std::string::npos) error.replace(at, 2, dir.File("roles.xml"));
    EXPECT_EQ(run.err, error);
    EXPECT_EQ(run.out, "");
    // A refused import leaves the user file byte for byte as it was.
    EXPECT_EQ(dir.Read("m/user.idt"), userFile);
    // No import log or temporary file is left either.
    EXPECT_EQ(FolderEntries(dir.File("m")), (std::vector<std::string>{"lxrdef.idt", "user.idt"}));
  }
}

}  // namespace
}  // namespace vorlin::modeltool

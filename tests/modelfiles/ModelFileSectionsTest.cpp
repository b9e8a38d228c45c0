// Sections of a model body through a file, and where the programs look for
// their model files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/model/ObjModelFiles.h"
#include "platform/core/AppPaths.h"
#include "tests/modelfiles/ModelFileFixtures.h"
#include "tests/support/TempDir.h"

namespace vorlin {
namespace {

using testing::TempAppFolder;
using testing::TempDir;

// Flattens a test model into comparable lines: the settings as connection/timeout, then one line
// per item with its identity, caption and order.
std::vector<std::string> Describe(const TMfModel& model) {
  std::vector<std::string> lines{model.Settings.FConnection + "/" + std::to_string(model.Settings.FTimeout)};
  model.Items().ForEach([&lines](T_V_DataElement& e) {
    auto& item = static_cast<TMfItem&>(e);
    lines.push_back(item.InstanceID() + " " + item.FCaption + " " + std::to_string(item.FOrder));
  });
  return lines;
}

// WriteBody and ReadBody must keep the same section order, settings first and then the item list;
// any other order would misread the bytes.
void WriteBody(const TMfModel& model, TStream& body) {
  WriteElementSection(body, model.Settings);
  WriteListSection(body, model.Items());
}

void ReadBody(TMfModel& model, TStream& body) {
  T_V_ModelStateScope loading(model, T_V_ModelStateScope::Flag::Loading);
  ReadElementSection(body, &model, model.Settings);
  ReadListSection(body, model.Items());
}

TEST(ModelFileSections, ElementAndListSectionsRoundTripThroughAFile) {
  TMfModel source;
  // Non-ASCII text, an empty caption and a negative order must all survive the round trip.
  source.Settings.FConnection = "Driver=sqlite;Database=žluťoučký.db";
  source.Settings.FTimeout = 45;
  AddItem(source, "první", 3);
  AddItem(source, "", 0);
  AddItem(source, "třetí", -7);

  TempDir dir;
  TMemoryStream image;
  BuildModelImage(image, [&](TStream& body) { WriteBody(source, body); });
  WriteModelFile(dir.File("lxrdef.idt"), image.Bytes());

  TMfModel target;
  TMemoryStream read;
  ASSERT_TRUE(ReadModelFile(dir.File("lxrdef.idt"), TModelFileHalf::Definition, read));
  ReadModelImage(read, TModelFileHalf::Definition, [&](TStream& body, uint16_t) {
    ReadBody(target, body);
    // Both sections together must consume the whole body, with no bytes left over.
    EXPECT_EQ(body.Remaining(), 0u);
  });
  EXPECT_EQ(Describe(target), Describe(source));
}

TEST(ModelFileSections, ListSectionIsCountThenRecords) {
  TMfModel model;
  AddItem(model, "a", 1);
  AddItem(model, "b", 2);
  TMemoryStream body;
  WriteListSection(body, model.Items());
  auto bytes = body.Bytes();
  ASSERT_GE(bytes.size(), 8u);
  // A list section begins with its record count as four little-endian bytes, here 2, followed
  // directly by the first record's TPF0 marker.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), std::string("\x02\x00\x00\x00TPF0", 8));

  TMemoryStream empty;
  WriteListSection(empty, TMfModel().Items());
  // An empty list writes only its count: four zero bytes.
  EXPECT_EQ(std::string(empty.Bytes().begin(), empty.Bytes().end()), std::string(4, '\0'));
}

TEST(ModelFileSections, DamagedListSectionRaisesTheHalfsMessageAndKeepsTheList) {
  TMfModel source;
  AddItem(source, "a", 1);
  AddItem(source, "b", 2);
  TMemoryStream good;
  WriteListSection(good, source.Items());
  std::string section(good.Bytes().begin(), good.Bytes().end());

  // 0x40 claims 64 records where only two follow, FF FF FF FF reads as -1, and XPF0 replaces the
  // record marker.
  const std::pair<const char*, std::string> bodies[] = {
      {"cut short", section.substr(0, section.size() - 2)},
      {"count larger than the body", std::string("\x40\x00\x00\x00", 4) + section.substr(4)},
      {"negative count", std::string("\xFF\xFF\xFF\xFF", 4)},
      {"record without signature", std::string("\x01\x00\x00\x00XPF0", 8) + section.substr(8)},
  };
  for (const auto& [name, bytes] : bodies) {
    SCOPED_TRACE(name);
    TMfModel target;
    AddItem(target, "kept", 9);
    std::vector<std::string> before = Describe(target);
    TMemoryStream image;
    BuildModelImage(image, [&](TStream& body) { body.WriteBuffer(bytes.data(), bytes.size()); });
    try {
      // Read as the user half, so every kind of damage reports kModelFileBadUser, and the target
      // keeps the item it already held.
      ReadModelImage(image, TModelFileHalf::User,
                     [&](TStream& body, uint16_t) { ReadListSection(body, target.Items()); });
      ADD_FAILURE() << "no error";
    } catch (const EModelFileError& e) {
      EXPECT_STREQ(e.what(), kModelFileBadUser);
    }
    EXPECT_EQ(Describe(target), before);
  }
}

// ---- where the files are ----

TEST(ModelFileLocations, DefinitionLiesBesideTheUserFile) {
  TempAppFolder app;
  // The definition is lxrdef.idt in the user file's directory, whatever the user file is called; a
  // bare name gives a bare name, and an empty name falls back to the application folder.
  const std::pair<std::string, std::string> cases[] = {
      {"/srv/app/user.idt", "/srv/app/lxrdef.idt"},
      {"/srv/app/data/other.idt", "/srv/app/data/lxrdef.idt"},
      {"/user.idt", "/lxrdef.idt"},
      {"user.idt", "lxrdef.idt"},
      {"sub/user.idt", "sub/lxrdef.idt"},
      {"", app.Path() + "/lxrdef.idt"},
  };
  for (const auto& [userFile, expected] : cases) EXPECT_EQ(DefinitionFileName(userFile), expected) << userFile;
}

TEST(ModelFileLocations, ServerReadsItsFilesFromTheApplicationFolder) {
  TempAppFolder app;
  // The server's user file, connection file and definition all lie in the application folder.
  EXPECT_EQ(ServerUserFileName(), app.Path() + "/user.idt");
  EXPECT_EQ(ServerConnectionFileName(), app.Path() + "/server.ini");
  EXPECT_EQ(DefinitionFileName(ServerUserFileName()), app.Path() + "/lxrdef.idt");
}

TEST(ModelFileLocations, AdministrationOpensTheNamedFileElseUserFileBesideTheDefinition) {
  TempAppFolder app;
  // A named file is used as given. With no name the result is empty until lxrdef.idt exists in the
  // application folder, and then it is user.idt in that folder.
  EXPECT_EQ(AdminStartupUserFileName("/data/firma.idt"), "/data/firma.idt");
  EXPECT_EQ(AdminStartupUserFileName(""), "");
  app.Write("lxrdef.idt", "x");
  EXPECT_EQ(AdminStartupUserFileName(""), app.Path() + "/user.idt");
  EXPECT_EQ(AdminStartupUserFileName("/data/firma.idt"), "/data/firma.idt");
}

}  // namespace
}  // namespace vorlin

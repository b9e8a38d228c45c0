// The application model through its two files: the bodies, the version rules
// for older files and the state the model is left in when a file is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/model/ObjModel.h"
#include "common/model/ObjModelFiles.h"
#include "tests/support/ModelElements.h"
#include "tests/support/TempDir.h"

namespace vorlin {
namespace {

using testing::TempDir;

std::string Id(int n) { return testing::ModelTestId(n); }

template <class T>
T& Add(TInetMgrModel& model, int id) {
  return testing::AddWithTestId<T>(model, id);
}

// One of each persisted element, held together by identities, linked.
void BuildSample(TInetMgrModel& model) {
  // Held for the whole build, so every element is added under the Loading flag; LinkAll runs last,
  // once every identity field has been set.
  T_V_ModelStateScope loading(model, T_V_ModelStateScope::Flag::Loading);
  model.DefinitionConnection().RW_ConnectionString = "definition rw";
  model.UserConnection().R_ConnectionString = "user r";
  // Identities 1 to 8 are the definition elements and 20 to 22 the user ones; later tests reuse
  // Id(3) for the role and Id(4) for the evidence item.
  auto& type = Add<TApplicationType>(model, 1);
  type.TypeName = "Obchod";
  auto& paramType = Add<TParamTypeDef>(model, 2);
  paramType.detApplicationTypeID = type.InstanceID();
  paramType.ParamTypeName = "pobočka";
  auto& role = Add<TApplicationRole>(model, 3);
  role.detApplicationTypeID = type.InstanceID();
  role.RoleName = "prodavač";
  auto& item = Add<TEvidenceItem>(model, 4);
  item.detApplicationRoleID = role.InstanceID();
  item.EvidenceName = "Faktury";
  item.OrderInList = 2;
  auto& page = Add<TEvidenceItemDetailPage>(model, 5);
  page.detEvidenceItemID = item.InstanceID();
  page.EvidenceDetailName = "Položky";
  auto& action = Add<TEvidenceItemAction>(model, 6);
  action.detEvidenceItemID = item.InstanceID();
  action.EvidenceActionName = "Schválit";
  auto& param = Add<TParamDef>(model, 7);
  param.detEvidenceItemID = item.InstanceID();
  param.detParamTypeDefID = paramType.InstanceID();
  param.ParamName = "branch";
  auto& pageSwitch = Add<TEvidenceItemDetailPageSwitch>(model, 8);
  pageSwitch.detEvidenceItemID = item.InstanceID();
  pageSwitch.EvidenceDetailSwitchName = "Podle typu";
  auto& alice = Add<TUserAccount>(model, 20);
  alice.detApplicationRoleID = role.InstanceID();
  alice.Username = "alice";
  alice.AccountName = "Alice Nováková";
  auto& roleOverride = Add<TUserOverride_ApplicationRole>(model, 21);
  roleOverride.detApplicationRoleID = role.InstanceID();
  roleOverride.RoleName = "pokladní";
  auto& itemOverride = Add<TUserOverride_EvidenceItem>(model, 22);
  itemOverride.detEvidenceItemID = item.InstanceID();
  itemOverride.Visible = false;
  model.LinkAll();
}

// Every persisted list's records and both connections, as bytes.
std::string Snapshot(const TInetMgrModel& model) {
  TMemoryStream definition, user;
  SaveDefinition(model, definition);
  SaveUser(model, user);
  // The two halves are joined with a "|", so a difference in either one fails the comparison.
  return std::string(definition.Bytes().begin(), definition.Bytes().end()) + "|" +
         std::string(user.Bytes().begin(), user.Bytes().end());
}

std::unique_ptr<TInetMgrModel> NewModel(tModelEditMode mode) {
  auto model = std::make_unique<TInetMgrModel>();
  model->ModelEditMode = mode;
  return model;
}

// Saves the half of the model's mode to name inside dir.
void SaveHalf(TInetMgrModel& model, tModelEditMode mode, const std::string& path) {
  // In TSavedFiles the mdmLXR save produces lxrdef.idt and the mdmEndUser save produces user.idt.
  model.ModelEditMode = mode;
  SaveModelToFile(model, path);
}

// Rewrites the version word of a saved file.
void SetFileVersion(TempDir& dir, const std::string& name, uint16_t version) {
  std::string bytes = dir.Read(name);
  // The version is a little-endian 16-bit word at offsets 4 and 5, so version 19 becomes the bytes
  // 19 and 0; no other byte of the file changes.
  bytes[4] = static_cast<char>(version & 0xFF);
  bytes[5] = static_cast<char>(version >> 8);
  dir.Write(name, bytes);
}

struct TSavedFiles {
  TempDir dir;
  std::string snapshot;
  // The snapshot is taken before any save, and both halves go into this object's own temporary
  // folder, so a test that alters one file affects no other test.
  TSavedFiles() {
    auto source = NewModel(tModelEditMode::mdmLXR);
    BuildSample(*source);
    snapshot = Snapshot(*source);
    SaveHalf(*source, tModelEditMode::mdmLXR, dir.File("lxrdef.idt"));
    SaveHalf(*source, tModelEditMode::mdmEndUser, dir.File("user.idt"));
  }
};

TEST(ModelFileModel, BothHalvesRoundTripAndRelink) {
  TSavedFiles files;
  auto model = NewModel(tModelEditMode::mdmEndUser);
  // Set before loading, to show that a successful load clears the flag.
  model->SetModified(true);
  // Only the user file is named; the definition beside it is read too, which the snapshot
  // comparison and the role check below depend on.
  LoadModelFromFile(*model, files.dir.File("user.idt"));

  EXPECT_EQ(Snapshot(*model), files.snapshot);
  EXPECT_FALSE(model->Modified());
  // 18 is the version the current save writes.
  EXPECT_EQ(model->PersistenceVersion, 18);
  // Both stream buffers are expected to be empty once the load ends.
  EXPECT_EQ(model->DefinitionStream.Size(), 0u);
  EXPECT_EQ(model->UserStream.Size(), 0u);
  ASSERT_EQ(model->UserAccounts().Count(), 1);
  // A non-null role shows the account was linked to the role read from the definition file.
  ASSERT_NE(model->UserAccounts().Items(0).Role(), nullptr);
  EXPECT_EQ(model->UserAccounts().Items(0).Role()->RoleName, "prodavač");
  EXPECT_EQ(model->EvidenceItems().Items(0).DetailPageSwitches().Count(), 1);
}

// The class names of the records in an image, in order.
std::vector<std::string> RecordClasses(const TMemoryStream& image) {
  std::string bytes(image.Bytes().begin(), image.Bytes().end());
  std::vector<std::string> names;
  // Each record starts with TPF0, then one length byte and that many bytes of class name, so names
  // of up to 255 bytes are read whole; at() throws if a marker lies in the image's last four
  // bytes.
  for (size_t at = bytes.find("TPF0"); at != std::string::npos; at = bytes.find("TPF0", at + 4)) {
    size_t length = static_cast<unsigned char>(bytes.at(at + 4));
    names.push_back(bytes.substr(at + 5, length));
  }
  return names;
}

TEST(ModelFileModel, BodiesHoldTheSectionsInFileOrder) {
  auto model = NewModel(tModelEditMode::mdmLXR);
  BuildSample(*model);
  TMemoryStream definition, user;
  SaveDefinition(*model, definition);
  SaveUser(*model, user);
  // The built-in application types come with every model.
  std::vector<std::string> expected{"TConnectionManager"};
  // The model's built-in application types are written along with the sample's, so their count
  // comes from the model rather than a constant.
  expected.insert(expected.end(), static_cast<size_t>(model->ApplicationTypes().Count()), "TApplicationType");
  // Each evidence item and each detail page is followed by its own TDataSetTableProducer record;
  // this order is the section order of the definition body.
  for (const char* name : {"TParamTypeDef", "TApplicationRole", "TEvidenceItem", "TDataSetTableProducer",
                           "TEvidenceItemDetailPage", "TDataSetTableProducer", "TEvidenceItemAction", "TParamDef",
                           "TEvidenceItemDetailPageSwitch"})
    expected.push_back(name);
  EXPECT_EQ(RecordClasses(definition), expected);
  // The user body holds its connection record, then the accounts, role overrides and evidence item
  // overrides.
  EXPECT_EQ(RecordClasses(user), (std::vector<std::string>{"TConnectionManager", "TUserAccount",
                                                           "TUserOverride_ApplicationRole",
                                                           "TUserOverride_EvidenceItem"}));
}

TEST(ModelFileModel, DefinitionModeReadsOnlyTheNamedDefinition) {
  TSavedFiles files;
  auto model = NewModel(tModelEditMode::mdmLXR);
  // In definition mode only lxrdef.idt is read, so the account stored in user.idt is absent.
  LoadModelFromFile(*model, files.dir.File("lxrdef.idt"));
  EXPECT_EQ(model->ApplicationRoles().Count(), 1);
  EXPECT_EQ(model->UserAccounts().Count(), 0);
}

TEST(ModelFileModel, UserFileWithoutDefinitionBesideItGivesUnlinkedAccounts) {
  TSavedFiles files;
  TempDir elsewhere;
  // Copying only the user file leaves no lxrdef.idt beside it; the load still succeeds, with no
  // roles, and the account's role stays null.
  std::filesystem::copy_file(files.dir.File("user.idt"), elsewhere.File("user.idt"));
  auto model = NewModel(tModelEditMode::mdmEndUser);
  LoadModelFromFile(*model, elsewhere.File("user.idt"));
  EXPECT_EQ(model->ApplicationRoles().Count(), 0);
  ASSERT_EQ(model->UserAccounts().Count(), 1);
  EXPECT_EQ(model->UserAccounts().Items(0).Role(), nullptr);
}

TEST(ModelFileModel, NewerVersionIsRefusedAndTheModelKeptAsItWas) {
  TSavedFiles files;
  auto model = NewModel(tModelEditMode::mdmEndUser);
  // The model holds the full sample first, so the snapshot shows whether a refused load changed
  // anything.
  LoadModelFromFile(*model, files.dir.File("user.idt"));
  std::string before = Snapshot(*model);

  for (const char* name : {"lxrdef.idt", "user.idt"}) {
    SCOPED_TRACE(name);
    TSavedFiles newer;
    // Each pass marks one file as version 19, one above the current 18, and loads through the user
    // file, which reaches the definition beside it.
    SetFileVersion(newer.dir, name, 19);
    try {
      LoadModelFromFile(*model, newer.dir.File("user.idt"));
      ADD_FAILURE() << "no error";
    } catch (const EModelFileError& e) {
      // A too-new file of either half gives the same message.
      EXPECT_STREQ(e.what(), kModelFileTooNew);
    }
    EXPECT_EQ(Snapshot(*model), before);
  }
}

TEST(ModelFileModel, DamagedBodiesEmptyTheirHalf) {
  TSavedFiles files;
  // A stored body that ends inside the first list section.
  std::string definition = files.dir.Read("lxrdef.idt");
  TMemoryStream image;
  ASSERT_TRUE(ReadModelFile(files.dir.File("lxrdef.idt"), TModelFileHalf::Definition, image));
  // Keeps the header and half the body: with a header of H bytes and an image of H+600 bytes, cut
  // is H+300.
  size_t cut = kModelFileHeaderSize + (image.Size() - kModelFileHeaderSize) / 2;
  std::string stored(image.Bytes().begin(), image.Bytes().begin() + static_cast<long>(cut));

  {
    TempDir dir;
    dir.Write("lxrdef.idt", stored);
    dir.Write("user.idt", files.dir.Read("user.idt"));
    auto model = NewModel(tModelEditMode::mdmEndUser);
    // Loaded whole first, so the check below shows the failed load emptying lists that had been
    // filled.
    LoadModelFromFile(*model, files.dir.File("user.idt"));
    try {
      LoadModelFromFile(*model, dir.File("user.idt"));
      ADD_FAILURE() << "no error";
    } catch (const EModelFileError& e) {
      EXPECT_STREQ(e.what(), kModelFileBadDefinition);
    }
    // After the refused definition every persisted list is empty, the user lists included,
    // although the user file is intact.
    for (int i = 0; i < model->ChildListCount(); ++i) {
      const T_V_AbstractDataList& list = model->ChildLists(i);
      if (list.Persisted()) {
        EXPECT_EQ(list.Count(), 0) << list.ListName();
      }
    }
  }
  {
    TMemoryStream user;
    ASSERT_TRUE(ReadModelFile(files.dir.File("user.idt"), TModelFileHalf::User, user));
    TempDir dir;
    dir.Write("lxrdef.idt", definition);
    // The user image loses its last three bytes, so its body ends inside the final record, while
    // the definition file is the original.
    dir.Write("user.idt", std::string(user.Bytes().begin(), user.Bytes().end() - 3));
    auto model = NewModel(tModelEditMode::mdmEndUser);
    try {
      LoadModelFromFile(*model, dir.File("user.idt"));
      ADD_FAILURE() << "no error";
    } catch (const EModelFileError& e) {
      EXPECT_STREQ(e.what(), kModelFileBadUser);
    }
    // Only the user half is emptied: the definition's role remains and is still linked to its
    // type.
    EXPECT_EQ(model->UserAccounts().Count(), 0);
    EXPECT_EQ(model->UserOverrides_ApplicationRole().Count(), 0);
    ASSERT_EQ(model->ApplicationRoles().Count(), 1);
    EXPECT_NE(model->ApplicationRoles().Items(0).ApplicationType(), nullptr);
  }
}

// The connection managers are the process's own and are read in place on
// every load: a record that brought child components would leave them there,
// one more set with each load, and every later save would write them.
TEST(ModelFileModel, ConnectionRecordWithChildComponentsIsADamagedBody) {
  struct Case {
    TModelFileHalf half;
    // The number of empty list sections after the connection record: eight for the definition body
    // and three for the user body, matching the section counts in
    // BodiesHoldTheSectionsInFileOrder.
    int lists;
    const char* message;
  };
  for (const Case& c : {Case{TModelFileHalf::Definition, 8, kModelFileBadDefinition},
                        Case{TModelFileHalf::User, 3, kModelFileBadUser}}) {
    SCOPED_TRACE(ModelFileBodyError(c.half));
    TConnectionManager withChild;
    // A single child component is enough to make the connection record a damaged body.
    withChild.InsertComponent(std::make_unique<TComponent>());
    TMemoryStream image;
    BuildModelImage(image, [&](TStream& body) {
      WriteElementSection(body, withChild);
      for (int i = 0; i < c.lists; ++i) WriteListCount(body, 0);
    });
    auto model = NewModel(tModelEditMode::mdmEndUser);
    // Loading twice from the start of the same image shows that nothing accumulates: after both
    // refusals neither connection holds a component.
    for (int load = 0; load < 2; ++load) {
      image.SetPosition(0);
      try {
        if (c.half == TModelFileHalf::Definition)
          LoadDefinition(*model, image);
        else
          LoadUser(*model, image, false);
        ADD_FAILURE() << "no error";
      } catch (const EModelFileError& e) {
        EXPECT_STREQ(e.what(), c.message);
      }
    }
    EXPECT_EQ(model->DefinitionConnection().ComponentCount(), 0);
    EXPECT_EQ(model->UserConnection().ComponentCount(), 0);
  }
}

TEST(ModelFileModel, OlderVersionsSkipTheSectionsTheyDidNotHave) {
  struct Case {
    const char* file;
    uint16_t version;
    int switches;
    int roleOverrides;
  };
  // A version 17 definition has no detail switch section, so the sample's switch is dropped; a
  // version 3 user file has no override sections, so the role override is not read, but the
  // account still is.
  const Case cases[] = {
      {"lxrdef.idt", 17, 0, 1},  // no detail switches yet
      {"user.idt", 3, 1, 0},     // no overrides yet; their bytes are not read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TSavedFiles files;
    SetFileVersion(files.dir, c.file, c.version);
    auto model = NewModel(tModelEditMode::mdmEndUser);
    LoadModelFromFile(*model, files.dir.File("user.idt"));
    EXPECT_EQ(model->EvidenceItemDetailPageSwitches().Count(), c.switches);
    EXPECT_EQ(model->UserOverrides_ApplicationRole().Count(), c.roleOverrides);
    EXPECT_EQ(model->UserAccounts().Count(), 1);
  }
}

TEST(ModelFileModel, UserFileBeforeVersion8KeepsTheFirstOverrideOfEachRole) {
  for (uint16_t version : {uint16_t{7}, uint16_t{8}}) {
    SCOPED_TRACE(version);
    TempDir dir;
    auto source = NewModel(tModelEditMode::mdmEndUser);
    BuildSample(*source);
    // Second overrides for the same role Id(3) and the same item Id(4), so each target has two.
    auto& second = Add<TUserOverride_ApplicationRole>(*source, 30);
    second.detApplicationRoleID = Id(3);
    second.RoleName = "druhé";
    auto& third = Add<TUserOverride_EvidenceItem>(*source, 31);
    third.detEvidenceItemID = Id(4);
    SaveModelToFile(*source, dir.File("user.idt"));
    SetFileVersion(dir, "user.idt", version);

    auto model = NewModel(tModelEditMode::mdmEndUser);
    LoadModelFromFile(*model, dir.File("user.idt"));
    // Version 7 keeps only the first override of each role and item, giving 1 each; version 8
    // keeps both, giving 2. The kept first one is the sample's "pokladní".
    int expected = version < 8 ? 1 : 2;
    ASSERT_EQ(model->UserOverrides_ApplicationRole().Count(), expected);
    EXPECT_EQ(model->UserOverrides_ApplicationRole().Items(0).RoleName, "pokladní");
    EXPECT_EQ(model->UserOverrides_EvidenceItem().Count(), expected);
  }
}

TEST(ModelFileModel, DefinitionOfVersion5GetsUniqueParameterIdentities) {
  for (uint16_t version : {uint16_t{5}, uint16_t{6}}) {
    SCOPED_TRACE(version);
    TempDir dir;
    auto source = NewModel(tModelEditMode::mdmLXR);
    BuildSample(*source);
    // A second parameter with the same identity 7 as the sample's parameter.
    auto& twin = Add<TParamDef>(*source, 7);
    twin.detEvidenceItemID = Id(4);
    twin.ParamName = "twin";
    SaveModelToFile(*source, dir.File("lxrdef.idt"));
    SetFileVersion(dir, "lxrdef.idt", version);

    auto model = NewModel(tModelEditMode::mdmLXR);
    LoadModelFromFile(*model, dir.File("lxrdef.idt"));
    ASSERT_EQ(model->ParamDefs().Count(), 2);
    EXPECT_EQ(model->ParamDefs().Items(0).InstanceID(), Id(7));
    // At version 5 the second parameter gets a new identity while the first keeps Id(7); at
    // version 6 the duplicate stays as saved.
    EXPECT_EQ(model->ParamDefs().Items(1).InstanceID() != Id(7), version == 5);
  }
}

TEST(ModelFileModel, EndUserSaveWritesOnlyTheUserHalf) {
  TempDir dir;
  auto model = NewModel(tModelEditMode::mdmEndUser);
  BuildSample(*model);
  // Set to an old version first, to show that saving raises it to 18.
  model->PersistenceVersion = 7;
  model->SetModified(true);
  SaveModelToFile(*model, dir.File("user.idt"));
  EXPECT_FALSE(model->Modified());
  EXPECT_EQ(model->PersistenceVersion, 18);
  // An end-user save writes user.idt only; no definition file appears beside it.
  EXPECT_FALSE(dir.Exists("lxrdef.idt"));

  TMemoryStream written, expected;
  ASSERT_TRUE(ReadModelFile(dir.File("user.idt"), TModelFileHalf::User, written));
  SaveUser(*model, expected);
  // The image read back from the file equals what SaveUser writes for the same model.
  EXPECT_EQ(std::string(written.Bytes().begin(), written.Bytes().end()),
            std::string(expected.Bytes().begin(), expected.Bytes().end()));
}

}  // namespace
}  // namespace vorlin

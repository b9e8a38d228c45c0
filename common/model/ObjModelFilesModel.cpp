// The bodies of the two model files and the model's file load and save.
#include <string>

#include "common/model/ObjModel.h"
#include "common/model/ObjModelFiles.h"
#include "common/model/ZMVisited.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

static_assert(kModelPersistenceVersion == kModelFileVersion);

namespace {

// Versions that changed the layout of the bodies.
constexpr int kFirstWithPagesAndActions = 5;
constexpr int kFirstWithOverrides = 4;
constexpr int kLastWithDuplicateParamIDs = 5;
constexpr int kFirstWithUniqueOverrides = 8;
constexpr int kFirstWithSwitches = 18;

// Clearing is no user's deletion: nobody is asked whether a parameter type
// in use may go.
template <class Clear>
void ClearUnasked(TInetMgrModel& model, Clear clear) {
  auto confirm = std::move(model.OnConfirm);
  model.OnConfirm = nullptr;
  try {
    clear();
  } catch (...) {
    model.OnConfirm = std::move(confirm);
    throw;
  }
  model.OnConfirm = std::move(confirm);
}

void ClearAllLists(TInetMgrModel& model) {
  ClearUnasked(model, [&] { model.ClearLists(); });
}

void ClearUserLists(TInetMgrModel& model) {
  ClearUnasked(model, [&] { model.ClearUserLists(); });
}

// The record is read into a fresh manager: the process-wide one still holds
// the values of the last file, and a property the record leaves at its
// default must not keep them.
void ReadConnection(TStream& body, TInetMgrModel& model, TConnectionManager& connection) {
  TConnectionManager read;
  ReadElementSection(body, &model, read);
  auto lock = model.GlobalSettings()->WriteLock();
  Visited_AssignFrom(connection, read);
}

void WriteConnection(TStream& body, const TInetMgrModel& model, const TConnectionManager& connection) {
  auto lock = model.GlobalSettings()->ReadLock();
  WriteElementSection(body, connection);
}

void ReadDefinitionBody(TStream& body, TInetMgrModel& model, int version) {
  ReadConnection(body, model, model.DefinitionConnection());
  ReadListSection(body, model.ApplicationTypes());
  ReadListSection(body, model.ParamTypeDefs());
  ReadListSection(body, model.ApplicationRoles());
  ReadListSection(body, model.EvidenceItems());
  if (version >= kFirstWithPagesAndActions) {
    ReadListSection(body, model.EvidenceItemDetailPages());
    ReadListSection(body, model.EvidenceItemActions());
  }
  ReadListSection(body, model.ParamDefs());
  if (model.ModelEditMode == tModelEditMode::mdmLXR && version <= kLastWithDuplicateParamIDs)
    model.ParamDefs().CheckDuplicateIDs(true);
  if (version >= kFirstWithSwitches) ReadListSection(body, model.EvidenceItemDetailPageSwitches());
}

// Deletes every element after the first of each key.
template <class TItem, class List>
void DeleteLaterDuplicates(List& list, std::string TItem::*key) {
  for (int i = 0; i < list.Count(); ++i)
    for (int j = list.Count() - 1; j > i; --j)
      if (SameText(static_cast<TItem&>(list.Items(j)).*key, static_cast<TItem&>(list.Items(i)).*key)) list.Delete(j);
}

void ReadUserBody(TStream& body, TInetMgrModel& model, int version) {
  ReadConnection(body, model, model.UserConnection());
  ReadListSection(body, model.UserAccounts());
  if (version >= kFirstWithOverrides) {
    ReadListSection(body, model.UserOverrides_ApplicationRole());
    ReadListSection(body, model.UserOverrides_EvidenceItem());
  }
  if (version < kFirstWithUniqueOverrides) {
    DeleteLaterDuplicates(model.UserOverrides_ApplicationRole(), &TUserOverride_ApplicationRole::detApplicationRoleID);
    DeleteLaterDuplicates(model.UserOverrides_EvidenceItem(), &TUserOverride_EvidenceItem::detEvidenceItemID);
  }
}

// Empties both images however the load ends.
class TImagesReleaser {
 public:
  explicit TImagesReleaser(TInetMgrModel& model) : model_(model) {}
  ~TImagesReleaser() {
    model_.DefinitionStream.Clear();
    model_.UserStream.Clear();
  }
  TImagesReleaser(const TImagesReleaser&) = delete;
  TImagesReleaser& operator=(const TImagesReleaser&) = delete;

 private:
  TInetMgrModel& model_;
};

}  // namespace

void SaveDefinition(const TInetMgrModel& model, TMemoryStream& image) {
  BuildModelImage(image, [&](TStream& body) {
    WriteConnection(body, model, model.DefinitionConnection());
    WriteListSection(body, model.ApplicationTypes());
    WriteListSection(body, model.ParamTypeDefs());
    WriteListSection(body, model.ApplicationRoles());
    WriteListSection(body, model.EvidenceItems());
    WriteListSection(body, model.EvidenceItemDetailPages());
    WriteListSection(body, model.EvidenceItemActions());
    WriteListSection(body, model.ParamDefs());
    WriteListSection(body, model.EvidenceItemDetailPageSwitches());
  });
}

void LoadDefinition(TInetMgrModel& model, TMemoryStream& image) {
  if (image.Size() == 0) {
    ClearAllLists(model);
    return;
  }
  ReadModelImage(image, TModelFileHalf::Definition, [&](TStream& body, uint16_t version) {
    model.PersistenceVersion = version;
    try {
      ClearAllLists(model);
      ReadDefinitionBody(body, model, version);
    } catch (...) {
      ClearAllLists(model);
      throw;
    }
  });
}

void SaveUser(const TInetMgrModel& model, TMemoryStream& image) {
  BuildModelImage(image, [&](TStream& body) {
    WriteConnection(body, model, model.UserConnection());
    WriteListSection(body, model.UserAccounts());
    WriteListSection(body, model.UserOverrides_ApplicationRole());
    WriteListSection(body, model.UserOverrides_EvidenceItem());
  });
}

void LoadUser(TInetMgrModel& model, TMemoryStream& image, bool definitionRead) {
  if (image.Size() == 0) {
    if (!definitionRead) ClearUserLists(model);
    return;
  }
  ReadModelImage(image, TModelFileHalf::User, [&](TStream& body, uint16_t version) {
    model.PersistenceVersion = version;
    try {
      if (!definitionRead) ClearUserLists(model);
      ReadUserBody(body, model, version);
    } catch (...) {
      // Overrides read before the fault came from the damaged file too.
      ClearUserLists(model);
      throw;
    }
  });
}

void LoadModelFromFile(TInetMgrModel& model, const std::string& fileName) {
  TImagesReleaser release(model);
  bool endUser = model.ModelEditMode == tModelEditMode::mdmEndUser;
  std::string definitionFile = endUser ? DefinitionFileName(fileName) : fileName;
  bool readUser = endUser && !fileName.empty();
  // Both files are in memory, their headers checked, before the model
  // changes: a refused user file leaves the definition as it was too.
  ReadModelFile(definitionFile, TModelFileHalf::Definition, model.DefinitionStream);
  if (readUser) ReadModelFile(fileName, TModelFileHalf::User, model.UserStream);
  try {
    T_V_ModelStateScope loading(model, T_V_ModelStateScope::Flag::Loading);
    LoadDefinition(model, model.DefinitionStream);
    if (readUser) LoadUser(model, model.UserStream, true);
  } catch (...) {
    // A damaged user file must not leave the definition read before it
    // without its relations.
    model.LinkAll();
    throw;
  }
  model.LinkAll();
  model.AfterLoadAll();
  model.SetModified(false);
}

void SaveModelToFile(TInetMgrModel& model, const std::string& fileName) {
  TMemoryStream image;
  if (model.ModelEditMode == tModelEditMode::mdmLXR)
    SaveDefinition(model, image);
  else
    SaveUser(model, image);
  WriteModelFile(fileName, image.Bytes());
  model.PersistenceVersion = kModelPersistenceVersion;
  model.SetModified(false);
}

}  // namespace vorlin

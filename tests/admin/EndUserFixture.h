// A copy of the shared shop model in a temporary application folder, with a
// data connection set so that the window does not ask for one at start.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/model/ObjModel.h"
#include "common/model/ObjModelFiles.h"
#include "tests/support/TempDir.h"

namespace vorlin::testing {

// Copies the shop model into folder, with a data connection set so that the
// window does not ask for one at start.
inline void CopyShopModelInto(const TempDir& folder) {
  for (const char* name : {kDefinitionFileName, kDefaultUserFileName})
    std::filesystem::copy_file(std::string(VORLIN_MODEL_FIXTURE_DIR) + "/" + name, folder.File(name));
  const std::string userFile = folder.File(kDefaultUserFileName);
  TInetMgrModel model;
  model.ModelEditMode = tModelEditMode::mdmEndUser;
  LoadModelFromFile(model, userFile);
  model.UserConnection().R_ConnectionString = "Provider=SQLite;Data Source=" + folder.File("shop.sqlite");
  model.UserConnection().RW_ConnectionString = model.UserConnection().R_ConnectionString;
  model.UserConnection().SupportsCatalogs = false;
  SaveModelToFile(model, userFile);
}

class ShopModelFolder {
 public:
  ShopModelFolder() { CopyShopModelInto(dir_); }

  const std::string& Path() const { return dir_.Path(); }
  std::string File(const std::string& name) const { return dir_.File(name); }
  std::string UserFile() const { return dir_.File(kDefaultUserFileName); }

 private:
  TempDir dir_;
};

// The model of a user file as the server reads it.
inline std::unique_ptr<TInetMgrModel> ReadUserFile(const std::string& file) {
  auto model = std::make_unique<TInetMgrModel>();
  model->ModelEditMode = tModelEditMode::mdmEndUser;
  LoadModelFromFile(*model, file);
  return model;
}

// The account of that name, or of that user name; raises when there is none.
inline TUserAccount& AccountNamed(const TInetMgrModel& model, const std::string& name) {
  for (int i = 0; i < model.UserAccounts().Count(); ++i)
    if (model.UserAccounts().Items(i).AccountName == name) return model.UserAccounts().Items(i);
  throw std::runtime_error("no account " + name);
}
inline TUserAccount& AccountOfUser(const TInetMgrModel& model, const std::string& username) {
  for (int i = 0; i < model.UserAccounts().Count(); ++i)
    if (model.UserAccounts().Items(i).Username == username) return model.UserAccounts().Items(i);
  throw std::runtime_error("no user " + username);
}

// The value of the parameter that the definition paramDefId names.
inline const TAccountParameter* ValueOf(const TInetMgrModel& model, const TUserAccount& account,
                                        std::string_view paramDefId) {
  const auto* def = static_cast<const TParamDef*>(model.ParamDefs().FindByInstanceID(paramDefId));
  return def ? account.ParameterValues.FindParam(def->ParamName) : nullptr;
}

}  // namespace vorlin::testing

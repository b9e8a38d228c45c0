/*
 * Loads the compiled shop model from the fixture folder in end-user edit mode, and looks up a user
 * account by user name by scanning the model's accounts.
 */
#include "tests/modelfixture/ModelFixture.h"

#include "common/model/ObjModelFiles.h"

namespace vorlin::fixture {

void LoadShopModel(TInetMgrModel& model) {
  model.ModelEditMode = tModelEditMode::mdmEndUser;
  LoadModelFromFile(model, std::string(VORLIN_MODEL_FIXTURE_DIR) + "/" + kDefaultUserFileName);
}

const TUserAccount* FindAccountByUser(const TInetMgrModel& model, std::string_view username) {
  for (int i = 0; i < model.UserAccounts().Count(); ++i)
    if (model.UserAccounts().Items(i).Username == username) return &model.UserAccounts().Items(i);
  return nullptr;
}

}  // namespace vorlin::fixture

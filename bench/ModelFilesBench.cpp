// The model files at production sizes: a definition with 2 000 evidence
// items (20 roles of one application type, two parameters each) and a user
// file with 10 000 to 100 000 accounts. Loading should grow linearly with the
// number of accounts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "common/model/ObjModel.h"
#include "common/model/ObjModelFiles.h"
#include "tests/support/TempDir.h"

namespace vorlin {
namespace {

// The instance ID is created before the element is added, so later elements can store it as their
// link. The function returns a reference to the element, which the list now owns.
template <class T>
T& AddTopLevel(TInetMgrModel& model, std::unique_ptr<T> element) {
  element->CreateInstanceID(true);
  return static_cast<T&>(model.TopLevelListFor(T::StaticClassInfo())->Add(std::move(element)));
}

// Builds the model in memory and writes both files into folder.
void WriteModelFiles(const testing::TempDir& folder, int accounts) {
  TInetMgrModel model;
  auto type = std::make_unique<TApplicationType>();
  type->TypeName = "Obchod";
  TApplicationType& shop = AddTopLevel(model, std::move(type));
  std::vector<TApplicationRole*> roles;
  // Twenty roles of the one application type. The pointers stay valid because the model owns the
  // roles.
  for (int r = 0; r < 20; ++r) {
    auto role = std::make_unique<TApplicationRole>();
    role->RoleName = "Role " + std::to_string(r);
    role->detApplicationTypeID = shop.InstanceID();
    roles.push_back(&AddTopLevel(model, std::move(role)));
  }
  // Items are spread round-robin, so item 25 goes to role 25 % 20 = 5. Each item gets two
  // parameters named after the :kind and :branch placeholders.
  for (int i = 0; i < 2000; ++i) {
    auto item = std::make_unique<TEvidenceItem>();
    item->EvidenceName = "Evidence " + std::to_string(i);
    item->detApplicationRoleID = roles[static_cast<size_t>(i % 20)]->InstanceID();
    item->BodySelectClause.SetText("select * from ITEMS where KIND = :kind and BRANCH = :branch");
    TEvidenceItem& added = AddTopLevel(model, std::move(item));
    for (const char* name : {"kind", "branch"}) {
      auto param = std::make_unique<TParamDef>();
      param->ParamName = name;
      param->detEvidenceItemID = added.InstanceID();
      AddTopLevel(model, std::move(param));
    }
  }
  // Accounts use the same round-robin over the roles. Account 41, for example, gets role 1.
  for (int a = 0; a < accounts; ++a) {
    auto account = std::make_unique<TUserAccount>();
    account->AccountName = "Zákazník " + std::to_string(a);
    account->Username = "user" + std::to_string(a);
    account->Password = "heslo" + std::to_string(a);
    account->AccountE_mail = "user" + std::to_string(a) + "@example.cz";
    account->detApplicationRoleID = roles[static_cast<size_t>(a % 20)]->InstanceID();
    AddTopLevel(model, std::move(account));
  }
  // Linking happens once, after every element is added and before either file is saved.
  model.LinkAll();
  // The same model is saved twice, with the edit mode set before each save: mdmLXR for the
  // definition file and mdmEndUser for user.idt.
  model.ModelEditMode = tModelEditMode::mdmLXR;
  SaveModelToFile(model, folder.File(kDefinitionFileName));
  model.ModelEditMode = tModelEditMode::mdmEndUser;
  SaveModelToFile(model, folder.File("user.idt"));
}

// The files are written once per argument, outside the loop. Each iteration loads user.idt into a
// fresh model.
void BM_LoadModel(benchmark::State& state) {
  testing::TempDir folder;
  WriteModelFiles(folder, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TInetMgrModel model;
    model.ModelEditMode = tModelEditMode::mdmEndUser;
    LoadModelFromFile(model, folder.File("user.idt"));
    benchmark::DoNotOptimize(model.UserAccounts().Count());
  }
  state.counters["user.idt KiB"] = static_cast<double>(std::filesystem::file_size(folder.File("user.idt"))) / 1024;
  // Together with Complexity() on the registration, this fits the timings against the number of
  // accounts.
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadModel)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

// The model is loaded once. Each iteration overwrites the same user.idt.
void BM_SaveUserFile(benchmark::State& state) {
  testing::TempDir folder;
  WriteModelFiles(folder, static_cast<int>(state.range(0)));
  TInetMgrModel model;
  model.ModelEditMode = tModelEditMode::mdmEndUser;
  LoadModelFromFile(model, folder.File("user.idt"));
  for (auto _ : state) SaveModelToFile(model, folder.File("user.idt"));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SaveUserFile)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
}  // namespace vorlin

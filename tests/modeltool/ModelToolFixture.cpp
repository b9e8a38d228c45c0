/*
 * Builds on-disk model folders for the tool tests and runs the built vorlin_model binary as a
 * child process. WriteModelFolder fills one in-memory model with a fixed definition
 * (BuildDefinition) and the given accounts (AddAccounts), links it, sets each account's branch
 * parameter, and then saves it twice. The first save writes the definition file with a definition
 * connection; after switching to mdmEndUser, the second writes the user file with a user
 * connection. Every element gets a fixed test ID, so tests can find elements with Id(n).
 */
#include "tests/modeltool/ModelToolFixture.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "common/model/ObjModelFiles.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ModelElements.h"
#include "tests/support/TempDir.h"

namespace vorlin::modeltool {

namespace {

// Thin wrapper so that every element added here gets its fixed test identity.
template <class T>
T& AddLoaded(TInetMgrModel& model, int id) {
  return testing::AddWithTestId<T>(model, id);
}

// A parameter type under the given application type with the plain editor; filter sets
// IsHtmlFilterParam, true for od and false for branch.
TParamTypeDef& AddParamType(TInetMgrModel& model, int id, const TApplicationType& type, const char* name,
                            TFieldType dataType, bool filter) {
  auto& paramType = AddLoaded<TParamTypeDef>(model, id);
  paramType.detApplicationTypeID = type.InstanceID();
  paramType.SetdetParamEditorID(std::string(kParamEditorPlainID));
  paramType.ParamTypeName = name;
  paramType.ParamDataType = dataType;
  paramType.IsHtmlFilterParam = filter;
  return paramType;
}

// The parameter copies its name and data type from its type, so the two agree.
void AddParam(TInetMgrModel& model, int id, const TEvidenceItem& item, const TParamTypeDef& type) {
  auto& param = AddLoaded<TParamDef>(model, id);
  param.detEvidenceItemID = item.InstanceID();
  param.detParamTypeDefID = type.InstanceID();
  param.ParamName = type.ParamTypeName;
  param.ParamDataType = type.ParamDataType;
}

// Used for detail pages, switches and actions, each of which hangs under an evidence item through
// detEvidenceItemID.
template <class T>
T& AddPart(TInetMgrModel& model, int id, const TEvidenceItem& item) {
  auto& part = AddLoaded<T>(model, id);
  part.detEvidenceItemID = item.InstanceID();
  return part;
}

// Elements refer to each other only by instance ID here; LinkAll in WriteModelFolder connects them
// afterwards.
void BuildDefinition(TInetMgrModel& model) {
  auto& type = AddLoaded<TApplicationType>(model, 0x10);
  type.TypeName = "Shop";
  type.DefaultCatalog = "SHOP";
  auto& clerk = AddLoaded<TApplicationRole>(model, 0x20);
  clerk.RoleName = "clerk";
  clerk.detApplicationTypeID = type.InstanceID();
  auto& boss = AddLoaded<TApplicationRole>(model, 0x21);
  boss.RoleName = "boss";
  boss.detApplicationTypeID = type.InstanceID();

  auto& orders = AddLoaded<TEvidenceItem>(model, 0x30);
  orders.EvidenceName = "Orders";
  orders.detApplicationRoleID = clerk.InstanceID();
  orders.ParametrizedSelectClause.SetText("select * from orders where branch = :branch and day >= :od");
  auto& stock = AddLoaded<TEvidenceItem>(model, 0x31);
  stock.EvidenceName = "Stock";
  stock.detApplicationRoleID = boss.InstanceID();
  stock.OrderInList = 1;

  AddParam(model, 0x50, orders, AddParamType(model, 0x40, type, "branch", TFieldType::ftString, false));
  AddParam(model, 0x51, orders, AddParamType(model, 0x41, type, "od", TFieldType::ftDate, true));

  auto& lines = AddPart<TEvidenceItemDetailPage>(model, 0x60, orders);
  lines.EvidenceDetailName = "Order lines";
  lines.DetailSelectClause.SetText("select * from lines where order_id = :id");
  auto& invoice = AddPart<TEvidenceItemDetailPage>(model, 0x61, orders);
  invoice.EvidenceDetailName = "Invoice";
  auto& byState = AddPart<TEvidenceItemDetailPageSwitch>(model, 0x70, orders);
  byState.EvidenceDetailSwitchName = "By state";
  // Slot 0 maps the value open to Order lines; any other value falls through to
  // IDDetailPage_default, which is Invoice.
  byState.fld_value[0] = "open";
  byState.IDDetailPage[0] = lines.InstanceID();
  byState.IDDetailPage_default = invoice.InstanceID();
  auto& close = AddPart<TEvidenceItemAction>(model, 0x80, orders);
  close.EvidenceActionName = "Close order";
  close.ActionSQL.SetText("update orders set closed = 1 where id = :id");
  close.IDSuccessDetailPage = lines.InstanceID();
}

void AddAccounts(TInetMgrModel& model, const std::vector<TAccountSample>& accounts) {
  // Accounts take IDs from 0x90 upward in the given order: alice 0x90, bob 0x91, carol 0x92 for
  // StandardAccounts.
  int id = 0x90;
  for (const TAccountSample& sample : accounts) {
    auto& account = AddLoaded<TUserAccount>(model, id++);
    account.AccountName = sample.name;
    // With a null username the account name doubles as the login; eve's sample sets bob instead.
    account.Username = sample.username ? sample.username : sample.name;
    account.Password = sample.password;
    account.AccountE_mail = std::string(sample.name) + "@example.cz";
    // Any role other than "clerk" maps to boss (0x21).
    account.detApplicationRoleID = Id(std::string(sample.role) == "clerk" ? 0x20 : 0x21);
  }
}

}  // namespace

std::string Id(int n) { return testing::ModelTestId(n); }

std::vector<TAccountSample> StandardAccounts() {
  return {{"alice", "clerk", "alice-pw", "Praha"}, {"bob", "boss", "bob-pw", ""}, {"carol", "clerk", "carol-pw", "Brno"}};
}

void WriteModelFolder(const std::string& folder, const std::vector<TAccountSample>& accounts) {
  std::filesystem::create_directories(folder);
  TInetMgrModel model;
  BuildDefinition(model);
  AddAccounts(model, accounts);
  // The model is linked and finished as after a load before each account's parameter values are
  // rebuilt below.
  model.LinkAll();
  model.AfterLoadAll();
  for (int i = 0; i < model.UserAccounts().Count(); ++i) {
    TUserAccount& account = model.UserAccounts().Items(i);
    account.RebuildParameterValues();
    // Index i matches the samples because AddAccounts appended them in order to a model that had
    // no accounts; accounts without a branch parameter are skipped.
    if (TAccountParameter* branch = account.ParameterValues.FindParam("branch"))
      branch->Value = accounts[static_cast<size_t>(i)].branch;
  }
  TConnectionManager& definition = model.DefinitionConnection();
  definition.RW_ConnectionString =
      std::string("Provider=PostgreSQL;Data Source=db;User ID=maker;Password=") + kDefinitionPassword + ";";
  definition.R_ConnectionString = "Provider=SQLite;Data Source=/srv/shop.db";
  // The definition is saved before the mode switch below, which applies only to the user file.
  SaveModelToFile(model, folder + "/" + kDefinitionFileName);

  model.ModelEditMode = tModelEditMode::mdmEndUser;
  TConnectionManager& user = model.UserConnection();
  // A braced password containing a doubled closing brace, which info must mask as a whole.
  user.RW_ConnectionString = "Server=db;UID=web;PWD={a;b}}c}";
  user.R_ConnectionString = "";
  SaveModelToFile(model, folder + "/" + kDefaultUserFileName);
}

void LoadFolder(TInetMgrModel& model, const std::string& folder) {
  model.ModelEditMode = tModelEditMode::mdmEndUser;
  LoadModelFromFile(model, folder + "/" + kDefaultUserFileName);
}

TToolRun RunTool(const std::vector<std::string>& args) {
  // Static: one output folder, used as the child's directory, is shared by every run in the test
  // process.
  static testing::TempDir outputs;
  std::vector<std::string> argv{VORLIN_MODEL_TOOL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  test::TChildProcess child(argv, {}, outputs.Path());
  TToolRun run;
  // A hanging run is bounded by the 60-second wait.
  run.code = child.WaitExit(std::chrono::seconds(60));
  run.out = child.Stdout();
  run.err = child.Stderr();
  return run;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  // Sorted because directory iteration order is unspecified, so lists can be compared directly.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vorlin::modeltool

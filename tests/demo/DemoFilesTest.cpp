// The demo application's folder holds every template that its options and
// its model name, so no page of the demo ends in a missing file; and every
// role of its model has accounts and a notice board of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/model/ExpressionLibrary.h"
#include "common/model/ObjModel.h"
#include "common/model/ObjModelFiles.h"
#include "platform/core/StringList.h"

namespace vorlin {
namespace {

namespace fs = std::filesystem;

const fs::path kApps = fs::path(VORLIN_SOURCE_DIR) / "apps";

TEST(DemoFiles, TheOptionsNameExistingPageTemplates) {
  TStringList options;
  options.LoadFromFile((kApps / "vorlin0.ini").string());
  for (const char* page : {"pgROZCESTNIK", "pgTABULKA", "pgERROR", "pgLOGIN", "pgLOGOK"}) {
    const std::string name = options.Values(page);
    EXPECT_FALSE(name.empty()) << page;
    EXPECT_TRUE(fs::is_regular_file(kApps / "templates" / name)) << page << "=" << name;
  }
}

void LoadDemoModel(TInetMgrModel& model) {
  model.ModelEditMode = tModelEditMode::mdmEndUser;
  LoadModelFromFile(model, std::string(VORLIN_DEMO_DIR) + "/" + kDefaultUserFileName);
}

TEST(DemoFiles, TheModelsRowTemplatesExist) {
  TInetMgrModel model;
  LoadDemoModel(model);
  int named = 0;
  for (int i = 0; i < model.EvidenceItems().Count(); ++i) {
    const TEvidenceItem& item = model.EvidenceItems().Items(i);
    if (item.Expr_CustomRecordTemplate.empty()) continue;
    ++named;
    TInetExpression expression(item.Expr_CustomRecordTemplate);
    TExprValue value;
    ASSERT_EQ(expression.Evaluate(value), kExprOk) << item.EvidenceName;
    EXPECT_TRUE(fs::is_regular_file(kApps / "templates" / value.AsString())) << value.AsString();
  }
  EXPECT_EQ(named, 1);
}

// DATE takes day, month, year: a year-first formula fails to evaluate and the
// filter silently shows no default, so every default must come out a date.
TEST(DemoFiles, EveryFilterDefaultGivesAValue) {
  TInetMgrModel model;
  LoadDemoModel(model);
  int withDefault = 0;
  for (int i = 0; i < model.ParamTypeDefs().Count(); ++i) {
    const TParamTypeDef& type = model.ParamTypeDefs().Items(i);
    if (type.HtmlFilterDefaultExpression.empty()) continue;
    ++withDefault;
    TInetExpression expression(type.HtmlFilterDefaultExpression);
    TExprValue value;
    ASSERT_EQ(expression.Evaluate(value), kExprOk) << type.HtmlFilterDefaultExpression;
    EXPECT_EQ(value.Type(), etDate) << type.HtmlFilterDefaultExpression;
    EXPECT_FALSE(type.DefaultFilterValue("od", TStringList()).empty()) << type.HtmlFilterDefaultExpression;
  }
  EXPECT_EQ(withDefault, 2);
}

TEST(DemoFiles, EveryRoleHasAccountsAndANoticeBoard) {
  TInetMgrModel model;
  LoadDemoModel(model);
  ASSERT_EQ(model.ApplicationRoles().Count(), 2);
  for (int i = 0; i < model.ApplicationRoles().Count(); ++i) {
    const TApplicationRole& role = model.ApplicationRoles().Items(i);
    SCOPED_TRACE(role.RoleName);
    EXPECT_GT(role.UserAccounts().Count(), 0);
    ASSERT_EQ(role.Overrides().Count(), 1);
    EXPECT_EQ(role.Overrides().Items(0).RoleName, role.RoleName);
    EXPECT_GE(role.Overrides().Items(0).BlackBoard.Count(), 2);
  }
}

}  // namespace
}  // namespace vorlin

// The connection managers are the process's own: each load of a model file
// must give them exactly what that file holds.
#include <gtest/gtest.h>

#include "common/model/ObjModel.h"
#include "common/model/ObjModelFiles.h"

namespace vorlin {
namespace {

// A definition image with only the connection record and empty lists.
void BuildDefinition(TMemoryStream& image, const TConnectionManager& connection) {
  BuildModelImage(image, [&](TStream& body) {
    WriteElementSection(body, connection);
    for (int i = 0; i < 8; ++i) WriteListCount(body, 0);
  });
  image.SetPosition(0);
}

TEST(ModelFileConnection, ValuesOfAnEarlierFileDoNotSurviveTheNextLoad) {
  TConnectionManager first;
  first.RW_ConnectionString = "host=a dbname=shop";
  first.R_ConnectionString = "host=a dbname=shop_ro";
  first.CommandTimeout = 30;
  first.SupportsCatalogs = false;
  TMemoryStream a, b;
  BuildDefinition(a, first);
  BuildDefinition(b, TConnectionManager());  // every value at its default, so none is written

  TInetMgrModel model;
  LoadDefinition(model, a);
  EXPECT_EQ(model.DefinitionConnection().RW_ConnectionString, "host=a dbname=shop");
  EXPECT_EQ(model.DefinitionConnection().CommandTimeout, 30);
  LoadDefinition(model, b);
  EXPECT_EQ(model.DefinitionConnection().RW_ConnectionString, "");
  EXPECT_EQ(model.DefinitionConnection().R_ConnectionString, "");
  EXPECT_EQ(model.DefinitionConnection().CommandTimeout, 500);
  EXPECT_TRUE(model.DefinitionConnection().SupportsCatalogs);
}

}  // namespace
}  // namespace vorlin

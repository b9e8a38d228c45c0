#include <gtest/gtest.h>

#include <random>

#include "platform/core/TextUtil.h"
#include "tests/vobjects/VObjectsFixtures.h"

namespace vorlin {
namespace {

using Strings = std::vector<std::string>;

// A child as a loader leaves it: in the model's list, related only by the
// identities it holds.
TVoChild& LoadedChild(TVoModel& model, const std::string& caption, const std::string& parentID,
                      const std::string& groupID = {}) {
  auto child = std::make_unique<TVoChild>();
  child->FCaption = caption;
  child->FParentID = parentID;
  child->FGroupID = groupID;
  child->CreateInstanceID(false);
  return static_cast<TVoChild&>(model.Children().Add(std::move(child)));
}

Strings Captions(const T_V_AbstractDataList& list) {
  Strings captions;
  list.ForEach([&captions](T_V_DataElement& e) { captions.push_back(static_cast<TVoChild&>(e).FCaption); });
  return captions;
}

TEST(LinkAll, RebuildsRelationsFromIdentitiesRegardlessOfCase) {
  TVoModel model;
  TVoParent& p1 = NewParent(model, "P1", "{AAAAAAAA-0000-0000-0000-000000000001}");
  TVoParent& p2 = NewParent(model, "P2", "{AAAAAAAA-0000-0000-0000-00000000000B}");
  TVoGroup& group = NewGroup(model, "{BBBBBBBB-0000-0000-0000-000000000001}");
  LoadedChild(model, "c1", "{AAAAAAAA-0000-0000-0000-000000000001}");
  LoadedChild(model, "c2", "{aaaaaaaa-0000-0000-0000-00000000000b}");
  LoadedChild(model, "c3", "{AAAAAAAA-0000-0000-0000-000000000001}", "{BBBBBBBB-0000-0000-0000-000000000001}");
  TVoChild& orphan = LoadedChild(model, "orphan", "{CCCCCCCC-0000-0000-0000-000000000404}");
  LoadedChild(model, "none", "");
  for (int i = 0; i < model.Children().Count(); ++i) model.Children().Items(i).Notifications.clear();
  TEventLog log(model);

  model.LinkAll();
  EXPECT_FALSE(model.IsLinking());
  EXPECT_EQ(Captions(p1.Children()), (Strings{"c1", "c3"}));
  EXPECT_EQ(Captions(p2.Children()), (Strings{"c2"}));
  EXPECT_EQ(Captions(group.Members()), (Strings{"c3"}));
  EXPECT_EQ(model.Children().Count(), 5);  // nothing added to the model's lists again
  // Linking neither notifies the children nor touches the identities they hold.
  for (int i = 0; i < model.Children().Count(); ++i) EXPECT_TRUE(model.Children().Items(i).Notifications.empty());
  EXPECT_EQ(model.Children().Items(1).FParentID, "{aaaaaaaa-0000-0000-0000-00000000000b}");
  EXPECT_EQ(log.Events.size(), 8u);  // before and after add for each of the four links

  // The element naming a missing one stays in its top-level list only.
  EXPECT_TRUE(model.Children().Contains(orphan));
  EXPECT_EQ(orphan.ReferrerCount(), 1);
  EXPECT_EQ(orphan.SingleReferrer(TVoParent::StaticClassInfo()), nullptr);

  // Linking again finds every relation in place.
  model.LinkAll();
  EXPECT_EQ(Captions(p1.Children()), (Strings{"c1", "c3"}));

  model.AfterLoadAll();
  for (int i = 0; i < model.Children().Count(); ++i) EXPECT_EQ(model.Children().Items(i).AfterLoadCalls, 1);
}

// The indexed linking gives exactly what comparing every pair gives.
TEST(LinkAll, MatchesThePairwiseComparisonOnARandomModel) {
  TVoModel model;
  std::mt19937 random(20240229);
  std::vector<std::string> parentIDs;
  for (int i = 0; i < 30; ++i) parentIDs.push_back(NewParent(model, "P" + std::to_string(i)).InstanceID());
  for (int i = 0; i < 600; ++i) {
    std::string id;
    switch (random() % 4) {
      case 0: id = parentIDs[random() % parentIDs.size()]; break;
      case 1: id = LowerCase(parentIDs[random() % parentIDs.size()]); break;
      case 2: id = "{00000000-0000-0000-0000-000000000000}"; break;
      default: break;
    }
    LoadedChild(model, "c" + std::to_string(i), id);
  }
  model.LinkAll();
  for (int p = 0; p < model.Parents().Count(); ++p) {
    TVoParent& parent = model.Parents().Items(p);
    Strings expected;
    for (int c = 0; c < model.Children().Count(); ++c) {
      TVoChild& child = model.Children().Items(c);
      if (!child.FParentID.empty() && SameText(child.FParentID, parent.InstanceID())) expected.push_back(child.FCaption);
    }
    EXPECT_EQ(Captions(parent.Children()), expected) << parent.FTitle;
  }
}

}  // namespace
}  // namespace vorlin

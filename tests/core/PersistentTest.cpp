#include "platform/core/Persistent.h"

#include <gtest/gtest.h>

namespace vorlin {
namespace {

// Model elements refer to their own class (a node's children are nodes).
class TNode : public TPersistent {
 public:
  VORLIN_PUBLISHED_CLASS(TNode)
  std::string FName;
  std::unique_ptr<TNode> FNext;
};

VORLIN_PUBLISH(TNode, TPersistent, Published<&TNode::FName>("Name"), Published<&TNode::FNext>("Next"))

TEST(Persistent, ClassMayPublishAPropertyOfItsOwnClass) {
  const TClassInfo& info = TNode::StaticClassInfo();
  const TPropInfo* next = info.FindProp("next");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->Kind, TTypeKind::tkClass);
  EXPECT_EQ(next->PropClass(), &info);

  TNode node;
  node.FNext = std::make_unique<TNode>();
  EXPECT_EQ(next->GetObject(node), node.FNext.get());
}

}  // namespace
}  // namespace vorlin

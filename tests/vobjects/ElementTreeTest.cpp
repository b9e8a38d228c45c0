/*
 * Tests the element tree of the data model: typed lists that accept only their item class, the
 * referrer links each list adds to an element, ownership by the model's class lists, the order of
 * before/after events, deletion that cascades through owning lists, and the model's loading,
 * linking, modified and editing behaviour. Most tests build a model with NewParent and NewChild,
 * record events with TEventLog and count live children through TVoChild::Alive.
 */
#include <gtest/gtest.h>

#include <regex>

#include "tests/vobjects/VObjectsFixtures.h"

namespace vorlin {
namespace {

using Strings = std::vector<std::string>;

// Without force an identifier is made only when the element has none; the pattern demands
// upper-case hex in 8-4-4-4-12 groups within braces.
TEST(ElementTree, CreateInstanceIDMakesABraceGuidOnlyWhenEmptyOrForced) {
  TVoChild child;
  child.CreateInstanceID(false);
  const std::string first = child.InstanceID();
  EXPECT_TRUE(std::regex_match(first, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")))
      << first;
  child.CreateInstanceID(false);
  EXPECT_EQ(child.InstanceID(), first);
  child.CreateInstanceID(true);
  EXPECT_NE(child.InstanceID(), first);
}

TEST(ElementTree, TypedListAcceptsItsClassAndDescendantsOnly) {
  TVoModel model;
  TVoParent& parent = NewParent(model, "P");
  TEventLog log(model);
  TVoChild plain;
  TVoSpecialChild special;
  // An instance of the base element class, which is not a TVoChild and so must be refused by the
  // typed list.
  T_V_DataElement base;
  parent.Children().Add(plain);
  parent.Children().Add(special);
  try {
    parent.Children().Add(base);
    FAIL() << "a parent class was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Type mismatch in adding item to typed list");
  }
  EXPECT_EQ(parent.Children().Count(), 2);
  // The refused element gained no referrer, so the failed Add left nothing behind.
  EXPECT_EQ(base.ReferrerCount(), 0);
  EXPECT_EQ(&parent.Children().Items(1), &special);
  EXPECT_EQ(parent.Children().ListName(), "TVoChild");
  EXPECT_EQ(model.Parents().ListName(), "TVoParent");
  // The list name is matched regardless of case.
  EXPECT_EQ(parent.FindChildList("tvochild"), &parent.Children());
  EXPECT_EQ(parent.FindChildListOfClass<TVoChildrenList>(), &parent.Children());
  EXPECT_EQ(parent.FindChildList("TVoGroup"), nullptr);
  // Each element also went into the model's list of its exact class.
  EXPECT_TRUE(model.Children().Contains(plain));
  // A TVoSpecialChild lands in the model's Specials list, not in Children, even though the
  // parent's typed list takes it.
  EXPECT_TRUE(model.Specials().Contains(special));
  EXPECT_FALSE(model.Children().Contains(special));
}

TEST(ElementTree, AddingToAChildListGivesTheModelOwnershipAndFiresEventsInOrder) {
  TVoModel model;
  TVoParent& parent = NewParent(model, "P");
  TEventLog log(model);
  auto owned = std::make_unique<TVoChild>();
  owned->FCaption = "c";
  TVoChild& child = static_cast<TVoChild&>(parent.Children().Add(std::move(owned)));
  // The parent list's BeforeAdd comes first, the model list's add happens wholly inside it, and
  // the parent list's AfterAdd comes last.
  EXPECT_EQ(log.Events, (Strings{"BeforeAdd P.TVoChild c", "BeforeAdd TVoModel.TVoChild c",
                                 "AfterAdd TVoModel.TVoChild c", "AfterAdd P.TVoChild c"}));
  // Referrers are kept in the order of linking: the model's list first, then the parent.
  ASSERT_EQ(child.ReferrerCount(), 2);
  EXPECT_EQ(&child.Referrers(0), &model);
  EXPECT_EQ(&child.Referrers(1), &parent);
  EXPECT_EQ(child.Model(), &model);
  // Linking to the parent writes the parent's instance id into the child.
  EXPECT_EQ(child.FParentID, parent.InstanceID());
  EXPECT_EQ(child.Notifications, (Strings{"+TVoModel", "+P"}));

  // Adding it again changes nothing and fires nothing.
  log.Events.clear();
  // The element is already in the list, so a second Add is a no-op.
  parent.Children().Add(child);
  EXPECT_TRUE(log.Events.empty());
  EXPECT_EQ(parent.Children().Count(), 1);

  // The model's list owns it: freeing the model frees it.
  EXPECT_EQ(TVoChild::Alive, 1);
}

TEST(ElementTree, RemovingFromAChildListDropsTheReferrerButKeepsTheElementInTheModel) {
  TVoModel model;
  TVoParent& parent = NewParent(model, "P");
  TVoChild& child = NewChild(parent, "c");
  TEventLog log(model);
  child.Notifications.clear();
  // Remove returns the index the element had, then -1 once it is no longer there.
  EXPECT_EQ(parent.Children().Remove(child), 0);
  EXPECT_EQ(parent.Children().Remove(child), -1);
  // AfterDelete carries no caption, only the list.
  EXPECT_EQ(log.Events, (Strings{"BeforeDelete P.TVoChild c", "AfterDelete P.TVoChild"}));
  EXPECT_EQ(child.Notifications, (Strings{"-P"}));
  EXPECT_EQ(child.FParentID, "");
  // The one referrer left is the model, which keeps the element alive.
  EXPECT_EQ(child.ReferrerCount(), 1);
  EXPECT_EQ(child.SingleReferrer(TVoParent::StaticClassInfo()), nullptr);
  EXPECT_TRUE(model.Children().Contains(child));
}

TEST(ElementTree, RemoveFromEndsOneRelation) {
  TVoModel model;
  TVoParent& parent = NewParent(model, "P");
  TVoGroup& group = NewGroup(model);
  TVoChild& child = NewChild(parent, "c");
  group.Members().Add(child);
  child.Notifications.clear();
  // Only the group relation ends; the parent link stays.
  child.RemoveFrom(group);
  EXPECT_EQ(child.Notifications, (Strings{"-TVoGroup"}));
  EXPECT_EQ(group.Members().Count(), 0);
  EXPECT_EQ(child.CountReferrers(TVoGroup::StaticClassInfo()), 0);
  EXPECT_EQ(child.CountReferrers(TVoParent::StaticClassInfo()), 1);
}

TEST(ElementTree, AHandlerThatRaisesStopsTheAdditionBeforeAnythingChanges) {
  TVoModel model;
  TVoParent& parent = NewParent(model, "P");
  TVoChild child;
  // The handler throws EAbort before any list or link changes.
  model.OnBeforeAdd = [](T_V_AbstractDataList&, T_V_DataElement&) { throw EAbort(); };
  EXPECT_THROW(parent.Children().Add(child), EAbort);
  EXPECT_EQ(parent.Children().Count(), 0);
  EXPECT_EQ(model.Children().Count(), 0);
  EXPECT_EQ(child.ReferrerCount(), 0);
  // A new element handed over is freed with the failed call.
  EXPECT_THROW(parent.Children().Add(std::make_unique<TVoChild>()), EAbort);
  // The count covers only the stack child, so the element handed over was freed when the call
  // threw.
  EXPECT_EQ(TVoChild::Alive, 1);
}

TEST(ElementTree, HandingOverAnElementThatIsAlreadyInAListIsRefused) {
  TVoModel model;
  auto child = std::make_unique<TVoChild>();
  model.Children().Add(*child);
  // An element already held by a list by reference cannot be handed over for ownership as well.
  EXPECT_THROW(model.Children().Add(std::move(child)), std::logic_error);
}

TEST(ElementTree, FreeStandingListWithoutOwnerKeepsWhatItIsGiven) {
  // A list with no owner and no model adds no referrer to its elements but still owns those handed
  // over, as the Alive counts around DeleteAll show.
  TVoChildrenList list(nullptr);
  TVoChild& child = static_cast<TVoChild&>(list.Add(std::make_unique<TVoChild>()));
  EXPECT_EQ(list.Model(), nullptr);
  EXPECT_EQ(child.ReferrerCount(), 0);
  EXPECT_EQ(TVoChild::Alive, 1);
  list.DeleteAll();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(TVoChild::Alive, 0);
}

TEST(ElementTree, ReferrerLookupsByClass) {
  TVoModel model;
  TVoParent& p1 = NewParent(model, "P1");
  TVoParent& p2 = NewParent(model, "P2");
  TVoChild& child = NewChild(p1, "kid");
  EXPECT_EQ(child.SingleReferrer(TVoParent::StaticClassInfo()), &p1);
  EXPECT_EQ(&child.RequiredReferrer(TVoParent::StaticClassInfo()), &p1);
  // FindReferrer counts only referrers of the given class; with the base element class the model
  // is index 0 and the parent index 1, and index 2 finds nothing.
  EXPECT_EQ(child.FindReferrer(T_V_Model::StaticClassInfo(), 0), &model);
  EXPECT_EQ(child.FindReferrer(T_V_DataElement::StaticClassInfo(), 1), &p1);
  EXPECT_EQ(child.FindReferrer(T_V_DataElement::StaticClassInfo(), 2), nullptr);

  p2.Children().Add(child);
  EXPECT_EQ(child.CountReferrers(TVoParent::StaticClassInfo()), 2);
  // Among TVoParent referrers p1 is index 0 and p2 index 1, so SingleReferrer now throws.
  EXPECT_EQ(child.FindReferrer(TVoParent::StaticClassInfo(), 1), &p2);
  try {
    child.SingleReferrer(TVoParent::StaticClassInfo());
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "\"kid\" has multiple referrers of type TVoParent");
  }
  TVoChild lonely;
  lonely.FCaption = "alone";
  try {
    lonely.RequiredReferrer(TVoGroup::StaticClassInfo());
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "\"alone\" has no refferrer of type TVoGroup");
  }
}

TEST(ElementTree, ModelIsFoundThroughReferrersAndReferrerCyclesEnd) {
  TVoModel model;
  TVoParent& parent = NewParent(model, "P");
  TVoGroup free;  // in no list of the model
  TVoChild child;
  free.Members().Add(child);
  // The group belongs to no model list, so no model is reachable through the child's referrers.
  EXPECT_EQ(child.Model(), nullptr);
  parent.Children().Add(child);  // now the model holds it too
  EXPECT_EQ(child.Model(), &model);

  // Two free elements that refer to each other.
  TVoParent looping;
  TVoChild kid;
  // A list owned by kid that holds looping, while looping's list holds kid, makes a referrer cycle
  // that Model() must walk without looping forever.
  T_V_ListOf<TVoParent> parentsOfKid(&kid);
  looping.Children().Add(kid);
  parentsOfKid.Add(looping);
  EXPECT_EQ(kid.Model(), nullptr);
  EXPECT_EQ(looping.Model(), nullptr);
}

TEST(ElementTree, SortedListsKeepOrderAndRefuseInsertion) {
  TVoChildrenList list(nullptr);
  try {
    // Sorting cannot be switched on before a compare function is set.
    list.SetSorted(true);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Sort function missing");
  }
  TVoChild probe;
  int index = -1;
  try {
    // Find needs a sorted list and throws on an unsorted one.
    list.Find(probe, index);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Find only works on Sorted list");
  }
  std::vector<std::unique_ptr<TVoChild>> kids;
  for (int order : {5, 1, 3}) {
    kids.push_back(std::make_unique<TVoChild>());
    kids.back()->FOrder = order;
    list.Add(*kids.back());
  }
  // The result is negative, zero or positive, like strcmp.
  list.SetCompare([](const T_V_DataElement& a, const T_V_DataElement& b) {
    return static_cast<const TVoChild&>(a).FOrder - static_cast<const TVoChild&>(b).FOrder;
  });
  // Switching sorting on reorders 5,1,3 into 1,3,5; later additions are placed by the compare
  // function, giving 0,1,3,3,5,9.
  list.SetSorted(true);
  for (int order : {3, 0, 9}) {
    kids.push_back(std::make_unique<TVoChild>());
    kids.back()->FOrder = order;
    list.Add(*kids.back());
  }
  std::vector<int> orders;
  list.ForEach([&orders](T_V_DataElement& e) { orders.push_back(static_cast<TVoChild&>(e).FOrder); });
  EXPECT_EQ(orders, (std::vector<int>{0, 1, 3, 3, 5, 9}));

  probe.FOrder = 3;
  EXPECT_TRUE(list.Find(probe, index));
  // For equal keys Find reports the first match, index 2 of the two threes.
  EXPECT_EQ(index, 2);  // the first of the equal ones
  probe.FOrder = 4;
  EXPECT_FALSE(list.Find(probe, index));
  // When not found, index is where the key would go: 4 lies after both threes and before 5.
  EXPECT_EQ(index, 4);

  TVoChild extra;
  try {
    list.Insert(extra, 0);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot insert items to sorted list");
  }
  // The refused insertion left the element out of the list.
  EXPECT_FALSE(list.Contains(extra));
}

TEST(ElementTree, SortByInstanceIDLeavesTheListUnsorted) {
  TVoChildrenList list(nullptr);
  std::vector<std::unique_ptr<TVoChild>> kids;
  for (const char* id : {"{C}", "{A}", "{B}"}) {
    kids.push_back(std::make_unique<TVoChild>());
    kids.back()->SetInstanceID(id);
    list.Add(*kids.back());
  }
  list.SortByInstanceID();
  EXPECT_EQ(list.Items(0).InstanceID(), "{A}");
  EXPECT_EQ(list.Items(2).InstanceID(), "{C}");
  // SortByInstanceID reorders once but does not mark the list sorted, so Move stays allowed.
  EXPECT_FALSE(list.Sorted());
  // {A},{B},{C} becomes {B},{C},{A}.
  list.Move(0, 2);
  EXPECT_EQ(list.Items(2).InstanceID(), "{A}");
  // With three items, index 3 is out of range.
  EXPECT_THROW(list.Move(0, 3), std::out_of_range);
  // Instance ids are matched regardless of case, so "{b}" finds the element with "{B}".
  EXPECT_EQ(list.FindByInstanceID("{b}"), kids[2].get());
  // In {B},{C},{A} the last element whose id is not {A} is {C} at index 1.
  EXPECT_EQ(list.LastThat([](const T_V_DataElement& e) { return e.InstanceID() != "{A}"; }), &list.Items(1));
}

TEST(ElementTree, CheckDuplicateIDsReportsAndOptionallyFixes) {
  TVoModel model;
  TVoParent& p = NewParent(model, "P");
  NewChild(p, "a", "{1}");
  NewChild(p, "b", "{2}");
  NewChild(p, "c", "{1}");
  NewChild(p, "d", "{2}");
  EXPECT_TRUE(model.HasDuplicateIDs());
  // Without fixing, duplicates are only reported and the ids stay as they were.
  EXPECT_TRUE(model.Children().CheckDuplicateIDs(false));
  EXPECT_EQ(model.Children().Items(2).InstanceID(), "{1}");

  // With fixing, the first element of each id keeps it and later duplicates get fresh ids.
  EXPECT_TRUE(model.Children().CheckDuplicateIDs(true));
  EXPECT_EQ(model.Children().Items(0).InstanceID(), "{1}");
  EXPECT_EQ(model.Children().Items(1).InstanceID(), "{2}");
  EXPECT_NE(model.Children().Items(2).InstanceID(), "{1}");
  EXPECT_NE(model.Children().Items(3).InstanceID(), "{2}");
  EXPECT_FALSE(model.Children().CheckDuplicateIDs(false));
  EXPECT_FALSE(model.HasDuplicateIDs());
}

// ---- deletion ----------------------------------------------------------------------

TEST(ElementTree, DeletingAnElementReferredToByTwoOwnersRemovesItFromBothAndFreesItOnce) {
  TVoModel model;
  TVoParent& parent = NewParent(model, "P");
  TVoGroup& group = NewGroup(model);
  TVoChild& child = NewChild(parent, "c");
  group.Members().Add(child);
  TVoChild& other = NewChild(parent, "other");
  TEventLog log(model);
  ASSERT_EQ(TVoChild::Alive, 2);

  // The child is referred to by the parent, the group and the model, and is freed only once.
  child.Delete();
  EXPECT_EQ(TVoChild::Alive, 1);
  // BeforeDeleteElement comes first, then each referrer's list in link order: parent, group, and
  // last the model's owning list.
  EXPECT_EQ(log.Events, (Strings{"BeforeDeleteElement c", "BeforeDelete P.TVoChild c", "AfterDelete P.TVoChild",
                                 "BeforeDelete TVoGroup.TVoChild c", "AfterDelete TVoGroup.TVoChild",
                                 "BeforeDelete TVoModel.TVoChild c", "AfterDelete TVoModel.TVoChild"}));
  EXPECT_EQ(parent.Children().Count(), 1);
  EXPECT_EQ(&parent.Children().Items(0), &other);
  EXPECT_EQ(group.Members().Count(), 0);
  EXPECT_EQ(model.Children().Count(), 1);
}

TEST(ElementTree, DeletingAParentCascadesToItsChildrenAndUnlinksTheRest) {
  TVoModel model;
  TVoParent& parent = NewParent(model, "P");
  TVoParent& keeper = NewParent(model, "K");
  TVoGroup& group = NewGroup(model);
  NewChild(parent, "c1");
  TVoChild& shared = NewChild(parent, "c2");
  TVoChild& kept = NewChild(keeper, "k");
  group.Members().Add(shared);
  group.Members().Add(kept);

  // The parent's child list cascades, freeing c1 and c2 and unlinking c2 from the group; k belongs
  // to keeper and survives.
  parent.Delete();
  EXPECT_EQ(model.Parents().Count(), 1);
  EXPECT_EQ(&model.Parents().Items(0), &keeper);
  EXPECT_EQ(TVoChild::Alive, 1);
  EXPECT_EQ(model.Children().Count(), 1);
  ASSERT_EQ(group.Members().Count(), 1);
  EXPECT_EQ(&group.Members().Items(0), &kept);

  // Deleting the group, which does not compose its members, only unlinks them.
  kept.Notifications.clear();
  // The group's member list does not own its members, so deleting the group only ends the group
  // relation and clears FGroupID.
  group.Delete();
  EXPECT_EQ(TVoChild::Alive, 1);
  EXPECT_EQ(kept.FGroupID, "");
  EXPECT_EQ(kept.Notifications, (Strings{"-TVoGroup"}));
  EXPECT_EQ(kept.CountReferrers(TVoGroup::StaticClassInfo()), 0);
  EXPECT_EQ(kept.SingleReferrer(TVoParent::StaticClassInfo()), &keeper);
}

TEST(ElementTree, SilentAbortBeforeDeletionChangesNothing) {
  TVoModel model;
  TVoParent& parent = NewParent(model, "P");
  NewChild(parent, "c");
  // The abort comes before any change; ClearLists goes through the same hook and is aborted as
  // well.
  model.OnBeforeDeleteElement = [](T_V_DataElement&) { throw EAbort(); };
  EXPECT_THROW(parent.Delete(), EAbort);
  EXPECT_THROW(model.ClearLists(), EAbort);
  EXPECT_EQ(model.Parents().Count(), 1);
  EXPECT_EQ(parent.Children().Count(), 1);
  EXPECT_EQ(TVoChild::Alive, 1);
}

TEST(ElementTree, DeleteAtIndexFreesOwnedElementsAndLeavesNoDanglingLinks) {
  TVoModel model;
  TVoParent& parent = NewParent(model, "P");
  TVoChild& child = NewChild(parent, "c");
  NewChild(parent, "d");
  TEventLog log(model);
  // Out-of-range indices at either end are ignored without firing events.
  model.Children().Delete(7);  // out of range: ignored
  model.Children().Delete(-1);
  EXPECT_TRUE(log.Events.empty());

  // Deleting from the owning model list frees the child and also removes it from the parent's
  // list.
  model.Children().Delete(model.Children().IndexOf(child));
  EXPECT_EQ(log.Events, (Strings{"BeforeDelete TVoModel.TVoChild c", "AfterDelete TVoModel.TVoChild"}));
  EXPECT_EQ(TVoChild::Alive, 1);
  ASSERT_EQ(parent.Children().Count(), 1);  // the freed child left the parent's list too
  EXPECT_EQ(static_cast<TVoChild&>(parent.Children().Items(0)).FCaption, "d");
}

TEST(ElementTree, ClearListsEmptiesPersistedListsOnly) {
  TVoModel model;
  TVoParent& parent = NewParent(model, "P");
  NewChild(parent, "c");
  // Specials is not among the persisted lists, so ClearLists keeps its element.
  TVoChild& special = static_cast<TVoChild&>(model.Specials().Add(std::make_unique<TVoSpecialChild>()));
  model.ClearLists();
  EXPECT_EQ(model.Parents().Count(), 0);
  EXPECT_EQ(model.Children().Count(), 0);
  ASSERT_EQ(model.Specials().Count(), 1);
  EXPECT_EQ(&model.Specials().Items(0), &special);
  EXPECT_EQ(TVoChild::Alive, 1);
}

TEST(ElementTree, ElementsOutlivingTheirModelOrListsKeepNoDanglingLinks) {
  TVoChild outside;
  {
    TVoModel model;
    TVoParent& parent = NewParent(model, "P");
    parent.Children().Add(outside);
    // One referrer is the model's list and the other the parent's.
    EXPECT_EQ(outside.ReferrerCount(), 2);
    EXPECT_EQ(outside.Model(), &model);
  }
  // Destroying the model and its lists removed every link back into outside.
  EXPECT_EQ(outside.ReferrerCount(), 0);
  EXPECT_TRUE(outside.Memberships().empty());
  EXPECT_EQ(outside.Model(), nullptr);

  TVoChildrenList list(nullptr);
  {
    TVoChild shortLived;
    // The short-lived child leaves the list from its own destruction.
    list.Add(shortLived);
  }
  EXPECT_EQ(list.Count(), 0);
}

// A typed list that reports every element it would hand out as its item
// class without being one.
class TCheckedChildrenList : public TVoChildrenList {
 public:
  using TVoChildrenList::TVoChildrenList;
  // During a base-class destructor an element's dynamic type is already the base, so the
  // dynamic_cast catches a typed view taken while an element is being torn down.
  TVoChild& Items(int index) const override {
    T_V_DataElement& element = T_V_DataList::Items(index);
    if (!dynamic_cast<TVoChild*>(&element)) ADD_FAILURE() << "typed view of an element that is no longer a TVoChild";
    return static_cast<TVoChild&>(element);
  }
};

TEST(ElementTree, AnElementLeavingATypedListFromItsDestructorIsNotViewedAsTheItemClass) {
  TCheckedChildrenList list(nullptr);
  TVoChild kept;
  list.Add(kept);
  {
    TVoChild shortLived;
    list.Add(shortLived);
  }
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(&list.Items(0), &kept);

  // The same through a model: the owning list frees the child while the
  // parent's typed list still holds it.
  TVoModel model;
  TVoParent& parent = NewParent(model, "P");
  NewChild(parent, "c");
  TCheckedChildrenList watcher(nullptr);
  // The watcher holds the same child the model owns.
  watcher.Add(model.Children().Items(0));
  // Freeing the child removes it from every list that held it, the watcher included.
  model.Children().Delete(0);
  EXPECT_EQ(watcher.Count(), 0);
  EXPECT_EQ(parent.Children().Count(), 0);
}

// ---- model state, modified flag, editing -------------------------------------------

TEST(ElementTree, LinkingAndLoadingSuppressNotificationsAndLinkingTheModelLists) {
  TVoModel model;
  TVoParent& parent = NewParent(model, "P");
  TVoChild loose;
  {
    // The scope sets the loading state for its lifetime and clears it on exit, as IsLoading shows
    // afterwards.
    T_V_ModelStateScope loading(model, T_V_ModelStateScope::Flag::Loading);
    model.Children().Add(loose);
  }
  EXPECT_TRUE(loose.Notifications.empty());
  EXPECT_FALSE(model.IsLoading());
  TVoChild linked;
  {
    T_V_ModelStateScope linking(model, T_V_ModelStateScope::Flag::Linking);
    parent.Children().Add(linked);
  }
  EXPECT_TRUE(linked.Notifications.empty());
  // While linking, adding to the parent does not also put the element into the model's class list.
  EXPECT_FALSE(model.Children().Contains(linked));
  EXPECT_FALSE(model.IsLinking());
}

TEST(ElementTree, ModifiedFlagFollowsColumnEditsAndTheModelsHandlers) {
  TVoModel model;
  TVoParent& parent = NewParent(model, "P");
  EXPECT_FALSE(model.Modified());
  // A column edit marks the model modified without any handler.
  parent.SetColumnText(0, "x");
  EXPECT_TRUE(model.Modified());
  model.SetModified(false);

  // The application model marks itself modified from its handlers.
  model.OnAfterAdd = [&model](T_V_AbstractDataList&, T_V_DataElement&) { model.SetModified(true); };
  model.OnAfterDelete = [&model](T_V_AbstractDataList&) { model.SetModified(true); };
  // The AfterAdd handler set above marks the model modified.
  TVoChild& child = NewChild(parent, "c");
  EXPECT_TRUE(model.Modified());
  model.SetModified(false);
  child.Delete();
  EXPECT_TRUE(model.Modified());

  TVoChild loose;
  // An element without a model has nothing to mark, and the call must not fail.
  loose.SetColumnText(0, "x");  // no model: nothing to mark
}

class TVoForm : public T_V_EditorForm {
 public:
  // Shared by every form, so a test sets it before each Edit.
  static inline bool Answer = true;
  bool Run(T_V_DataElement& element) override {
    // The form changes the caption before answering, so AfterEdit and later events show "edited".
    static_cast<TVoChild&>(element).FCaption = "edited";
    return Answer;
  }
};

class TVoEditable : public TVoChild {
 public:
  T_V_EditorFormClass EditorFormClass() const override {
    // Returns a factory for the form, not the form itself.
    return []() -> std::unique_ptr<T_V_EditorForm> { return std::make_unique<TVoForm>(); };
  }
};

TEST(ElementTree, EditRunsTheFormBetweenTheEditEvents) {
  TVoModel model;
  TVoParent& parent = NewParent(model, "P");
  TVoChild& plain = NewChild(parent, "plain");
  TEventLog log(model);
  // An element without an editor form class returns false and fires no events.
  EXPECT_FALSE(plain.Edit());  // no editor form
  EXPECT_TRUE(log.Events.empty());

  auto owned = std::make_unique<TVoEditable>();
  owned->FCaption = "e";
  TVoEditable& editable = *owned;
  model.Children().Add(std::move(owned));
  log.Events.clear();
  TVoForm::Answer = true;
  EXPECT_TRUE(editable.Edit());
  EXPECT_EQ(log.Events, (Strings{"BeforeEdit e", "AfterEdit edited"}));
  log.Events.clear();
  TVoForm::Answer = false;
  EXPECT_FALSE(editable.Edit());
  // When the form answers false only BeforeEdit fires, yet the caption change made by the form
  // stays.
  EXPECT_EQ(log.Events, (Strings{"BeforeEdit edited"}));
}

}  // namespace
}  // namespace vorlin

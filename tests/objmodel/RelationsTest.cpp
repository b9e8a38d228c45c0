// Relations rebuilt from identities, cascaded deletion, inner links,
// end-user overrides and the server's look-ups on a loaded model.
#include <gtest/gtest.h>

#include <vector>

#include "tests/objmodel/ObjModelFixtures.h"

namespace vorlin::testing {
namespace {

// Names collects each element's DisplayName in list order. Parameters show as "Label ..." and
// roles show their role name.
std::vector<std::string> Names(const T_V_AbstractDataList& list) {
  std::vector<std::string> names;
  list.ForEach([&names](T_V_DataElement& e) { names.push_back(e.DisplayName()); });
  return names;
}

using Names_ = std::vector<std::string>;

// After LinkAll each owner lists its children in the order they entered the model. A parameter
// type lists every parameter that uses it across all items, so "Label branch" appears twice.
TEST(Relations, LinkAllPutsEveryElementUnderWhatItNames) {
  TSampleModel s;
  EXPECT_EQ(Names(s.type->ApplicationRoles()), (Names_{"clerk", "boss"}));
  EXPECT_EQ(Names(s.type->ParamTypeDefs()), (Names_{"date", "branch"}));
  EXPECT_EQ(Names(s.clerk->EvidenceItems()), (Names_{"Invoices", "Stock"}));
  EXPECT_EQ(Names(s.clerk->UserAccounts()), (Names_{"alice"}));
  EXPECT_EQ(Names(s.boss->Overrides()), (Names_{"chief"}));
  EXPECT_EQ(Names(s.invoices->ParamDefs()), (Names_{"Label od.DateTime", "Label branch"}));
  EXPECT_EQ(Names(s.invoices->DetailPages()), (Names_{"Invoice"}));
  EXPECT_EQ(Names(s.invoices->DetailPageSwitches()), (Names_{"by kind"}));
  EXPECT_EQ(Names(s.invoices->Actions()), (Names_{"Pay"}));
  EXPECT_EQ(Names(s.stock->Overrides()), (Names_{"Goods"}));
  EXPECT_EQ(Names(s.accountType->ParamDefs()), (Names_{"Label branch", "Label warehouse", "Label branch"}));
  // Parameter types hang under their built-in editors too.
  auto* lookup = static_cast<TParamEditor*>(s.model.ParamEditors().FindByInstanceID(kParamEditorLookupID));
  EXPECT_EQ(Names(lookup->ParamTypeDefs()), (Names_{"branch"}));

  EXPECT_EQ(s.clerk->ApplicationType(), s.type);
  EXPECT_EQ(s.invoices->Role(), s.clerk);
  EXPECT_EQ(s.page->EvidenceItem(), s.invoices);
  EXPECT_EQ(s.branch->ParamType(), s.accountType);
  EXPECT_EQ(s.bob->Role(), s.boss);
  // Carol has an empty role key, so the model's list is her only referrer.
  EXPECT_EQ(s.carol->Role(), nullptr);
  EXPECT_EQ(s.carol->ReferrerCount(), 1);  // the model only
  // Column 2 shows the related element's name: the role for an account and the parameter type for
  // a parameter.
  EXPECT_EQ(s.alice->GetColumnText(2), "clerk");
  EXPECT_EQ(s.branch->GetColumnText(2), "branch");
}

// Adding through an owner's child list writes the owner's identity into the child's key, puts the
// child into the model's top-level list and marks the model modified. Adding an existing parameter
// under another type rewrites detParamTypeDefID, and RemoveFrom clears it to an empty string.
TEST(Relations, LinkingInCodeSetsAndClearsTheKeys) {
  TSampleModel s;
  auto made = std::make_unique<TEvidenceItem>();
  made->CreateInstanceID(true);
  made->EvidenceName = "Orders";
  TEvidenceItem& orders = static_cast<TEvidenceItem&>(s.boss->EvidenceItems().Add(std::move(made)));
  EXPECT_EQ(orders.detApplicationRoleID, s.boss->InstanceID());
  EXPECT_TRUE(s.model.EvidenceItems().Contains(orders));  // the model holds it too
  EXPECT_TRUE(s.model.Modified());

  s.filterType->ParamDefs().Add(*s.warehouse);
  EXPECT_EQ(s.warehouse->detParamTypeDefID, s.filterType->InstanceID());
  s.warehouse->RemoveFrom(*s.filterType);
  EXPECT_EQ(s.warehouse->detParamTypeDefID, "");

  // Linking a type under an editor goes through the editor setter.
  auto* select = static_cast<TParamEditor*>(s.model.ParamEditors().FindByInstanceID(kParamEditorSelectID));
  select->ParamTypeDefs().Add(*s.filterType);
  EXPECT_EQ(s.filterType->detParamEditorID(), kParamEditorSelectID);
  EXPECT_NE(dynamic_cast<TZMQVisitedStrings*>(s.filterType->Options()), nullptr);
}

// Deleting the type removes its roles, parameter types, items, parameters, pages, switches and
// actions. The three built-in types and five built-in editors remain. Accounts and overrides
// survive with their keys emptied.
TEST(CascadedDeletion, ApplicationTypeTakesItsWholeDefinitionAlong) {
  TSampleModel s;
  s.type->Delete();
  EXPECT_EQ(s.model.ApplicationTypes().Count(), 3);  // the built-in ones
  EXPECT_EQ(s.model.ApplicationTypes().FindByInstanceID(Id(0x10)), nullptr);
  EXPECT_EQ(s.model.ApplicationRoles().Count(), 0);
  EXPECT_EQ(s.model.ParamTypeDefs().Count(), 0);
  EXPECT_EQ(s.model.EvidenceItems().Count(), 0);
  EXPECT_EQ(s.model.ParamDefs().Count(), 0);
  EXPECT_EQ(s.model.EvidenceItemDetailPages().Count(), 0);
  EXPECT_EQ(s.model.EvidenceItemDetailPageSwitches().Count(), 0);
  EXPECT_EQ(s.model.EvidenceItemActions().Count(), 0);
  // User data stays, without its links.
  ASSERT_EQ(s.model.UserAccounts().Count(), 3);
  EXPECT_EQ(s.alice->detApplicationRoleID, "");
  EXPECT_EQ(s.alice->Role(), nullptr);
  ASSERT_EQ(s.model.UserOverrides_EvidenceItem().Count(), 1);
  EXPECT_EQ(s.stockOverride->detEvidenceItemID, "");
  EXPECT_EQ(s.bossOverride->detApplicationRoleID, "");
  EXPECT_EQ(s.model.ParamEditors().Count(), 5);
}

// Deleting an item removes only its own parameters and parts, so Stock's and Report's parameters
// stay. Deleting a role removes its item Report but only unlinks bob, and the role's override
// remains in the model list.
TEST(CascadedDeletion, RoleAndItemDeleteOnlyTheirComposedParts) {
  TSampleModel s;
  s.invoices->Delete();
  EXPECT_EQ(Names(s.clerk->EvidenceItems()), (Names_{"Stock"}));
  EXPECT_EQ(Names(s.model.ParamDefs()), (Names_{"Label warehouse", "Label branch"}));
  EXPECT_EQ(s.model.EvidenceItemDetailPages().Count(), 0);
  EXPECT_EQ(s.model.EvidenceItemActions().Count(), 0);
  EXPECT_EQ(s.model.EvidenceItemDetailPageSwitches().Count(), 0);

  s.boss->Delete();
  EXPECT_EQ(Names(s.model.ApplicationRoles()), (Names_{"clerk"}));
  EXPECT_EQ(Names(s.model.EvidenceItems()), (Names_{"Stock"}));
  EXPECT_EQ(s.bob->detApplicationRoleID, "");  // the account stays, unlinked
  EXPECT_TRUE(s.model.UserAccounts().Contains(*s.bob));
  EXPECT_EQ(s.model.UserOverrides_ApplicationRole().Count(), 1);
}

// A type still in use asks once through OnConfirm. Answering false throws EAbort and leaves the
// type, its keys and its three references as they were. Answering true deletes the type and clears
// the parameters' keys while keeping all four parameters. The unused type never calls OnConfirm,
// so asked stays at two.
TEST(CascadedDeletion, UsedParameterTypeAsksFirst) {
  TSampleModel s;
  std::vector<std::string> asked;
  bool answer = false;
  s.model.OnConfirm = [&](const std::string& question) {
    asked.push_back(question);
    return answer;
  };
  EXPECT_THROW(s.accountType->Delete(), EAbort);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "Zvolený typ parametru je v evidencích používán. Opravdu ho mám odstranit?");
  EXPECT_EQ(s.model.ParamTypeDefs().Count(), 2);
  EXPECT_EQ(s.branch->detParamTypeDefID, s.accountType->InstanceID());
  EXPECT_EQ(s.accountType->ParamDefs().Count(), 3);

  answer = true;
  s.accountType->Delete();
  EXPECT_EQ(s.model.ParamTypeDefs().Count(), 1);
  EXPECT_EQ(s.branch->detParamTypeDefID, "");  // the parameters stay
  EXPECT_EQ(s.model.ParamDefs().Count(), 4);

  // An unused type is deleted without a question.
  auto unused = std::make_unique<TParamTypeDef>();
  unused->CreateInstanceID(true);
  AddLoaded(s.model, std::move(unused)).Delete();
  EXPECT_EQ(asked.size(), 2u);
}

// Every place an inner link of the invoices item can sit, pointing at target.
void PointEverythingAt(TSampleModel& s, const std::string& target) {
  TEvidenceItem& item = *s.invoices;
  item.IDAction = target;
  item.ColumnAttributes.Add().IDDetailPage = target;
  item.ColumnAttributes.Add().IDAction = target;
  item.BodyColumnAttributes.Add().IDDetailPageSwitch = target;
  s.page->IDAction = target;
  s.page->DetailColumnAttributes.Add().IDDetailPage = target;
  s.page->DetailListColumnAttributes.Add().IDAction = target;
  s.pageSwitch->IDDetailPage[4] = target;
  s.pageSwitch->IDDetailPage_default = target;
  s.action->IDSuccessDetailPage = target;
}

// The order matches parts[] in the test below, so the loop index casts straight to the deleted
// part.
enum class TDeleted { Page, Switch, Action };

// The inner links of the invoices item, without those held by the deleted part.
std::vector<std::string> InnerLinks(const TSampleModel& s, TDeleted deleted) {
  const TEvidenceItem& item = *s.invoices;
  std::vector<std::string> links = {item.IDAction, item.ColumnAttributes[0].IDDetailPage,
                                    item.ColumnAttributes[1].IDAction,
                                    item.BodyColumnAttributes[0].IDDetailPageSwitch};
  if (deleted != TDeleted::Page) {
    links.push_back(s.page->IDAction);
    links.push_back(s.page->DetailColumnAttributes[0].IDDetailPage);
    links.push_back(s.page->DetailListColumnAttributes[0].IDAction);
  }
  if (deleted != TDeleted::Switch) {
    links.push_back(s.pageSwitch->IDDetailPage[4]);
    links.push_back(s.pageSwitch->IDDetailPage_default);
  }
  if (deleted != TDeleted::Action) links.push_back(s.action->IDSuccessDetailPage);
  return links;
}

// Each part is deleted in turn on a fresh model. The extra action "other" is a target that
// survives. ColumnAttributes[2] is the attribute added after the two that PointEverythingAt made,
// and it shows that only links to the deleted identity are cleared.
TEST(InnerLinks, DeletingAPartClearsEveryLinkToIt) {
  for (int which = 0; which < 3; ++which) {
    TSampleModel s;
    TEvidenceItemPart* parts[] = {s.page, s.pageSwitch, s.action};
    auto extra = std::make_unique<TEvidenceItemAction>();
    extra->CreateInstanceID(true);
    TEvidenceItemAction& other = static_cast<TEvidenceItemAction&>(s.invoices->Actions().Add(std::move(extra)));
    PointEverythingAt(s, parts[which]->InstanceID());
    s.invoices->ColumnAttributes.Add().IDDetailPage = other.InstanceID();
    parts[which]->Delete();
    for (const std::string& link : InnerLinks(s, static_cast<TDeleted>(which))) EXPECT_EQ(link, "") << which;
    EXPECT_EQ(s.invoices->ColumnAttributes[2].IDDetailPage, other.InstanceID());  // links elsewhere stay
  }
}

// A page stored with its item's identity gets a fresh 38-character identity after LinkAll and
// AfterLoadAll. Page links that held the item's identity are rewritten to the new value.
TEST(InnerLinks, PageCarryingItsItemsIdentityGetsItsOwnAfterLoad) {
  TSampleModel s;
  auto old = std::make_unique<TEvidenceItemDetailPage>();
  old->SetInstanceID(s.invoices->InstanceID());  // as older versions stored it
  old->detEvidenceItemID = s.invoices->InstanceID();
  old->EvidenceDetailName = "Old";
  TEvidenceItemDetailPage& page = AddLoaded(s.model, std::move(old));
  s.invoices->ColumnAttributes.Add().IDDetailPage = s.invoices->InstanceID();
  s.pageSwitch->IDDetailPage[0] = s.invoices->InstanceID();
  s.model.LinkAll();
  s.model.AfterLoadAll();
  EXPECT_NE(page.InstanceID(), s.invoices->InstanceID());
  EXPECT_EQ(page.InstanceID().size(), 38u);
  EXPECT_EQ(s.invoices->ColumnAttributes[0].IDDetailPage, page.InstanceID());
  EXPECT_EQ(s.pageSwitch->IDDetailPage[0], page.InstanceID());
  EXPECT_EQ(page.EvidenceItem(), s.invoices);
  EXPECT_EQ(s.page->InstanceID(), Id(0x60));  // other pages keep theirs
}

// In end-user mode column 0 shows the override name when one exists, so boss shows "chief". The
// first rename creates an override linked to the role and added to the model. The second rename
// reuses it, so the model count of 2 is boss's override plus this one. RoleName itself stays
// "clerk".
TEST(EndUser, RenamingARoleCreatesOneOverride) {
  TSampleModel s;
  s.model.ModelEditMode = tModelEditMode::mdmEndUser;
  EXPECT_EQ(s.clerk->GetColumnText(0), "clerk");
  EXPECT_EQ(s.boss->GetColumnText(0), "chief");
  s.clerk->SetColumnText(0, "prodavač");
  ASSERT_EQ(s.clerk->Overrides().Count(), 1);
  TUserOverride_ApplicationRole& o = s.clerk->Overrides().Items(0);
  EXPECT_EQ(o.detApplicationRoleID, s.clerk->InstanceID());
  EXPECT_EQ(o.InstanceID().size(), 38u);
  EXPECT_TRUE(s.model.UserOverrides_ApplicationRole().Contains(o));
  s.clerk->SetColumnText(0, "prodavačka");
  EXPECT_EQ(s.clerk->Overrides().Count(), 1);
  EXPECT_EQ(s.model.UserOverrides_ApplicationRole().Count(), 2);
  EXPECT_EQ(s.clerk->ShownName(), "prodavačka");
  EXPECT_EQ(s.clerk->RoleName, "clerk");
  EXPECT_TRUE(s.model.Modified());

  // In mdmLXR mode column 0 reads and writes RoleName directly, and the override keeps its text.
  s.model.ModelEditMode = tModelEditMode::mdmLXR;
  EXPECT_EQ(s.clerk->GetColumnText(0), "clerk");
  s.clerk->SetColumnText(0, "seller");
  EXPECT_EQ(s.clerk->RoleName, "seller");
  EXPECT_EQ(o.RoleName, "prodavačka");
}

// Stock's override hides it and renames it to "Goods". Invoices has no override until
// SetChecked(false) creates one, with Visible false and the current name copied.
// UserOverride(false) only looks up an override; with true it returns one even where none existed.
TEST(EndUser, EvidenceItemNameAndVisibilityGoThroughItsOverride) {
  TSampleModel s;
  s.model.ModelEditMode = tModelEditMode::mdmEndUser;
  EXPECT_EQ(s.stock->GetColumnText(0), "Goods");
  EXPECT_FALSE(s.stock->GetChecked());
  EXPECT_FALSE(s.stock->IsShown());
  EXPECT_TRUE(s.invoices->GetChecked());  // no override: shown
  EXPECT_EQ(s.invoices->UserOverride(false), nullptr);
  s.invoices->SetChecked(false);
  TUserOverride_EvidenceItem* made = s.invoices->UserOverride(false);
  ASSERT_NE(made, nullptr);
  EXPECT_FALSE(made->Visible);
  EXPECT_EQ(made->EvidenceName, "Invoices");
  EXPECT_EQ(made->detEvidenceItemID, s.invoices->InstanceID());
  s.invoices->SetColumnText(0, "Faktury");
  EXPECT_EQ(s.invoices->ShownName(), "Faktury");
  EXPECT_EQ(s.invoices->EvidenceName, "Invoices");
  EXPECT_EQ(s.invoices->Overrides().Count(), 1);
}

TEST(LinkProtocols, FollowTheItemAndItsOverride) {
  struct Case {
    tAccessProtocolType item;
    bool forceSecure;
    tAccessProtocolType part;
    const char* itemText;
    const char* partText;
  };
  using P = tAccessProtocolType;
  // Traced cases: the item shows its own protocol, except that a forced-secure override makes it
  // "https". A default part shows "". A part's "https" shows under a default item. A part's "http"
  // shows only when the item runs plain http without forced security, and gives "" under https or
  // a forced item.
  const Case cases[] = {
      {P::apHttp, false, P::apDefault, "http", ""},
      {P::apDefault, false, P::apHttps, "", "https"},
      {P::apHttps, false, P::apHttp, "https", ""},
      {P::apHttp, true, P::apHttp, "https", ""},
      {P::apHttp, false, P::apHttp, "http", "http"},
  };
  for (const Case& c : cases) {
    TSampleModel s;
    s.invoices->AccessProtocol = c.item;
    if (c.forceSecure) s.invoices->UserOverride(true)->ForceSecureAccess = true;
    s.page->AccessProtocol = c.part;
    s.action->AccessProtocol = c.part;
    EXPECT_EQ(s.invoices->ProtocolText(), c.itemText);
    EXPECT_EQ(s.page->ProtocolText(), c.partText);
    EXPECT_EQ(s.action->ProtocolText(), c.partText);
  }
}

// Values are compared regardless of case, and the first matching slot wins, so "Faktura" picks
// slot 0 over slot 1. Slots may be sparse. Empty slots do not match an empty value, which falls to
// IDDetailPage_default like any unmatched value.
TEST(DetailSwitch, ChoosesThePageOfTheFirstMatchingValue) {
  TEvidenceItemDetailPageSwitch sw;
  sw.fld_value[0] = "faktura";
  sw.IDDetailPage[0] = Id(1);
  sw.fld_value[1] = "FAKTURA";
  sw.IDDetailPage[1] = Id(2);
  sw.fld_value[9] = "dobropis";
  sw.IDDetailPage[9] = Id(10);
  sw.IDDetailPage_default = Id(99);
  const std::pair<const char*, std::string> cases[] = {
      {"Faktura", Id(1)}, {"dobropis", Id(10)}, {"jiné", Id(99)}, {"", Id(99)}};
  for (const auto& [value, page] : cases) EXPECT_EQ(sw.DetailPageFor(value), page) << value;
}

// With no attributes the result is empty. The item takes the field of its ColumnAttributes entry
// marked RowIdentifier, and the page takes it from DetailListColumnAttributes, not
// DetailColumnAttributes.
TEST(RowIdentifier, ComesFromTheLastMarkedAttribute) {
  TSampleModel s;
  EXPECT_EQ(s.invoices->RowIdentifierField(), "");
  s.invoices->ColumnAttributes.Add().FieldName = "A";
  s.invoices->ColumnAttributes.Add().FieldName = "GUID";
  s.invoices->ColumnAttributes[1].RowIdentifier = true;
  s.page->DetailListColumnAttributes.Add().FieldName = "LINE_ID";
  s.page->DetailListColumnAttributes[0].RowIdentifier = true;
  s.page->DetailColumnAttributes.Add().FieldName = "OTHER";
  EXPECT_EQ(s.invoices->RowIdentifierField(), "GUID");
  EXPECT_EQ(s.page->RowIdentifierField(), "LINE_ID");
}

// Username and password must both match exactly, including case and full length. The twin added
// later with the same credentials is never returned, so the earlier account wins. The blank
// account is not found by an empty login.
TEST(Login, FindsTheFirstAccountWithExactNameAndPassword) {
  TSampleModel s;
  auto twin = std::make_unique<TUserAccount>();
  twin->Username = "alice";
  twin->Password = "alice-pw";
  TUserAccount& second = AddLoaded(s.model, std::move(twin));
  auto blank = std::make_unique<TUserAccount>();
  AddLoaded(s.model, std::move(blank));  // empty name and password
  const std::tuple<const char*, const char*, TUserAccount*> cases[] = {
      {"alice", "alice-pw", s.alice}, {"bob", "bob-pw", s.bob},   {"Alice", "alice-pw", nullptr},
      {"alice", "ALICE-PW", nullptr}, {"alice", "alice-p", nullptr}, {"", "", nullptr},
  };
  for (const auto& [user, password, want] : cases) EXPECT_EQ(s.model.FindAccountByLogin(user, password), want) << user;
  EXPECT_NE(&second, s.alice);
}

}  // namespace
}  // namespace vorlin::testing

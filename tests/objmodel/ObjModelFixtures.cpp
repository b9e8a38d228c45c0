/*
 * Builds the sample model the way a loader leaves one. Each element is created with a fixed
 * identity, gets only the identities of its owners in its key fields, and is appended to the
 * model's top-level list for its class. Only when every element is in place does LinkAll turn
 * those keys into object relations, and AfterLoadAll runs the post-load steps. The modified flag
 * is cleared last, so each test starts from an unmodified model. The pointers kept in TSampleModel
 * point into lists that the model owns.
 */
#include "tests/objmodel/ObjModelFixtures.h"

#include "tests/support/ModelElements.h"

namespace vorlin::testing {

// Tests can rebuild any fixture identity from its number, for example Id(0x60) for the detail
// page.
std::string Id(int n) { return ModelTestId(n); }

namespace {

// The element only gets its identity here; it belongs to no list until AddLoaded is called.
template <class T>
std::unique_ptr<T> New(int id) {
  auto e = std::make_unique<T>();
  e->SetInstanceID(Id(id));
  return e;
}

// The parameter reaches its item and its type only through identity fields. Its display name is
// "Label " plus the name, which is what the relation tests compare.
TParamDef* Param(TInetMgrModel& model, int id, const TEvidenceItem& item, const TParamTypeDef& type,
                 const char* name) {
  auto p = New<TParamDef>(id);
  p->detEvidenceItemID = item.InstanceID();
  p->detParamTypeDefID = type.InstanceID();
  p->ParamName = name;
  p->ParamDisplayName = std::string("Label ") + name;
  return &AddLoaded(model, std::move(p));
}

TEvidenceItem* Item(TInetMgrModel& model, int id, const TApplicationRole& role, const char* name) {
  auto item = New<TEvidenceItem>(id);
  item->detApplicationRoleID = role.InstanceID();
  item->EvidenceName = name;
  return &AddLoaded(model, std::move(item));
}

// Username equals the account name and the password is the name plus "-pw", so login tests can
// derive credentials from the name. An empty roleID leaves the account without a role.
TUserAccount* Account(TInetMgrModel& model, int id, const std::string& roleID, const char* name) {
  auto a = New<TUserAccount>(id);
  a->detApplicationRoleID = roleID;
  a->AccountName = name;
  a->Username = name;
  a->Password = std::string(name) + "-pw";
  return &AddLoaded(model, std::move(a));
}

}  // namespace

// Owners are created before their children only because each child copies its owner's
// InstanceID(). No object links exist until LinkAll.
TSampleModel::TSampleModel() {
  auto t = New<TApplicationType>(0x10);
  t->TypeName = "Shop";
  type = &AddLoaded(model, std::move(t));

  auto r = New<TApplicationRole>(0x20);
  r->detApplicationTypeID = type->InstanceID();
  r->RoleName = "clerk";
  clerk = &AddLoaded(model, std::move(r));
  r = New<TApplicationRole>(0x21);
  r->detApplicationTypeID = type->InstanceID();
  r->RoleName = "boss";
  boss = &AddLoaded(model, std::move(r));

  // The filter type is marked as an HTML filter parameter and uses the Datum editor. The
  // per-account type uses the Lookup editor and is not a filter.
  auto pt = New<TParamTypeDef>(0x30);
  pt->detApplicationTypeID = type->InstanceID();
  pt->SetdetParamEditorID(std::string(kParamEditorDatumID));
  pt->IsHtmlFilterParam = true;
  pt->ParamTypeName = "date";
  filterType = &AddLoaded(model, std::move(pt));
  pt = New<TParamTypeDef>(0x31);
  pt->detApplicationTypeID = type->InstanceID();
  pt->SetdetParamEditorID(std::string(kParamEditorLookupID));
  pt->ParamTypeName = "branch";
  accountType = &AddLoaded(model, std::move(pt));

  invoices = Item(model, 0x40, *clerk, "Invoices");
  stock = Item(model, 0x41, *clerk, "Stock");
  report = Item(model, 0x42, *boss, "Report");

  dateFrom = Param(model, 0x50, *invoices, *filterType, "od.DateTime");
  branch = Param(model, 0x51, *invoices, *accountType, "branch");
  warehouse = Param(model, 0x52, *stock, *accountType, "warehouse");
  reportBranch = Param(model, 0x53, *report, *accountType, "branch");

  auto dp = New<TEvidenceItemDetailPage>(0x60);
  dp->detEvidenceItemID = invoices->InstanceID();
  dp->EvidenceDetailName = "Invoice";
  page = &AddLoaded(model, std::move(dp));
  auto sw = New<TEvidenceItemDetailPageSwitch>(0x61);
  sw->detEvidenceItemID = invoices->InstanceID();
  sw->EvidenceDetailSwitchName = "by kind";
  pageSwitch = &AddLoaded(model, std::move(sw));
  auto ac = New<TEvidenceItemAction>(0x62);
  ac->detEvidenceItemID = invoices->InstanceID();
  ac->EvidenceActionName = "Pay";
  action = &AddLoaded(model, std::move(ac));

  alice = Account(model, 0x70, clerk->InstanceID(), "alice");
  bob = Account(model, 0x71, boss->InstanceID(), "bob");
  // Carol's role key is empty, so LinkAll attaches her to no role.
  carol = Account(model, 0x72, "", "carol");

  auto ro = New<TUserOverride_ApplicationRole>(0x80);
  ro->detApplicationRoleID = boss->InstanceID();
  ro->RoleName = "chief";
  bossOverride = &AddLoaded(model, std::move(ro));
  auto eo = New<TUserOverride_EvidenceItem>(0x81);
  eo->detEvidenceItemID = stock->InstanceID();
  eo->EvidenceName = "Goods";
  eo->Visible = false;
  stockOverride = &AddLoaded(model, std::move(eo));

  // LinkAll needs every referenced element to be in the lists already. SetModified(false) comes
  // after both calls so the adding and linking above do not count as edits.
  model.LinkAll();
  model.AfterLoadAll();
  model.SetModified(false);
}

}  // namespace vorlin::testing

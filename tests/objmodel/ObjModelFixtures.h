// A small application model built the way a loader leaves it: elements in
// the model's top-level lists holding each other's identities, then linked.
#pragma once

#include <memory>
#include <string>

#include "common/model/ObjModel.h"

namespace vorlin::testing {

// "{00000000-0000-0000-0000-0000000000NN}" with n in hexadecimal.
std::string Id(int n);

// One application type "Shop" (no default catalog), two roles (clerk, boss),
// a filter parameter type (Datum editor) and a per-account one (Lookup
// editor, options lines), the clerk's evidence items "Invoices" (parameters
// od.DateTime: filter, branch: per account) and "Stock" (parameter
// warehouse: per account), the boss's item "Report" (parameter branch: per
// account); under Invoices a detail page, a switch, an action; accounts alice
// (clerk), bob (boss), carol (no role); a role override of the boss and an
// evidence override of Stock.
struct TSampleModel {
  TSampleModel();

  std::unique_ptr<TInetMgrModel> owned = std::make_unique<TInetMgrModel>();
  TInetMgrModel& model = *owned;
  TApplicationType* type;
  TApplicationRole* clerk;
  TApplicationRole* boss;
  TParamTypeDef* filterType;
  TParamTypeDef* accountType;
  TEvidenceItem* invoices;
  TEvidenceItem* stock;
  TEvidenceItem* report;
  TParamDef* dateFrom;
  TParamDef* branch;
  TParamDef* warehouse;
  TParamDef* reportBranch;
  TEvidenceItemDetailPage* page;
  TEvidenceItemDetailPageSwitch* pageSwitch;
  TEvidenceItemAction* action;
  TUserAccount* alice;
  TUserAccount* bob;
  TUserAccount* carol;
  TUserOverride_ApplicationRole* bossOverride;
  TUserOverride_EvidenceItem* stockOverride;
};

// Adds an element to the model's top-level list of its class; returns it.
template <class T>
T& AddLoaded(TInetMgrModel& model, std::unique_ptr<T> element) {
  return static_cast<T&>(model.TopLevelListFor(T::StaticClassInfo())->Add(std::move(element)));
}

}  // namespace vorlin::testing

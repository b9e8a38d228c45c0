// The model of the data element tree: top-level lists, state and linking.
#include <map>
#include <unordered_map>
#include <utility>

#include "common/model/V_Objects.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

VORLIN_PUBLISH(T_V_Model, T_V_DataElement)

T_V_Model::T_V_Model(std::vector<T_V_ListClass> listClasses) {
  model_ = this;
  CreateTopLevelLists(listClasses);
}

T_V_Model::~T_V_Model() = default;

void T_V_Model::CreateTopLevelLists(const std::vector<T_V_ListClass>& listClasses) {
  while (!childLists_.empty()) {
    std::unique_ptr<T_V_AbstractDataList> list = std::move(childLists_.back());
    childLists_.pop_back();
  }
  for (T_V_ListClass listClass : listClasses) {
    std::unique_ptr<T_V_AbstractDataList> list = listClass(*this);
    list->SetOwnsObjects(true);
    AddChildList(std::move(list));
  }
}

T_V_AbstractDataList* T_V_Model::TopLevelListFor(const TClassInfo& cls) const {
  for (const auto& list : childLists_)
    if (list->ItemClass() == &cls) return list.get();
  return nullptr;
}

namespace {

// The elements of one top-level list by the identity they name for one
// target class (upper-cased), each key's elements in list order.
using KeyIndex = std::unordered_map<std::string, std::vector<T_V_DataElement*>>;

KeyIndex BuildKeyIndex(const T_V_AbstractDataList& list, const TClassInfo& targetClass) {
  KeyIndex index;
  for (int i = 0; i < list.Count(); ++i) {
    T_V_DataElement& element = list.Items(i);
    std::string key = element.GetReferenceKey(&targetClass);
    if (!key.empty()) index[UpperCase(key)].push_back(&element);
  }
  return index;
}

}  // namespace

// For every owner O in a top-level list A and every child list L of O, the
// elements that name O are looked up in the index of each other top-level
// list B holding L's item class, instead of comparing every E of B with
// every O: the same additions in the same order, in linear time.
void T_V_Model::LinkAll() {
  T_V_ModelStateScope linking(*this, T_V_ModelStateScope::Flag::Linking);
  std::map<std::pair<const T_V_AbstractDataList*, const TClassInfo*>, KeyIndex> indexes;
  auto indexFor = [&indexes](const T_V_AbstractDataList& list, const TClassInfo& targetClass) -> const KeyIndex& {
    auto key = std::make_pair(&list, &targetClass);
    auto it = indexes.find(key);
    if (it == indexes.end()) it = indexes.emplace(key, BuildKeyIndex(list, targetClass)).first;
    return it->second;
  };

  for (const auto& a : childLists_) {
    for (int i = 0; i < a->Count(); ++i) {
      T_V_DataElement& owner = a->Items(i);
      if (owner.childLists_.empty() || owner.InstanceID().empty()) continue;
      const std::string ownerID = UpperCase(owner.InstanceID());
      for (const auto& childList : owner.childLists_) {
        const TClassInfo* itemClass = childList->ItemClass();
        if (!itemClass) continue;
        for (const auto& b : childLists_) {
          if (b == a || b->ItemClass() != itemClass) continue;
          const KeyIndex& index = indexFor(*b, owner.ClassInfo());
          auto found = index.find(ownerID);
          if (found == index.end()) continue;
          for (T_V_DataElement* element : found->second) childList->Add(*element);
        }
      }
    }
  }
}

void T_V_Model::AfterLoadAll() {
  for (const auto& list : childLists_)
    for (int i = 0; i < list->Count(); ++i) list->Items(i).AfterLoad();
}

void T_V_Model::ClearLists() {
  for (const auto& list : childLists_)
    if (list->Persisted()) list->DeleteAll();
}

bool T_V_Model::HasDuplicateIDs() {
  bool found = false;
  for (const auto& list : childLists_)
    if (list->CheckDuplicateIDs(false)) found = true;
  return found;
}

T_V_ModelStateScope::T_V_ModelStateScope(T_V_Model& model, Flag flag)
    : model_(model), flag_(flag), previous_(flag == Flag::Linking ? model.IsLinking() : model.IsLoading()) {
  if (flag_ == Flag::Linking)
    model_.SetLinking(true);
  else
    model_.SetLoading(true);
}

T_V_ModelStateScope::~T_V_ModelStateScope() {
  if (flag_ == Flag::Linking)
    model_.SetLinking(previous_);
  else
    model_.SetLoading(previous_);
}

}  // namespace vorlin

/*
 * Implements the element side of the data tree: its identity, the child lists it owns, the
 * referrer set derived from the lists that hold it, deletion, and finding its model. Lists call
 * JoinedList and LeftList as the element enters or leaves them, and those two keep memberships_
 * and referrers_ in step. Unlink and the destructor walk memberships_ back out: Unlink goes
 * through the lists' extraction with handlers, while the destructor erases storage entries
 * directly. Model() caches what FindModel finds, and DropReferrer clears that cache.
 */
#include "common/model/V_Objects.h"

#include <algorithm>

#include "platform/core/Guid.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

const char* const kTypeMismatchInTypedList = "Type mismatch in adding item to typed list";
const char* const kCannotInsertToSortedList = "Cannot insert items to sorted list";
const char* const kSortFunctionMissing = "Sort function missing";
const char* const kFindOnlyOnSortedList = "Find only works on Sorted list";

VORLIN_PUBLISH_ABSTRACT(T_V_Objects_Root, TComponent)
VORLIN_PUBLISH(T_V_DataElement, T_V_Objects_Root, Published<&T_V_DataElement::FInstanceID>("InstanceID"))

T_V_DataElement::~T_V_DataElement() {
  // Child lists first: their elements stop naming this one as referrer.
  while (!childLists_.empty()) {
    // Each list leaves childLists_ before it dies at the end of the pass, so the vector never
    // holds a list that is being destroyed; the lists go last-added first.
    std::unique_ptr<T_V_AbstractDataList> list = std::move(childLists_.back());
    childLists_.pop_back();
  }
  // Then leave every list that still holds this element (one whose owning
  // entry was freed directly), so none keeps a dangling pointer.
  while (!memberships_.empty()) {
    T_V_AbstractDataList* list = memberships_.back();
    // Popping here, rather than waiting for the list to report the departure, makes every pass
    // shorten memberships_, so the loop always ends.
    memberships_.pop_back();
    int index = list->IndexFromBack(*this);
    // A negative index means the list no longer stores the element, and nothing is erased.
    if (index >= 0) {
      // Nothing may own an element that is being destroyed; an entry that
      // claims to would free it twice.
      std::unique_ptr<T_V_DataElement> owned = list->StoreErase(index);
      (void)owned.release();
    }
  }
}

void T_V_DataElement::CreateInstanceID(bool force) {
  // An existing identity is kept unless force is set; an empty one always gets a fresh GUID.
  if (FInstanceID.empty() || force) FInstanceID = GUIDToString(CreateGUID());
}

bool T_V_DataElement::ListAcceptsClass(const T_V_AbstractDataList& list, const TClassInfo& itemClass) const {
  // This compares class-info pointers, so by default a list whose item class is a base of
  // itemClass is refused.
  return list.ItemClass() == &itemClass;
}

std::string T_V_DataElement::GetReferenceKey(const TClassInfo* targetClass) const {
  // The default holds no reference to any class; an empty key is never matched when relations are
  // rebuilt.
  return targetClass ? std::string() : FInstanceID;
}

void T_V_DataElement::SetColumnText(int /*column*/, const std::string& /*text*/) {
  // Column and text are ignored here; an element that has no model changes nothing.
  if (T_V_Model* model = Model()) model->SetModified(true);
}

void T_V_DataElement::LoadFromStream(T_V_Model* model, TStream& stream) {
  model_ = model;
  // Elements own no components. Some are read again in place on every load
  // (the process-wide connection managers), where children would pile up.
  TComponentRecordReader(stream).ReadRootComponentWithoutChildren(*this);
}

void T_V_DataElement::LoadFromXML(T_V_Model* model, pugi::xml_node /*node*/) { model_ = model; }

void T_V_DataElement::SaveToStream(TStream& stream) const { WriteComponentRecord(stream, *this); }

// ---- deletion ----------------------------------------------------------------------

std::unique_ptr<T_V_DataElement> T_V_DataElement::Unlink() {
  // Each list is emptied from its last entry, with notification, so no remaining entry shifts; the
  // items lose this element as referrer.
  for (const auto& list : childLists_)
    while (list->Count() > 0) list->DoDelete(list->Count() - 1, true);

  // Lists of other elements first, then the model's lists, the owning list
  // last, so the element is alive until it has left every list.
  auto nextList = [this]() -> T_V_AbstractDataList* {
    // The lambda is asked again on every pass because each extraction changes memberships_. For
    // example, with memberships [child list of X, model list, owning list] it gives X's list, then
    // the model list, then nothing.
    T_V_AbstractDataList* modelList = nullptr;
    for (T_V_AbstractDataList* list : memberships_) {
      if (list == owningList_) continue;
      T_V_DataElement* owner = list->Owner();
      if (owner && dynamic_cast<T_V_Model*>(owner)) {
        if (!modelList) modelList = list;
      } else {
        return list;
      }
    }
    return modelList;
  };
  while (T_V_AbstractDataList* list = nextList()) {
    // ExtractAt fires only the before-delete handler; the after-delete handler is fired on the
    // next line.
    list->ExtractAt(list->IndexFromBack(*this), true);
    list->FireAfterDelete();
  }
  // No list owned the element, so there is nothing to hand back and Delete frees nothing.
  if (!owningList_) return nullptr;
  T_V_AbstractDataList& owning = *owningList_;
  std::unique_ptr<T_V_DataElement> self = owning.ExtractAt(owning.IndexFromBack(*this), true);
  owning.FireAfterDelete();
  return self;
}

void T_V_DataElement::Delete() {
  // A handler that raises stops the deletion before DeleteChildren, so nothing has changed yet.
  if (T_V_Model* model = Model(); model && model->OnBeforeDeleteElement) model->OnBeforeDeleteElement(*this);
  DeleteChildren();
  std::unique_ptr<T_V_DataElement> self = Unlink();
}  // a list owned the element: self frees it here

bool T_V_DataElement::Edit() {
  T_V_EditorFormClass formClass = EditorFormClass();
  // With no form class or no form, neither edit handler runs.
  if (!formClass) return false;
  std::unique_ptr<T_V_EditorForm> form = formClass();
  if (!form) return false;
  T_V_Model* model = Model();
  if (model && model->OnBeforeEdit) model->OnBeforeEdit(*form, *this);
  bool ok = form->Run(*this);
  if (ok && model && model->OnAfterEdit) model->OnAfterEdit(*form, *this);
  return ok;
}

// ---- child lists -------------------------------------------------------------------

T_V_AbstractDataList& T_V_DataElement::ChildLists(int index) const {
  // at() raises std::out_of_range for a bad index; a negative index converts to a huge size_t and
  // is rejected too.
  return *childLists_.at(static_cast<size_t>(index));
}

T_V_AbstractDataList& T_V_DataElement::AddChildList(std::unique_ptr<T_V_AbstractDataList> list) {
  for (const auto& existing : childLists_)
    if (existing == list) return *existing;
  childLists_.push_back(std::move(list));
  return *childLists_.back();
}

T_V_AbstractDataList* T_V_DataElement::FindChildList(std::string_view listName) const {
  // The first list whose name matches, ignoring case, wins.
  for (const auto& list : childLists_)
    if (SameText(list->ListName(), listName)) return list.get();
  return nullptr;
}

// ---- referrers ---------------------------------------------------------------------

T_V_DataElement& T_V_DataElement::Referrers(int index) const { return *referrers_.at(static_cast<size_t>(index)); }

bool T_V_DataElement::AddReferrer(T_V_DataElement& e) {
  // A duplicate is refused, and the false result tells callers not to notify.
  if (std::find(referrers_.begin(), referrers_.end(), &e) != referrers_.end()) return false;
  referrers_.push_back(&e);
  return true;
}

bool T_V_DataElement::DropReferrer(T_V_DataElement& referrer) {
  auto it = std::find(referrers_.begin(), referrers_.end(), &referrer);
  if (it == referrers_.end()) return false;
  referrers_.erase(it);
  // The model may have been reached through this referrer.
  model_ = nullptr;
  return true;
}

T_V_DataElement* T_V_DataElement::FindReferrer(const TClassInfo& cls, int n) const {
  for (T_V_DataElement* r : referrers_)
    if (r->ClassInfo().InheritsFrom(cls) && n-- == 0) return r;
  return nullptr;
}

int T_V_DataElement::CountReferrers(const TClassInfo& cls) const {
  return static_cast<int>(std::count_if(referrers_.begin(), referrers_.end(),
                                        [&cls](const T_V_DataElement* r) { return r->ClassInfo().InheritsFrom(cls); }));
}

T_V_DataElement* T_V_DataElement::SingleReferrer(const TClassInfo& cls) const {
  T_V_DataElement* first = FindReferrer(cls, 0);
  // The second lookup only checks that there is no further match; it runs only when a first one
  // exists.
  if (first && FindReferrer(cls, 1))
    throw std::runtime_error("\"" + DisplayName() + "\" has multiple referrers of type " + std::string(cls.Name));
  return first;
}

T_V_DataElement& T_V_DataElement::RequiredReferrer(const TClassInfo& cls) const {
  T_V_DataElement* single = SingleReferrer(cls);
  if (!single) throw std::runtime_error("\"" + DisplayName() + "\" has no refferrer of type " + std::string(cls.Name));
  return *single;
}

void T_V_DataElement::RemoveFrom(T_V_DataElement& element) {
  // The notification comes before any removal, so an override still sees the relation in place.
  ReferrerChanged(element, true);
  // An owning child list would free this element; keep it alive until done.
  std::unique_ptr<T_V_DataElement> keep;
  for (const auto& list : element.childLists_) {
    if (!list->Contains(*this)) continue;
    std::unique_ptr<T_V_DataElement> owned = list->ExtractAt(list->IndexFromBack(*this), false);
    // When an owning child list held this element, keep frees it as RemoveFrom returns, so the
    // caller must not use it afterwards.
    if (owned) keep = std::move(owned);
    list->FireAfterDelete();
  }
  // This returns false without effect when leaving the lists already dropped element; it also
  // clears the model cache.
  DropReferrer(element);
}

// ---- membership --------------------------------------------------------------------

bool T_V_DataElement::IsMemberOf(const T_V_AbstractDataList& list) const {
  return std::find(memberships_.begin(), memberships_.end(), &list) != memberships_.end();
}

void T_V_DataElement::JoinedList(T_V_AbstractDataList& list, bool notify) {
  // The same list may be recorded more than once, but its owner becomes a referrer only once, and
  // ReferrerChanged runs only for a new referrer.
  memberships_.push_back(&list);
  T_V_DataElement* owner = list.Owner();
  if (owner && AddReferrer(*owner) && notify) ReferrerChanged(*owner, false);
}

void T_V_DataElement::LeftList(T_V_AbstractDataList& list, bool notify) {
  auto it = std::find(memberships_.rbegin(), memberships_.rend(), &list);
  // The last occurrence is erased; std::next(it).base() turns the reverse iterator into the
  // forward iterator of that same entry.
  if (it != memberships_.rend()) memberships_.erase(std::next(it).base());
  T_V_DataElement* owner = list.Owner();
  if (!owner) return;
  // If the element sits in two child lists of owner O, leaving one of them keeps O as a referrer.
  for (T_V_AbstractDataList* other : memberships_)
    if (other->Owner() == owner) return;  // still linked under that owner
  if (DropReferrer(*owner) && notify) ReferrerChanged(*owner, true);
}

// ---- model -------------------------------------------------------------------------

T_V_Model* T_V_DataElement::Model() const {
  if (model_) return model_;
  // Each uncached call starts with an empty visited set; a failed search caches nothing.
  std::vector<const T_V_DataElement*> visiting;
  return FindModel(visiting);
}

// Every element is visited once, so referrer cycles end.
T_V_Model* T_V_DataElement::FindModel(std::vector<const T_V_DataElement*>& visiting) const {
  if (model_) return model_;
  // The model is its own model; const_cast is needed because model_ points to a non-const model.
  if (auto* self = dynamic_cast<const T_V_Model*>(this)) return model_ = const_cast<T_V_Model*>(self);
  // Direct referrers are checked for a model before any recursion, so a model one step away is
  // preferred over a deeper path.
  for (T_V_DataElement* r : referrers_)
    if (auto* model = dynamic_cast<T_V_Model*>(r)) return model_ = model;
  // This element is recorded before recursing and never removed, so a cycle back to it is skipped
  // and each element is searched at most once per call.
  visiting.push_back(this);
  for (T_V_DataElement* r : referrers_) {
    if (std::find(visiting.begin(), visiting.end(), r) != visiting.end()) continue;
    // Every element on the successful path caches the model it found.
    if (T_V_Model* model = r->FindModel(visiting)) return model_ = model;
  }
  return nullptr;
}

}  // namespace vorlin

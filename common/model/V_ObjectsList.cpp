// Lists of the data element tree: adding, removing, order and persistence.
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "common/model/V_Objects.h"
#include "common/model/ZMXMLVisited.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

VORLIN_PUBLISH_ABSTRACT(T_V_AbstractDataList, T_V_Objects_Root)
VORLIN_PUBLISH_ABSTRACT(T_V_DataList, T_V_AbstractDataList)

namespace {

// The smallest component record: signature, two empty names, two list ends.
constexpr size_t kMinComponentRecordSize = 8;

// Shared by Insert, Move and Items; the message carries the rejected index, so Move(5, 0) on a
// three-item list reports 5.
[[noreturn]] void ThrowIndexOutOfBounds(int index) {
  throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

// std::string::compare orders byte by byte with letter case significant; this is the sort function
// SortByInstanceID installs and the order SaveToXML uses.
int CompareInstanceIDs(const T_V_DataElement& a, const T_V_DataElement& b) {
  return a.InstanceID().compare(b.InstanceID());
}

// An existing attribute is overwritten in place rather than a second one appended, so saving twice
// into the same node still leaves one ElementClass and one Count.
void SetAttribute(pugi::xml_node node, const char* name, const std::string& value) {
  pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) attribute = node.append_attribute(name);
  attribute.set_value(value.c_str());
}

// Text, comment and other non-element nodes are skipped, so LoadFromXML can pair the first Count
// children with items by position.
std::vector<pugi::xml_node> ChildElements(pugi::xml_node node) {
  std::vector<pugi::xml_node> children;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) children.push_back(child);
  return children;
}

}  // namespace

// Falls back to "nil" when the list has no item class; SaveToXML writes this name as ElementClass
// and derives the child element name from it.
std::string T_V_AbstractDataList::ListName() const {
  const TClassInfo* item = ItemClass();
  return item ? std::string(item->Name) : std::string("nil");
}

// ---- adding ------------------------------------------------------------------------

void T_V_AbstractDataList::Add(T_V_DataElement& element) { AddImpl(element, nullptr, -1); }

// The reference is taken before the pointer moves into AddImpl, because element is empty after the
// move; a null pointer raises before anything changes.
T_V_DataElement& T_V_AbstractDataList::Add(std::unique_ptr<T_V_DataElement> element) {
  if (!element) throw std::invalid_argument("T_V_AbstractDataList::Add: no element");
  T_V_DataElement& e = *element;
  return AddImpl(e, std::move(element), -1);
}

// Negative indexes are rejected here because AddImpl reads any negative position as "append".
void T_V_AbstractDataList::Insert(T_V_DataElement& element, int index) {
  if (index < 0) ThrowIndexOutOfBounds(index);
  AddImpl(element, nullptr, index);
}

// Checks run in a fixed order: handed-over membership, already a member, item type, then position,
// so a wrong type is reported before a bad index and nothing changes until all checks pass.
T_V_DataElement& T_V_AbstractDataList::AddImpl(T_V_DataElement& element, std::unique_ptr<T_V_DataElement> owned,
                                               int insertAt) {
  // An element handed over together with its ownership must not be in any list yet; one that is
  // already listed raises instead of being owned twice.
  if (owned && !element.memberships_.empty())
    throw std::logic_error("An element handed over to a list is already in a list");
  // Adding an element this list already holds returns it unchanged, without firing the model
  // hooks, so a list never holds duplicates.
  if (Contains(element)) return element;
  const TClassInfo* itemClass = ItemClass();
  // A list without an item class accepts nothing; otherwise the element's class must be the item
  // class or derive from it.
  if (!itemClass || !element.ClassInfo().InheritsFrom(*itemClass)) throw std::runtime_error(kTypeMismatchInTypedList);
  // Explicit positions are refused on a sorted list, whose order decides the position; insertAt
  // equal to Count appends, and anything larger raises.
  if (insertAt >= 0) {
    if (sorted_) throw std::runtime_error(kCannotInsertToSortedList);
    if (insertAt > Count()) ThrowIndexOutOfBounds(insertAt);
  }
  T_V_Model* model = Model();
  if (model && model->OnBeforeAdd) model->OnBeforeAdd(*this, element);
  // Skipped while linking and for lists whose owner is the model itself, so a top-level list never
  // recurses into its own AddImpl.
  if (model && owner_ != model && !model->IsLinking()) {
    // Every element of a model is also held, and normally owned, by the
    // model's list of its class.
    T_V_AbstractDataList* top = model->TopLevelListFor(element.ClassInfo());
    if (top && top != this && !top->Contains(element)) {
      // Ownership moves to the top-level list unless this list owns its objects, so a non-owning
      // list only refers to the element, and owned is empty when it reaches DoAdd.
      if (owned && !ownsObjects_)
        top->AddImpl(element, std::move(owned), -1);
      else
        top->AddImpl(element, nullptr, -1);
    }
  }
  DoAdd(element, std::move(owned), insertAt, model);
  if (model && model->OnAfterAdd) model->OnAfterAdd(*this, element);
  return element;
}

void T_V_AbstractDataList::DoAdd(T_V_DataElement& element, std::unique_ptr<T_V_DataElement> owned, int insertAt,
                                 T_V_Model* model) {
  // Sorted lists take Find's position, the first among equal items, so a new element goes before
  // its equals: sorted A, C, C plus a new C gives index 1.
  int index = sorted_ ? SortedPosition(element) : insertAt >= 0 ? insertAt : Count();
  // Read before the move, since owned is empty afterwards.
  bool owning = owned != nullptr;
  StoreInsert(index, element, std::move(owned));
  if (owning) element.owningList_ = this;
  // JoinedList is told not to notify while the model links or loads, the same rule NotifyReferrers
  // applies on removal.
  element.JoinedList(*this, !(model && (model->IsLinking() || model->IsLoading())));
}

// Find raises on an unsorted list; DoAdd calls this only when sorted_ is set.
int T_V_AbstractDataList::SortedPosition(const T_V_DataElement& element) const {
  int index = 0;
  Find(element, index);
  return index;
}

// ---- removing ----------------------------------------------------------------------

bool T_V_AbstractDataList::NotifyReferrers(bool requested) const {
  // Notification needs the caller's request and is also suppressed while the model is linking or
  // loading.
  if (!requested) return false;
  T_V_Model* model = Model();
  return !(model && (model->IsLinking() || model->IsLoading()));
}

// owningList_ is cleared only if this list owned the element, so removing it from a child list
// keeps its top-level owner; the returned pointer is empty for a non-owned entry.
std::unique_ptr<T_V_DataElement> T_V_AbstractDataList::DoDelete(int index, bool notify) {
  T_V_DataElement& element = Items(index);
  std::unique_ptr<T_V_DataElement> owned = StoreErase(index);
  if (element.owningList_ == this) element.owningList_ = nullptr;
  element.LeftList(*this, NotifyReferrers(notify));
  return owned;
}

std::unique_ptr<T_V_DataElement> T_V_AbstractDataList::ExtractAt(int index, bool notify) {
  // Unlike Delete, a bad index raises here; OnBeforeDelete sees the element while it is still
  // listed.
  if (index < 0 || index >= Count()) throw std::logic_error("Element is not in the list it names");
  if (T_V_Model* model = Model(); model && model->OnBeforeDelete) model->OnBeforeDelete(*this, Items(index));
  return DoDelete(index, notify);
}

void T_V_AbstractDataList::FireAfterDelete() {
  if (T_V_Model* model = Model(); model && model->OnAfterDelete) model->OnAfterDelete(*this);
}

// An out-of-range index is ignored; an owned element is destroyed before OnAfterDelete fires.
void T_V_AbstractDataList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  ExtractAt(index, true).reset();
  FireAfterDelete();
}

// Returns the element's former index, or -1 when it was not a member, in which case nothing
// changes.
int T_V_AbstractDataList::Remove(T_V_DataElement& element) {
  int index = IndexOf(element);
  if (index >= 0) Delete(index);
  return index;
}

// Starting from the last item means no entry shifts before it is taken.
void T_V_AbstractDataList::DeleteAll() {
  // Each Delete takes the element out of every list, this one included, or
  // raises.
  while (Count() > 0) Items(Count() - 1).Delete();
}

// Like DoDelete but without hooks or notification; owned elements are handed back rather than
// destroyed, so none dies while entries still point at it.
std::vector<std::unique_ptr<T_V_DataElement>> T_V_AbstractDataList::DetachAllForDestruction() {
  std::vector<std::unique_ptr<T_V_DataElement>> owned;
  while (Count() > 0) {
    int index = Count() - 1;
    T_V_DataElement& element = Items(index);
    std::unique_ptr<T_V_DataElement> entry = StoreErase(index);
    if (element.owningList_ == this) element.owningList_ = nullptr;
    element.LeftList(*this, false);
    // Non-owned entries yield an empty pointer and stay with their owner.
    if (entry) owned.push_back(std::move(entry));
  }
  return owned;
}

// ---- lookup and order --------------------------------------------------------------

bool T_V_AbstractDataList::Contains(const T_V_DataElement& element) const { return element.IsMemberOf(*this); }

// Matches by address, not by ID, scanning from the end; -1 when absent.
int T_V_AbstractDataList::IndexFromBack(const T_V_DataElement& element) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (&StoreAt(i) == &element) return i;
  return -1;
}

// The membership check spares a linear scan for elements not in this list.
int T_V_AbstractDataList::IndexOf(const T_V_DataElement& element) const {
  return Contains(element) ? IndexFromBack(element) : -1;
}

// Linear search in list order with SameText, so it also works on unsorted lists.
T_V_DataElement* T_V_AbstractDataList::FindByInstanceID(std::string_view id) const {
  return FirstThat([id](const T_V_DataElement& e) { return SameText(e.InstanceID(), id); });
}

// Both indexes must be existing positions, and to is the entry's final index: Move(0, 2) on A, B,
// C gives B, C, A.
void T_V_AbstractDataList::Move(int from, int to) {
  if (from < 0 || from >= Count()) ThrowIndexOutOfBounds(from);
  if (to < 0 || to >= Count()) ThrowIndexOutOfBounds(to);
  if (from != to) StoreMove(from, to);
}

// Turning sorting on needs a compare function and reorders at once; turning it off keeps the
// current order.
void T_V_AbstractDataList::SetSorted(bool value) {
  if (value) {
    if (!compare_) throw std::runtime_error(kSortFunctionMissing);
    StoreSort(compare_);
  }
  sorted_ = value;
}

// Leaves index at the first item not less than element, both when found and as the insertion point
// otherwise: A, C, E searched for B ends with index 1 and false.
bool T_V_AbstractDataList::Find(const T_V_DataElement& element, int& index) const {
  if (!sorted_) throw std::runtime_error(kFindOnlyOnSortedList);
  bool found = false;
  int low = 0, high = Count() - 1;
  while (low <= high) {
    // low + (high - low) / 2 rather than (low + high) / 2 cannot overflow int.
    int middle = low + (high - low) / 2;
    int c = compare_(Items(middle), element);
    if (c < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (c == 0) found = true;  // keep going left to the first equal one
    }
  }
  index = low;
  return found;
}

// Sorts once by ID and installs that comparison but leaves the list unsorted, so later adds append
// and Find raises until SetSorted(true).
void T_V_AbstractDataList::SortByInstanceID() {
  compare_ = &CompareInstanceIDs;
  StoreSort(compare_);
  sorted_ = false;
}

// Without fix it returns at the first repeat; with fix each later holder gets a new ID, which is
// what gets recorded, so X, X, Y becomes X, new, Y and returns true.
bool T_V_AbstractDataList::CheckDuplicateIDs(bool fix) {
  bool found = false;
  std::unordered_set<std::string> earlier;
  earlier.reserve(static_cast<size_t>(Count()));
  for (int i = 0; i < Count(); ++i) {
    T_V_DataElement& element = Items(i);
    if (earlier.count(element.InstanceID())) {
      found = true;
      if (!fix) return true;
      element.CreateInstanceID(true);
    }
    earlier.insert(element.InstanceID());
  }
  return found;
}

// Checks both the class relation and the actual object type; release happens only after the cast
// succeeds, so on failure the created object is freed by its unique_ptr.
std::unique_ptr<T_V_DataElement> T_V_AbstractDataList::CreateItem() const {
  const TClassInfo* itemClass = ItemClass();
  if (!itemClass || !itemClass->Create || !itemClass->InheritsFrom(T_V_DataElement::StaticClassInfo()))
    throw std::logic_error("List " + ListName() + " cannot create its items");
  std::unique_ptr<TPersistent> created = itemClass->Create();
  auto* element = dynamic_cast<T_V_DataElement*>(created.get());
  if (!element) throw std::logic_error("List " + ListName() + " cannot create its items");
  (void)created.release();
  return std::unique_ptr<T_V_DataElement>(element);
}

// ---- persistence -------------------------------------------------------------------

void T_V_AbstractDataList::SaveToStream(TStream& stream) const {
  // Writes the count, then each element in list order, which LoadFromStream reads back in the same
  // order.
  WriteListCount(stream, Count());
  for (int i = 0; i < Count(); ++i) Items(i).SaveToStream(stream);
}

void T_V_AbstractDataList::LoadFromStream(TStream& stream) {
  // Every item is read before any is added, so a stream error midway leaves the list unchanged and
  // frees the partly loaded items.
  int32_t count = ReadListCount(stream, kMinComponentRecordSize);
  T_V_Model* model = Model();
  std::vector<std::unique_ptr<T_V_DataElement>> loaded;
  loaded.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    std::unique_ptr<T_V_DataElement> item = CreateItem();
    item->LoadFromStream(model, stream);
    loaded.push_back(std::move(item));
  }
  // Going through Add runs the type check, model hooks and top-level list registration for each
  // item.
  for (auto& item : loaded) Add(std::move(item));
}

// With single only that element is written and Count is 1. The child element name is the list name
// without a leading T or t, so TPerson writes Person elements; a one-letter name stays as it is.
void T_V_AbstractDataList::SaveToXML(pugi::xml_node node, const T_V_DataElement* single) const {
  std::string listName = ListName();
  SetAttribute(node, "ElementClass", listName);
  SetAttribute(node, "Count", std::to_string(single ? 1 : Count()));
  // An empty list writes only its two attributes.
  if (!single && Count() == 0) return;
  std::string elementName = listName;
  if (elementName.size() > 1 && (elementName[0] == 'T' || elementName[0] == 't')) elementName.erase(0, 1);
  auto write = [&](const T_V_DataElement& element) {
    pugi::xml_node child = node.append_child(pugi::node_element);
    child.set_name(elementName.c_str());
    element.SaveToXML(child);
  };
  if (single) {
    write(*single);
    return;
  }
  std::vector<const T_V_DataElement*> order;
  order.reserve(static_cast<size_t>(Count()));
  for (int i = 0; i < Count(); ++i) order.push_back(&Items(i));
  // Identity order makes documents of equal lists equal; the list itself
  // keeps its order (and a sorted list its sort).
  if (sortByIDBeforeXML_)
    std::stable_sort(order.begin(), order.end(), [](const T_V_DataElement* a, const T_V_DataElement* b) {
      return CompareInstanceIDs(*a, *b) < 0;
    });
  for (const T_V_DataElement* element : order) write(*element);
}

// Count must be a non-negative integer no larger than the number of child elements; only the first
// Count children are read and any others are ignored.
void T_V_AbstractDataList::LoadFromXML(pugi::xml_node node) {
  std::vector<pugi::xml_node> children = ChildElements(node);
  std::optional<int> count = ParseInt(Trim(node.attribute("Count").value()));
  if (!count || *count < 0 || static_cast<size_t>(*count) > children.size())
    throw EZMXmlVisitedError(std::string("ZMXmlVisited: invalid Count in element ") + node.name());

  T_V_Model* model = Model();
  struct Loaded {
    std::string id;
    std::unique_ptr<T_V_DataElement> element;
  };
  std::vector<Loaded> loaded;
  loaded.reserve(static_cast<size_t>(*count));
  // All items are built and loaded before the list changes, so a failing child leaves the list as
  // it was.
  for (int i = 0; i < *count; ++i) {
    pugi::xml_node child = children[static_cast<size_t>(i)];
    std::unique_ptr<T_V_DataElement> item = CreateItem();
    item->LoadFromXML(model, child);
    // The identity as an attribute, else as the element's own property.
    std::string id = child.attribute("InstanceID").value();
    if (id.empty()) id = item->InstanceID();
    // IDs are upper-cased for matching, so an incoming abc replaces an existing ABC.
    loaded.push_back({UpperCase(id), std::move(item)});
  }

  std::unordered_map<std::string, T_V_DataElement*> byID;
  byID.reserve(static_cast<size_t>(Count()) + loaded.size());
  // emplace keeps the first item when two current items share an ID.
  for (int i = 0; i < Count(); ++i) byID.emplace(UpperCase(Items(i).InstanceID()), &Items(i));
  for (Loaded& item : loaded) {
    if (!item.id.empty()) {
      if (auto it = byID.find(item.id); it != byID.end()) {
        // Loading replaces the element of the same identity.
        int index = IndexOf(*it->second);
        byID.erase(it);
        Delete(index);
      }
    }
    T_V_DataElement& added = Add(std::move(item.element));
    // Recorded so that a later child with the same ID in this document replaces this one; the last
    // such child wins.
    if (!item.id.empty()) byID[item.id] = &added;
  }
}

// ---- storage -----------------------------------------------------------------------

T_V_DataList::~T_V_DataList() {
  // Entries are detached first and the vector frees the owned elements at scope end, so no element
  // is destroyed while still listed.
  std::vector<std::unique_ptr<T_V_DataElement>> owned = DetachAllForDestruction();
}

// Bounds-checked; the const method still returns a mutable element.
T_V_DataElement& T_V_DataList::Items(int index) const {
  if (index < 0 || index >= Count()) ThrowIndexOutOfBounds(index);
  return *entries_[static_cast<size_t>(index)].element;
}

void T_V_DataList::StoreInsert(int index, T_V_DataElement& element, std::unique_ptr<T_V_DataElement> owned) {
  // owned is empty for a referenced element; the raw pointer is stored either way, so Items reads
  // every entry the same way.
  entries_.insert(entries_.begin() + index, Entry{&element, std::move(owned)});
}

// Ownership is moved out before the erase, so the caller decides when the element dies.
std::unique_ptr<T_V_DataElement> T_V_DataList::StoreErase(int index) {
  auto it = entries_.begin() + index;
  std::unique_ptr<T_V_DataElement> owned = std::move(it->owned);
  entries_.erase(it);
  return owned;
}

void T_V_DataList::StoreSort(T_V_CompareFunc compare) {
  // A stable sort keeps equal elements in their previous relative order.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [compare](const Entry& a, const Entry& b) { return compare(*a.element, *b.element) < 0; });
}

void T_V_DataList::StoreMove(int from, int to) {
  // to indexes the list after the entry was taken out.
  Entry entry = std::move(entries_[static_cast<size_t>(from)]);
  entries_.erase(entries_.begin() + from);
  entries_.insert(entries_.begin() + to, std::move(entry));
}

}  // namespace vorlin

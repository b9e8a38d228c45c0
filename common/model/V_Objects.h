// The data element tree: elements with a stable identity held in typed lists,
// relations between elements, cascaded deletion, the events through which the
// owner of the graph (the model) reacts to changes, and list persistence to
// component streams and XML. The application model derives every class of its
// own from the classes here; nothing here knows what the elements mean.
//
// Ownership. Every element of a model belongs to exactly one list, normally
// the model's top-level list of its class, which frees it. Every other list
// that holds it (the child lists of the elements under which it is linked)
// holds it by reference. An element hands out plain pointers and references
// only; ownership moves through std::unique_ptr:
//   - Add(std::unique_ptr) hands a new element over. When the list is not a
//     top-level list, the model's top-level list of the element's class takes
//     it; otherwise (or when there is no such list) the list it was given to
//     keeps it.
//   - Add(T_V_DataElement&) links an element that is owned elsewhere; it never
//     takes ownership.
// Whatever removes an element from a list (Delete, Remove, T_V_DataElement::
// Delete, destroying a list or an element) keeps every list and every
// referrer set consistent, so no list ever holds a freed element.
//
// Relations. An element's referrers are the distinct owners of the lists that
// hold it. Relations are persisted only as identities in the referring
// element's properties (GetReferenceKey) and rebuilt after loading by
// T_V_Model::LinkAll.
//
// Errors raise std::runtime_error (or EAbort) with the texts below and leave
// the list unchanged. The tree has no locks: change it from one thread; a
// loaded tree may be read from many threads while nobody changes it (Model()
// caches its answer, so call it once on each element before sharing).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "common/model/StreamPers.h"
#include "common/model/ZMVisited.h"

namespace vorlin {

class T_V_AbstractDataList;
class T_V_DataElement;
class T_V_Model;

// A silent abort: an operation stopped on purpose (a user answered Cancel),
// which callers do not report as an error.
class EAbort : public std::runtime_error {
 public:
  EAbort() : std::runtime_error("Operation aborted") {}
};

// Messages.
extern const char* const kTypeMismatchInTypedList;   // "Type mismatch in adding item to typed list"
extern const char* const kCannotInsertToSortedList;  // "Cannot insert items to sorted list"
extern const char* const kSortFunctionMissing;       // "Sort function missing"
extern const char* const kFindOnlyOnSortedList;      // "Find only works on Sorted list"

// The form that edits an element; the editor layer implements it. Run shows
// the form modally for the element and returns true when it ended with OK.
class T_V_EditorForm {
 public:
  virtual ~T_V_EditorForm() = default;
  virtual bool Run(T_V_DataElement& element) = 0;
};
using T_V_EditorFormClass = std::unique_ptr<T_V_EditorForm> (*)();

// Base of elements and lists: a component that can be visited (IZMVisited).
class T_V_Objects_Root : public TComponent, public IZMVisited {
 public:
  VORLIN_PUBLISHED_CLASS(T_V_Objects_Root)
  T_V_Objects_Root() : ImplVisited(*this) {}
  void Accept(tPublishedPropertyVisitor& visitor) override { ImplVisited.Accept(visitor); }

 private:
  tZMImplementsVisited ImplVisited;
};

// ---- element -----------------------------------------------------------------------

// An element. Publishes InstanceID (besides Name and Tag of every component).
// Model classes create their child lists in their constructors (AddChildList).
class T_V_DataElement : public T_V_Objects_Root {
 public:
  VORLIN_PUBLISHED_CLASS(T_V_DataElement)
  T_V_DataElement() = default;
  // Leaves every list that still holds it and frees its child lists, without
  // events or notifications.
  ~T_V_DataElement() override;

  // Identity: a GUID in brace form, upper-case ("{4A73EC23-...}").
  const std::string& InstanceID() const { return FInstanceID; }
  void SetInstanceID(std::string id) { FInstanceID = std::move(id); }
  // A new identity when there is none or force is set; raises
  // "CreateGUID failed" when no GUID can be made.
  virtual void CreateInstanceID(bool force);

  // ---- overridable behaviour (defaults noted) ----
  // True when list's item class is exactly itemClass.
  virtual bool ListAcceptsClass(const T_V_AbstractDataList& list, const TClassInfo& itemClass) const;
  // Cascade before deletion: model classes delete their composed children.
  virtual void DeleteChildren() {}
  // The form class that edits this element; none.
  virtual T_V_EditorFormClass EditorFormClass() const { return nullptr; }
  // Without a class: the own InstanceID. For a class: the identity this
  // element holds of an element of that class; empty.
  virtual std::string GetReferenceKey(const TClassInfo* targetClass) const;
  // The class name.
  virtual std::string DisplayName() const { return std::string(ClassInfo().Name); }
  virtual bool GetChecked() const { return false; }
  virtual void SetChecked(bool /*value*/) {}
  virtual std::string GetColumnText(int /*column*/) const { return {}; }
  // After an in-place edit in a list view; marks the model modified.
  virtual void SetColumnText(int column, const std::string& text);
  // Runs on every element after a whole model has been loaded and linked.
  virtual void AfterLoad() {}
  // A referrer was added (removed false) or removed (true). Not called while
  // the model is linking or loading, nor while elements are destroyed.
  virtual void ReferrerChanged(T_V_DataElement& /*referrer*/, bool /*removed*/) {}
  // Remembers model and reads one component record into the element; a
  // record with child components raises EReadError.
  virtual void LoadFromStream(T_V_Model* model, TStream& stream);
  // Remembers model; reads nothing.
  virtual void LoadFromXML(T_V_Model* model, pugi::xml_node node);
  // Writes the element as one component record.
  virtual void SaveToStream(TStream& stream) const;
  // Writes nothing.
  virtual void SaveToXML(pugi::xml_node /*node*/) const {}

  // Removes every relation of the element: its child lists are emptied (their
  // items lose it as referrer) and it leaves every list that holds it, with
  // the list events, the list that owns it last. Returns the element itself
  // when a list owned it, so the caller decides when it is freed.
  virtual std::unique_ptr<T_V_DataElement> Unlink();
  // Deletes the element: the model's before-delete-element handler (which may
  // stop it by raising, EAbort when silent), DeleteChildren, Unlink. When a
  // list owned the element it is freed: do not use it afterwards. An element
  // that no list owned stays with whoever holds it.
  void Delete();
  // Edits the element in its editor form, between the model's before-edit and
  // after-edit (OK only) handlers; false without a form or when not OK.
  virtual bool Edit();

  // ---- child lists (owned) ----
  int ChildListCount() const { return static_cast<int>(childLists_.size()); }
  T_V_AbstractDataList& ChildLists(int index) const;
  // Takes the list; returns it.
  T_V_AbstractDataList& AddChildList(std::unique_ptr<T_V_AbstractDataList> list);
  // By list name (the item class name), regardless of ASCII case; none when absent.
  T_V_AbstractDataList* FindChildList(std::string_view listName) const;
  // The first child list of class L or a descendant; none when absent.
  template <class L>
  L* FindChildListOfClass() const {
    for (const auto& list : childLists_)
      if (auto* typed = dynamic_cast<L*>(list.get())) return typed;
    return nullptr;
  }

  // ---- referrers (not owned) ----
  int ReferrerCount() const { return static_cast<int>(referrers_.size()); }
  T_V_DataElement& Referrers(int index) const;
  // Adds e once; returns whether it was new. No notification.
  bool AddReferrer(T_V_DataElement& e);
  // The n-th referrer (from 0) of class cls or a descendant; none when absent.
  T_V_DataElement* FindReferrer(const TClassInfo& cls, int n) const;
  int CountReferrers(const TClassInfo& cls) const;
  // None, or the one referrer of that class; raises "\"<display name>\" has
  // multiple referrers of type <class>" for more.
  T_V_DataElement* SingleReferrer(const TClassInfo& cls) const;
  // Like SingleReferrer; none raises "\"<display name>\" has no refferrer of type <class>".
  T_V_DataElement& RequiredReferrer(const TClassInfo& cls) const;
  // Ends the relation to element: ReferrerChanged(element, true), then this
  // element leaves element's child lists and element leaves its referrers.
  void RemoveFrom(T_V_DataElement& element);

  // The model: cached; else itself when a model; else the first referrer that
  // is a model; else the model of its referrers, in order. None when not in a
  // model.
  T_V_Model* Model() const;

  // The lists that hold this element, in the order it joined them.
  const std::vector<T_V_AbstractDataList*>& Memberships() const { return memberships_; }

 protected:
  std::string FInstanceID;

 private:
  friend class T_V_AbstractDataList;
  friend class T_V_Model;
  T_V_Model* FindModel(std::vector<const T_V_DataElement*>& visiting) const;
  bool IsMemberOf(const T_V_AbstractDataList& list) const;
  // Called by a list the element joins or leaves.
  void JoinedList(T_V_AbstractDataList& list, bool notify);
  void LeftList(T_V_AbstractDataList& list, bool notify);
  bool DropReferrer(T_V_DataElement& referrer);

  std::vector<std::unique_ptr<T_V_AbstractDataList>> childLists_;
  std::vector<T_V_DataElement*> referrers_;
  std::vector<T_V_AbstractDataList*> memberships_;
  mutable T_V_Model* model_ = nullptr;
  T_V_AbstractDataList* owningList_ = nullptr;
};

// ---- lists -------------------------------------------------------------------------

// Orders two elements: negative, zero or positive.
using T_V_CompareFunc = int (*)(const T_V_DataElement&, const T_V_DataElement&);

// A typed list of elements with an owner element (none for a free-standing
// list). The owner becomes a referrer of each element in the list. Storage is
// left to the concrete class (T_V_DataList).
class T_V_AbstractDataList : public T_V_Objects_Root {
 public:
  VORLIN_PUBLISHED_CLASS(T_V_AbstractDataList)
  explicit T_V_AbstractDataList(T_V_DataElement* owner) : owner_(owner) {}

  // The one class the list holds (elements of descendants are accepted too);
  // none for a list without an item class.
  virtual const TClassInfo* ItemClass() const = 0;
  // The item class's name, or "nil".
  std::string ListName() const;

  virtual int Count() const = 0;
  // Raises std::out_of_range "List index out of bounds (<i>)".
  virtual T_V_DataElement& Items(int index) const = 0;
  // Whether elements handed over to this list are owned (freed) by it. A new
  // list does not own; the model's top-level lists do. Switching changes only
  // what is handed over afterwards.
  bool OwnsObjects() const { return ownsObjects_; }
  virtual void SetOwnsObjects(bool value) { ownsObjects_ = value; }

  T_V_DataElement* Owner() const { return owner_; }
  // The owner's model.
  T_V_Model* Model() const { return owner_ ? owner_->Model() : nullptr; }

  // Adding (Add, Insert):
  //  1. an element already in the list: nothing happens;
  //  2. an element whose class is not the item class or a descendant raises
  //     kTypeMismatchInTypedList;
  //  3. the model's before-add handler (it may stop the operation by raising);
  //  4. unless the list belongs to the model itself or the model is linking,
  //     the element also goes into the model's top-level list of its exact
  //     class (the first one), which takes a handed-over element unless this
  //     list owns its objects;
  //  5. the owner becomes a referrer of the element (ReferrerChanged unless
  //     the model is linking or loading); a sorted list puts it at the place
  //     that Find gives, another list at the end (Add) or at index (Insert);
  //  6. the model's after-add handler.
  // Add(unique_ptr) raises std::logic_error for an element already in a list.
  void Add(T_V_DataElement& element);
  T_V_DataElement& Add(std::unique_ptr<T_V_DataElement> element);
  // Raises kCannotInsertToSortedList in a sorted list; index 0..Count.
  void Insert(T_V_DataElement& element, int index);
  // Out-of-range indexes are ignored. Before-delete handler, removal (an
  // owned element is freed, the owner stops being a referrer when no other
  // list of it holds the element), after-delete handler.
  void Delete(int index);
  // Delete(IndexOf(element)); returns the former index or -1.
  int Remove(T_V_DataElement& element);
  // Deletes the elements, last to first, each through T_V_DataElement::Delete.
  void DeleteAll();
  // Raises std::out_of_range for an index outside 0..Count-1.
  virtual void Move(int from, int to);

  bool Contains(const T_V_DataElement& element) const;
  int IndexOf(const T_V_DataElement& element) const;  // -1 when absent
  // The first element with that identity (ASCII case ignored); none.
  T_V_DataElement* FindByInstanceID(std::string_view id) const;

  template <class Test>
  T_V_DataElement* FirstThat(Test test) const {
    for (int i = 0; i < Count(); ++i)
      if (test(Items(i))) return &Items(i);
    return nullptr;
  }
  template <class Test>
  T_V_DataElement* LastThat(Test test) const {
    for (int i = Count() - 1; i >= 0; --i)
      if (test(Items(i))) return &Items(i);
    return nullptr;
  }
  template <class Action>
  void ForEach(Action action) const {
    for (int i = 0; i < Count(); ++i) action(Items(i));
  }

  // ---- order ----
  bool Sorted() const { return sorted_; }
  // True sorts the list by the compare function (kSortFunctionMissing when
  // there is none) and keeps it sorted.
  virtual void SetSorted(bool value);
  void SetCompare(T_V_CompareFunc compare) { compare_ = compare; }
  T_V_CompareFunc Compare() const { return compare_; }
  // Binary search of a sorted list (kFindOnlyOnSortedList otherwise): whether
  // an equal element exists, and index of the first equal one or of where it
  // would go.
  bool Find(const T_V_DataElement& element, int& index) const;
  // Sorts by InstanceID (case-sensitive) and leaves the list unsorted, with
  // that comparison as its compare function.
  void SortByInstanceID();
  // Whether XML saving writes the elements in identity order.
  bool SortByIDBeforeXML() const { return sortByIDBeforeXML_; }
  void SetSortByIDBeforeXML(bool value) { sortByIDBeforeXML_ = value; }

  // For each element from the second on, its InstanceID is compared
  // (case-sensitively) with those of the earlier ones. Without fix: true at
  // the first repeat, nothing changed. With fix: each repeat gets a new
  // identity; true when there was one.
  bool CheckDuplicateIDs(bool fix);

  // Whether the model's ClearLists and the model files include this list.
  bool Persisted() const { return persisted_; }
  void SetPersisted(bool value) { persisted_ = value; }

  // ---- persistence ----
  // The count as 32-bit little-endian, then each element's record.
  void SaveToStream(TStream& stream) const;
  // The count, then one record per element into new elements of the item
  // class, added through Add. All records are read before any is added: a
  // malformed stream raises EReadError and leaves the list unchanged.
  void LoadFromStream(TStream& stream);
  // Attributes ElementClass (the list name) and Count, then one child element
  // per item named after the list name without a leading "T"/"t" (for names
  // longer than one character), written by the item's SaveToXML. With single,
  // only that element, Count 1. With SortByIDBeforeXML the elements are
  // written in identity order; the list itself keeps its order.
  void SaveToXML(pugi::xml_node node, const T_V_DataElement* single = nullptr) const;
  // Reads Count and as many child elements; an element whose identity (the
  // attribute InstanceID, else the child element InstanceID) is already in
  // the list replaces the old one (deleted at its index). All items are read
  // before the list changes; a Count that is not a number from 0 to the
  // number of child elements raises EZMXmlVisitedError "ZMXmlVisited:
  // invalid Count in element <name>".
  void LoadFromXML(pugi::xml_node node);

  // A new element of the item class.
  std::unique_ptr<T_V_DataElement> CreateItem() const;

 protected:
  // ---- storage of the concrete list ----
  // Puts element at index; owned is the element itself when the list frees it.
  virtual void StoreInsert(int index, T_V_DataElement& element, std::unique_ptr<T_V_DataElement> owned) = 0;
  // Takes the entry at index out; returns the element when the list owned it.
  virtual std::unique_ptr<T_V_DataElement> StoreErase(int index) = 0;
  // The element at index as stored, without the typed view of Items: an
  // element whose destructor is leaving the list is no longer of the item
  // class.
  virtual T_V_DataElement& StoreAt(int index) const = 0;
  virtual void StoreSort(T_V_CompareFunc compare) = 0;
  virtual void StoreMove(int from, int to) = 0;
  // Detaches every element from the list without events and returns what it
  // owned; for the destructor of the concrete list.
  std::vector<std::unique_ptr<T_V_DataElement>> DetachAllForDestruction();

 private:
  friend class T_V_DataElement;
  friend class T_V_Model;
  T_V_DataElement& AddImpl(T_V_DataElement& element, std::unique_ptr<T_V_DataElement> owned, int insertAt);
  void DoAdd(T_V_DataElement& element, std::unique_ptr<T_V_DataElement> owned, int insertAt, T_V_Model* model);
  std::unique_ptr<T_V_DataElement> DoDelete(int index, bool notify);
  // Before-delete handler and removal; the after-delete handler is the caller's.
  std::unique_ptr<T_V_DataElement> ExtractAt(int index, bool notify);
  void FireAfterDelete();
  bool NotifyReferrers(bool requested) const;
  int IndexFromBack(const T_V_DataElement& element) const;
  int SortedPosition(const T_V_DataElement& element) const;

  T_V_DataElement* owner_;
  bool ownsObjects_ = false;
  bool sorted_ = false;
  bool sortByIDBeforeXML_ = false;
  bool persisted_ = true;
  T_V_CompareFunc compare_ = nullptr;
};

// The list that stores its elements, in order, each with or without
// ownership.
class T_V_DataList : public T_V_AbstractDataList {
 public:
  VORLIN_PUBLISHED_CLASS(T_V_DataList)
  explicit T_V_DataList(T_V_DataElement* owner) : T_V_AbstractDataList(owner) {}
  ~T_V_DataList() override;
  T_V_DataList(const T_V_DataList&) = delete;
  T_V_DataList& operator=(const T_V_DataList&) = delete;

  const TClassInfo* ItemClass() const override { return nullptr; }
  int Count() const override { return static_cast<int>(entries_.size()); }
  T_V_DataElement& Items(int index) const override;

 protected:
  void StoreInsert(int index, T_V_DataElement& element, std::unique_ptr<T_V_DataElement> owned) override;
  std::unique_ptr<T_V_DataElement> StoreErase(int index) override;
  T_V_DataElement& StoreAt(int index) const override { return *entries_[static_cast<size_t>(index)].element; }
  void StoreSort(T_V_CompareFunc compare) override;
  void StoreMove(int from, int to) override;

 private:
  struct Entry {
    T_V_DataElement* element;
    std::unique_ptr<T_V_DataElement> owned;  // the element, when this list frees it
  };
  std::vector<Entry> entries_;
};

// A list typed for TItem, on top of a list class TBase (T_V_DataList or a
// descendant such as a model's own list base):
//   class TRolesList : public T_V_ListOf<TRole, TModelList> { using ListOf::ListOf; };
template <class TItem, class TBase = T_V_DataList>
class T_V_ListOf : public TBase {
 public:
  using ListOf = T_V_ListOf;
  explicit T_V_ListOf(T_V_DataElement* owner) : TBase(owner) {}
  const TClassInfo* ItemClass() const override { return &TItem::StaticClassInfo(); }
  TItem& Items(int index) const override { return static_cast<TItem&>(TBase::Items(index)); }
};

// ---- model -------------------------------------------------------------------------

// Creates one top-level list for a model (the owner).
using T_V_ListClass = std::unique_ptr<T_V_AbstractDataList> (*)(T_V_DataElement& owner);
template <class L>
std::unique_ptr<T_V_AbstractDataList> T_V_ListClassOf(T_V_DataElement& owner) {
  return std::make_unique<L>(&owner);
}

// The root element: the top-level lists, which own every element of the
// model, the modified flag, the events and the linking/loading state. The
// model is its own model.
class T_V_Model : public T_V_DataElement {
 public:
  VORLIN_PUBLISHED_CLASS(T_V_Model)
  // One owning top-level list per class, in this order.
  explicit T_V_Model(std::vector<T_V_ListClass> listClasses = {});
  ~T_V_Model() override;

  // ---- events (each optional) ----
  std::function<void(T_V_AbstractDataList& list, T_V_DataElement& element)> OnBeforeAdd;
  std::function<void(T_V_AbstractDataList& list, T_V_DataElement& element)> OnAfterAdd;
  std::function<void(T_V_AbstractDataList& list, T_V_DataElement& element)> OnBeforeDelete;
  std::function<void(T_V_AbstractDataList& list)> OnAfterDelete;
  std::function<void(T_V_DataElement& element)> OnBeforeDeleteElement;
  std::function<void(T_V_EditorForm& form, T_V_DataElement& element)> OnBeforeEdit;
  std::function<void(T_V_EditorForm& form, T_V_DataElement& element)> OnAfterEdit;

  bool Modified() const { return modified_; }
  void SetModified(bool value) { modified_ = value; }

  // Linking: additions do not go to the top-level lists again and referrers
  // are not notified. Loading: referrers are not notified.
  bool IsLinking() const { return linking_; }
  bool IsLoading() const { return loading_; }
  void SetLinking(bool value) { linking_ = value; }
  void SetLoading(bool value) { loading_ = value; }

  // Drops the top-level lists and creates one owning list of each class, in order.
  void CreateTopLevelLists(const std::vector<T_V_ListClass>& listClasses);
  // The first top-level list whose item class is exactly cls; none.
  T_V_AbstractDataList* TopLevelListFor(const TClassInfo& cls) const;

  // Rebuilds the relations from identities, with the linking flag set: each
  // element E of a top-level list B is added to each child list L (item class
  // that of B) of each element O of another top-level list when
  // E.GetReferenceKey(class of O) is not empty and equals O's InstanceID
  // regardless of ASCII case. An element naming a missing one stays
  // unlinked. Linear in the number of elements: the keys of each list are
  // indexed once.
  void LinkAll();
  // AfterLoad on every element of every top-level list.
  void AfterLoadAll();
  // Deletes every element of every persisted top-level list.
  void ClearLists();
  // CheckDuplicateIDs(false) over every top-level list.
  bool HasDuplicateIDs();

 private:
  bool modified_ = false;
  bool linking_ = false;
  bool loading_ = false;
};

// Sets a model's linking or loading flag for a scope and restores it after.
class T_V_ModelStateScope {
 public:
  enum class Flag { Linking, Loading };
  T_V_ModelStateScope(T_V_Model& model, Flag flag);
  ~T_V_ModelStateScope();
  T_V_ModelStateScope(const T_V_ModelStateScope&) = delete;
  T_V_ModelStateScope& operator=(const T_V_ModelStateScope&) = delete;

 private:
  T_V_Model& model_;
  Flag flag_;
  bool previous_;
};

}  // namespace vorlin

// Collections: an owned, ordered list of items of one published class.
//
// A collection is a published property like any other object; persistence
// targets recognise it and write its items one after another, each through
// its own published properties (XML elements "Item0", "Item1", ...; a
// collection value in component records). Reading adds new items of the
// collection's item class, so the item class must be creatable by name
// (declared with VORLIN_PUBLISH, not VORLIN_PUBLISH_ABSTRACT) and derive from
// TCollectionItem.
//
//   class TColumn : public TCollectionItem {
//    public:
//     VORLIN_PUBLISHED_CLASS(TColumn)
//     std::string FieldName;
//   };
//   VORLIN_PUBLISH(TColumn, TCollectionItem, Published<&TColumn::FieldName>("FieldName"))
//
//   class THolder : public tZMQVisited {
//     ...
//     TCollectionOf<TColumn> Columns;   // published as Published<&THolder::Columns>("Columns")
//   };
#pragma once

#include <memory>
#include <vector>

#include "platform/core/Persistent.h"

namespace vorlin {

class TCollection;

class TCollectionItem : public TPersistent {
 public:
  VORLIN_PUBLISHED_CLASS(TCollectionItem)
  // The collection that holds the item; none while it is in no collection.
  TCollection* Collection() const { return collection_; }
  // Position in the collection; -1 while it is in none.
  int Index() const;

 private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
};

class TCollection : public TPersistent {
 public:
  VORLIN_PUBLISHED_CLASS(TCollection)
  // A collection of TCollectionItem; use the constructor below for a real item class.
  TCollection();
  // itemClass must derive from TCollectionItem and be creatable by name.
  explicit TCollection(const TClassInfo& itemClass);
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  const TClassInfo& ItemClass() const { return *itemClass_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // Throws std::out_of_range for an index outside 0..Count-1.
  TCollectionItem& Items(int index) { return *items_.at(static_cast<size_t>(index)); }
  const TCollectionItem& Items(int index) const { return *items_.at(static_cast<size_t>(index)); }

  // Appends a new item of the item class, its properties at their initial values.
  TCollectionItem& Add();
  void Delete(int index);
  void Clear() { items_.clear(); }

  // Replaces the items by new items assigned from the source's items (each
  // item's own Assign). Raises EConvertError when the source is not a
  // collection or an item cannot take its source item; the collection is
  // then left as it was.
  void Assign(const TPersistent& source) override;

 private:
  std::unique_ptr<TCollectionItem> NewItem();

  const TClassInfo* itemClass_;
  std::vector<std::unique_ptr<TCollectionItem>> items_;
};

// A collection with typed access to its items.
template <typename T>
class TCollectionOf : public TCollection {
 public:
  TCollectionOf() : TCollection(T::StaticClassInfo()) {}
  T& Add() { return static_cast<T&>(TCollection::Add()); }
  T& operator[](int index) { return static_cast<T&>(Items(index)); }
  const T& operator[](int index) const { return static_cast<const T&>(Items(index)); }
};

}  // namespace vorlin

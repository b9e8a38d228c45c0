/*
 * Each collection owns its items through unique_ptr and sets their back pointers, and Index uses
 * those pointers for a linear search. New items come from the item class's Create factory. The
 * constructor's class check is what lets NewItem cast the created object to TCollectionItem.
 */
#include "platform/core/Collection.h"

#include <stdexcept>
#include <string>

namespace vorlin {

VORLIN_PUBLISH(TCollectionItem, TPersistent)
VORLIN_PUBLISH(TCollection, TPersistent)

int TCollectionItem::Index() const {
  if (!collection_) return -1;
  for (int i = 0; i < collection_->Count(); ++i)
    if (&collection_->Items(i) == this) return i;
  return -1;
}

TCollection::TCollection() : itemClass_(&TCollectionItem::StaticClassInfo()) {}

TCollection::TCollection(const TClassInfo& itemClass) : itemClass_(&itemClass) {
  if (!itemClass.InheritsFrom(TCollectionItem::StaticClassInfo()))
    throw std::logic_error("collection item class " + std::string(itemClass.Name) + " is not a TCollectionItem");
}

std::unique_ptr<TCollectionItem> TCollection::NewItem() {
  // A class published as abstract has no Create factory, so no item of it can be added or read.
  if (!itemClass_->Create)
    throw std::logic_error("collection item class " + std::string(itemClass_->Name) + " cannot be created");
  std::unique_ptr<TPersistent> created = itemClass_->Create();
  // The class check in the constructor makes this cast safe.
  auto* item = static_cast<TCollectionItem*>(created.release());
  return std::unique_ptr<TCollectionItem>(item);
}

TCollectionItem& TCollection::Add() {
  std::unique_ptr<TCollectionItem> item = NewItem();
  item->collection_ = this;
  items_.push_back(std::move(item));
  return *items_.back();
}

void TCollection::Delete(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("collection index out of range");
  // Erasing destroys the item, so references to it dangle, and every later item moves down one
  // index.
  items_.erase(items_.begin() + index);
}

void TCollection::Assign(const TPersistent& source) {
  const auto* from = dynamic_cast<const TCollection*>(&source);
  if (!from) {
    TPersistent::Assign(source);
    return;
  }
  // Assigning a collection to itself returns at once and keeps the items as they are.
  if (from == this) return;
  // The copies are built apart from items_, so an item Assign that throws leaves the current items
  // and their back pointers untouched.
  std::vector<std::unique_ptr<TCollectionItem>> copies;
  copies.reserve(from->items_.size());
  for (const auto& sourceItem : from->items_) {
    copies.push_back(NewItem());
    copies.back()->Assign(*sourceItem);
  }
  // Back pointers are set only once every copy succeeded; the move then destroys the old items.
  for (auto& item : copies) item->collection_ = this;
  items_ = std::move(copies);
}

}  // namespace vorlin

// A tiny model for the section tests and the model file fuzz target: a
// settings element and one top-level list of items.
#pragma once

#include <string>

#include "common/model/V_Objects.h"

namespace vorlin {

class TMfSettings : public T_V_DataElement {
 public:
  VORLIN_PUBLISHED_CLASS(TMfSettings)
  std::string FConnection;
  int FTimeout = 30;
};

class TMfItem : public T_V_DataElement {
 public:
  VORLIN_PUBLISHED_CLASS(TMfItem)
  std::string FCaption;
  int FOrder = 0;
};

class TMfItemsList : public T_V_ListOf<TMfItem> {
 public:
  using ListOf::ListOf;
};

class TMfModel : public T_V_Model {
 public:
  VORLIN_PUBLISHED_CLASS(TMfModel)
  TMfModel();
  TMfItemsList& Items() const { return static_cast<TMfItemsList&>(ChildLists(0)); }
  TMfSettings Settings;
};

// Adds an item with a new identity.
TMfItem& AddItem(TMfModel& model, const std::string& caption, int order);

}  // namespace vorlin

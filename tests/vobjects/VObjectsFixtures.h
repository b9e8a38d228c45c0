// Small element classes of the element tree tests: parents own (cascade) their
// children, groups only link theirs; children name both by identity.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/model/V_Objects.h"

namespace vorlin {

class TVoChild;
class TVoChildrenList;

class TVoParent : public T_V_DataElement {
 public:
  VORLIN_PUBLISHED_CLASS(TVoParent)
  TVoParent();
  std::string FTitle;
  TVoChildrenList& Children() const { return *children_; }
  std::string DisplayName() const override { return FTitle; }
  void DeleteChildren() override;
  void SaveToXML(pugi::xml_node node) const override;
  void LoadFromXML(T_V_Model* model, pugi::xml_node node) override;

 private:
  TVoChildrenList* children_;
};

// Links its members without composing them.
class TVoGroup : public T_V_DataElement {
 public:
  VORLIN_PUBLISHED_CLASS(TVoGroup)
  TVoGroup();
  TVoChildrenList& Members() const { return *members_; }
  void SaveToXML(pugi::xml_node node) const override;
  void LoadFromXML(T_V_Model* model, pugi::xml_node node) override;

 private:
  TVoChildrenList* members_;
};

class TVoChild : public T_V_DataElement {
 public:
  VORLIN_PUBLISHED_CLASS(TVoChild)
  TVoChild() { ++Alive; }
  ~TVoChild() override { --Alive; }
  static inline int Alive = 0;

  std::string FCaption;
  int FOrder = 0;
  std::string FParentID;
  std::string FGroupID;
  // "+<referrer>" / "-<referrer>" per ReferrerChanged call.
  std::vector<std::string> Notifications;

  std::string DisplayName() const override { return FCaption; }
  std::string GetReferenceKey(const TClassInfo* targetClass) const override;
  void ReferrerChanged(T_V_DataElement& referrer, bool removed) override;
  void SaveToXML(pugi::xml_node node) const override;
  void LoadFromXML(T_V_Model* model, pugi::xml_node node) override;
  void AfterLoad() override { ++AfterLoadCalls; }
  int AfterLoadCalls = 0;
};

class TVoSpecialChild : public TVoChild {
 public:
  VORLIN_PUBLISHED_CLASS(TVoSpecialChild)
};

class TVoChildrenList : public T_V_ListOf<TVoChild> {
 public:
  using ListOf::ListOf;
};
class TVoParentsList : public T_V_ListOf<TVoParent> {
 public:
  using ListOf::ListOf;
};
class TVoGroupsList : public T_V_ListOf<TVoGroup> {
 public:
  using ListOf::ListOf;
};
class TVoSpecialList : public T_V_ListOf<TVoSpecialChild> {
 public:
  using ListOf::ListOf;
};

// Top-level lists: parents, groups, children, special children (not persisted).
class TVoModel : public T_V_Model {
 public:
  VORLIN_PUBLISHED_CLASS(TVoModel)
  TVoModel();
  TVoParentsList& Parents() const { return static_cast<TVoParentsList&>(ChildLists(0)); }
  TVoGroupsList& Groups() const { return static_cast<TVoGroupsList&>(ChildLists(1)); }
  TVoChildrenList& Children() const { return static_cast<TVoChildrenList&>(ChildLists(2)); }
  TVoSpecialList& Specials() const { return static_cast<TVoSpecialList&>(ChildLists(3)); }
};

// Helpers that build elements with an identity of their own.
TVoParent& NewParent(TVoModel& model, const std::string& title, const std::string& id = {});
TVoGroup& NewGroup(TVoModel& model, const std::string& id = {});
// A child under parent (so also in the model's children list).
TVoChild& NewChild(TVoParent& parent, const std::string& caption, const std::string& id = {});

// Records the model's events as text: "BeforeAdd <list> <element>", with a
// list named "<owner display name>.<list name>".
class TEventLog {
 public:
  explicit TEventLog(T_V_Model& model);
  std::vector<std::string> Events;

 private:
  static std::string ListText(const T_V_AbstractDataList& list);
};

}  // namespace vorlin

/*
 * Defines the element classes used by the model-list tests: parents and groups that each own a
 * children list, children that hold their parent and group identities as text, and a model with
 * parents, groups, children and an unpersisted specials list. Children keep the held identities in
 * step when a referrer adds or removes them, and they report those identities for linking. Helper
 * functions create elements with fixed or generated identities, and TEventLog records the model's
 * list and edit callbacks as text.
 */
#include "tests/vobjects/VObjectsFixtures.h"

#include "common/model/ZMXMLVisited.h"

namespace vorlin {

// The published names become the XML element names and stream property names; loading parent
// records into children fails on "Title" for this reason. Order has a default of 0 and is not
// written when it has that value.
VORLIN_PUBLISH(TVoParent, T_V_DataElement, Published<&TVoParent::FTitle>("Title"))
VORLIN_PUBLISH(TVoGroup, T_V_DataElement)
VORLIN_PUBLISH(TVoChild, T_V_DataElement, Published<&TVoChild::FCaption>("Caption"),
               Published<&TVoChild::FOrder>("Order").Default(0), Published<&TVoChild::FParentID>("ParentID"),
               Published<&TVoChild::FGroupID>("GroupID"))
VORLIN_PUBLISH(TVoSpecialChild, TVoChild)
VORLIN_PUBLISH(TVoModel, T_V_Model)

TVoParent::TVoParent() {
  // AddChildList takes ownership of the list, and children_ only keeps a typed pointer to it.
  children_ = static_cast<TVoChildrenList*>(&AddChildList(std::make_unique<TVoChildrenList>(this)));
}

void TVoParent::DeleteChildren() { children_->DeleteAll(); }

void TVoParent::SaveToXML(pugi::xml_node node) const {
  Visited_WriteToXML(const_cast<TVoParent&>(*this), node);
}

// The base element state is read first, then the published properties.
void TVoParent::LoadFromXML(T_V_Model* model, pugi::xml_node node) {
  T_V_DataElement::LoadFromXML(model, node);
  Visited_ReadFromXML(*this, node);
}

TVoGroup::TVoGroup() {
  members_ = static_cast<TVoChildrenList*>(&AddChildList(std::make_unique<TVoChildrenList>(this)));
}

void TVoGroup::SaveToXML(pugi::xml_node node) const { Visited_WriteToXML(const_cast<TVoGroup&>(*this), node); }

void TVoGroup::LoadFromXML(T_V_Model* model, pugi::xml_node node) {
  T_V_DataElement::LoadFromXML(model, node);
  Visited_ReadFromXML(*this, node);
}

// InheritsFrom also matches subclasses, so a class derived from TVoParent uses FParentID. A null
// or unrelated class falls back to the base key.
std::string TVoChild::GetReferenceKey(const TClassInfo* targetClass) const {
  if (targetClass && targetClass->InheritsFrom(TVoParent::StaticClassInfo())) return FParentID;
  if (targetClass && targetClass->InheritsFrom(TVoGroup::StaticClassInfo())) return FGroupID;
  return T_V_DataElement::GetReferenceKey(targetClass);
}

// Being added under a parent or group sets the matching held identity, and removal clears it. Each
// change is recorded as "+name" or "-name".
void TVoChild::ReferrerChanged(T_V_DataElement& referrer, bool removed) {
  Notifications.push_back((removed ? "-" : "+") + referrer.DisplayName());
  std::string id = removed ? std::string() : referrer.InstanceID();
  if (dynamic_cast<TVoParent*>(&referrer)) FParentID = id;
  if (dynamic_cast<TVoGroup*>(&referrer)) FGroupID = id;
}

void TVoChild::SaveToXML(pugi::xml_node node) const { Visited_WriteToXML(const_cast<TVoChild&>(*this), node); }

void TVoChild::LoadFromXML(T_V_Model* model, pugi::xml_node node) {
  T_V_DataElement::LoadFromXML(model, node);
  Visited_ReadFromXML(*this, node);
}

// The lists are created in this order: parents, groups, children, specials.
TVoModel::TVoModel()
    : T_V_Model({&T_V_ListClassOf<TVoParentsList>, &T_V_ListClassOf<TVoGroupsList>,
                 &T_V_ListClassOf<TVoChildrenList>, &T_V_ListClassOf<TVoSpecialList>}) {
  Specials().SetPersisted(false);
}

// A given identity is kept: the tests' fixed identities survive the CreateInstanceID(false) call
// that follows.
TVoParent& NewParent(TVoModel& model, const std::string& title, const std::string& id) {
  auto parent = std::make_unique<TVoParent>();
  parent->FTitle = title;
  parent->SetInstanceID(id);
  parent->CreateInstanceID(false);
  return static_cast<TVoParent&>(model.Parents().Add(std::move(parent)));
}

TVoGroup& NewGroup(TVoModel& model, const std::string& id) {
  auto group = std::make_unique<TVoGroup>();
  group->SetInstanceID(id);
  group->CreateInstanceID(false);
  return static_cast<TVoGroup&>(model.Groups().Add(std::move(group)));
}

// The child goes into the parent's Children list; the persistence tests show it also counted in
// the model's Children list.
TVoChild& NewChild(TVoParent& parent, const std::string& caption, const std::string& id) {
  auto child = std::make_unique<TVoChild>();
  child->FCaption = caption;
  child->SetInstanceID(id);
  child->CreateInstanceID(false);
  return static_cast<TVoChild&>(parent.Children().Add(std::move(child)));
}

// The callbacks capture this, so the log must outlive any use of the model that can fire them.
TEventLog::TEventLog(T_V_Model& model) {
  model.OnBeforeAdd = [this](T_V_AbstractDataList& list, T_V_DataElement& e) {
    Events.push_back("BeforeAdd " + ListText(list) + " " + e.DisplayName());
  };
  model.OnAfterAdd = [this](T_V_AbstractDataList& list, T_V_DataElement& e) {
    Events.push_back("AfterAdd " + ListText(list) + " " + e.DisplayName());
  };
  model.OnBeforeDelete = [this](T_V_AbstractDataList& list, T_V_DataElement& e) {
    Events.push_back("BeforeDelete " + ListText(list) + " " + e.DisplayName());
  };
  model.OnAfterDelete = [this](T_V_AbstractDataList& list) { Events.push_back("AfterDelete " + ListText(list)); };
  model.OnBeforeDeleteElement = [this](T_V_DataElement& e) { Events.push_back("BeforeDeleteElement " + e.DisplayName()); };
  model.OnBeforeEdit = [this](T_V_EditorForm&, T_V_DataElement& e) { Events.push_back("BeforeEdit " + e.DisplayName()); };
  model.OnAfterEdit = [this](T_V_EditorForm&, T_V_DataElement& e) { Events.push_back("AfterEdit " + e.DisplayName()); };
}

// The list is written as "owner.ListName", with "-" used for a list that has no owner.
std::string TEventLog::ListText(const T_V_AbstractDataList& list) {
  return (list.Owner() ? list.Owner()->DisplayName() : std::string("-")) + "." + list.ListName();
}

}  // namespace vorlin

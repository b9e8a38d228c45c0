// The base of every element of the application model and of its lists,
// shared by the definition's elements (ObjModel.h) and the user half
// (UserObjects.h).
#pragma once

#include <string>
#include <string_view>

#include "common/model/V_Objects.h"
#include "common/model/ZMVisited.h"

namespace vorlin {

// mdmLXR edits the definition; mdmEndUser edits the user data over a
// read-only definition (the server and the administration program).
enum class tModelEditMode { mdmLXR, mdmEndUser };

template <>
const TEnumTypeInfo& EnumTypeInfoOf<tModelEditMode>();

class TInetMgrModel;
class TApplicationType;
class TApplicationRole;
class TEvidenceItem;
class TEvidenceItemDetailPage;
class TEvidenceItemDetailPageSwitch;
class TEvidenceItemAction;
class TParamEditor;
class TParamTypeDef;
class TParamDef;
class TUserAccount;
class TUserOverride_ApplicationRole;
class TUserOverride_EvidenceItem;

class TApplicationTypesList;
class TApplicationRolesList;
class TEvidenceItemsList;
class TEvidenceItemDetailPagesList;
class TEvidenceItemDetailPageSwitchesList;
class TEvidenceItemActionsList;
class TParamEditorsList;
class TParamTypeDefsList;
class TParamDefsList;
class TUserAccountsList;
class TUserOverrides_ApplicationRoleList;
class TUserOverrides_EvidenceItemList;

// Base of every model element.
class TInetMgrBase : public T_V_DataElement {
 public:
  VORLIN_PUBLISHED_CLASS(TInetMgrBase)

  // Column 0 of GetColumnText; the class name when that is empty.
  std::string DisplayName() const override;
  // The name of a new element of the class.
  virtual std::string DefaultName() const { return {}; }
  // The editor form of the class, by name; the editor layer registers the
  // form classes under these names (RegisterEditorForm).
  virtual std::string_view EditorFormName() const { return {}; }
  // The form class registered under EditorFormName(); none.
  T_V_EditorFormClass EditorFormClass() const override;
  // Binds a form class to a form name (none removes it). Call during
  // start-up, before elements are edited.
  static void RegisterEditorForm(std::string_view formName, T_V_EditorFormClass formClass);

  // The foreign key for targetClass (ForeignKey); the own identity without one.
  std::string GetReferenceKey(const TClassInfo* targetClass) const override;
  // Linked under an owner: the key for the owner's class := its identity;
  // unlinked: the key is cleared.
  void ReferrerChanged(T_V_DataElement& referrer, bool removed) override;

  // Published properties as child elements, then the class's nested lists.
  void SaveToXML(pugi::xml_node node) const override;
  void LoadFromXML(T_V_Model* model, pugi::xml_node node) override;

  TInetMgrModel* InetModel() const;
  // The model's edit mode; mdmLXR outside a model.
  tModelEditMode EditMode() const;

 protected:
  // The property holding the identity of an element of class target (or of
  // a descendant of the key's class); none.
  virtual std::string* ForeignKey(const TClassInfo& /*target*/) { return nullptr; }
  const std::string* ForeignKey(const TClassInfo& target) const {
    return const_cast<TInetMgrBase*>(this)->ForeignKey(target);
  }
  // Nested list nodes of the exchange documents, after the properties.
  virtual void SaveNestedXML(pugi::xml_node /*node*/) const {}
  virtual void LoadNestedXML(pugi::xml_node /*node*/) {}
  // Writes list as the child element name of node.
  static void SaveListXML(pugi::xml_node node, const char* name, const T_V_AbstractDataList& list);
};

// Base of every model list: sorted by identity before it is saved to XML.
class TInetMgrBaseList : public T_V_DataList {
 public:
  explicit TInetMgrBaseList(T_V_DataElement* owner) : T_V_DataList(owner) { SetSortByIDBeforeXML(true); }
};

template <class T>
using TInetMgrListOf = T_V_ListOf<T, TInetMgrBaseList>;

}  // namespace vorlin

// The editors of the application model's elements that need little beyond
// the form visitors: applications, roles, detail switches, actions and the
// end user's overrides of roles and evidence items.
#pragma once

#include <array>

#include "admin/editor/InetMgrEditorBase.h"

class QComboBox;

namespace vorlin {

// The access protocol's items, in the order of its values.
QStringList AccessProtocolItems();

class Tfrm_edCatalogType : public TfrmInetMgrEditorBase {
 public:
  explicit Tfrm_edCatalogType(QWidget* parent = nullptr);
  // DefaultCatalog offers the definition connection's catalogs.
  void AssignToForm(TPersistent& element, QWidget& form) override;

 private:
  QComboBox* defaultCatalog_;
};

class Tfrm_edCatalogRole : public TfrmInetMgrEditorBase {
 public:
  explicit Tfrm_edCatalogRole(QWidget* parent = nullptr);
};

// Ten cases "01" to "10", each a field value and the detail page it leads
// to, and the page for any other value.
class Tfrm_edEvidenceDetailPageSwitch : public TfrmInetMgrEditorBase {
 public:
  static constexpr int kCases = 10;
  explicit Tfrm_edEvidenceDetailPageSwitch(QWidget* parent = nullptr);
  void AssignToForm(TPersistent& element, QWidget& form) override;
  void AssignFromForm(TPersistent& element, QWidget& form) override;

 private:
  std::array<QComboBox*, kCases> pages_{};
  QComboBox* defaultPage_;
};

class Tfrm_edEvidenceAction : public TfrmInetMgrEditorBase {
 public:
  explicit Tfrm_edEvidenceAction(QWidget* parent = nullptr);
  void AssignToForm(TPersistent& element, QWidget& form) override;
  void AssignFromForm(TPersistent& element, QWidget& form) override;

 private:
  QComboBox* successPage_;
};

class Tfrm_edOverrideApplicationRole : public TfrmInetMgrEditorBase {
 public:
  explicit Tfrm_edOverrideApplicationRole(QWidget* parent = nullptr);
};

class Tfrm_edOverrideEvidenceItem : public TfrmInetMgrEditorBase {
 public:
  explicit Tfrm_edOverrideEvidenceItem(QWidget* parent = nullptr);
};

// Binds every element editor form to the name its element classes give
// (EditorFormName), so that an element's Edit opens it. Call at start-up.
void RegisterElementEditors();

}  // namespace vorlin

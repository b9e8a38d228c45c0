// The editors of an evidence item's parameters and of the application's
// parameter types.
#pragma once

#include <memory>

#include "admin/editor/InetMgrEditorBase.h"
#include "admin/editor/ParamEditorOptions.h"

class QComboBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace vorlin {

class TParamEditor;
class tZMQVisited;

extern const char* const kNoEditorOptions;  // "Vybraný typ editoru nevyžaduje žádné nastavení"

// The field type names without their "ft", in the order of the type.
QStringList FieldTypeItems();

// One parameter: its texts, sizes and filter layout, and the parameter type
// it uses (among the types of its application whose data type fits).
class Tfrm_edParamDef : public TfrmInetMgrEditorBase {
 public:
  // Groups of filter controls are numbered 0 to 10.
  static constexpr int kMaxFilterGroup = 10;

  explicit Tfrm_edParamDef(QWidget* parent = nullptr);
  void AssignToForm(TPersistent& element, QWidget& form) override;
  // Also moves the parameter from its type to the chosen one.
  void AssignFromForm(TPersistent& element, QWidget& form) override;

 protected:
  bool CanClose() override;

 private:
  QComboBox* paramType_;
  QCheckBox* applyOnChange_;
  QSpinBox* groupIndex_;
  QSpinBox* tabIndex_;
  QSpinBox* colSpan_;
};

// One parameter type: its data type, HTML filter settings, the run-time
// editor of its values and that editor's options, edited in the options form
// the editor names. The options are edited on a copy that reaches the type
// only with OK.
class Tfrm_edParamTypeDef : public TfrmInetMgrEditorBase {
 public:
  explicit Tfrm_edParamTypeDef(QWidget* parent = nullptr);
  ~Tfrm_edParamTypeDef() override;
  void AssignToForm(TPersistent& element, QWidget& form) override;
  // Also moves the type under the chosen editor and takes the options.
  void AssignFromForm(TPersistent& element, QWidget& form) override;

  // The options form shown; none.
  TEditorOptionsFormBase* OptionsForm() const { return optionsForm_; }
  // The options being edited; none for an editor without options.
  tZMQVisited* Options() const { return options_.get(); }

 private:
  const TParamEditor* ChosenEditor() const;
  void EditorChosen();
  void ShowOptionsForm(const TParamEditor* editor);
  void StoreOptionsForm();
  void BuildExpression();

  QComboBox* editor_;
  QComboBox* dataType_;
  QLineEdit* defaultExpression_;
  QPushButton* builder_;
  QWidget* optionsParent_;
  QLabel* noOptions_;
  TEditorOptionsFormBase* optionsForm_ = nullptr;
  TEditorOptionsFormClass optionsFormClass_ = nullptr;
  std::unique_ptr<tZMQVisited> options_;
};

}  // namespace vorlin

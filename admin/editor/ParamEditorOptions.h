// The forms that edit the options of a parameter type's editor inside the
// parameter type editor: the SQL of a look-up, the items of a choice.
#pragma once

#include <QWidget>

#include <string_view>

#include "admin/forms/FormVisitors.h"

class QPlainTextEdit;
class QTableWidget;

namespace vorlin {

// Borderless; the form visitors move the options object's properties.
class TEditorOptionsFormBase : public QWidget, public IZMPropertyEditor {
 public:
  explicit TEditorOptionsFormBase(QWidget* parent = nullptr) : QWidget(parent) {}
  void AssignFromForm(TPersistent& element, QWidget& form) override { Visited_GetFromControls(element, form); }
  void AssignToForm(TPersistent& element, QWidget& form) override { Visited_PutToControls(element, form); }
};

// The look-up's SQL (the options' Lines) in an SQL editor.
class TfrmParamEd_LookupParams : public TEditorOptionsFormBase {
 public:
  explicit TfrmParamEd_LookupParams(QWidget* parent = nullptr);
  void AssignFromForm(TPersistent& element, QWidget& form) override;
  void AssignToForm(TPersistent& element, QWidget& form) override;

 private:
  QPlainTextEdit* sql_;
};

// The choice's items (the options' Lines, "name=value") in a grid of two
// columns, "DB Hodnota" (the stored name) and "Popiska" (the shown value).
// The grid never has fewer than three rows; every row is stored, an empty
// one as "=".
class TfrmParamEd_SelectParams : public TEditorOptionsFormBase {
 public:
  static constexpr int kMinRows = 3;
  explicit TfrmParamEd_SelectParams(QWidget* parent = nullptr);
  void AssignFromForm(TPersistent& element, QWidget& form) override;
  void AssignToForm(TPersistent& element, QWidget& form) override;

  QTableWidget& Grid() const { return *grid_; }
  void AddRow();
  // Removes the last row while there are more than three.
  void RemoveRow();

 private:
  QTableWidget* grid_;
};

using TEditorOptionsFormClass = TEditorOptionsFormBase* (*)();

// The options form of a run-time parameter editor's form class; none when
// that editor has no options.
TEditorOptionsFormClass OptionsFormClass(std::string_view editorFormClassName);

}  // namespace vorlin

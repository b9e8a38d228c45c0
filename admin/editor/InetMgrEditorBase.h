// The base of the dialogs that edit one model element, and the way an
// element's Edit reaches them.
//
// A form is filled from the element by the form visitors (every control
// named like a published property of the element takes its value) and
// read back the same way when the user presses OK; an editor adds only what
// the visitors cannot do. An error raised while reading back keeps the
// dialog open and is shown.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "admin/editor/ElementCombo.h"
#include "admin/forms/FormVisitors.h"
#include "common/model/V_Objects.h"

class QComboBox;
class QFormLayout;
class QVBoxLayout;

namespace vorlin {

class T_V_AbstractDataList;
class TConnectionManager;
class TInetMgrModel;

// Centred on the screen, with "OK" (default) and "Storno" (cancel) in a
// panel at its right edge. Subclasses lay their controls out in Client().
class TfrmInetMgrEditorBase : public QDialog, public IZMPropertyEditor {
 public:
  // Runs when the user closes with OK, after the form's own checks; false
  // keeps the dialog open. Visited_EditElement sets it for its time.
  using TCloseQuery = std::function<bool()>;

  explicit TfrmInetMgrEditorBase(QWidget* parent = nullptr);

  // Remembers the element as the current one, then the visitors fill the form.
  void AssignToForm(TPersistent& element, QWidget& form) override;
  // The visitors take the form's values into the element.
  void AssignFromForm(TPersistent& element, QWidget& form) override;

  // Which of the model's connections the form's catalog list comes from.
  virtual bool UsesUserConnection() const { return false; }

  TCloseQuery SetCloseQuery(TCloseQuery query);
  // The form's checks, then the close query; closes when both agree.
  void accept() override;

  QWidget& Client() const { return *client_; }
  QVBoxLayout& ButtonPanel() const { return *buttonPanel_; }
  TPersistent* CurrentElement() const { return current_; }

 protected:
  // The form's own checks before reading back (focus the culprit and say
  // why when refusing); true by default.
  virtual bool CanClose() { return true; }
  // Shows an error of this form in the program's error dialog.
  void ShowError(const std::exception& error);
  // Fixed dialog border: the size follows the contents.
  void FixSize();
  // The model of the current element; none.
  TInetMgrModel* CurrentModel() const;
  // The process's catalog list of this form's connection, filled from the
  // database the first time it is asked for (errors shown, what was read kept).
  const std::vector<std::string>& CatalogList();
  // Offers the catalog list in an editable combo box when the form's
  // connection supports catalogs; otherwise empties and disables it.
  void FillCatalogCombo(QComboBox& combo);
  void showEvent(QShowEvent* event) override;
  // Widens the one-line fields to their texts (called when a dialog of
  // fixed size is shown).
  void FitFieldsToText();

 private:
  QWidget* client_;
  QVBoxLayout* buttonPanel_;
  TPersistent* current_ = nullptr;
  TCloseQuery closeQuery_;
  bool fixedSize_ = false;
};

// Edits element in form: fills it, shows it modally and, when the user
// closes with OK, reads it back; an error while reading back is shown and
// keeps the form open. A form that is no element editor gives Rejected.
int Visited_EditElement(TPersistent& element, QWidget& form);

// Fills a form from element and makes its OK read the form back into it, as
// Visited_EditElement does, for callers that drive the form themselves.
void BindElement(TfrmInetMgrEditorBase& form, TPersistent& element);

// An editor form that runs a new dialog made by create (parent: the active
// window) through Visited_EditElement.
std::unique_ptr<T_V_EditorForm> NewDialogEditorForm(TfrmInetMgrEditorBase* (*create)(QWidget* parent));

template <class Dialog>
std::unique_ptr<T_V_EditorForm> MakeEditorForm() {
  return NewDialogEditorForm([](QWidget* parent) -> TfrmInetMgrEditorBase* { return new Dialog(parent); });
}

// ---- catalog lists ----------------------------------------------------------------

// The catalog names of the two connections of the process, each read once
// from its database (the databases of a PostgreSQL server; the database
// files beside an SQLite file). Touched from the user-interface thread only.
class TCatalogLists {
 public:
  // The list of that connection; filled from manager while it is empty.
  // A read error is raised after keeping what was read.
  static const std::vector<std::string>& Fill(bool userConnection, const TConnectionManager& manager);
  // The list as it is.
  static const std::vector<std::string>& List(bool userConnection);
  // Forgets both lists (the program's end).
  static void Clear();
};

}  // namespace vorlin

// The per-account parameter values: one small editor per parameter (plain
// text, date, check box, a choice among fixed items, a choice among the rows
// of a look-up query on the account's database) and the dialog that stacks
// them by evidence item.
#pragma once

#include <QDialog>

class QPushButton;

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorlin {

class TAccountParameter;
class TConnectionManager;
class TParamDef;
class TUserAccount;

extern const char* const kAccountWithoutRole;   // "Účtu \"%s\" musíte napřed přiřadit roli."
extern const char* const kParamWithoutEditor;   // "Parametr %s nemá určen typ editoru.\rVyžádejte si ..."

// The editor of one parameter value, embedded in the dialog.
class TParamEditorFormBase : public QWidget {
 public:
  // Runs after every change of the value made by the user.
  std::function<void(TParamEditorFormBase&)> OnChange;

  // Remembers the arguments and embeds the editor in parent.
  virtual void SetupEditor(QWidget& parent, const TConnectionManager& connection, TAccountParameter& param,
                           const TUserAccount& account, const TParamDef& def);
  // Puts the parameter's value into the control; from then on changes count.
  void ShowValue();
  // Writes the control's value into the parameter.
  virtual void StoreValue() = 0;
  // Takes the control value of another editor of the same class.
  virtual void CopyValueFrom(const TParamEditorFormBase& other) = 0;

  TAccountParameter& Param() const { return *param_; }
  const TParamDef& Def() const { return *def_; }

 protected:
  TParamEditorFormBase();
  virtual void PutValue() = 0;
  // Called by every change event of the control.
  void ValueChanged();
  const TConnectionManager& Connection() const { return *connection_; }
  const TUserAccount& Account() const { return *account_; }

 private:
  const TConnectionManager* connection_ = nullptr;
  TAccountParameter* param_ = nullptr;
  const TUserAccount* account_ = nullptr;
  const TParamDef* def_ = nullptr;
  bool shown_ = false;
};

// A new editor of the form class a parameter editor names; none for an
// unknown class.
std::unique_ptr<TParamEditorFormBase> CreateParamEditorForm(const std::string& formClassName);

class TfrmParamValuesEditor : public QDialog {
 public:
  // Raises kAccountWithoutRole for an account without role. Shows
  // kParamWithoutEditor for each parameter whose type has no editor.
  TfrmParamValuesEditor(TUserAccount& account, const TConnectionManager& connection, const QString& caption,
                        QWidget* parent = nullptr);

  // In the dialog's order; owned by their bands.
  const std::vector<TParamEditorFormBase*>& Editors() const { return editors_; }
  bool Changed() const { return changed_; }
  // Stores every editor's value and closes.
  void accept() override;

 private:
  void AddItemParameters(QWidget& box, const std::vector<const TParamDef*>& params);
  void EditorChanged(TParamEditorFormBase& editor);

  TUserAccount& account_;
  const TConnectionManager& connection_;
  std::vector<TParamEditorFormBase*> editors_;
  QPushButton* ok_;
  bool changed_ = false;
  bool propagating_ = false;
};

// Opens the dialog; true when it ended with OK after a change.
bool EditParameterValues(TUserAccount& account, const TConnectionManager& connection, const QString& caption,
                         QWidget* parent);

}  // namespace vorlin

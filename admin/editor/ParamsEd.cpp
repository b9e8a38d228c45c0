/*
 * Builds the dialog that edits an account's parameter values. For each evidence item of the
 * account's role it adds a group holding one editor widget per typed, non-filter parameter,
 * choosing the widget class by the form class name of the parameter type's editor. Each widget
 * shows its value, then reports the user's changes to the dialog, which enables OK and copies the
 * new value to later widgets of the same parameter type. Values are written to the account only on
 * OK, when every widget stores its own.
 */
#include "admin/editor/ParamsEd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>
#include <typeinfo>

#include "admin/editor/DialogParts.h"
#include "admin/settings/AccountImport.h"
#include "common/model/ObjModel.h"
#include "platform/db/Connection.h"
#include "platform/db/Field.h"

namespace vorlin {

const char* const kAccountWithoutRole = "Účtu \"%1\" musíte napřed přiřadit roli.";
const char* const kParamWithoutEditor =
    "Parametr %1 nemá určen typ editoru.\nVyžádejte si aktualizovaný definiční soubor.";

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Null when the parameter has no type or the type's options are not a strings options object.
const TStringList* OptionLines(const TParamDef& def) {
  const TParamTypeDef* type = def.ParamType();
  const auto* options = type ? dynamic_cast<const TZMQVisitedStrings*>(type->Options()) : nullptr;
  return options ? &options->Lines : nullptr;
}


class TfrmInetMgrParamEd_Plain : public TParamEditorFormBase {
 public:
  TfrmInetMgrParamEd_Plain() : edit_(new QLineEdit(this)) {
    edit_->setObjectName("TextEdit");
    layout()->addWidget(edit_);
    // textEdited fires only on typing, not on setText, so putting a value is not a change.
    connect(edit_, &QLineEdit::textEdited, this, [this] { ValueChanged(); });
  }
  void StoreValue() override { Param().Value = edit_->text().toStdString(); }
  void CopyValueFrom(const TParamEditorFormBase& other) override {
    edit_->setText(static_cast<const TfrmInetMgrParamEd_Plain&>(other).edit_->text());
    // setText raises no signal, so the copy reports its change itself.
    ValueChanged();
  }

 protected:
  void PutValue() override { edit_->setText(Text(Param().Value)); }

 private:
  QLineEdit* edit_;
};

class TfrmInetMgrParamEd_Boolean : public TParamEditorFormBase {
 public:
  TfrmInetMgrParamEd_Boolean() : box_(new QCheckBox(this)) {
    box_->setObjectName("ChkBox");
    layout()->addWidget(box_);
    // toggled also fires on setChecked, so copying a value reports a change, which the dialog's
    // guard keeps from spreading again.
    connect(box_, &QCheckBox::toggled, this, [this] { ValueChanged(); });
  }
  void StoreValue() override {
    // Stored through the boolean text form, T or F, not written to Value directly.
    SetParamValueFromText(Param(), TFieldType::ftBoolean, box_->isChecked() ? "T" : "F");
  }
  void CopyValueFrom(const TParamEditorFormBase& other) override {
    box_->setChecked(static_cast<const TfrmInetMgrParamEd_Boolean&>(other).box_->isChecked());
  }

 protected:
  void PutValue() override {
    box_->setChecked(!Param().Value.empty() && ParamValueFromText(TFieldType::ftBoolean, Param().Value).AsBoolean());
  }

 private:
  QCheckBox* box_;
};

class TfrmInetMgrParamEd_Datum : public TParamEditorFormBase {
 public:
  TfrmInetMgrParamEd_Datum() : date_(new QDateEdit(this)) {
    date_->setObjectName("JvDateEdit1");
    date_->setCalendarPopup(true);
    date_->setMinimumDate(EmptyDate());
    date_->setSpecialValueText(" ");  // the empty date: no value
    date_->setDisplayFormat("dd.MM.yyyy");
    layout()->addWidget(date_);
    connect(date_, &QDateEdit::dateChanged, this, [this] { ValueChanged(); });
  }
  void StoreValue() override {
    const QDate date = date_->date();
    // The blank date clears the stored value; any other date is stored from its ISO text as a
    // date.
    if (date == EmptyDate()) Param().Value.clear();
    else SetParamValueFromText(Param(), TFieldType::ftDate, date.toString(Qt::ISODate).toStdString());
  }
  void CopyValueFrom(const TParamEditorFormBase& other) override {
    date_->setDate(static_cast<const TfrmInetMgrParamEd_Datum&>(other).date_->date());
  }

 protected:
  void PutValue() override {
    // Only the first ten characters, the ISO date part, are read, so a stored value with a time
    // keeps its date; empty or unreadable text shows blank.
    const QDate date = QDate::fromString(Text(Param().Value).left(10), Qt::ISODate);
    date_->setDate(date.isValid() ? date : EmptyDate());
  }

 private:
  // The date edit's "no date", shown blank.
  static QDate EmptyDate() { return QDate(1899, 12, 30); }
  QDateEdit* date_;
};

// A choice whose items carry the stored value as their data.
class TChoiceParamEditor : public TParamEditorFormBase {
 public:
  explicit TChoiceParamEditor(const char* choiceName) : choice_(new QComboBox) {
    choice_->setObjectName(choiceName);
    auto* row = new QHBoxLayout;
    row->addWidget(choice_, 1);
    // "Zrušit" empties the choice: a change like any other, so that the
    // emptied value can be saved.
    auto* clear = new QPushButton("Zrušit");
    clear->setObjectName("btnClear");
    connect(clear, &QPushButton::clicked, this, [this] {
      if (choice_->currentIndex() < 0) return;
      choice_->setCurrentIndex(-1);
      ValueChanged();
    });
    row->addWidget(clear);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    // activated fires only on the user's choice, not when PutValue selects the stored item.
    connect(choice_, &QComboBox::activated, this, [this] { ValueChanged(); });
  }
  void StoreValue() override {
    // No selection stores an empty value; otherwise the item's data is stored, not its shown text.
    Param().Value = choice_->currentIndex() < 0 ? std::string() : choice_->currentData().toString().toStdString();
  }
  void CopyValueFrom(const TParamEditorFormBase& other) override {
    // Copied by index, which lines up because the dialog copies only between editors of the same
    // parameter type and so the same items.
    choice_->setCurrentIndex(static_cast<const TChoiceParamEditor&>(other).choice_->currentIndex());
  }

 protected:
  // findData gives -1 for a value not among the items, which leaves nothing selected.
  void PutValue() override { choice_->setCurrentIndex(choice_->findData(Text(Param().Value))); }
  QComboBox& Choice() const { return *choice_; }

 private:
  QComboBox* choice_;
};

// Items from the options' "name=value" lines: the value shown, the name stored.
class TfrmInetMgrParamEd_Select : public TChoiceParamEditor {
 public:
  TfrmInetMgrParamEd_Select() : TChoiceParamEditor("ComboBox1") {}
  void SetupEditor(QWidget& parent, const TConnectionManager& connection, TAccountParameter& param,
                   const TUserAccount& account, const TParamDef& def) override {
    TChoiceParamEditor::SetupEditor(parent, connection, param, account, def);
    // Without options lines the choice stays empty; each line shows its value and stores its name.
    if (const TStringList* lines = OptionLines(def))
      for (int i = 0; i < lines->Count(); ++i) Choice().addItem(Text(lines->ValueFromIndex(i)), Text(lines->Names(i)));
  }
};

// Items from the rows of the options' SQL on the account's database: the
// first field stored, the last one shown.
class TfrmInetMgrParamEd_Lookup : public TChoiceParamEditor {
 public:
  TfrmInetMgrParamEd_Lookup() : TChoiceParamEditor("DBLookupComboBox1") {}
  void SetupEditor(QWidget& parent, const TConnectionManager& connection, TAccountParameter& param,
                   const TUserAccount& account, const TParamDef& def) override {
    TChoiceParamEditor::SetupEditor(parent, connection, param, account, def);
    const TStringList* lines = OptionLines(def);
    if (!lines) return;
    // The account's catalog picks the database; without a connection this throws
    // kNoConnectionString, which ends the dialog's construction.
    TPooledConnection pooled = connection.CreateConnection(true, account.CatalogName);
    if (!pooled) throw std::runtime_error(kNoConnectionString);
    std::unique_ptr<TDataSet> rows = pooled->Open(lines->Text());
    // With a single field the first and last field are the same, so it is both stored and shown.
    for (rows->First(); !rows->Eof(); rows->Next())
      Choice().addItem(Text(rows->Fields(rows->FieldCount() - 1).AsString()), Text(rows->Fields(0).AsString()));
  }
};

const TParamEditor* EditorOf(const TParamTypeDef& type) {
  const auto* model = dynamic_cast<const TInetMgrModel*>(type.Model());
  T_V_DataElement* editor = model ? model->ParamEditors().FindByInstanceID(type.detParamEditorID()) : nullptr;
  // The model's editors are searched first; an ID they lack falls back to the built-in editor of
  // that ID.
  return editor ? static_cast<const TParamEditor*>(editor) : TParamEditor::BuiltIn(type.detParamEditorID());
}

}  // namespace

// ---- editor base ------------------------------------------------------------------

TParamEditorFormBase::TParamEditorFormBase() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // SetupEditor finds this label by its object name Label1 to show the parameter's display name.
  auto* label = new QLabel;
  label->setObjectName("Label1");
  layout->addWidget(label);
}

void TParamEditorFormBase::SetupEditor(QWidget& parent, const TConnectionManager& connection,
                                       TAccountParameter& param, const TUserAccount& account, const TParamDef& def) {
  // Only pointers are kept, so the connection, value, account and definition must outlive the
  // widget.
  connection_ = &connection;
  param_ = &param;
  account_ = &account;
  def_ = &def;
  // Reparenting hands ownership to the group box, whose layout then places the widget.
  setParent(&parent);
  parent.layout()->addWidget(this);
  findChild<QLabel*>("Label1")->setText(Text(def.ParamDisplayName));
  show();
}

void TParamEditorFormBase::ShowValue() {
  // shown_ is set only after PutValue, so signals raised while the value is put are not reported
  // as changes.
  PutValue();
  shown_ = true;
}

void TParamEditorFormBase::ValueChanged() {
  if (shown_ && OnChange) OnChange(*this);
}

std::unique_ptr<TParamEditorFormBase> CreateParamEditorForm(const std::string& formClassName) {
  if (formClassName == "TfrmInetMgrParamEd_Plain") return std::make_unique<TfrmInetMgrParamEd_Plain>();
  if (formClassName == "TfrmInetMgrParamEd_Boolean") return std::make_unique<TfrmInetMgrParamEd_Boolean>();
  if (formClassName == "TfrmInetMgrParamEd_Datum") return std::make_unique<TfrmInetMgrParamEd_Datum>();
  if (formClassName == "TfrmInetMgrParamEd_Select") return std::make_unique<TfrmInetMgrParamEd_Select>();
  if (formClassName == "TfrmInetMgrParamEd_Lookup") return std::make_unique<TfrmInetMgrParamEd_Lookup>();
  return nullptr;
}

// ---- dialog -----------------------------------------------------------------------

TfrmParamValuesEditor::TfrmParamValuesEditor(TUserAccount& account, const TConnectionManager& connection,
                                             const QString& caption, QWidget* parent)
    : QDialog(parent), account_(account), connection_(connection) {
  TApplicationRole* role = account.Role();
  // An account without a role cannot be edited; construction throws with the account's name in the
  // message.
  if (!role) throw std::runtime_error(QString(kAccountWithoutRole).arg(Text(account.AccountName)).toStdString());
  setObjectName("TfrmParamValuesEditor");
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  auto* bands = new QWidget;
  auto* bandsLayout = new QVBoxLayout(bands);
  scroll->setWidget(bands);  // owns what is built even when building fails
  layout->addWidget(scroll);
  for (int i = 0; i < role->EvidenceItems().Count(); ++i) {
    const TEvidenceItem& item = role->EvidenceItems().Items(i);
    std::vector<const TParamDef*> params;
    for (int p = 0; p < item.ParamDefs().Count(); ++p) {
      const TParamDef& def = item.ParamDefs().Items(p);
      // Only parameters that have a type and are not filter parameters get editors; an evidence
      // item left with none gets no group.
      if (def.ParamType() && !def.IsFilterParam()) params.push_back(&def);
    }
    if (params.empty()) continue;
    auto* box = new QGroupBox(Text(item.ShownName()));
    new QVBoxLayout(box);
    bandsLayout->addWidget(box);
    AddItemParameters(*box, params);
  }
  bandsLayout->addStretch();
  QDialogButtonBox* buttons = OkCancelButtons(*this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setDefault(true);
  // OK stays disabled until an editor reports a change.
  ok_->setEnabled(false);
  layout->addWidget(buttons);
  resize(420, 360);
}

void TfrmParamValuesEditor::AddItemParameters(QWidget& box, const std::vector<const TParamDef*>& params) {
  for (const TParamDef* def : params) {
    // A parameter the account has no value for gets one here, named and sized from its definition;
    // it stays on the account even when the dialog is cancelled.
    TAccountParameter* value = account_.ParameterValues.FindParam(def->ParamName);
    if (!value) {
      value = &account_.ParameterValues.Add();
      value->Name = def->ParamName;
      value->DataType = def->ParamDataType;
      value->Precision = def->ParamPrecision;
      value->Size = def->ParamSize;
    }
    const TParamEditor* editor = EditorOf(*def->ParamType());
    std::unique_ptr<TParamEditorFormBase> form = editor ? CreateParamEditorForm(editor->FormClassName) : nullptr;
    if (!form) {
      // A parameter without a usable editor is warned about and skipped, but its value entry
      // stays.
      QMessageBox::warning(this, windowTitle(), QString(kParamWithoutEditor).arg(Text(def->ParamDisplayName)));
      continue;
    }
    TParamEditorFormBase* shown = form.release();  // the band owns it from here
    shown->SetupEditor(box, connection_, *value, account_, *def);
    shown->ShowValue();
    // OnChange is attached after ShowValue, so the first value shown never counts as a change.
    shown->OnChange = [this](TParamEditorFormBase& changed) { EditorChanged(changed); };
    editors_.push_back(shown);
  }
}

void TfrmParamValuesEditor::EditorChanged(TParamEditorFormBase& editor) {
  ok_->setEnabled(true);
  // CopyValueFrom can raise ValueChanged on the copied editor; the flag lets that nested call
  // enable OK but stops it from copying further.
  if (propagating_) return;
  propagating_ = true;
  // The same parameter type further down keeps the same value.
  bool after = false;
  for (TParamEditorFormBase* other : editors_) {
    // Only editors after the changed one, of the same widget class and parameter type, take its
    // value: with editors A, B and C of one type, a change in B reaches C but not A.
    if (other == &editor) after = true;
    else if (after && typeid(*other) == typeid(editor) && other->Def().ParamType() == editor.Def().ParamType())
      other->CopyValueFrom(editor);
  }
  propagating_ = false;
}

void TfrmParamValuesEditor::accept() {
  for (TParamEditorFormBase* editor : editors_) editor->StoreValue();
  changed_ = true;
  QDialog::accept();
}

bool EditParameterValues(TUserAccount& account, const TConnectionManager& connection, const QString& caption,
                         QWidget* parent) {
  TfrmParamValuesEditor dialog(account, connection, caption, parent);
  // True only after OK, since changed_ is set in accept alone.
  return dialog.exec() == QDialog::Accepted && dialog.Changed();
}

}  // namespace vorlin

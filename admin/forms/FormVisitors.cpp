/*
 * Carries published property values between an object and the widgets of a form, in both
 * directions. Each visitor looks up the widget named like the property, then picks a helper by the
 * widget's class, and the helper branches on the property's kind: ordinal, string, float or string
 * list. A combination with no branch is left alone. Getting may stop with an EConvertError.
 */
#include "admin/forms/FormVisitors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QWidget>

#include <cmath>
#include <optional>
#include <string>

#include "admin/forms/FormControls.h"
#include "common/model/ZMQIni.h"
#include "platform/core/StringList.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

namespace {

// Both conversions go through UTF-8, so Czech text keeps its characters on the way in and out.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// A property counts as a list only when it exposes an object and that object is a TStringList;
// otherwise this returns null and the callers try other kinds.
TStringList* ListOf(TPersistent& instance, const TPropInfo& prop) {
  return prop.GetObject ? dynamic_cast<TStringList*>(prop.GetObject(instance)) : nullptr;
}

// A list as lines of a text control, without the line end after the last line.
QString LinesText(const TStringList& list) {
  QStringList lines;
  for (const std::string& line : list) lines << Q(line);
  return lines.join('\n');
}

std::string FieldName(const QWidget& control) {
  const QString name = control.accessibleName().trimmed();
  return S(name.isEmpty() ? control.objectName() : name);
}

// The message stays in English here. ErrorText later matches it without anchors, so it is still
// translated behind the field-name prefix.
[[noreturn]] void RefuseValue(const QWidget& control, const std::string& message) {
  throw EConvertError(FieldName(control) + ": " + message);
}

// The ordinal value for a property; text of a char property gives its first
// character, empty text gives 0.
std::string OrdinalText(const TPersistent& instance, const TPropInfo& prop) {
  const int64_t value = prop.GetOrd(instance);
  // Example: a char property holding 65 shows as A, and one holding 0 shows as an empty edit
  // instead of a control character.
  if (prop.Kind == TTypeKind::tkChar) return value ? std::string(1, static_cast<char>(value)) : std::string();
  return std::to_string(value);
}

int64_t OrdinalFromEdit(const QLineEdit& edit, const TPropInfo& prop) {
  const std::string text = Trim(S(edit.text()));
  // Only the first byte of the trimmed text counts, read as unsigned so that a byte above 127
  // stays positive; the rest of the text is dropped.
  if (prop.Kind == TTypeKind::tkChar) return text.empty() ? 0 : static_cast<unsigned char>(text[0]);
  // Empty text is taken as 0 without parsing, and it is not checked against a TNumberEdit's range
  // either.
  if (text.empty()) return 0;
  int64_t value = 0;
  try {
    value = Visited_OrdinalFromText(prop, text);
  } catch (const EConvertError& e) {
    RefuseValue(edit, e.what());
  }
  // Only a TNumberEdit has a range. Example: with a range of 1 to 10, the text 12 is refused with
  // '12' is not within 1 and 10, which ErrorText turns into the Czech rozsah wording.
  if (const auto* number = dynamic_cast<const TNumberEdit*>(&edit);
      number && (value < number->Minimum() || value > number->Maximum()))
    RefuseValue(edit, "'" + text + "' is not within " + std::to_string(number->Minimum()) + " and " +
                          std::to_string(number->Maximum()));
  return value;
}

double FloatFromText(const QWidget& control, const QString& text) {
  const std::string trimmed = Trim(S(text));
  if (trimmed.empty()) return 0;
  const std::optional<double> value = SettingsTextToFloat(trimmed);
  if (!value) RefuseValue(control, "'" + trimmed + "' is not a valid floating point value");
  return *value;
}

// ---- put --------------------------------------------------------------------

void PutToMemo(QPlainTextEdit& memo, TPersistent& instance, const TPropInfo& prop) {
  // A memo has no float branch, so a float property leaves it unchanged.
  if (prop.IsOrdinal()) memo.setPlainText(Q(OrdinalText(instance, prop)));
  else if (prop.IsString() || prop.IsWideString()) memo.setPlainText(Q(prop.GetStr(instance)));
  else if (TStringList* list = ListOf(instance, prop)) memo.setPlainText(LinesText(*list));
}

void PutToEdit(QLineEdit& edit, TPersistent& instance, const TPropInfo& prop) {
  if (prop.IsOrdinal()) edit.setText(Q(OrdinalText(instance, prop)));
  else if (prop.IsString() || prop.IsWideString()) edit.setText(Q(prop.GetStr(instance)));
  else if (prop.IsFloat()) edit.setText(Q(FloatToSettingsText(prop.GetFloat(instance))));
  else if (TStringList* list = ListOf(instance, prop)) edit.setText(LinesText(*list));
}

void PutToSpin(QSpinBox& spin, TPersistent& instance, const TPropInfo& prop) {
  if (prop.IsOrdinal()) spin.setValue(static_cast<int>(prop.GetOrd(instance)));
  else if (prop.IsString() || prop.IsWideString()) spin.setValue(Q(prop.GetStr(instance)).toInt());
  else if (prop.IsFloat()) spin.setValue(static_cast<int>(std::lround(prop.GetFloat(instance))));
}

void PutToCombo(QComboBox& combo, TPersistent& instance, const TPropInfo& prop) {
  if (prop.IsOrdinal()) {
    combo.setCurrentIndex(static_cast<int>(prop.GetOrd(instance)));
  } else if (prop.IsString() || prop.IsWideString()) {
    const QString text = Q(prop.GetStr(instance));
    // An editable combo shows the text as it is. A fixed combo selects the item of exactly that
    // text, and findText's -1 for an absent text leaves no item selected.
    if (combo.isEditable()) combo.setEditText(text);
    else combo.setCurrentIndex(combo.findText(text));
  } else if (prop.IsFloat()) {
    combo.setEditText(Q(FloatToSettingsText(prop.GetFloat(instance))));
  }
}

void PutToCheck(QCheckBox& check, TPersistent& instance, const TPropInfo& prop) {
  if (prop.IsOrdinal()) check.setChecked(prop.GetOrd(instance) != 0);
  else if (prop.IsString() || prop.IsWideString()) check.setChecked(!prop.GetStr(instance).empty());
  else if (prop.IsFloat()) check.setChecked(prop.GetFloat(instance) != 0);
}

void PutToRadioGroup(TRadioGroup& group, TPersistent& instance, const TPropInfo& prop) {
  if (prop.IsOrdinal()) group.SetItemIndex(static_cast<int>(prop.GetOrd(instance)));
  else if (prop.IsString() || prop.IsWideString()) group.SetItemIndex(group.IndexOf(Q(prop.GetStr(instance))));
  else if (prop.IsFloat()) group.SetItemIndex(static_cast<int>(std::lround(prop.GetFloat(instance))));
}

// ---- get --------------------------------------------------------------------

void SetText(TPersistent& instance, const TPropInfo& prop, const QString& text) {
  // A list property takes the whole text through its own SetText; any other property takes it as a
  // string.
  if (TStringList* list = ListOf(instance, prop)) list->SetText(S(text));
  else prop.SetStr(instance, S(text));
}

void GetFromEdit(QLineEdit& edit, TPersistent& instance, const TPropInfo& prop) {
  if (prop.IsOrdinal()) prop.SetOrd(instance, OrdinalFromEdit(edit, prop));
  else if (prop.IsFloat()) prop.SetFloat(instance, FloatFromText(edit, edit.text()));
  else if (prop.IsString() || prop.IsWideString() || ListOf(instance, prop)) SetText(instance, prop, edit.text());
}

void GetFromMemo(QPlainTextEdit& memo, TPersistent& instance, const TPropInfo& prop) {
  // A memo only gives back text and list properties, so an ordinal it was filled with is not read
  // back.
  if (prop.IsString() || prop.IsWideString() || ListOf(instance, prop)) SetText(instance, prop, memo.toPlainText());
}

void GetFromSpin(QSpinBox& spin, TPersistent& instance, const TPropInfo& prop) {
  if (prop.IsOrdinal()) prop.SetOrd(instance, spin.value());
  else if (prop.IsString() || prop.IsWideString()) prop.SetStr(instance, std::to_string(spin.value()));
  else if (prop.IsFloat()) prop.SetFloat(instance, spin.value());
}

void GetFromCombo(QComboBox& combo, TPersistent& instance, const TPropInfo& prop) {
  if (prop.IsOrdinal()) prop.SetOrd(instance, combo.currentIndex());
  else if (prop.IsString() || prop.IsWideString()) prop.SetStr(instance, S(combo.currentText()));
  else if (prop.IsFloat()) prop.SetFloat(instance, FloatFromText(combo, combo.currentText()));
}

void GetFromCheck(QCheckBox& check, TPersistent& instance, const TPropInfo& prop) {
  if (prop.IsOrdinal()) prop.SetOrd(instance, check.isChecked() ? 1 : 0);
  else if (prop.IsString() || prop.IsWideString()) prop.SetStr(instance, check.isChecked() ? "T" : "");
  else if (prop.IsFloat()) prop.SetFloat(instance, check.isChecked() ? 1 : 0);
}

void GetFromRadioGroup(TRadioGroup& group, TPersistent& instance, const TPropInfo& prop) {
  // With nothing selected, the ordinal becomes -1 and the text becomes empty, because ItemText
  // returns an empty string for an index outside the items.
  if (prop.IsOrdinal()) prop.SetOrd(instance, group.ItemIndex());
  else if (prop.IsString() || prop.IsWideString()) prop.SetStr(instance, S(group.ItemText(group.ItemIndex())));
}

}  // namespace

// findChildren searches the whole widget tree below form, not only direct children, and the first
// match in its order wins. Example: a property named Port finds a widget named port.
QWidget* FindFormControl(QWidget& form, std::string_view name) {
  const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  for (QWidget* child : form.findChildren<QWidget*>())
    if (child->objectName().compare(wanted, Qt::CaseInsensitive) == 0) return child;
  return nullptr;
}

void tFormPutVisitor::VisitProperty(TPersistent& instance, const TPropInfo& prop) {
  QWidget* control = FindFormControl(Form, prop.Name);
  if (!control) return;
  // TNumberEdit is a QLineEdit and QPlainTextEdit is no QLineEdit, so the
  // order of the tests does not matter.
  if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) PutToMemo(*memo, instance, prop);
  else if (auto* edit = qobject_cast<QLineEdit*>(control)) PutToEdit(*edit, instance, prop);
  else if (auto* spin = qobject_cast<QSpinBox*>(control)) PutToSpin(*spin, instance, prop);
  else if (auto* combo = qobject_cast<QComboBox*>(control)) PutToCombo(*combo, instance, prop);
  else if (auto* check = qobject_cast<QCheckBox*>(control)) PutToCheck(*check, instance, prop);
  else if (auto* group = dynamic_cast<TRadioGroup*>(control)) PutToRadioGroup(*group, instance, prop);
}

void tFormGetVisitor::VisitProperty(TPersistent& instance, const TPropInfo& prop) {
  QWidget* control = FindFormControl(Form, prop.Name);
  if (!control) return;
  // Uses the same dispatch as the put visitor. A refused value throws out of this call, and the
  // properties visited before it are not restored.
  if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) GetFromMemo(*memo, instance, prop);
  else if (auto* edit = qobject_cast<QLineEdit*>(control)) GetFromEdit(*edit, instance, prop);
  else if (auto* spin = qobject_cast<QSpinBox*>(control)) GetFromSpin(*spin, instance, prop);
  else if (auto* combo = qobject_cast<QComboBox*>(control)) GetFromCombo(*combo, instance, prop);
  else if (auto* check = qobject_cast<QCheckBox*>(control)) GetFromCheck(*check, instance, prop);
  else if (auto* group = dynamic_cast<TRadioGroup*>(control)) GetFromRadioGroup(*group, instance, prop);
}

void Visited_PutToControls(TPersistent& obj, QWidget& form) {
  tFormPutVisitor visitor(form);
  AcceptVisitor(obj, visitor);
}

// An EConvertError from a refused field passes through to the caller.
void Visited_GetFromControls(TPersistent& obj, QWidget& form) {
  tFormGetVisitor visitor(form);
  AcceptVisitor(obj, visitor);
}

}  // namespace vorlin

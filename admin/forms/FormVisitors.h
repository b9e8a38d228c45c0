// Moving published properties into and out of a form: each property goes
// to the form's child widget of the same objectName (letters compared
// regardless of case); a property without such a widget is skipped, and so
// is a widget of a kind the visitors do not know.
//
//   widget            put (property -> widget)          get (widget -> property)
//   QPlainTextEdit    number, text, list's lines        text, lines into the list
//   QLineEdit         number (a char property as its    number (empty: 0), the first
//                     character), text, float, list     character, text, float, list
//   QSpinBox          number, text as a number          number, its text
//   QComboBox         index; text: the item of that     index; text: the current text
//                     text (or the edit text)
//   QCheckBox         checked when non-zero / not       1 or 0; "T" or empty; 1.0 or 0.0
//                     empty
//   TRadioGroup       index; the item of that text;     index; the selected item's text
//                     a float rounded to an index
//
// Getting refuses text that is not a number for a number or float property,
// and a TNumberEdit's number outside its range, with EConvertError naming the
// field (its accessible name, else its objectName); the property keeps its
// value then, and the caller is expected to discard the whole transfer.
#pragma once

#include <string_view>

#include "common/model/ZMVisited.h"
#include "platform/core/Persistent.h"

class QWidget;

namespace vorlin {

class tFormPutVisitor : public tPublishedPropertyVisitor {
 public:
  explicit tFormPutVisitor(QWidget& form) : Form(form) {}
  void VisitProperty(TPersistent& instance, const TPropInfo& prop) override;

 private:
  QWidget& Form;
};

class tFormGetVisitor : public tPublishedPropertyVisitor {
 public:
  explicit tFormGetVisitor(QWidget& form) : Form(form) {}
  void VisitProperty(TPersistent& instance, const TPropInfo& prop) override;

 private:
  QWidget& Form;
};

void Visited_PutToControls(TPersistent& obj, QWidget& form);
void Visited_GetFromControls(TPersistent& obj, QWidget& form);

// The form's child widget of that objectName, letters regardless of case; none.
QWidget* FindFormControl(QWidget& form, std::string_view name);

// Implemented by editor forms: AssignToForm fills the form from an element,
// AssignFromForm takes the form's values into it (and may raise, refusing
// the values).
class IZMPropertyEditor {
 public:
  virtual ~IZMPropertyEditor() = default;
  virtual void AssignFromForm(TPersistent& element, QWidget& form) = 0;
  virtual void AssignToForm(TPersistent& element, QWidget& form) = 0;
};

}  // namespace vorlin

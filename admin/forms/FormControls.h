// Controls of the administration program's forms that Qt has no exact
// counterpart for: a titled group of radio buttons that is one value (the
// selected item's index), and a one-line edit for a whole number within a
// range. The form visitors move property values into and out of both.
#pragma once

#include <QGroupBox>
#include <QLineEdit>
#include <QStringList>

#include <cstdint>
#include <vector>

class QButtonGroup;
class QRadioButton;

namespace vorlin {

class TRadioGroup : public QGroupBox {
 public:
  TRadioGroup(const QString& title, const QStringList& items, QWidget* parent = nullptr);

  int Count() const { return static_cast<int>(buttons_.size()); }
  QString ItemText(int index) const;
  // The index of the item with that text; -1.
  int IndexOf(const QString& text) const;
  // The selected item; -1 when none is.
  int ItemIndex() const;
  // An index outside the items selects none.
  void SetItemIndex(int index);

 private:
  QButtonGroup* group_;
  std::vector<QRadioButton*> buttons_;
};

// The text is a number from Minimum to Maximum; the form visitors refuse
// anything else with a message that names the field by its accessible name.
class TNumberEdit : public QLineEdit {
 public:
  TNumberEdit(int64_t minimum, int64_t maximum, QWidget* parent = nullptr);
  int64_t Minimum() const { return minimum_; }
  int64_t Maximum() const { return maximum_; }

 private:
  int64_t minimum_, maximum_;
};

// Widens every one-line edit inside form (those of combo boxes and number
// edits aside) to its text, at least minChars and at most maxChars average
// characters wide, so that the values shown are not cut off.
void FitLineEditsToText(QWidget& form, int minChars, int maxChars);

}  // namespace vorlin

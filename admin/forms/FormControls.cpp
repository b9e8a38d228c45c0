/*
 * Implements the radio group and the number edit, and widens a form's one-line edits to fit their
 * contents. The radio group gives each button the id of its position, so the button group's
 * checked id is the selected item's index.
 */
#include "admin/forms/FormControls.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vorlin {

TRadioGroup::TRadioGroup(const QString& title, const QStringList& items, QWidget* parent)
    : QGroupBox(title, parent), group_(new QButtonGroup(this)) {
  auto* layout = new QVBoxLayout(this);
  for (const QString& item : items) {
    auto* button = new QRadioButton(item, this);
    // Count() is read before the push_back, so the ids run 0, 1, 2... in item order and
    // checkedId() equals the index.
    group_->addButton(button, Count());
    buttons_.push_back(button);
    layout->addWidget(button);
  }
}

QString TRadioGroup::ItemText(int index) const {
  return index >= 0 && index < Count() ? buttons_[static_cast<size_t>(index)]->text() : QString();
}

int TRadioGroup::IndexOf(const QString& text) const {
  for (int i = 0; i < Count(); ++i)
    if (ItemText(i) == text) return i;
  return -1;
}

int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
  if (index >= 0 && index < Count()) {
    buttons_[static_cast<size_t>(index)]->setChecked(true);
    return;
  }
  // An exclusive group keeps one button checked; clearing needs it open.
  group_->setExclusive(false);
  for (QRadioButton* button : buttons_) button->setChecked(false);
  group_->setExclusive(true);
}

TNumberEdit::TNumberEdit(int64_t minimum, int64_t maximum, QWidget* parent)
    : QLineEdit(parent), minimum_(minimum), maximum_(maximum) {}

void FitLineEditsToText(QWidget& form, int minChars, int maxChars) {
  const int character = form.fontMetrics().averageCharWidth();
  for (QLineEdit* edit : form.findChildren<QLineEdit*>()) {
    if (qobject_cast<QComboBox*>(edit->parentWidget()) || dynamic_cast<TNumberEdit*>(edit)) continue;
    // The edit's width is the text's pixel width plus four average characters of margin, clamped
    // to the given range, so minChars must not exceed maxChars. Example: with characters 7 pixels
    // wide and a range of 10 to 60 characters, a 100-pixel text asks for 128, which lies within 70
    // to 420.
    const int text = edit->fontMetrics().horizontalAdvance(edit->text()) + 4 * character;
    edit->setMinimumWidth(std::clamp(text, minChars * character, maxChars * character));
  }
}

}  // namespace vorlin

// Answers the message box that the code under test opens next, as a user
// would, and keeps its text.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <vector>

namespace vorlin::testing {

class ModalAnswer {
 public:
  // Watches for a visible message box until one is answered with button.
  explicit ModalAnswer(QMessageBox::StandardButton button) : timer_(std::make_unique<QTimer>()) {
    QObject::connect(timer_.get(), &QTimer::timeout, [this, button] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible()) continue;
        text_ = box->text();
        ++answered_;
        box->button(button)->click();
        timer_->stop();
        return;
      }
    });
    timer_->start(10);
  }

  // The text of the box answered; empty when none was.
  const QString& Text() const { return text_; }
  int Answered() const { return answered_; }

 private:
  std::unique_ptr<QTimer> timer_;
  QString text_;
  int answered_ = 0;
};

}  // namespace vorlin::testing

namespace vorlin::testing {

// Answers the message boxes that come next, one button each in order, and
// keeps their texts.
class ModalAnswers {
 public:
  explicit ModalAnswers(std::vector<QMessageBox::StandardButton> buttons)
      : buttons_(std::move(buttons)), timer_(std::make_unique<QTimer>()) {
    QObject::connect(timer_.get(), &QTimer::timeout, [this] {
      if (texts_.size() >= buttons_.size()) return;
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        // Boxes on the stack may reuse an address: the mark lives in the box.
        if (!box || !box->isVisible() || box->property("answered").toBool()) continue;
        box->setProperty("answered", true);
        texts_.push_back(box->text());
        box->button(buttons_[texts_.size() - 1])->click();
        return;
      }
    });
    timer_->start(10);
  }

  const std::vector<QString>& Texts() const { return texts_; }

 private:
  std::vector<QMessageBox::StandardButton> buttons_;
  std::unique_ptr<QTimer> timer_;
  std::vector<QString> texts_;
};

}  // namespace vorlin::testing

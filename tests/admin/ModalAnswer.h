// Answers the message box that the code under test opens next, as a user
// would, and keeps its text.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <memory>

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

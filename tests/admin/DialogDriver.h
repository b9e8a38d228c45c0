// Drives the next modal dialog of a class that the code under test opens,
// as a user would: the action fills in and closes it.
#pragma once

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

namespace vorlin::testing {

template <class Dialog>
class DialogDriver {
 public:
  explicit DialogDriver(std::function<void(Dialog&)> action) : timer_(std::make_unique<QTimer>()) {
    QObject::connect(timer_.get(), &QTimer::timeout, [this, action] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = dynamic_cast<Dialog*>(widget);
        if (!dialog || !dialog->isVisible()) continue;
        timer_->stop();
        ++driven_;
        action(*dialog);
        return;
      }
    });
    timer_->start(10);
  }

  int Driven() const { return driven_; }

 private:
  std::unique_ptr<QTimer> timer_;
  int driven_ = 0;
};

}  // namespace vorlin::testing

namespace vorlin::testing {

// Lets the event loop run until done() holds or about two seconds passed.
inline void ProcessEventsUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 200 && !done(); ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(10);
  }
}

}  // namespace vorlin::testing

// The administration program's main window. For now it offers the settings
// of the application folder; the model and account editing come later.
#pragma once

#include <QMainWindow>

#include <string>

namespace vorlin {

class TAdminMainWindow : public QMainWindow {
 public:
  // folder: the application folder, whose "vorlin.ini" the settings edit.
  explicit TAdminMainWindow(std::string folder);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void EditSettings();

  std::string folder_;
};

}  // namespace vorlin

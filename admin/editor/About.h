// The about box: the program's name, its file version and the version of
// the model files it writes.
#pragma once

#include <QDialog>

namespace vorlin {

class TFormAbout : public QDialog {
 public:
  TFormAbout(int modelFileVersion, QWidget* parent = nullptr);
};

}  // namespace vorlin

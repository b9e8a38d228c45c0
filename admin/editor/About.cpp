/*
 * Builds a fixed-size about box with a centred title and subtitle, the build text from
 * VORLIN_VERSION_TEXT and the model file version the caller passes in, and a single default OK
 * button that accepts the dialog.
 */
#include "admin/editor/About.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorlin {

TFormAbout::TFormAbout(int modelFileVersion, QWidget* parent) : QDialog(parent) {
  setObjectName("TFormAbout");
  setWindowTitle("O programu");
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel("<b><font color=\"blue\">Editor uživatelských účtů</font></b>");
  title->setAlignment(Qt::AlignCenter);
  layout->addWidget(title);
  auto* subtitle = new QLabel("aplikace Vorlin");
  subtitle->setAlignment(Qt::AlignCenter);
  layout->addWidget(subtitle);
  auto* build = new QLabel(QString("kompilace %1").arg(VORLIN_VERSION_TEXT));
  build->setObjectName("lblBuild");
  layout->addWidget(build);
  auto* idt = new QLabel(QString("verze IDT: %1").arg(modelFileVersion));
  idt->setObjectName("lblIdtVersion");
  layout->addWidget(idt);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
  // SetFixedSize pins the dialog to the layout's size hint, so it cannot be resized and follows
  // only the labels' text.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace vorlin

// Editors of a table column's layout, embedded in the evidence item and
// detail page editors (never dialogs of their own).
//
// TfrmEdColumnTitle edits the header cell of a column: alignments,
// background colour and caption. Its controls are named after the title's
// properties, so the form visitors move the values.
#pragma once

#include <QWidget>

class QComboBox;

namespace vorlin {

class THTMLTableColumnTitle;

// The items of the alignment boxes, in the order of the alignment values.
QStringList HorizontalAlignItems();  // "haDefault", "haLeft", "haRight", "haCenter"
QStringList VerticalAlignItems();    // "haVDefault", "haTop", "haMiddle", "haBottom", "haBaseline"
// The items of the background colour boxes: an empty entry, then the
// sixteen colour names a browser knows.
QStringList BackgroundColorItems();

class TfrmEdColumnTitle : public QWidget {
 public:
  explicit TfrmEdColumnTitle(QWidget* parent = nullptr);

  void ShowTitle(THTMLTableColumnTitle& title);
  void StoreTitle(THTMLTableColumnTitle& title);

  QComboBox& AlignBox() const { return *align_; }

 private:
  QComboBox* align_;
};

}  // namespace vorlin

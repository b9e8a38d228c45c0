// TfrmEdColumn edits one column of a table producer: its field name (read
// only), alignments, background colour and custom cell attributes, and,
// under "Titulek", its header cell. Choosing the column's alignment also
// chooses it for the title, as a heading usually sits like its cells.
#pragma once

#include <QWidget>

namespace vorlin {

class THTMLTableColumn;
class TfrmEdColumnTitle;

class TfrmEdColumn : public QWidget {
 public:
  explicit TfrmEdColumn(QWidget* parent = nullptr);

  void ShowColumn(THTMLTableColumn& column);
  void StoreColumn(THTMLTableColumn& column);

  TfrmEdColumnTitle& TitleEditor() const { return *title_; }

 private:
  // The column's own controls apart from the title's, whose names repeat
  // the column's (Align, VAlign, BgColor).
  QWidget* cell_;
  TfrmEdColumnTitle* title_;
};

}  // namespace vorlin

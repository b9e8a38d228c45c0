// TfrmEdColumnAttribute edits what one column of a list or detail page
// shows and where it links (TZMQHTMLTableColumnAttribute), embedded in the
// evidence item and detail page editors.
//
// The editor is bound to the evidence item whose detail pages, switches and
// actions a column may link to, in list mode (a list's columns, which may
// be hidden or identify the row) or fields mode (the fields of a page).
// Controls named after the attribute's properties are moved by the form
// visitors; the links come from the detail and action boxes: the detail box
// offers detail switches while "Rozcestník " is checked, detail pages
// otherwise. One page per column kind shows the kind's settings; the kind
// itself follows from the stored values, never from the page shown.
#pragma once

#include <QWidget>

#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTabWidget;

namespace vorlin {

class TEvidenceItem;
class TZMQHTMLTableColumnAttribute;

enum class TColumnAttributeMode { camList, camFields };

class TfrmEdColumnAttribute : public QWidget {
 public:
  explicit TfrmEdColumnAttribute(QWidget* parent = nullptr);

  // item may be null: the link boxes and the BLOB type are then disabled.
  void Bind(const TEvidenceItem* item, TColumnAttributeMode mode);
  void ShowAttribute(TZMQHTMLTableColumnAttribute& attribute);
  // The controls' values into attribute; its links are replaced by the
  // boxes' choices.
  void StoreAttribute(TZMQHTMLTableColumnAttribute& attribute);

  QTabWidget& KindPages() const { return *pages_; }

 private:
  QWidget* BuildValuePage();
  QWidget* BuildBlobPage();
  QWidget* BuildDetailPage();
  QWidget* BuildActionPage();
  QWidget* BuildScriptPage();
  void FillDetailBox(bool switches);
  void BlobTypeChanged();
  void KindPageChanged(int index);

  const TEvidenceItem* item_ = nullptr;
  // The shown attribute's links, selected again when the detail box is refilled.
  std::string shownPageId_, shownSwitchId_;
  QTabWidget* pages_;
  QCheckBox* transliterate_;
  QComboBox* blobType_;
  QLineEdit* blobFileExt_;
  QComboBox* detailBox_;
  QCheckBox* detailSwitch_;
  QComboBox* actionBox_;
  QCheckBox* isVisible_;
  QCheckBox* rowIdentifier_;
};

}  // namespace vorlin

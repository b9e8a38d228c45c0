// The list search dialog: finds an object of a caller's list by the text of
// one or all of the properties offered, whole value, any part or start,
// upwards or downwards, with or without regard to case.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>

#include <functional>
#include <string>
#include <vector>

#include "common/model/ZMSearchVisited.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vorlin {

extern const char* const kRecordNotFound;  // "Požadovaný záznam nenalezen"

// "a;\"b c\";d" -> a, b c, d: items separated by ';', a quoted item may hold blanks.
std::vector<std::string> SplitSemicolonList(const std::string& text);

struct TListFindRequest {
  std::string Caption;
  std::string PropNames;  // ';'-separated, in the order of the labels
  std::string Labels;     // ';'-separated, quoted items may hold blanks
  std::vector<TPersistent*> Objects;
  // The caller's current index; without it the last found index is used.
  std::function<int()> CurrentIndex;
  // Runs with the index of each object found.
  std::function<void(int index)> Found;
  // Where the object found is shown on the screen (after Found ran), so that
  // the dialog moves off it; none keeps the dialog where it is.
  std::function<QRect()> FoundRect;
};

// Where a dialog with the window rectangle dialog goes so that it does not
// cover anchor, on a screen of height screenHeight: where it is when they do
// not meet; else directly above the anchor when there is room, else directly
// below, else beside it (left when there is room, else at its right edge),
// keeping its top.
QPoint PositionOffAnchor(const QRect& dialog, const QRect& anchor, int screenHeight);

class TListFindDlg : public QDialog {
 public:
  // searchText and propName: the last search's, shown at the start.
  TListFindDlg(TListFindRequest request, const std::string& searchText, const std::string& propName,
               QWidget* parent = nullptr);

  // The search from the first (downwards) or last object, that one included;
  // the index found, -1 after "not found" was shown.
  int FindFirst();
  // The search from the current index, that one excluded.
  int FindNext();

  std::string SearchText() const;
  // The chosen property; empty for all of them.
  std::string PropName() const;

 private:
  TFindInstanceQuery Query() const;
  bool Downwards() const;
  int Search(int start);
  void MoveOffFound();
  void TextChanged();

  TListFindRequest request_;
  std::vector<std::string> propNames_;
  int lastFound_ = -1;
  QLineEdit* text_;
  QComboBox* mode_;
  QComboBox* field_;
  QRadioButton* up_;
  QCheckBox* caseSensitive_;
  QPushButton* first_;
  QPushButton* next_;
};

// Shows the dialog modally; searchText and propName come back as the user
// left them, for the next search.
void ShowListFind(TListFindRequest request, std::string& searchText, std::string& propName, QWidget* parent);

}  // namespace vorlin

// A list view bound to one model list: one row per element (the element is
// the row's data), the caption from the element's column 0 and the further
// columns from GetColumnText, optional check boxes from GetChecked, an
// optional filter, in-place editing of the caption, and an order that the
// user may change by clicking column headers. What happens is told to the
// owner through four callbacks, each given the frame and the element.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace vorlin {

class T_V_AbstractDataList;
class T_V_DataElement;

class TFrameEditDataList : public QWidget {
 public:
  using Notify = std::function<void(TFrameEditDataList& frame, T_V_DataElement* element)>;
  // Negative, zero or positive; the fixed order of a list without sortable headers.
  using Order = std::function<int(const T_V_DataElement& a, const T_V_DataElement& b)>;

  struct Column {
    QString Title;
    int Width;
  };

  explicit TFrameEditDataList(QWidget* parent = nullptr);

  // The selection changed (element none when the list became empty).
  Notify OnSelectionChanged;
  // An element is about to be deleted; raising stops the deletion.
  Notify OnAboutToDelete;
  // A new element was created, edited and added.
  Notify OnCreated;
  // An element was edited, its caption edited in place or its check box changed.
  Notify OnEdited;

  void SetColumns(const std::vector<Column>& columns);
  void SetCheckBoxes(bool value) { checkBoxes_ = value; }
  // The text of a cell; without it, the element's GetColumnText.
  void SetCellText(std::function<std::string(const T_V_DataElement&, int column)> cellText) {
    cellText_ = std::move(cellText);
  }
  // Decides per element whether it is shown, while filtering is on.
  void SetFilter(std::function<bool(const T_V_DataElement&)> filter) { filter_ = std::move(filter); }
  void SetFiltered(bool value);
  // A fixed order (no sortable headers).
  void SetOrder(Order order) { order_ = std::move(order); }
  // Header clicks sort by the clicked column's text (locale-aware), ties by
  // tieBreak; a second click on the same column reverses the order.
  void SetSortableHeaders(Order tieBreak);
  // 0: unsorted; otherwise plus or minus (column index + 1), minus descending.
  int SortState() const { return sortState_; }
  void SortByColumn(int column);

  // Fills the rows from list (none empties the view) and selects the first.
  void Bind(T_V_AbstractDataList* list);
  T_V_AbstractDataList* List() const { return list_; }
  // Rebuilds the rows, keeping the selected element when it is still shown.
  void Refresh();
  // The texts of the selected element's row again.
  void RefreshSelected();

  T_V_DataElement* Selected() const;
  // Selects the element's row and scrolls it into view; false when not shown.
  bool Select(const T_V_DataElement* element);
  // The shown elements, in row order.
  std::vector<T_V_DataElement*> Elements() const;

  // Creates an element of the list's item class with a new identity, adds it
  // and opens its editor; a cancelled editor deletes it again. Returns the
  // element kept; none when cancelled.
  T_V_DataElement* NewElement();
  // Asks, then deletes the selected element through the model and selects
  // the previous row (the next when the first went). False when not done.
  bool DeleteSelected();
  // Opens the selected element's editor; true when it ended with OK.
  bool EditSelected();
  // Starts in-place editing of the selected row's caption.
  void EditSelectedCaption();

  QTreeWidget& View() const { return *view_; }
  // The width of all columns together, with the frame.
  int ColumnsWidth() const;

 private:
  QTreeWidgetItem* AddRow(T_V_DataElement& element);
  void FillRow(QTreeWidgetItem& row, const T_V_DataElement& element) const;
  std::string CellText(const T_V_DataElement& element, int column) const;
  static T_V_DataElement* ElementOf(const QTreeWidgetItem* row);
  void SortRows();
  void FitColumns();
  void ItemChanged(QTreeWidgetItem* row, int column);
  void SelectionChanged();

  QTreeWidget* view_;
  T_V_AbstractDataList* list_ = nullptr;
  std::function<bool(const T_V_DataElement&)> filter_;
  std::function<std::string(const T_V_DataElement&, int column)> cellText_;
  bool filtered_ = false;
  bool checkBoxes_ = false;
  bool filling_ = false;
  Order order_;
  Order tieBreak_;
  bool sortableHeaders_ = false;
  int sortState_ = 0;
};

}  // namespace vorlin

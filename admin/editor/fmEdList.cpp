/*
 * Shows the elements of one bound model list as rows of a flat tree view and keeps the two in
 * step. Each row holds the address of its element, so selection, editing, deletion and sorting go
 * back to the model through ElementOf. Refresh rebuilds every row from the list, and the header
 * state or a fixed order then decides the row order in SortRows. The filling_ flag is raised
 * around every change the code makes to the rows, so that only user actions reach ItemChanged and
 * the OnSelectionChanged callback.
 */
#include "admin/editor/fmEdList.h"

#include <QHeaderView>
#include <QMessageBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include "common/model/V_Objects.h"

namespace vorlin {

namespace {
const char* const kDeleteQuestion = "Vybraný element bude odstraněn. Pokračovat?";
}  // namespace

// The view fills the frame without margins. Rows are single-select, and a caption is edited by the
// edit key or by clicking a row that is already selected.
TFrameEditDataList::TFrameEditDataList(QWidget* parent) : QWidget(parent), view_(new QTreeWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  view_->setRootIsDecorated(false);
  view_->setUniformRowHeights(true);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  connect(view_, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
  connect(view_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int column) { ItemChanged(row, column); });
}

// Column i gets columns[i].Width; the number of titles sets the column count that FillRow and
// FitColumns walk.
void TFrameEditDataList::SetColumns(const std::vector<Column>& columns) {
  QStringList titles;
  for (const Column& column : columns) titles << column.Title;
  view_->setHeaderLabels(titles);
  for (size_t i = 0; i < columns.size(); ++i) view_->setColumnWidth(static_cast<int>(i), columns[i].Width);
}

// Rebuilds at once, so switching filtering on or off shows at the next paint.
void TFrameEditDataList::SetFiltered(bool value) {
  filtered_ = value;
  Refresh();
}

// Does not reorder the rows yet; the initial state 1 (column 0 ascending) takes effect at the next
// SortRows.
void TFrameEditDataList::SetSortableHeaders(Order tieBreak) {
  tieBreak_ = std::move(tieBreak);
  sortableHeaders_ = true;
  view_->header()->setSectionsClickable(true);
  view_->header()->setSortIndicatorShown(true);
  connect(view_->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortByColumn(column); });
  sortState_ = 1;
}

void TFrameEditDataList::SortByColumn(int column) {
  // Clicking the sorted column flips the sign, any other column starts ascending. Example: state 3
  // (column 2 ascending), click column 2 gives -3, click it again gives 3, click column 0 gives 1.
  sortState_ = sortState_ == column + 1 ? -(column + 1) : column + 1;
  // Taken before the rows move so the same element can be selected again afterwards.
  T_V_DataElement* selected = Selected();
  SortRows();
  Select(selected);
}

void TFrameEditDataList::Bind(T_V_AbstractDataList* list) {
  filling_ = true;
  // filling_ stops the selection changes caused by clearing from reaching OnSelectionChanged.
  view_->clear();  // the old rows' elements may be gone with the old list
  filling_ = false;
  list_ = list;
  Refresh();
}

void TFrameEditDataList::Refresh() {
  // Read before clear(), which deletes the rows that the selection is found through.
  T_V_DataElement* selected = Selected();
  filling_ = true;
  view_->clear();
  if (list_) {
    list_->ForEach([this](T_V_DataElement& element) {
      // A row is left out only when filtering is on, a filter is set and the filter rejects the
      // element.
      if (!filtered_ || !filter_ || filter_(element)) AddRow(element);
    });
  }
  SortRows();
  // Falls back to the first row when the old element is gone or nothing was selected; an empty
  // view keeps no selection.
  if (!Select(selected) && view_->topLevelItemCount() > 0) view_->setCurrentItem(view_->topLevelItem(0));
  // Cleared before SelectionChanged, so one rebuild gives exactly one notification, even when the
  // selected element stayed the same.
  filling_ = false;
  FitColumns();
  SelectionChanged();
}

void TFrameEditDataList::FitColumns() {
  // Columns widen to their texts and never narrow: a width the user chose stays.
  for (int column = 0; column < view_->columnCount(); ++column) {
    const int width = view_->columnWidth(column);
    view_->resizeColumnToContents(column);
    if (view_->columnWidth(column) < width) view_->setColumnWidth(column, width);
  }
}

int TFrameEditDataList::ColumnsWidth() const {
  // The frame counts twice, once on each side of the columns.
  int width = view_->frameWidth() * 2;
  for (int column = 0; column < view_->columnCount(); ++column) width += view_->columnWidth(column);
  return width;
}

void TFrameEditDataList::RefreshSelected() {
  if (QTreeWidgetItem* row = view_->currentItem()) {
    // setText inside FillRow emits itemChanged; the flag keeps ItemChanged from treating it as a
    // user edit.
    filling_ = true;
    FillRow(*row, *ElementOf(row));
    filling_ = false;
    FitColumns();
  }
}

T_V_DataElement* TFrameEditDataList::Selected() const {
  const QList<QTreeWidgetItem*> rows = view_->selectedItems();
  // With single selection at most one row is selected, so the first is the only one.
  return rows.isEmpty() ? nullptr : ElementOf(rows.first());
}

// Searches the shown rows linearly by the stored element address; elements hidden by the filter
// are not found.
bool TFrameEditDataList::Select(const T_V_DataElement* element) {
  if (!element) return false;
  for (int i = 0; i < view_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = view_->topLevelItem(i);
    if (ElementOf(row) != element) continue;
    view_->setCurrentItem(row);
    view_->scrollToItem(row);
    return true;
  }
  return false;
}

std::vector<T_V_DataElement*> TFrameEditDataList::Elements() const {
  std::vector<T_V_DataElement*> elements;
  for (int i = 0; i < view_->topLevelItemCount(); ++i) elements.push_back(ElementOf(view_->topLevelItem(i)));
  return elements;
}

T_V_DataElement* TFrameEditDataList::NewElement() {
  if (!list_) return nullptr;
  std::unique_ptr<T_V_DataElement> created = list_->CreateItem();
  created->CreateInstanceID(true);
  // The element joins the model list before its editor opens, and if the editor is cancelled it is
  // removed again through Delete, so no row is ever made for it.
  T_V_DataElement& element = list_->Add(std::move(created));
  if (!element.Edit()) {
    element.Delete();
    return nullptr;
  }
  filling_ = true;
  QTreeWidgetItem* row = AddRow(element);
  filling_ = false;
  SortRows();
  view_->setCurrentItem(row);
  view_->scrollToItem(row);
  if (OnCreated) OnCreated(*this, &element);
  return &element;
}

bool TFrameEditDataList::DeleteSelected() {
  QTreeWidgetItem* row = view_->currentItem();
  T_V_DataElement* element = Selected();
  if (!element) return false;
  if (QMessageBox::question(this, window()->windowTitle(), kDeleteQuestion,
                            QMessageBox::Yes | QMessageBox::Cancel) != QMessageBox::Yes)
    return false;
  if (OnAboutToDelete) OnAboutToDelete(*this, element);
  // The position is taken before the element and its row go, to choose the row that follows it.
  const int index = view_->indexOfTopLevelItem(row);
  element->Delete();
  filling_ = true;
  // takeTopLevelItem only detaches the row, so it is deleted here. The flag keeps the resulting
  // selection change quiet until the single call below.
  delete view_->takeTopLevelItem(index);
  filling_ = false;
  const int count = view_->topLevelItemCount();
  // Selects the row above, or the new first row. Example: with index 0 deleted and 3 rows left,
  // clamp(-1, 0, 2) gives 0; with index 3 deleted, row 2.
  if (count > 0) view_->setCurrentItem(view_->topLevelItem(std::clamp(index - 1, 0, count - 1)));
  SelectionChanged();
  return true;
}

bool TFrameEditDataList::EditSelected() {
  T_V_DataElement* element = Selected();
  // A cancelled editor leaves the row as it was and sends no OnEdited.
  if (!element || !element->Edit()) return false;
  RefreshSelected();
  if (OnEdited) OnEdited(*this, element);
  return true;
}

void TFrameEditDataList::EditSelectedCaption() {
  if (QTreeWidgetItem* row = view_->currentItem()) view_->editItem(row, 0);
}

QTreeWidgetItem* TFrameEditDataList::AddRow(T_V_DataElement& element) {
  auto* row = new QTreeWidgetItem(view_);
  // The row stores the element's address as an integer in column 0's user data and never owns the
  // element; ElementOf casts it back.
  row->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(&element)));
  // Check boxes appear only on rows made while checkBoxes_ is set, so SetCheckBoxes has to come
  // before Bind.
  row->setFlags(row->flags() | Qt::ItemIsEditable | (checkBoxes_ ? Qt::ItemIsUserCheckable : Qt::NoItemFlags));
  FillRow(*row, element);
  return row;
}

void TFrameEditDataList::FillRow(QTreeWidgetItem& row, const T_V_DataElement& element) const {
  for (int column = 0; column < view_->columnCount(); ++column)
    row.setText(column, QString::fromStdString(CellText(element, column)));
  if (checkBoxes_) row.setCheckState(0, element.GetChecked() ? Qt::Checked : Qt::Unchecked);
}

std::string TFrameEditDataList::CellText(const T_V_DataElement& element, int column) const {
  return cellText_ ? cellText_(element, column) : element.GetColumnText(column);
}

T_V_DataElement* TFrameEditDataList::ElementOf(const QTreeWidgetItem* row) {
  return row ? reinterpret_cast<T_V_DataElement*>(row->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

void TFrameEditDataList::SortRows() {
  // The fixed order applies unless sortable headers are on, and then the header state replaces it.
  Order compare = order_;
  if (sortableHeaders_ && sortState_ != 0) {
    // Decodes the state: -3 means column 2, descending.
    const int column = std::abs(sortState_) - 1;
    const bool descending = sortState_ < 0;
    compare = [this, column, descending](const T_V_DataElement& a, const T_V_DataElement& b) {
      int result = QString::fromStdString(CellText(a, column))
                       .localeAwareCompare(QString::fromStdString(CellText(b, column)));
      // Ties on the text go to tieBreak; reversing the result for a descending order reverses the
      // tie order too.
      if (result == 0 && tieBreak_) result = tieBreak_(a, b);
      return descending ? -result : result;
    };
    view_->header()->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  }
  // With neither order, rows stay in the order the list gave them.
  if (!compare) return;
  // Restores the caller's flag instead of clearing it, because Refresh calls this while filling_
  // is already raised.
  const bool wasFilling = filling_;
  filling_ = true;
  QList<QTreeWidgetItem*> rows;
  while (view_->topLevelItemCount() > 0) rows << view_->takeTopLevelItem(0);
  // A stable sort keeps rows that compare equal in their previous order.
  std::stable_sort(rows.begin(), rows.end(), [&compare](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    return compare(*ElementOf(a), *ElementOf(b)) < 0;
  });
  view_->addTopLevelItems(rows);
  filling_ = wasFilling;
}

void TFrameEditDataList::ItemChanged(QTreeWidgetItem* row, int column) {
  // Both the caption and the check box live in column 0, so changes in other columns are ignored.
  if (filling_ || column != 0) return;
  T_V_DataElement* element = ElementOf(row);
  filling_ = true;
  if (checkBoxes_ && (row->checkState(0) == Qt::Checked) != element->GetChecked())
    element->SetChecked(row->checkState(0) == Qt::Checked);
  const std::string text = row->text(0).toStdString();
  if (text != element->GetColumnText(0)) {
    // An emptied caption is taken as a slip: the name stays.
    if (!text.empty()) element->SetColumnText(0, text);
  }
  // Rewrites the row from the element; this puts an emptied caption back to the kept name.
  FillRow(*row, *element);
  filling_ = false;
  // Sent after every user change in column 0, even when an emptied caption was rejected and
  // nothing changed.
  if (OnEdited) OnEdited(*this, element);
}

void TFrameEditDataList::SelectionChanged() {
  if (filling_) return;
  if (OnSelectionChanged) OnSelectionChanged(*this, Selected());
}

}  // namespace vorlin

// The settings dialog: a tree of pages on the left (tvMain), the page area
// in the middle (centerPanel), the buttons on the right: "OK" (default)
// takes every page's values into the store and closes, "&Použít hned" takes
// them and stays open, "Storno" closes without taking them. A refused value
// (ApplySettings raising) is shown and the dialog stays open.
//
// A derived dialog fills the tree (each node carrying its page id, see
// AddNode) and then calls CreatePages, which asks CreatePage for each node
// and fills every page once from the store.
#pragma once

#include <QDialog>

#include <map>
#include <memory>

class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace vorlin {

class IZMPropertyEditor;
class TPersistent;

class TDlgZMSettings : public QDialog {
 public:
  // The store is not owned.
  explicit TDlgZMSettings(TPersistent& store, QWidget* parent = nullptr);
  ~TDlgZMSettings() override;

  TPersistent& Store() const { return store_; }
  QTreeWidget* Tree() const { return tvMain_; }
  // The page of a node; none.
  QWidget* PageOf(QTreeWidgetItem* node) const;
  // The page shown now (the blank placeholder when the node has none).
  QWidget* CurrentPage() const;
  // The first node whose text is that, in tree order; none.
  QTreeWidgetItem* FindNode(const QString& text) const;
  // Shows the node's page.
  void SelectNode(QTreeWidgetItem* node);
  // The page id a node was added with (0: none).
  static int PageIdOf(const QTreeWidgetItem* node);

  // Takes every page's values into the store, in tree order. Throws when a
  // page refuses a value.
  virtual void ApplySettings();
  // The page of a node (the dialog owns it from then on); none in this class.
  virtual std::unique_ptr<QWidget> CreatePage(QTreeWidgetItem* node);

  // "OK" and "&Použít hned": ApplySettings, showing its error; true when it
  // succeeded.
  bool ApplyAndReport();

 protected:
  // A tree node under parent (none: a top node) with its page id (0: none).
  QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& text, int pageId = 0);
  void CreatePages();
  // Every page's values into target, in tree order.
  void TakeFromPages(TPersistent& target);
  // Shows an error to the user.
  virtual void ReportError(const QString& message);

 private:
  void BuildLayout();
  template <typename Visit>
  void ForEachNode(Visit visit) const;

  TPersistent& store_;
  QTreeWidget* tvMain_;
  QStackedWidget* centerPanel_;
  QWidget* blankPage_;
  std::map<QTreeWidgetItem*, QWidget*> pages_;  // owned by centerPanel_
};

}  // namespace vorlin

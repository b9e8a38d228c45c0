/*
 * A settings dialog that keeps a tree of nodes, each tagged with a page id, beside a stack of
 * pages. CreatePages walks the tree once, asks the virtual CreatePage for each node, and fills
 * every editor page from the store. It records each page against its node, so selecting a node
 * shows that page or a blank placeholder. Applying walks the tree again and pulls every editor
 * page's values into the store. ApplyAndReport turns a thrown exception into an error box, so OK
 * closes the dialog only after a clean apply.
 */
#include "admin/settings/ZMSettings.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <exception>

#include "admin/forms/ErrorText.h"
#include "admin/forms/FormVisitors.h"

namespace vorlin {

namespace {
// Stored in column 0 beside the node's text; a node added without AddNode reads back as page id 0
// through toInt.
constexpr int kPageIdRole = Qt::UserRole + 1;
}

// blankPage_ can take centerPanel_ as its parent because centerPanel_ is declared, and so
// constructed, before it.
TDlgZMSettings::TDlgZMSettings(TPersistent& store, QWidget* parent)
    : QDialog(parent),
      store_(store),
      tvMain_(new QTreeWidget(this)),
      centerPanel_(new QStackedWidget(this)),
      blankPage_(new QWidget(centerPanel_)) {
  BuildLayout();
}

TDlgZMSettings::~TDlgZMSettings() = default;

void TDlgZMSettings::BuildLayout() {
  tvMain_->setObjectName("tvMain");
  tvMain_->header()->hide();
  tvMain_->setMinimumWidth(230);
  centerPanel_->setObjectName("centerPanel");
  centerPanel_->addWidget(blankPage_);

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("btnOK");
  ok->setDefault(true);
  auto* applyNow = new QPushButton("&Použít hned", this);
  applyNow->setObjectName("btnApply");
  auto* cancel = new QPushButton("Storno", this);
  cancel->setObjectName("btnCancel");
  connect(ok, &QPushButton::clicked, this, [this] {
    if (ApplyAndReport()) accept();
  });
  connect(applyNow, &QPushButton::clicked, this, [this] { ApplyAndReport(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // setCurrentItem inside SelectNode fires this signal again, but SelectNode then finds the node
  // already current and stops there.
  connect(tvMain_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* node, QTreeWidgetItem*) { SelectNode(node); });

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(applyNow);
  buttons->addWidget(cancel);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(tvMain_);
  layout->addWidget(centerPanel_, 1);
  layout->addLayout(buttons);
}

template <typename Visit>
void TDlgZMSettings::ForEachNode(Visit visit) const {
  // The iterator walks every level in pre-order, so a parent comes before its children; this is
  // the tree order used for creating, finding and applying.
  for (QTreeWidgetItemIterator it(tvMain_); *it; ++it) visit(*it);
}

QTreeWidgetItem* TDlgZMSettings::AddNode(QTreeWidgetItem* parent, const QString& text, int pageId) {
  auto* node = parent ? new QTreeWidgetItem(parent, {text}) : new QTreeWidgetItem(tvMain_, {text});
  node->setData(0, kPageIdRole, pageId);
  return node;
}

int TDlgZMSettings::PageIdOf(const QTreeWidgetItem* node) { return node->data(0, kPageIdRole).toInt(); }

std::unique_ptr<QWidget> TDlgZMSettings::CreatePage(QTreeWidgetItem*) { return nullptr; }

void TDlgZMSettings::CreatePages() {
  QTreeWidgetItem* first = nullptr;
  // Nodes for which CreatePage returns null get no entry in pages_. If no node gets a page, first
  // stays null and the blank page is shown.
  ForEachNode([&](QTreeWidgetItem* node) {
    std::unique_ptr<QWidget> page = CreatePage(node);
    if (!page) return;
    if (auto* editor = dynamic_cast<IZMPropertyEditor*>(page.get())) editor->AssignToForm(store_, *page);
    pages_[node] = page.get();
    // addWidget reparents the page, so centerPanel_ owns it; pages_ only keeps a pointer for
    // lookup.
    centerPanel_->addWidget(page.release());
    if (!first) first = node;
  });
  tvMain_->expandAll();
  tvMain_->setCurrentItem(first);
  SelectNode(first);
}

QWidget* TDlgZMSettings::PageOf(QTreeWidgetItem* node) const {
  const auto it = pages_.find(node);
  return it == pages_.end() ? nullptr : it->second;
}

QWidget* TDlgZMSettings::CurrentPage() const { return centerPanel_->currentWidget(); }

QTreeWidgetItem* TDlgZMSettings::FindNode(const QString& text) const {
  QTreeWidgetItem* found = nullptr;
  ForEachNode([&](QTreeWidgetItem* node) {
    // The !found test keeps the earliest match when several nodes share a text.
    if (!found && node->text(0) == text) found = node;
  });
  return found;
}

void TDlgZMSettings::SelectNode(QTreeWidgetItem* node) {
  QWidget* page = node ? PageOf(node) : nullptr;
  centerPanel_->setCurrentWidget(page ? page : blankPage_);
  if (node && tvMain_->currentItem() != node) tvMain_->setCurrentItem(node);
}

void TDlgZMSettings::TakeFromPages(TPersistent& target) {
  ForEachNode([&](QTreeWidgetItem* node) {
    QWidget* page = PageOf(node);
    // A node without a page yields null, so the cast skips it. If one page throws, the pages
    // before it have already written into target.
    if (auto* editor = dynamic_cast<IZMPropertyEditor*>(page)) editor->AssignFromForm(target, *page);
  });
}

void TDlgZMSettings::ApplySettings() { TakeFromPages(store_); }

bool TDlgZMSettings::ApplyAndReport() {
  try {
    ApplySettings();
    return true;
  } catch (const std::exception& e) {
    ReportError(ErrorText(e));
    return false;
  }
}

void TDlgZMSettings::ReportError(const QString& message) { QMessageBox::critical(this, windowTitle(), message); }

}  // namespace vorlin

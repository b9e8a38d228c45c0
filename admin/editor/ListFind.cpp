/*
 * Implements the dialog that finds a record in a list. It searches the request's objects with
 * Visited_FindInstance, using the text, match mode, field, direction and case chosen by the user.
 * PropNames and Labels are semicolon lists split the same way, so combo entry i+1 (after the
 * all-fields entry) stands for property i. FindFirst starts at one end of the list and FindNext
 * one step from the caller's current index or the last hit. A hit is reported through Found, and
 * the dialog then moves off the rectangle from FoundRect.
 */
#include "admin/editor/ListFind.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <utility>

namespace vorlin {

const char* const kRecordNotFound = "Požadovaný záznam nenalezen";

namespace {
const char* const kAllFields = "<Všechna pole>";
}  // namespace

// Quote characters toggle quoting and are dropped, and a ";" inside quotes is kept. For example,
// a;"b;c"; gives "a", "b;c" and a final "" for the trailing separator. An empty text gives no
// items.
std::vector<std::string> SplitSemicolonList(const std::string& text) {
  std::vector<std::string> items;
  std::string item;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    else if (c == ';' && !quoted) items.push_back(std::exchange(item, {}));
    else item += c;
  }
  if (!item.empty() || (!text.empty() && text.back() == ';')) items.push_back(item);
  return items;
}

TListFindDlg::TListFindDlg(TListFindRequest request, const std::string& searchText, const std::string& propName,
                           QWidget* parent)
    : QDialog(parent), request_(std::move(request)), propNames_(SplitSemicolonList(request_.PropNames)) {
  setObjectName("TListFindDlg");
  setWindowTitle(QString("Vyhledat v seznamu \"%1\"").arg(QString::fromStdString(request_.Caption)));
  auto* form = new QFormLayout(this);
  text_ = new QLineEdit(QString::fromStdString(searchText));
  text_->setObjectName("edText");
  form->addRow("&Hledat", text_);
  mode_ = new QComboBox;
  mode_->setObjectName("cbMode");
  mode_->addItems({"Celé pole", "Jakákoliv část pole", "Začátek pole"});
  // The item order must follow TFindMatchMode, because the index is used as the mode both here and
  // in Query.
  mode_->setCurrentIndex(fmContains);
  form->addRow("&Kde", mode_);

  auto* fields = new QGroupBox(" Prohledávat pole ");
  auto* fieldsLayout = new QHBoxLayout(fields);
  field_ = new QComboBox;
  field_->setObjectName("cbField");
  // Index 0 stands for all fields, which is why property i sits at index i+1.
  field_->addItem(kAllFields);
  for (const std::string& label : SplitSemicolonList(request_.Labels)) field_->addItem(QString::fromStdString(label));
  // When propName is not found, "all fields" stays selected; when a name occurs twice, the later
  // one wins.
  for (size_t i = 0; i < propNames_.size(); ++i)
    if (!propName.empty() && propNames_[i] == propName) field_->setCurrentIndex(static_cast<int>(i) + 1);
  fieldsLayout->addWidget(field_);
  form->addRow(fields);

  auto* direction = new QGroupBox("Směr");
  auto* directionLayout = new QHBoxLayout(direction);
  up_ = new QRadioButton("&Nahoru");
  up_->setObjectName("rbUp");
  auto* down = new QRadioButton("D&olů");
  down->setChecked(true);
  directionLayout->addWidget(up_);
  directionLayout->addWidget(down);
  form->addRow(direction);
  caseSensitive_ = new QCheckBox("&Rozlišovat malá a velká písmena");
  caseSensitive_->setObjectName("chkCase");
  form->addRow(caseSensitive_);

  auto* buttons = new QDialogButtonBox;
  first_ = buttons->addButton("Hledat &první", QDialogButtonBox::ActionRole);
  first_->setObjectName("btnFirst");
  next_ = buttons->addButton("Hledat &další", QDialogButtonBox::ActionRole);
  next_->setObjectName("btnNext");
  buttons->addButton("Storno", QDialogButtonBox::RejectRole);
  connect(first_, &QPushButton::clicked, this, [this] { FindFirst(); });
  connect(next_, &QPushButton::clicked, this, [this] { FindNext(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
  connect(text_, &QLineEdit::textChanged, this, [this] { TextChanged(); });
  // Called once so that the buttons start matching the initial search text.
  TextChanged();
}

void TListFindDlg::TextChanged() {
  first_->setEnabled(!text_->text().isEmpty());
  next_->setEnabled(!text_->text().isEmpty());
}

std::string TListFindDlg::SearchText() const { return text_->text().toStdString(); }

std::string TListFindDlg::PropName() const {
  const int index = field_->currentIndex() - 1;
  // Entry 0 gives -1 and so "" (all fields). An entry whose label has no property name because
  // Labels is longer than PropNames also gives "".
  return index >= 0 && index < static_cast<int>(propNames_.size()) ? propNames_[static_cast<size_t>(index)] : "";
}

bool TListFindDlg::Downwards() const { return !up_->isChecked(); }

TFindInstanceQuery TListFindDlg::Query() const {
  TFindInstanceQuery query;
  query.PropNames = propNames_;
  query.OnlyPropName = PropName();
  query.Text = SearchText();
  query.Mode = static_cast<TFindMatchMode>(mode_->currentIndex());
  query.CaseSensitive = caseSensitive_->isChecked();
  return query;
}

// Searching down starts at index 0 and searching up at the last object.
int TListFindDlg::FindFirst() {
  return Search(Downwards() ? 0 : static_cast<int>(request_.Objects.size()) - 1);
}

int TListFindDlg::FindNext() {
  // The caller's current index is preferred because the user may have moved in the list since the
  // last hit.
  const int current = request_.CurrentIndex ? request_.CurrentIndex() : lastFound_;
  return Search(current + (Downwards() ? 1 : -1));
}

int TListFindDlg::Search(int start) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const int found = Visited_FindInstance(request_.Objects, Query(), start, Downwards());
  QApplication::restoreOverrideCursor();
  if (found < 0) {
    QMessageBox::information(this, windowTitle(), kRecordNotFound);
    return -1;
  }
  // lastFound_ changes only on a hit, so after a failed search FindNext resumes from the previous
  // hit.
  lastFound_ = found;
  if (request_.Found) request_.Found(found);
  MoveOffFound();
  return found;
}

void TListFindDlg::MoveOffFound() {
  if (!request_.FoundRect) return;
  const QRect anchor = request_.FoundRect();
  // A null rectangle means there is nothing to avoid, and the dialog stays where it is.
  if (anchor.isNull()) return;
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  // bottom() is inclusive, so a screen spanning rows 0 to 1079 gives 1080. Without a screen the
  // height is 0, and the "below" placement is then never chosen.
  const int screenHeight = screen ? screen->geometry().bottom() + 1 : 0;
  move(PositionOffAnchor(frameGeometry(), anchor, screenHeight));
}

// Candidates are tried in order: unchanged when there is no overlap, then above the anchor, then
// below it, then left of it, otherwise right. For a dialog 300×200 at (100,100) and an anchor
// spanning rows 150 to 169 on a 1080-row screen, "above" fails (200 ≥ 150) and "below" fits (170 +
// 200 < 1080), giving (100,170).
QPoint PositionOffAnchor(const QRect& dialog, const QRect& anchor, int screenHeight) {
  if (!dialog.intersects(anchor)) return dialog.topLeft();
  if (dialog.height() < anchor.top()) return {dialog.left(), anchor.top() - dialog.height()};
  if (anchor.bottom() + 1 + dialog.height() < screenHeight) return {dialog.left(), anchor.bottom() + 1};
  if (dialog.width() < anchor.left()) return {anchor.left() - dialog.width(), dialog.top()};
  return {anchor.right() + 1, dialog.top()};
}

void ShowListFind(TListFindRequest request, std::string& searchText, std::string& propName, QWidget* parent) {
  TListFindDlg dialog(std::move(request), searchText, propName, parent);
  dialog.exec();
  // The text and field are copied back however the dialog was closed, so the next search starts
  // from them.
  searchText = dialog.SearchText();
  propName = dialog.PropName();
}

}  // namespace vorlin

/*
 * Implements the base dialog for editing one element, the path by which an element's edit reaches
 * such a dialog, and a process-wide cache of catalog names. AssignToForm remembers the element and
 * lets the form visitors fill the controls. The element's model then decides which connection the
 * catalog lists come from. accept runs CanClose and then the close query. BindElement installs a
 * close query that reads the form back into the element, and Visited_EditElement keeps that query
 * only for one exec. TCatalogLists keeps one list per connection kind in static storage.
 */
#include "admin/editor/InetMgrEditorBase.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>
#include <utility>

#include "admin/forms/ErrorText.h"
#include "admin/forms/FormControls.h"
#include "common/model/ObjModel.h"
#include "platform/db/Connection.h"

namespace vorlin {

// ---- the editor base --------------------------------------------------------------

TfrmInetMgrEditorBase::TfrmInetMgrEditorBase(QWidget* parent) : QDialog(parent), client_(new QWidget) {
  auto* layout = new QHBoxLayout(this);
  // The stretch factor 1 gives the client area all extra width, leaving the button panel at its
  // natural size.
  layout->addWidget(client_, 1);
  buttonPanel_ = new QVBoxLayout;
  auto* ok = new QPushButton("OK");
  ok->setObjectName("btnOK");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Storno");
  cancel->setObjectName("btnCancel");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttonPanel_->addWidget(ok);
  buttonPanel_->addWidget(cancel);
  buttonPanel_->addStretch(1);
  layout->addLayout(buttonPanel_);
}

void TfrmInetMgrEditorBase::AssignToForm(TPersistent& element, QWidget& form) {
  // current_ is set before the visitors run, so CurrentModel already sees this element while the
  // controls are being filled.
  current_ = &element;
  Visited_PutToControls(element, form);
}

void TfrmInetMgrEditorBase::AssignFromForm(TPersistent& element, QWidget& form) {
  Visited_GetFromControls(element, form);
}

TfrmInetMgrEditorBase::TCloseQuery TfrmInetMgrEditorBase::SetCloseQuery(TCloseQuery query) {
  // The previous query is returned so that a caller can restore it after its own use.
  return std::exchange(closeQuery_, std::move(query));
}

void TfrmInetMgrEditorBase::accept() {
  // Either refusal leaves the dialog open; QDialog::accept runs only when CanClose and the query,
  // if any, both agree.
  if (!CanClose()) return;
  if (closeQuery_ && !closeQuery_()) return;
  QDialog::accept();
}

void TfrmInetMgrEditorBase::ShowError(const std::exception& error) {
  QMessageBox::critical(this, windowTitle(), ErrorText(error));
}

void TfrmInetMgrEditorBase::FixSize() {
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  fixedSize_ = true;
}

TInetMgrModel* TfrmInetMgrEditorBase::CurrentModel() const {
  // Only a T_V_DataElement has a model; any other current element, or none, gives null.
  auto* element = dynamic_cast<T_V_DataElement*>(current_);
  return element ? dynamic_cast<TInetMgrModel*>(element->Model()) : nullptr;
}

const std::vector<std::string>& TfrmInetMgrEditorBase::CatalogList() {
  TInetMgrModel* model = CurrentModel();
  const bool user = UsesUserConnection();
  // Without a model, nothing is read from a database; the cached list is returned as it is,
  // possibly empty.
  if (!model) return TCatalogLists::List(user);
  const TConnectionManager& manager = user ? model->UserConnection() : model->DefinitionConnection();
  try {
    return TCatalogLists::Fill(user, manager);
  } catch (const std::exception& e) {
    ShowError(e);
    return TCatalogLists::List(user);  // an empty list is read again by the next form
  }
}

void TfrmInetMgrEditorBase::FillCatalogCombo(QComboBox& combo) {
  TInetMgrModel* model = CurrentModel();
  combo.clear();
  const TConnectionManager* manager =
      model ? &(UsesUserConnection() ? model->UserConnection() : model->DefinitionConnection()) : nullptr;
  if (!manager || !manager->SupportsCatalogs) {
    combo.setEnabled(false);
    return;
  }
  combo.setEnabled(true);
  // CatalogList may have shown an error and returned a partial or empty list, which is offered as
  // it is.
  for (const std::string& name : CatalogList()) combo.addItem(QString::fromStdString(name));
}

void TfrmInetMgrEditorBase::FitFieldsToText() {
  // A one-line field is wide enough for a usual value and for the value it
  // holds, up to a limit; a dialog of fixed size then follows.
  FitLineEditsToText(*client_, 32, 72);
  const int character = fontMetrics().averageCharWidth();
  // Combo boxes get a minimum of 32 average characters, the same 32 passed as the lower figure for
  // the line edits.
  for (QComboBox* combo : client_->findChildren<QComboBox*>()) combo->setMinimumWidth(32 * character);
  // activate recomputes the layout at once, so a fixed-size dialog takes its new size before it
  // appears.
  if (layout()) layout()->activate();
}

void TfrmInetMgrEditorBase::showEvent(QShowEvent* event) {
  // A dialog of fixed size cannot be widened by the user: it follows its texts.
  if (fixedSize_) FitFieldsToText();
  QDialog::showEvent(event);
  // Centring runs after the base showEvent and uses frameGeometry, so the window frame is
  // included. The primary screen is used when the dialog has no screen yet.
  if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

// ---- editing an element -------------------------------------------------------------

void BindElement(TfrmInetMgrEditorBase& form, TPersistent& element) {
  form.AssignToForm(element, form);
  // The lambda holds references to form and element, so both must outlive the query;
  // Visited_EditElement removes it after exec.
  form.SetCloseQuery([&form, &element] {
    try {
      form.AssignFromForm(element, form);
      return true;
    } catch (const std::exception& e) {
      // An exception while reading back is shown and returns false, so the dialog stays open with
      // the user's input.
      QMessageBox::critical(&form, form.windowTitle(), ErrorText(e));
      return false;
    }
  });
}

int Visited_EditElement(TPersistent& element, QWidget& form) {
  auto* editor = dynamic_cast<TfrmInetMgrEditorBase*>(&form);
  // A form that is not an element editor is never shown.
  if (!editor) return QDialog::Rejected;
  // The query already set is taken off and restored after exec, so a form that is reused or edited
  // again keeps its own query. No query refers to this element after the call.
  TfrmInetMgrEditorBase::TCloseQuery previous = editor->SetCloseQuery({});
  BindElement(*editor, element);
  const int result = editor->exec();
  editor->SetCloseQuery(std::move(previous));
  return result;
}

namespace {

class TDialogEditorForm : public T_V_EditorForm {
 public:
  explicit TDialogEditorForm(TfrmInetMgrEditorBase* (*create)(QWidget*)) : create_(create) {}
  bool Run(T_V_DataElement& element) override {
    // The dialog is deleted when Run returns. activeWindow may be null, and the dialog is then
    // top-level.
    std::unique_ptr<TfrmInetMgrEditorBase> dialog(create_(QApplication::activeWindow()));
    return Visited_EditElement(element, *dialog) == QDialog::Accepted;
  }

 private:
  TfrmInetMgrEditorBase* (*create_)(QWidget*);
};

}  // namespace

std::unique_ptr<T_V_EditorForm> NewDialogEditorForm(TfrmInetMgrEditorBase* (*create)(QWidget* parent)) {
  return std::make_unique<TDialogEditorForm>(create);
}

// ---- catalog lists ----------------------------------------------------------------

namespace {

std::vector<std::string>& CatalogListOf(bool userConnection) {
  // Slot 0 holds the definition connection's names and slot 1 the user connection's. They are
  // function statics, so they are created on first use.
  static std::vector<std::string> lists[2];
  return lists[userConnection ? 1 : 0];
}

}  // namespace

const std::vector<std::string>& TCatalogLists::List(bool userConnection) { return CatalogListOf(userConnection); }

const std::vector<std::string>& TCatalogLists::Fill(bool userConnection, const TConnectionManager& manager) {
  std::vector<std::string>& list = CatalogListOf(userConnection);
  // A non-empty list is returned without touching the database. A database with no catalogs leaves
  // the list empty, so it is queried again on each call.
  if (!list.empty()) return list;
  TPooledConnection connection = manager.CreateConnection(true);
  // When no connection can be made, the empty list is returned without raising.
  if (!connection) return list;
  for (std::string& name : connection->GetCatalogNames()) list.push_back(std::move(name));
  return list;
}

void TCatalogLists::Clear() {
  CatalogListOf(false).clear();
  CatalogListOf(true).clear();
}

}  // namespace vorlin

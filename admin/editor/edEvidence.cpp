/*
 * Edits an evidence item and its detail page, each as main tabs whose SQL editors sit beside a
 * field list. TfrmEvidenceEditorBase keeps one TEvidenceMainPage per tab, holding its SQL editors,
 * its working copy of the columns and column attributes, and the field currently shown. Leaving a
 * SQL sub-page rebuilds the field list from the page's first SQL editor; leaving a fields sub-page
 * stores the shown field's edits. If either fails, the error is shown and the tab switch is
 * undone. AssignToForm copies the element's columns and attributes into the pages and calls
 * StartEditing, and AssignFromForm copies them back through WriteBack. TEvidenceSqlTest opens a
 * statement once with empty parameters, both for "Ověřit SQL" and to list fields for the
 * expression builder.
 */
#include "admin/editor/edEvidence.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <stdexcept>

#include "admin/editor/DialogParts.h"
#include "admin/editor/EdColumn.h"
#include "admin/editor/ElementEditors.h"
#include "admin/editor/ExprBldr.h"
#include "admin/editor/MessageText.h"
#include "admin/editor/SqlEditor.h"
#include "common/model/DatasetExpression.h"
#include "common/model/ObjModel.h"
#include "platform/core/TextUtil.h"
#include "platform/db/FieldTypes.h"
#include "server/pages/apputl.h"

namespace vorlin {

const char* const kNoSqlControl = "Aktivní kontrolka neobsahuje SQL";
const char* const kSqlIsFine = "SQL je vpořádku";

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string PlainText(const QPlainTextEdit& editor) { return editor.toPlainText().toStdString(); }

// The identities a request gives the statements of a page; a test has none.
bool IsRequestIdentity(std::string_view name) {
  // Compared with SameText. These three are typed as GUID in TEvidenceSqlTest, whatever the
  // statement declares.
  return SameText(name, "SESSID") || SameText(name, "EVIDENCEID") || SameText(name, "DETAILID");
}

// ---- parameter hints ----------------------------------------------------------------

std::string SessionLine() { return FillPlaceholders("%s: %s\r", {"SESSID", "Identifikátor seance - GUID"}); }

// The blob and detail tool tips add this line; it names the item's row identifier field.
std::string RowLine(const TEvidenceItem& item) {
  return FillPlaceholders("%s: %s - \"%s\"\r", {"PID", "Identifikátor řádku evidence", item.RowIdentifierField()});
}

std::string LinkLine() { return FillPlaceholders("%s: %s\r", {"FID", "Hodnota pole s odkazem"}); }

}  // namespace

// ---- the SQL test -------------------------------------------------------------------

TEvidenceSqlTest::TEvidenceSqlTest(const TEvidenceItem& item, const std::string& sql) {
  // An item without a role, or a role without an application type, gives no data set to test on.
  // The message then carries the role name, or an empty one when there is no role.
  const TApplicationRole* role = item.Role();
  const TApplicationType* type = role ? role->ApplicationType() : nullptr;
  if (!type) throw std::runtime_error(FillPlaceholders(kNoDefaultCatalogForRole, {role ? role->RoleName : ""}));
  source_ = type->CreateDataSet();
  tVorlinPreparedAdodatasetObject prepared(source_->Connection(), sql, TCursorType::ctStatic);
  // Every parameter is typed and set empty. Request identities become GUID; a parameter of unknown
  // type takes the type of the item's parameter definition of the same name, when there is one.
  // Known types are kept.
  for (TParameter& param : prepared.Command().Parameters().Items()) {
    if (IsRequestIdentity(param.Name)) {
      param.DataType = TFieldType::ftGuid;
    } else if (param.DataType == TFieldType::ftUnknown) {
      if (const TParamDef* def = item.FindParamDef(param.Name)) param.DataType = def->ParamDataType;
    }
    param.Value = TDbValue();
  }
  // One record at most: the test only needs the statement to open and give its fields.
  prepared.MaxRecords = 1;
  // rows_ keeps the opened rows for Rows(), from which BuildExpression takes the field names.
  // source_ is a member, so the data set behind the connection is held with the test.
  rows_ = prepared.Open();
}

TEvidenceSqlTest::~TEvidenceSqlTest() = default;

// ---- the shared editor ----------------------------------------------------------------

TfrmEvidenceEditorBase::TfrmEvidenceEditorBase(QWidget* parent) : TfrmInetMgrEditorBase(parent) {
  // The client area holds the main tabs, stretched, above the footer form that the subclasses
  // fill.
  auto* layout = new QVBoxLayout(&Client());
  mainPages_ = new QTabWidget;
  mainPages_->setObjectName("pcMain");
  layout->addWidget(mainPages_, 1);
  footer_ = new QFormLayout;
  layout->addLayout(footer_);
  connect(mainPages_, &QTabWidget::currentChanged, this, [this](int index) { MainPageChanged(index); });
  resize(900, 680);

  // The buttons take no focus: "Ověřit SQL" tests the SQL editor that has it.
  checkSql_ = new QPushButton("Ověřit SQL");
  checkSql_->setObjectName("btnCheckSQL");
  refreshFields_ = new QPushButton("Aktualizovat seznam polí");
  refreshFields_->setObjectName("btnRefreshFields");
  for (QPushButton* button : {checkSql_, refreshFields_}) {
    button->setFocusPolicy(Qt::NoFocus);
    // Inserted before the panel's last item.
    ButtonPanel().insertWidget(ButtonPanel().count() - 1, button);
  }
  connect(checkSql_, &QPushButton::clicked, this, [this] { CheckSql(); });
  // Errors of the refresh (no item, bad SQL) are shown here rather than leaving the slot.
  connect(refreshFields_, &QPushButton::clicked, this, [this] {
    try {
      RefreshFieldList();
    } catch (const std::exception& e) {
      ShowError(e);
    }
  });
}

TfrmEvidenceEditorBase::~TfrmEvidenceEditorBase() = default;

TEvidenceMainPage& TfrmEvidenceEditorBase::AddMainPage(const QString& caption, QWidget* sqlPage,
                                                       const QString& sqlCaption,
                                                       std::vector<QPlainTextEdit*> editors,
                                                       const QString& fieldsCaption, bool table,
                                                       TColumnAttributeMode mode) {
  auto page = std::make_unique<TEvidenceMainPage>();
  TEvidenceMainPage& added = *page;
  added.sqlEditors = std::move(editors);
  added.mode = mode;
  // Only table pages get a producer and a column editor. Other pages keep these null, and the
  // methods below test them before use.
  if (table) added.producer = std::make_unique<TDataSetTableProducer>();

  auto* fieldsPage = new QWidget;
  auto* fieldsLayout = new QHBoxLayout(fieldsPage);
  added.fieldList = new QListWidget;
  added.fieldList->setObjectName("lbFields");
  added.fieldList->setMaximumWidth(200);
  fieldsLayout->addWidget(added.fieldList);
  if (table) {
    added.columnEditor = new TfrmEdColumn;
    fieldsLayout->addWidget(added.columnEditor);
  }
  added.attributeEditor = new TfrmEdColumnAttribute;
  fieldsLayout->addWidget(added.attributeEditor, 1);

  added.subPages = new QTabWidget;
  added.subPages->setObjectName("pcSub");
  added.subPages->addTab(sqlPage, sqlCaption);
  added.subPages->addTab(fieldsPage, fieldsCaption);
  added.page = new QWidget;
  auto* pageLayout = new QVBoxLayout(added.page);
  pageLayout->addWidget(added.subPages);

  // The lambdas capture added by reference. It lives on the heap, owned through pages_, so it
  // stays in place when pages_ grows.
  connect(added.subPages, &QTabWidget::currentChanged, this, [this, &added](int index) { SubPageChanged(added, index); });
  connect(added.fieldList, &QListWidget::currentRowChanged, this, [this, &added](int row) { FieldSelected(added, row); });
  // Only the first editor marks the list stale, since Refresh reads only the first editor. The
  // summary-row editor never feeds the field list.
  connect(added.sqlEditors.front(), &QPlainTextEdit::textChanged, this, [&added] { added.fieldsCurrent = false; });
  // addTab may signal currentChanged for the new tab before it is in pages_; MainPageChanged
  // ignores that index.
  mainPages_->addTab(added.page, caption);
  pages_.push_back(std::move(page));
  return added;
}

TEvidenceMainPage& TfrmEvidenceEditorBase::AddBlobPage(const QString& caption, QWidget* content,
                                                       QPlainTextEdit* editor) {
  auto page = std::make_unique<TEvidenceMainPage>();
  // A BLOB page has no sub-pages, field list or attribute editor. A null subPages is what the
  // other methods test to recognise it.
  page->page = content;
  page->sqlEditors = {editor};
  // Remembered so CheckSql can fill the editor's "%s" before testing.
  blobEditor_ = editor;
  mainPages_->addTab(content, caption);
  pages_.push_back(std::move(page));
  return *pages_.back();
}

QLineEdit* TfrmEvidenceEditorBase::AddExpressionField(QFormLayout& form, const char* label, const char* name,
                                                      const QPlainTextEdit* sqlSource) {
  auto* edit = new QLineEdit;
  edit->setObjectName(name);
  auto* button = new QPushButton("Vytvořit výraz");
  button->setObjectName(QString("btnBuild_") + name);
  auto* row = new QHBoxLayout;
  row->addWidget(edit, 1);
  row->addWidget(button);
  form.addRow(label, row);
  // The builder offers the fields of sqlSource's SQL, which need not be the SQL of the tab the
  // field sits on.
  connect(button, &QPushButton::clicked, this, [this, edit, sqlSource] { BuildExpression(*edit, sqlSource); });
  return edit;
}

QComboBox* TfrmEvidenceEditorBase::AddActionCombo(QFormLayout& form) {
  // Kept for StartEditing and SelectedActionID; editors without this combo leave actionCombo_
  // null.
  actionCombo_ = AddComboBox(form, "Stránka poskytuje parametry pro akci", "cmbIDAction");
  return actionCombo_;
}

void TfrmEvidenceEditorBase::StartEditing(const TEvidenceItem* item, const std::string& actionId) {
  item_ = item;
  if (actionCombo_) {
    actionCombo_->clear();
    // With no item the combo stays empty, so there is no action to select.
    if (item) FillElementCombo(*actionCombo_, item->Actions(), "EvidenceActionName", actionId);
  }
  for (auto& page : pages_) {
    // Bound first, so the attribute editor knows the item and mode before any attribute is shown.
    if (page->attributeEditor) page->attributeEditor->Bind(item, page->mode);
    page->fieldsCurrent = false;
    page->currentColumn = -1;
    page->currentField.clear();
    if (!page->subPages) continue;
    // Signals are blocked so the switch does not run LeaveSubPage, which would refresh or store
    // against the previous element.
    const QSignalBlocker quiet(page->subPages);
    page->subPages->setCurrentIndex(kSqlPage);
    page->shownSubPage = kSqlPage;
  }
  const QSignalBlocker quiet(mainPages_);
  mainPages_->setCurrentIndex(0);
  // Kept in step by hand, because the blocked signal does not reach MainPageChanged.
  shownMainPage_ = 0;
  UpdateButtons();
}

void TfrmEvidenceEditorBase::WriteBack(const TEvidenceMainPage& page, TDataSetTableProducer* producer,
                                       TZMQHTMLTableColumnAttributes& attributes) {
  // Columns are copied only when both the target and the page have a producer; fields pages pass
  // null.
  if (producer && page.producer) producer->Columns.Assign(page.producer->Columns);
  attributes.Assign(page.attributes);
}

std::string TfrmEvidenceEditorBase::SelectedActionID() const {
  return actionCombo_ ? SelectedElementID(*actionCombo_) : std::string();
}

std::string TfrmEvidenceEditorBase::ParamHint() const {
  // Example for one parameter: the heading, 20 dashes, then a line "name: display name - type",
  // every line ending in "\r".
  std::string hint = "Použitelné parametry\r" + std::string(20, '-') + "\r";
  if (!item_) return hint;
  for (int i = 0; i < item_->ParamDefs().Count(); ++i) {
    const TParamDef& def = item_->ParamDefs().Items(i);
    // Filter parameters are left out of the hint.
    if (def.IsFilterParam()) continue;
    const std::string_view typeName =
        EnumTypeInfoOf<TFieldType>().NameOf(static_cast<int64_t>(def.ParamDataType)).substr(2);
    hint += FillPlaceholders("%s: %s - %s\r",
                             {std::string(ParamBaseName(def.ParamName)), def.ParamDisplayName, std::string(typeName)});
  }
  return hint;
}

// ---- the field list -------------------------------------------------------------------

void TfrmEvidenceEditorBase::RefreshFieldList() {
  TEvidenceMainPage& page = MainPage(mainPages_->currentIndex());
  // The BLOB page has no field list, so there is nothing to refresh.
  if (!page.subPages) return;
  Refresh(page);
  // On the SQL sub-page the list is shown only when the user reaches the fields page.
  if (page.subPages->currentIndex() == kFieldsPage) ShowSelectedField(page);
}

void TfrmEvidenceEditorBase::Refresh(TEvidenceMainPage& page) {
  // RefreshColumns needs the item; CheckSql raises the same message.
  if (!item_) throw std::runtime_error("Stránka nepatří k žádné evidenci");
  TStringList sql;
  sql.SetText(PlainText(*page.sqlEditors.front()));
  // Cleared before the columns are rebuilt, so StoreCurrentField never writes old edits through a
  // stale index or name.
  page.currentColumn = -1;
  page.currentField.clear();
  // On table pages this rebuilds the producer's columns. The third argument is true exactly when
  // there is no producer, and such pages get their fields through page.attributes.
  item_->RefreshColumns(sql, page.producer.get(), !page.producer, page.attributes);
  // Blocked so that clearing and selecting row 0 do not run FieldSelected. currentColumn and
  // currentField stay empty until ShowSelectedField.
  const QSignalBlocker quiet(page.fieldList);
  page.fieldList->clear();
  if (page.producer) {
    for (int i = 0; i < page.producer->Columns.Count(); ++i) {
      const std::string& name = page.producer->Columns[i].FieldName;
      if (name.empty()) continue;
      auto* entry = new QListWidgetItem(Q(name), page.fieldList);
      // The column index is stored because columns with empty names are skipped. With columns ""
      // and "A", the entry "A" is row 0 but column 1.
      entry->setData(Qt::UserRole, i);
    }
  } else {
    for (int i = 0; i < page.attributes.Count(); ++i)
      if (!page.attributes[i].FieldName.empty()) new QListWidgetItem(Q(page.attributes[i].FieldName), page.fieldList);
  }
  if (page.fieldList->count() > 0) page.fieldList->setCurrentRow(0);
  // The list matches the SQL until the first editor changes again.
  page.fieldsCurrent = true;
}

void TfrmEvidenceEditorBase::StoreCurrentField(TEvidenceMainPage& page) {
  // The index is range-checked because the columns may have changed since it was taken.
  if (page.columnEditor && page.producer && page.currentColumn >= 0 &&
      page.currentColumn < page.producer->Columns.Count())
    page.columnEditor->StoreColumn(page.producer->Columns[page.currentColumn]);
  // With no field shown there is no attribute to store, and a name not found among the attributes
  // stores nothing either.
  if (page.currentField.empty()) return;
  if (TZMQHTMLTableColumnAttribute* attribute = page.attributes.FindByFieldName(page.currentField))
    page.attributeEditor->StoreAttribute(*attribute);
}

void TfrmEvidenceEditorBase::ShowSelectedField(TEvidenceMainPage& page) {
  const QListWidgetItem* entry = page.fieldList->currentItem();
  // Non-table pages have no column index; -1 keeps the column editor out.
  page.currentColumn = entry && page.producer ? entry->data(Qt::UserRole).toInt() : -1;
  page.currentField = entry ? entry->text().toStdString() : std::string();
  if (page.columnEditor && page.currentColumn >= 0)
    page.columnEditor->ShowColumn(page.producer->Columns[page.currentColumn]);
  // With no entry, currentField is empty, and an attribute is shown only when one carries that
  // name.
  if (TZMQHTMLTableColumnAttribute* attribute = page.attributes.FindByFieldName(page.currentField))
    page.attributeEditor->ShowAttribute(*attribute);
}

void TfrmEvidenceEditorBase::FieldSelected(TEvidenceMainPage& page, int row) {
  // A cleared list signals row -1, and there is no field to show.
  if (row < 0) return;
  try {
    StoreCurrentField(page);
  } catch (const std::exception& e) {
    ShowError(e);  // the edits stay in the editors, on the field they belong to
    // The field that failed is selected again, with signals blocked, so the user can correct it;
    // currentField still names it.
    const int previous = page.fieldList->row(page.fieldList->findItems(Q(page.currentField), Qt::MatchExactly).value(0));
    const QSignalBlocker quiet(page.fieldList);
    page.fieldList->setCurrentRow(previous);
    return;
  }
  ShowSelectedField(page);
}

// ---- changing pages -------------------------------------------------------------------

void TfrmEvidenceEditorBase::LeaveSubPage(TEvidenceMainPage& page) {
  if (!page.subPages) return;
  if (page.shownSubPage == kSqlPage) {
    // Leaving the SQL page raises when the statement cannot give columns, which keeps the user
    // there.
    Refresh(page);
  } else {
    StoreCurrentField(page);
    // Shown again after storing, so the editors show what was stored.
    ShowSelectedField(page);
  }
}

void TfrmEvidenceEditorBase::SubPageChanged(TEvidenceMainPage& page, int index) {
  try {
    LeaveSubPage(page);
  } catch (const std::exception& e) {
    ShowError(e);
    const QSignalBlocker quiet(page.subPages);
    // shownSubPage still names the page being left, so the tab returns there.
    page.subPages->setCurrentIndex(page.shownSubPage);
    return;
  }
  page.shownSubPage = index;
  if (index == kFieldsPage) {
    ShowSelectedField(page);
  } else {
    // On the SQL page no field is current, so a later store writes nothing until a field is shown.
    page.currentColumn = -1;
    page.currentField.clear();
  }
}

void TfrmEvidenceEditorBase::MainPageChanged(int index) {
  if (index < 0 || index >= static_cast<int>(pages_.size())) return;  // a page being added
  try {
    // The page being left is shownMainPage_; the current index already points to the new tab.
    LeaveSubPage(MainPage(shownMainPage_));
  } catch (const std::exception& e) {
    ShowError(e);
    const QSignalBlocker quiet(mainPages_);
    mainPages_->setCurrentIndex(shownMainPage_);
    return;
  }
  shownMainPage_ = index;
  TEvidenceMainPage& arrived = MainPage(index);
  // A main page always opens on its SQL sub-page; the BLOB page has none.
  if (arrived.subPages) {
    const QSignalBlocker quiet(arrived.subPages);
    arrived.subPages->setCurrentIndex(kSqlPage);
    arrived.shownSubPage = kSqlPage;
    arrived.currentColumn = -1;
    arrived.currentField.clear();
  }
  UpdateButtons();
}

void TfrmEvidenceEditorBase::UpdateButtons() {
  // Disabled on the BLOB page, which has no field list. The empty check keeps MainPage from
  // running before any page exists.
  refreshFields_->setEnabled(!pages_.empty() && MainPage(mainPages_->currentIndex()).subPages != nullptr);
}

// Only the current main page needs this, because leaving any other page already stored or
// refreshed it.
bool TfrmEvidenceEditorBase::CanClose() {
  TEvidenceMainPage& page = MainPage(mainPages_->currentIndex());
  if (!page.subPages) return true;
  try {
    // On the fields page the shown field is stored. On the SQL page the list is rebuilt only if
    // the SQL changed since the last rebuild, so the attributes written back match the SQL. A
    // failure is shown and gives false.
    if (page.subPages->currentIndex() != kSqlPage)
      StoreCurrentField(page);
    else if (!page.fieldsCurrent)
      Refresh(page);
  } catch (const std::exception& e) {
    ShowError(e);
    return false;
  }
  return true;
}

// ---- SQL test and template expressions -----------------------------------------------------

TEvidenceMainPage* TfrmEvidenceEditorBase::PageOfEditor(const QWidget* widget) {
  // Only the pages' SQL editors count; any other widget gives null.
  for (auto& page : pages_)
    for (QPlainTextEdit* editor : page->sqlEditors)
      if (editor == widget) return page.get();
  return nullptr;
}

void TfrmEvidenceEditorBase::CheckSql() {
  // The buttons take no focus, so the focus widget is still the editor the user was typing in.
  auto* editor = qobject_cast<QPlainTextEdit*>(focusWidget());
  if (!editor || !PageOfEditor(editor)) {
    QMessageBox::information(this, windowTitle(), kNoSqlControl);
    return;
  }
  std::string sql = PlainText(*editor);
  // The BLOB SQL holds a "%s" for the field name; "*" replaces it so the statement can run.
  if (editor == blobEditor_) sql = FillPlaceholders(sql, {"*"});
  try {
    if (!item_) throw std::runtime_error("Stránka nepatří k žádné evidenci");
    // Building the test opens the statement. No exception means the SQL is fine, and the rows are
    // dropped at the end of the scope.
    TEvidenceSqlTest test(*item_, sql);
  } catch (const std::exception& e) {
    ShowError(e);
    return;
  }
  QMessageBox::information(this, windowTitle(), kSqlIsFine);
}

void TfrmEvidenceEditorBase::BuildExpression(QLineEdit& edit, const QPlainTextEdit* sqlSource) {
  std::string text = edit.text().toStdString();
  const std::string sql = sqlSource ? PlainText(*sqlSource) : std::string();
  bool accepted = false;
  try {
    // Without SQL or an item, only the built-in operations are offered and no statement runs.
    if (Trim(sql).empty() || !item_) {
      accepted = ExecuteExpressionBuilder(this, text, BuiltInOperations(), {etString});
    } else {
      TEvidenceSqlTest fields(*item_, sql);
      // The fields of the opened row are offered to the builder under "DATASET", in the group
      // kDataSetFieldsGroup.
      tDatasetExpression expression(&fields.Rows(), "DATASET", kDataSetFieldsGroup);
      accepted = ExecuteExpressionBuilder(this, text, expression.Table(), {etString});
    }
  } catch (const std::exception& e) {
    ShowError(e);
    return;
  }
  // The builder edits text in place; the field changes only when the builder is accepted.
  if (accepted) edit.setText(Q(text));
}

// ---- the evidence item editor -----------------------------------------------------------

namespace {

QWidget* VBox(std::initializer_list<QWidget*> widgets, QFormLayout** form = nullptr) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  // Labels keep their height; every other widget shares the stretch.
  for (QWidget* widget : widgets) layout->addWidget(widget, qobject_cast<QLabel*>(widget) ? 0 : 1);
  if (form) {
    *form = new QFormLayout;
    layout->addLayout(*form);
  }
  return page;
}

}  // namespace

Tfrm_edEvidenceItem::Tfrm_edEvidenceItem(QWidget* parent) : TfrmEvidenceEditorBase(parent) {
  setObjectName("Tfrm_edEvidenceItem");
  // The object names are the element's property names.
  listSql_ = CreateSqlEditor("ParametrizedSelectClause");
  summarySql_ = CreateSqlEditor("SummaryRowSelectClause");
  bodySql_ = CreateSqlEditor("BodySelectClause");
  blobSql_ = CreateSqlEditor("BlobSelectClause");

  listSplitter_ = new QSplitter(Qt::Vertical);
  listSplitter_->addWidget(listSql_);
  listSplitter_->addWidget(summarySql_);
  QFormLayout* listForm = nullptr;
  QWidget* listPage =
      VBox({new QLabel("Select klauzule s paramertry/Select klauzule pro sumární řádek"), listSplitter_}, &listForm);
  AddExpressionField(*listForm, "Výraz pro název souboru templátu pro speciální zobrazení záznamu",
                     "Expr_CustomRecordTemplate", bodySql_);
  // Main page 0 is the list, a table page whose producer holds the list's columns. AssignToForm
  // and AssignFromForm rely on the page order: 0 list, 1 body, 2 BLOB.
  AddMainPage("Seznam", listPage, "SQL pro seznam", {listSql_, summarySql_}, "Vlastnosti tabulky", true,
              TColumnAttributeMode::camList);

  QFormLayout* bodyForm = nullptr;
  QWidget* bodyPage = VBox({bodySql_}, &bodyForm);
  AddExpressionField(*bodyForm, "Výraz pro název souboru HTML templátu", "Expr_BodyTemplate", bodySql_);
  AddActionCombo(*bodyForm);
  AddMainPage("Tělo", bodyPage, "SQL pro tělo stránky", {bodySql_}, "Vlastnosti polí", false,
              TColumnAttributeMode::camFields);

  auto* explanation = new QLabel(
      "SQL musí obsahovat právě jedno \"%s\" (nahradí se jménem BLOB pole) a parametr PID, například:\n"
      "Select F.%s from faktury F where F.GUID=:PID [and.......]");
  // Plain text, so "%s" and the brackets show as written.
  explanation->setTextFormat(Qt::PlainText);
  auto* blobPage = new QWidget;
  auto* blobLayout = new QVBoxLayout(blobPage);
  blobLayout->addWidget(explanation);
  blobLayout->addWidget(blobSql_, 1);
  AddBlobPage("BLOB", blobPage, blobSql_);

  AddLineEdit(Footer(), "Název evidence", "EvidenceName");
  AddSpinEdit(Footer(), "Pořadí v rozcestníku", "OrderInList");
  AddComboBox(Footer(), "Protokol", "AccessProtocol", AccessProtocolItems());
}

void Tfrm_edEvidenceItem::showEvent(QShowEvent* event) {
  TfrmEvidenceEditorBase::showEvent(event);
  const int height = listSplitter_->height();
  // Runs after the base, so the splitter already has its shown height. Example: 400 pixels gives
  // sizes 196 and 204.
  listSplitter_->setSizes({height / 2 - 4, height - height / 2 + 4});
}

void Tfrm_edEvidenceItem::AssignToForm(TPersistent& element, QWidget& form) {
  TfrmInetMgrEditorBase::AssignToForm(element, form);
  auto& item = static_cast<TEvidenceItem&>(element);
  setWindowTitle(Q(item.EvidenceName));
  TEvidenceMainPage& list = MainPage(0);
  // Page 0 is a table page, so its producer exists. Without a template its columns stay as they
  // were.
  if (item.ProducerTemplate) list.producer->Columns.Assign(item.ProducerTemplate->Columns);
  list.attributes.Assign(item.ColumnAttributes);
  MainPage(1).attributes.Assign(item.BodyColumnAttributes);
  // Called after the attributes are copied, so StartEditing binds the editors to this item.
  StartEditing(&item, item.IDAction);
  const std::string params = ParamHint();
  listSql_->setToolTip(Q(params));
  summarySql_->setToolTip(Q(params));
  // The body SQL also gets the SESSID line; the BLOB SQL gets SESSID and PID, the row it reads.
  bodySql_->setToolTip(Q(params + SessionLine()));
  blobSql_->setToolTip(Q(params + SessionLine() + RowLine(item)));
}

void Tfrm_edEvidenceItem::AssignFromForm(TPersistent& element, QWidget& form) {
  TfrmInetMgrEditorBase::AssignFromForm(element, form);
  auto& item = static_cast<TEvidenceItem&>(element);
  // A missing template is created so the list columns have somewhere to go.
  if (!item.ProducerTemplate) item.ProducerTemplate = std::make_unique<TDataSetTableProducer>();
  WriteBack(MainPage(0), item.ProducerTemplate.get(), item.ColumnAttributes);
  WriteBack(MainPage(1), nullptr, item.BodyColumnAttributes);
  item.IDAction = SelectedActionID();
}

// ---- the detail page editor -------------------------------------------------------------

Tfrm_edEvidenceDetail::Tfrm_edEvidenceDetail(QWidget* parent) : TfrmEvidenceEditorBase(parent) {
  setObjectName("Tfrm_edEvidenceDetail");
  detailSql_ = CreateSqlEditor("DetailSelectClause");
  listSql_ = CreateSqlEditor("DetailListSelectClause");
  summarySql_ = CreateSqlEditor("ListSummaryRowSelectClause");

  QFormLayout* detailForm = nullptr;
  QWidget* detailPage = VBox({detailSql_}, &detailForm);
  AddExpressionField(*detailForm, "Výraz pro název souboru HTML templátu", "Expr_DetailTemplate", detailSql_);
  // Here page 0 holds the detail fields and page 1 the item list, the reverse of the item editor.
  AddMainPage("Podrobnosti", detailPage, "SQL pro podrobnosti", {detailSql_}, "Vlastnosti polí", false,
              TColumnAttributeMode::camFields);

  auto* splitter = new QSplitter(Qt::Vertical);
  splitter->addWidget(listSql_);
  splitter->addWidget(summarySql_);
  AddMainPage("Položky", VBox({splitter}), "SQL pro položky", {listSql_, summarySql_}, "Vlastnosti tabulky", true,
              TColumnAttributeMode::camList);

  AddLineEdit(Footer(), "Název detailu evidence", "EvidenceDetailName");
  AddLineEdit(Footer(), "Hyperlink target", "DetailTarget");
  AddComboBox(Footer(), "Protokol", "AccessProtocol", AccessProtocolItems());
  // Here the action combo sits in the footer, not on a tab.
  AddActionCombo(Footer());
}

void Tfrm_edEvidenceDetail::AssignToForm(TPersistent& element, QWidget& form) {
  TfrmInetMgrEditorBase::AssignToForm(element, form);
  auto& page = static_cast<TEvidenceItemDetailPage&>(element);
  setWindowTitle(Q(page.EvidenceDetailName));
  MainPage(0).attributes.Assign(page.DetailColumnAttributes);
  TEvidenceMainPage& list = MainPage(1);
  if (page.DetailListProducerTemplate) list.producer->Columns.Assign(page.DetailListProducerTemplate->Columns);
  list.attributes.Assign(page.DetailListColumnAttributes);
  // The detail page may have no item. Then there are no actions and no page lines, and
  // StartEditing gets null.
  const TEvidenceItem* item = page.EvidenceItem();
  StartEditing(item, page.IDAction);
  const std::string hint = ParamHint();
  const std::string pageLines = item ? RowLine(*item) + LinkLine() + SessionLine() : std::string();
  detailSql_->setToolTip(Q(hint + pageLines));
  listSql_->setToolTip(Q(hint + pageLines));
  // The summary SQL gets only the item's parameters, without the page lines.
  summarySql_->setToolTip(Q(hint));
}

void Tfrm_edEvidenceDetail::AssignFromForm(TPersistent& element, QWidget& form) {
  TfrmInetMgrEditorBase::AssignFromForm(element, form);
  auto& page = static_cast<TEvidenceItemDetailPage&>(element);
  WriteBack(MainPage(0), nullptr, page.DetailColumnAttributes);
  if (!page.DetailListProducerTemplate) page.DetailListProducerTemplate = std::make_unique<TDataSetTableProducer>();
  WriteBack(MainPage(1), page.DetailListProducerTemplate.get(), page.DetailListColumnAttributes);
  if (page.EvidenceItem()) page.IDAction = SelectedActionID();  // no actions were offered: the link stays
}

}  // namespace vorlin

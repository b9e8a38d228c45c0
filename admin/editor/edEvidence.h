// The editors of an evidence item and of one of its detail pages.
//
// Both are built alike: a page control of main pages, most of them with an
// SQL page and a field properties page. The field properties page lists the
// fields that the main page's first SQL statement returns; beside the list,
// the column editor (on pages that show a table) and the column attribute
// editor edit the selected field. While the dialog is open the editors work
// on copies of the element's columns and attributes; the copies go back into
// the element only when the user closes with OK.
//
// The field list is kept in step with the SQL: leaving an SQL page (or
// pressing OK on one whose text changed) runs the statement to learn its
// fields; a statement that fails is shown and keeps the user where they are,
// so no column settings are ever taken from a text that does not run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "admin/editor/EdColumnAttribute.h"
#include "admin/editor/InetMgrEditorBase.h"
#include "common/model/ObjModelColumns.h"
#include "common/model/ObjModelProducer.h"
#include "platform/db/DataSet.h"

class QComboBox;
class QFormLayout;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;
class QSplitter;
class QTabWidget;

namespace vorlin {

class TEvidenceItem;
class TEvidenceItemDetailPage;
class TModelDataSet;
class TfrmEdColumn;

extern const char* const kNoSqlControl;  // "Aktivní kontrolka neobsahuje SQL"
extern const char* const kSqlIsFine;     // "SQL je vpořádku"

// An SQL text of an evidence item run once for a test: at most one row, every
// parameter bound to null (typed by the item's parameter definitions), the
// session and element identities included, as no request supplies them.
class TEvidenceSqlTest {
 public:
  // Opens sql on a connection of the application type of item's role.
  TEvidenceSqlTest(const TEvidenceItem& item, const std::string& sql);
  ~TEvidenceSqlTest();

  TDataSet& Rows() const { return *rows_; }

 private:
  std::unique_ptr<TModelDataSet> source_;  // holds the connection the rows came from
  std::unique_ptr<TDataSet> rows_;
};

// What the editor keeps for one main page.
struct TEvidenceMainPage {
  QWidget* page = nullptr;
  QTabWidget* subPages = nullptr;             // SQL page, field properties page; none on the BLOB page
  std::vector<QPlainTextEdit*> sqlEditors;    // the first one's fields are listed
  QListWidget* fieldList = nullptr;
  TfrmEdColumn* columnEditor = nullptr;       // on pages that show a table
  TfrmEdColumnAttribute* attributeEditor = nullptr;
  TColumnAttributeMode mode = TColumnAttributeMode::camFields;
  // The working copies.
  std::unique_ptr<TDataSetTableProducer> producer;  // on pages that show a table
  TZMQHTMLTableColumnAttributes attributes;
  // Set by each refresh of the field list, cleared by a change of the first SQL text.
  bool fieldsCurrent = false;
  // The field shown in the editors: its column's index (tables) and its name.
  int currentColumn = -1;
  std::string currentField;
  int shownSubPage = 0;
};

// The shared machinery of the two editors.
class TfrmEvidenceEditorBase : public TfrmInetMgrEditorBase {
 public:
  static constexpr int kSqlPage = 0;
  static constexpr int kFieldsPage = 1;

  explicit TfrmEvidenceEditorBase(QWidget* parent = nullptr);
  ~TfrmEvidenceEditorBase() override;

  QTabWidget& MainPages() const { return *mainPages_; }
  TEvidenceMainPage& MainPage(int index) { return *pages_.at(static_cast<size_t>(index)); }

  // "Aktualizovat seznam polí" on the current main page; raises the SQL's error.
  void RefreshFieldList();
  // "Ověřit SQL": runs the focused SQL editor's text; the outcome is shown.
  void CheckSql();

 protected:
  // A main page whose SQL page is sqlPage (holding editors, the first one
  // listing the fields) and whose field properties page is built here.
  TEvidenceMainPage& AddMainPage(const QString& caption, QWidget* sqlPage, const QString& sqlCaption,
                                 std::vector<QPlainTextEdit*> editors, const QString& fieldsCaption, bool table,
                                 TColumnAttributeMode mode);
  // The BLOB page: one SQL editor whose text has a "%s" for the field's
  // name, no field list.
  TEvidenceMainPage& AddBlobPage(const QString& caption, QWidget* content, QPlainTextEdit* editor);
  // The controls below the pages.
  QFormLayout& Footer() const { return *footer_; }
  // An edit of a template expression with its "Vytvořit výraz" button; the
  // builder offers the fields of sqlSource's statement when it is not blank.
  QLineEdit* AddExpressionField(QFormLayout& form, const char* label, const char* name,
                                const QPlainTextEdit* sqlSource);
  // The combo box of the item's actions that the page supplies with parameters.
  QComboBox* AddActionCombo(QFormLayout& form);

  // Fills the working copies and the action combo, binds the attribute
  // editors to item and starts on the first pages. Called by AssignToForm.
  void StartEditing(const TEvidenceItem* item, const std::string& actionId);
  // The working copies back into the element's columns and attributes.
  static void WriteBack(const TEvidenceMainPage& page, TDataSetTableProducer* producer,
                        TZMQHTMLTableColumnAttributes& attributes);
  std::string SelectedActionID() const;
  // The editor's parameter hints: the heading and one line per account parameter.
  std::string ParamHint() const;
  const TEvidenceItem* Item() const { return item_; }

  bool CanClose() override;

 private:
  void MainPageChanged(int index);
  void SubPageChanged(TEvidenceMainPage& page, int index);
  // The step of leaving the page's shown sub-page; raises.
  void LeaveSubPage(TEvidenceMainPage& page);
  void Refresh(TEvidenceMainPage& page);
  void StoreCurrentField(TEvidenceMainPage& page);
  void ShowSelectedField(TEvidenceMainPage& page);
  void FieldSelected(TEvidenceMainPage& page, int row);
  void BuildExpression(QLineEdit& edit, const QPlainTextEdit* sqlSource);
  TEvidenceMainPage* PageOfEditor(const QWidget* widget);
  void UpdateButtons();

  QTabWidget* mainPages_;
  QFormLayout* footer_;
  QComboBox* actionCombo_ = nullptr;
  QPushButton* checkSql_;
  QPushButton* refreshFields_;
  std::vector<std::unique_ptr<TEvidenceMainPage>> pages_;
  const TEvidenceItem* item_ = nullptr;
  int shownMainPage_ = 0;
  QPlainTextEdit* blobEditor_ = nullptr;
};

class Tfrm_edEvidenceItem : public TfrmEvidenceEditorBase {
 public:
  explicit Tfrm_edEvidenceItem(QWidget* parent = nullptr);
  void AssignToForm(TPersistent& element, QWidget& form) override;
  void AssignFromForm(TPersistent& element, QWidget& form) override;

 protected:
  // The list statement takes the upper half of its page, the summary the rest.
  void showEvent(QShowEvent* event) override;

 private:
  QSplitter* listSplitter_;
  QPlainTextEdit* listSql_;
  QPlainTextEdit* summarySql_;
  QPlainTextEdit* bodySql_;
  QPlainTextEdit* blobSql_;
};

class Tfrm_edEvidenceDetail : public TfrmEvidenceEditorBase {
 public:
  explicit Tfrm_edEvidenceDetail(QWidget* parent = nullptr);
  void AssignToForm(TPersistent& element, QWidget& form) override;
  void AssignFromForm(TPersistent& element, QWidget& form) override;

 private:
  QPlainTextEdit* detailSql_;
  QPlainTextEdit* listSql_;
  QPlainTextEdit* summarySql_;
};

}  // namespace vorlin

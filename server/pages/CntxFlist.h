// The list page: the records of one evidence item as a table, with a sort
// form, a paging form and, per row, links to detail pages, actions or client
// scripts. The detail page derives from this context and reuses all of it
// with its own definitions (DetailPage set).
//
// The item's SQL becomes up to three data sets, all bound through
// BindParameters and owned here: the list (client side, sortable by the
// request fields sort_by0..9 / sort_desc0..9), its summary row and the page's
// own record. Column rules of the model decide how each cell is written:
// plain values, input controls keyed by the row identifier, checkboxes,
// memo text, and links.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/model/DatasetExpression.h"
#include "common/model/ObjModel.h"
#include "common/model/ObjModelColumns.h"
#include "platform/db/Command.h"
#include "server/pages/AppCntx.h"
#include "server/pages/ReqCntxTable.h"

namespace vorlin {

class TVorlinShowListContext;

// The table delegate of the list: the model's column layout and the cells
// written by the column rules.
class TShowListImplementsRequestTableContext : public TBaseImplementsIRequestTableContext {
 public:
  TShowListImplementsRequestTableContext(TVorlinShowListContext& owner, TDataSet* summaryDataSet,
                                         TDataSet* dataSet);

  // The producer template's columns without the invisible ones, and the
  // row classes of the options. No alignment by field type.
  void SetupColumns(TZMQTableProducer& producer) override;
  // Links and pictures need the row identifier; the header of a link
  // column stays empty.
  void FormatCell(TTableCellFormatArgs& args) override;
  // Every data and summary cell is written by its column rule.
  bool WritesDataCellText() const override { return true; }
  // The filter form of the item's filter parameters.
  std::string FilterControl(const TStringList* tagParams) override;
  // Marks the row-template expansion, whose field tags are the list's.
  std::string TableContent(TZMQTableProducer& producer, const TStringList* tagParams) override;
  // At most three sort levels; empty when no column is sortable.
  std::string SortControl(const TStringList* tagParams) override;
  // The paging form with page number and rows per page.
  std::string Navigator(const TStringList* tagParams) override;

  static constexpr const char* kNoRowIdentifierText = "ERROR!!! - row identifier field not set";

 private:
  // What the cells of one column look up by name. Found once per column
  // and data set: a page asks for every cell, and each look-up compares
  // names through the whole column list.
  struct TColumnLookup {
    bool Resolved = false;
    std::string FieldName;              // the column's field the rest was found for
    const TDataSet* DataSet = nullptr;  // the data set Field and RowIdentifier belong to
    const TZMQHTMLTableColumnAttribute* Rule = nullptr;
    TField* Field = nullptr;
    TField* RowIdentifier = nullptr;
  };
  const TColumnLookup& LookupOf(const TTableCellFormatArgs& args, TDataSet* dataSet);

  void FormatDataCell(TTableCellFormatArgs& args);
  friend class TVorlinShowListContext;
  bool inRows_ = false;
  TVorlinShowListContext& list_;
  std::vector<TColumnLookup> lookups_;  // by column index
};

// The page's own record, for record-mode templates.
class TShowListImplementsRequestDataContext : public TImplementsRequestInterface, public IRequestDataContext {
 public:
  TShowListImplementsRequestDataContext(tRequestContext& owner, TDataSet* dataSet)
      : TImplementsRequestInterface(owner), dataSet_(dataSet) {}
  TDataSet* DataSet() override { return dataSet_; }

 private:
  TDataSet* dataSet_;
};

class TVorlinShowListContext : public TVorlinEvidenceContext {
 public:
  VORLIN_PUBLISHED_CLASS(TVorlinShowListContext)
  TVorlinShowListContext(TWebRequest& request, TWebAppOptions& options, TWebResponse& response);
  ~TVorlinShowListContext() override;

  // After the evidence item: the item's action, when it names one, must
  // exist and belong to the item, and ResolvePage must accept the page (else
  // NotLoggedIn and not initialised); then the data sets, the table
  // delegate and the template expressions.
  void InitContext() override;
  // A list (no record key) checks its plain-text filter values and the
  // paging form in the browser.
  void PrepareContext() override;
  // tag_actfrm_hiddenfields, tag_evidence_list, tag_evidence_name,
  // tag_selectcontrol (name, initval, sql, custom); in record mode a tag
  // that names a field of the bound record (the row's in a row template,
  // else the page record's) is written by CellContent with its rule.
  void ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                  std::string& replaceText) override;
  // The template expression's text (the detail page's, else the item's),
  // resolved in the templates folder; DefaultTemplate when there is none.
  std::string TemplateFile() override;
  // The item's record template expression; only for a list without detail page.
  std::string RowTemplateFile() override;
  // pgTABULKA of the options in the templates folder; empty when not set.
  virtual std::string DefaultTemplate();

  IRequestTableContext* RequestTableContext() override { return table_.get(); }
  IRequestDataContext* RequestDataContext() override { return data_.get(); }

  // The HTML of one field of the current record by its column rule (none
  // for a plain value). tagParams (none outside templates) may carry native,
  // format, linktext, urlonly, softspaces, softreturns.
  std::string CellContent(TField* field, TField* rowIdentifier, const std::string& caption,
                          const TStringList* tagParams, const TZMQHTMLTableColumnAttribute* rule);
  // The link of a link column (kinds 0, 2, 3, 4); the URL alone with urlOnly.
  std::string CellLink(const TZMQHTMLTableColumnAttribute& rule, const std::string& pid, bool urlOnly,
                       const std::string& linkText, const TStringList* linkParams, const std::string& fieldText,
                       const std::string& pid2);
  // The caption of a detail, action or script link.
  std::string LinkCaption(const std::string& fieldText, const std::string& linkText);

  // The rules of the list's columns and their row identifier (the detail
  // page's when there is one).
  const TZMQHTMLTableColumnAttributes& ListColumnRules() const;
  std::string ListRowIdentifierField() const;
  // The column layout of the list.
  const TDataSetTableProducer* ProducerTemplate() const;

  // The list's statement parameters as bound (for lookups that follow the
  // list's filter); empty without list.
  const std::vector<TParameter>& ListParameters() const { return listParameters_; }
  // Keeps the parameters of the list's statement while it is created.
  void BindParameters(TADOCommand& command) override;

  TEvidenceItemAction* Action = nullptr;
  TDataSet* BodyDataSet() const { return bodyDataSet_.get(); }
  TDataSet* SummaryDataSet() const { return summaryDataSet_.get(); }
  TDataSet* ListDataSet() const { return listDataSet_.get(); }

  static constexpr const char* kDefaultLinkCaption = "Podrobnosti";
  static constexpr const char* kUnsupportedBlobText = "unsupported blob type";
  static constexpr const char* kUnknownMultimediaText = "multimedia type unknown";

 protected:
  // The sort of the list from sort_by0..9 and sort_desc0..9.
  std::string RequestedSort(TDataSet& dataSet);
  // A sort_by field is set (whether it names a field is known only once the
  // list's fields are).
  bool AsksForSort();
  // Chooses the page's definitions before the data sets are opened (the
  // detail page sets DetailPage here); false refuses the request.
  virtual bool ResolvePage() { return true; }
  // The action of that identity when it belongs to this item; none.
  TEvidenceItemAction* ItemAction(const std::string& id) const;

 private:
  void OpenDataSets();
  // The list data set of sql: sorted as the request asks, or, in the order
  // of its SQL, keeping only the rows of the page shown among recordCount
  // records (INT_MAX while the count is not known).
  std::unique_ptr<TDataSet> OpenListDataSet(const std::string& sql, int recordCount);
  bool ActionBelongsToItem();
  std::string EvaluateTemplateName(const std::string& expressionText, tDatasetExpression* expression);
  std::string CheckBoxCell(TField* field, const TZMQHTMLTableColumnAttribute& rule, const std::string& pid,
                           const std::string& pid2);
  std::string InputCell(TField& field, TField* rowIdentifier, const TZMQHTMLTableColumnAttribute& rule,
                        const std::string& text);
  std::string BlobCell(TField& field, int mode, const TStringList* tagParams,
                       const TZMQHTMLTableColumnAttribute& rule, const std::string& pictureKey);
  // The picture or media cell of a BLOB column through the picture page.
  std::string PictureCell(TField& field, const TStringList* tagParams, const TZMQHTMLTableColumnAttribute& rule,
                          const std::string& pictureKey);
  std::string DocumentLink(const TZMQHTMLTableColumnAttribute& rule, bool urlOnly, const std::string& linkText,
                           const std::string& fieldText);
  // The detail page of a row: the switch's choice for fid, else the rule's page.
  std::string DetailPageID(const TZMQHTMLTableColumnAttribute& rule, const std::string& fid);
  std::string DetailLinkURL(const std::string& pageID, const std::string& query, std::string& target);
  std::string LinkParameters();
  // CellContent of a record-mode field tag; false when the tag names no field.
  bool RecordFieldTag(std::string_view tagName, const TStringList& tagParams, std::string& replaceText);

  bool bindingList_ = false;
  std::vector<TParameter> listParameters_;
  std::unique_ptr<tDatasetExpression> rowTemplateExpression_;
  std::unique_ptr<tDatasetExpression> pageTemplateExpression_;
  std::unique_ptr<TShowListImplementsRequestDataContext> data_;
  std::unique_ptr<TShowListImplementsRequestTableContext> table_;
  std::unique_ptr<TDataSet> bodyDataSet_;
  std::unique_ptr<TDataSet> summaryDataSet_;
  std::unique_ptr<TDataSet> listDataSet_;
};

// Each accented letter of the Czech alphabet (small or capital) replaced by
// the same letter without its accent; other characters stay.
std::string RemoveCzechDiacritics(std::string_view text);

}  // namespace vorlin

// The table of list and detail pages: the table producer, which writes a
// data set as an HTML table (header, optional summary row as footer, striped
// body), and the base table delegate of a request context, which positions
// the data set on the requested page, lays out the columns by field type and
// builds the navigator and the table content.
#pragma once

#include <functional>
#include <string>

#include "common/model/ObjModelProducer.h"
#include "platform/core/StringList.h"
#include "platform/db/DataSet.h"
#include "platform/web/PageProducer.h"
#include "platform/web/TableAttributes.h"
#include "server/pages/ReqCntx.h"

namespace vorlin {

class TZMQTableProducer;

// One cell about to be written. Row 0 is the header; the summary row is row
// 1 with the producer's InSummaryRow set; body rows count from 1. The
// handler may change the colour, alignments, custom attributes and text.
struct TTableCellFormatArgs {
  TZMQTableProducer& Producer;
  int CellRow = 0;
  int CellColumn = 0;  // index into the producer's Columns
  std::string BgColor;
  THTMLAlign Align = THTMLAlign::haDefault;
  THTMLVAlign VAlign = THTMLVAlign::haVDefault;
  std::string CustomAttrs;
  std::string CellText;
};

using TTableCellFormatEvent = std::function<void(TTableCellFormatArgs& args)>;
// Returns false to leave the content empty.
using TTableCreateContentEvent = std::function<bool(TZMQTableProducer& producer)>;

// " Align=\"left\"" and so on; nothing for the default alignment.
std::string HtmlAlignText(THTMLAlign align);
// " VAlign=\"top\"" and so on; nothing for the default alignment.
std::string HtmlVAlignText(THTMLVAlign align);

// Writes the rows of its data set from the current record on, at most
// MaxRows of them. The data sets and the table context are not owned.
class TZMQTableProducer : public TDataSetTableProducer, public TContentProducer {
 public:
  std::string EvenRowClass;
  std::string TableFootClass;
  std::string TableHeadClass;
  bool InSummaryRow = false;
  IRequestTableContext* TableContext = nullptr;
  TTableCellFormatEvent OnFormatCell;
  TTableCreateContentEvent OnCreateContent;

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet) { dataSet_ = dataSet; }
  TDataSet* SummaryDataSet() const { return summaryDataSet_; }
  void SetSummaryDataSet(TDataSet* dataSet) { summaryDataSet_ = dataSet; }

  // The table attributes and MaxRows from a tag's parameters (see
  // ApplyTableTagParams); the attributes are reset first.
  void ApplyTagParams(const TStringList* tagParams);
  // Header lines, table and footer lines; empty without a data set or when
  // OnCreateContent cancels. Without columns, one per field of the data set
  // is made first.
  std::string Content() override;
  // Forgets the table context, the data sets, the cell event and the columns.
  void Clear();

 private:
  std::string Table();
  std::string TableStartTag() const;
  std::string Head(const std::string& rowStart, const std::string& rowEnd);
  std::string SummaryRow(const std::string& rowStart, const std::string& rowEnd);
  std::string Body(const std::string& rowStart, const std::string& rowEnd);
  // Appends one cell of a column: the column's (or its title's) attributes,
  // formatted through OnFormatCell.
  void AppendCell(std::string& out, const char* tagName, int row, int column, bool titleCell, std::string text);
  // The text a data or summary cell starts with: the field's HTML text, or
  // nothing when the table context writes every such cell itself.
  std::string DataCellText(TField* field) const;
  void AddDefaultColumns();

  TDataSet* dataSet_ = nullptr;
  TDataSet* summaryDataSet_ = nullptr;
};

// The 1-based number of the first record of the page that context's item_no
// or page_no asks for among recordCount records (rows per page from the
// context): item_no when it is a number (at least 1), else the first record
// of page page_no, else 1. A record beyond recordCount falls back to the
// last rows + 1 records.
int FirstItemOfPage(const tRequestContext& context, int recordCount);
// The rows of a static data set that the page of FirstItemOfPage shows: a
// list data set that keeps only them need not read the others.
TRowWindow PageWindow(const tRequestContext& context, int recordCount);

// The table delegate of contexts that show a data set as a table. Paging is
// decided at construction from the context's item_no, page_no and rows.
class TBaseImplementsIRequestTableContext : public TImplementsRequestInterface, public IRequestTableContext {
 public:
  // The data sets are not owned and may be none; the data set is moved to
  // the first record of the requested page.
  TBaseImplementsIRequestTableContext(tRequestContext& owner, TDataSet* summaryDataSet, TDataSet* dataSet);

  // Columns of the producer that name a field of the data set: aligned by
  // the field's type; Boolean fields show "Ano"/"Ne", dates and times the
  // short date format.
  void SetupColumns(TZMQTableProducer& producer) override;
  std::string FilterControl(const TStringList*) override { return {}; }
  std::string SortControl(const TStringList*) override { return {}; }
  std::string Navigator(const TStringList* tagParams) override;
  // The table, or with a row template file of the context the rows expanded
  // from it; a text for a missing or empty data set.
  std::string TableContent(TZMQTableProducer& producer, const TStringList* tagParams) override;
  // An empty cell becomes "&nbsp;".
  void FormatCell(TTableCellFormatArgs& args) override;
  TDataSet* SummaryDataSet() override { return summaryDataSet_; }
  TDataSet* DataSet() override { return dataSet_; }
  int PageCount() override { return pageCount_; }

  // 1-based number of the first record shown; 0 without records.
  int FirstItem() const { return firstItem_; }
  int RecordCount() const { return recordCount_; }

  static constexpr const char* kNoSqlText = "není nastaveno SQL pro položky";
  static constexpr const char* kBooleanDisplayValues = "Ano;Ne";

 private:
  void PositionDataSet();
  std::string RowTemplateContent(TZMQTableProducer& producer, const std::string& rowTemplateFile);

  TDataSet* summaryDataSet_;
  TDataSet* dataSet_;
  int firstItem_ = 0;
  int recordCount_ = 0;
  int pageCount_ = 0;
};

}  // namespace vorlin

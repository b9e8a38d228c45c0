/*
 * Writes the HTML table of list pages and moves the list's data set to the requested page. The
 * producer writes a start tag with caption, a head row of column titles, an optional tfoot summary
 * row from the summary data set, and at most MaxRows body rows read from the data set's current
 * record. Every cell goes through OnFormatCell before it is written. The table delegate positions
 * its data set when it is built, from the owner's item_no or page_no. Its TableContent binds the
 * producer to the data sets, hooks FormatCell in, aligns and formats the columns and applies the
 * tag parameters. It then returns the no-SQL text, the options' empty-table text, a row-template
 * expansion or the producer's table.
 */
#include "server/pages/ReqCntxTable.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "common/html/acgiHtml.h"
#include "common/html/acgiLow.h"
#include "platform/core/FormatSettings.h"

namespace vorlin {

namespace {

const char* const kCrLf = "\r\n";

// An empty colour adds no attribute at all, so the browser's default stays.
std::string BgColorText(const std::string& color) {
  return color.empty() ? std::string() : " BgColor=\"" + color + "\"";
}

std::string CustomText(const std::string& custom) { return custom.empty() ? std::string() : " " + custom; }

// Column alignment by field type; false for types whose columns stay as they are.
bool AlignmentOfType(TFieldType type, THTMLAlign& align) {
  using T = TFieldType;
  // For example ftInteger is aligned right and ftBoolean centred. Other types, blobs among them,
  // return false, and SetupColumns then leaves the column as it is.
  switch (type) {
    case T::ftString: case T::ftFixedChar: case T::ftWideString:
      align = THTMLAlign::haLeft;
      return true;
    case T::ftSmallint: case T::ftInteger: case T::ftWord: case T::ftFloat: case T::ftCurrency:
    case T::ftDate: case T::ftTime: case T::ftDateTime:
      align = THTMLAlign::haRight;
      return true;
    case T::ftBoolean:
      align = THTMLAlign::haCenter;
      return true;
    default:
      return false;
  }
}

}  // namespace

// Any other value, the default alignment included, writes no attribute.
std::string HtmlAlignText(THTMLAlign align) {
  switch (align) {
    case THTMLAlign::haLeft: return " Align=\"left\"";
    case THTMLAlign::haRight: return " Align=\"right\"";
    case THTMLAlign::haCenter: return " Align=\"center\"";
    default: return {};
  }
}

std::string HtmlVAlignText(THTMLVAlign align) {
  switch (align) {
    case THTMLVAlign::haTop: return " VAlign=\"top\"";
    case THTMLVAlign::haMiddle: return " VAlign=\"middle\"";
    case THTMLVAlign::haBottom: return " VAlign=\"bottom\"";
    case THTMLVAlign::haBaseline: return " VAlign=\"baseline\"";
    default: return {};
  }
}

// ---- the producer ----------------------------------------------------------------------

void TZMQTableProducer::ApplyTagParams(const TStringList* tagParams) {
  // The tag parameters are applied to a copy, and only these seven attributes are written back;
  // MaxRows is passed in as well.
  THTMLTableAttributes attributes = TableAttributes.Value();
  ApplyTableTagParams(tagParams, attributes, MaxRows);
  TableAttributes.Custom = attributes.Custom;
  TableAttributes.Align = attributes.Align;
  TableAttributes.BgColor = attributes.BgColor;
  TableAttributes.Border = attributes.Border;
  TableAttributes.CellSpacing = attributes.CellSpacing;
  TableAttributes.CellPadding = attributes.CellPadding;
  TableAttributes.Width = attributes.Width;
}

// Drops the producer's references to the delegate, its data sets and its hook and empties the
// columns, so the next use starts unbound.
void TZMQTableProducer::Clear() {
  TableContext = nullptr;
  summaryDataSet_ = nullptr;
  dataSet_ = nullptr;
  OnFormatCell = nullptr;
  Columns.Clear();
}

void TZMQTableProducer::AddDefaultColumns() {
  // One column per field, in field order; Head falls back to the field name when a column has no
  // caption.
  for (int i = 0; i < dataSet_->FieldCount(); ++i) Columns.Add().FieldName = dataSet_->Fields(i).FieldName();
}

std::string TZMQTableProducer::Content() {
  // Without a data set nothing is written: no header, table or footer.
  if (!dataSet_) return {};
  // Default columns are added only when no column was set up beforehand.
  if (Columns.Count() == 0) AddDefaultColumns();
  // A false answer from OnCreateContent suppresses the whole output, header and footer included.
  if (OnCreateContent && !OnCreateContent(*this)) return {};
  return Header.Text() + Table() + Footer.Text();
}

std::string TZMQTableProducer::TableStartTag() const {
  const THTMLTableAttributes a = TableAttributes.Value();
  std::string tag = "<Table";
  // Width is a percentage and is written only when positive. Spacing, padding and border are
  // written when 0 or more, so a negative value leaves them out while 0 writes "Border=0".
  if (a.Width > 0) tag += " Width=\"" + std::to_string(a.Width) + "%\"";
  tag += HtmlAlignText(a.Align);
  if (a.CellSpacing >= 0) tag += " CellSpacing=" + std::to_string(a.CellSpacing);
  if (a.CellPadding >= 0) tag += " CellPadding=" + std::to_string(a.CellPadding);
  if (a.Border >= 0) tag += " Border=" + std::to_string(a.Border);
  tag += BgColorText(a.BgColor) + CustomText(a.Custom) + ">";
  if (!Caption.empty()) {
    std::string align;
    if (CaptionAlignment == THTMLCaptionAlignment::caTop) align = " Align=\"top\"";
    if (CaptionAlignment == THTMLCaptionAlignment::caBottom) align = " Align=\"bottom\"";
    tag += "<Caption" + align + ">" + Caption + "</Caption>";
  }
  return tag + kCrLf;
}

std::string TZMQTableProducer::Table() {
  // Every row starts the same way; only the class of even body rows differs.
  const std::string rowStart = "<tr" + HtmlAlignText(RowAttributes.Align) + HtmlVAlignText(RowAttributes.VAlign) +
                               BgColorText(RowAttributes.BgColor) + CustomText(RowAttributes.Custom);
  // rowStart has no closing '>', so Body can put the even-row class between it and rowEnd, e.g.
  // "<tr Align=\"left\" class=\"...\">".
  const std::string rowEnd = ">";
  // The tfoot summary comes before tbody; the closing "</tbody>" matches the "<tbody>" that Body
  // opens even when it writes no rows.
  return TableStartTag() + Head(rowStart, rowEnd) + SummaryRow(rowStart, rowEnd) + Body(rowStart, rowEnd) +
         "</tbody></Table>";
}

std::string TZMQTableProducer::Head(const std::string& rowStart, const std::string& rowEnd) {
  // The head row is row 0 for the cell hook and takes each column's Title attributes.
  std::string head = "<thead" + HtmlAttribute("class", TableHeadClass, true) + ">" + rowStart + rowEnd;
  for (int c = 0; c < Columns.Count(); ++c) {
    const THTMLTableColumn& column = Columns[c];
    std::string title = column.Title.Caption;
    if (title.empty()) title = column.FieldName;
    AppendCell(head, "TH", 0, c, true, std::move(title));
  }
  return head + "</tr></thead>" + kCrLf;
}

std::string TZMQTableProducer::SummaryRow(const std::string& rowStart, const std::string& rowEnd) {
  // Without a summary data set, or with an empty one, no tfoot is written.
  if (!summaryDataSet_ || summaryDataSet_->IsEmpty()) return {};
  // InSummaryRow tells the cell hook that summary cells are being written. It is cleared on both
  // the normal and the throwing path, so body cells never see it set.
  InSummaryRow = true;
  try {
    std::string row = "<tfoot" + HtmlAttribute("class", TableFootClass, true) + ">" + rowStart + rowEnd;
    for (int c = 0; c < Columns.Count(); ++c)
      AppendCell(row, "TH", 1, c, false, DataCellText(summaryDataSet_->FindField(Columns[c].FieldName)));
    InSummaryRow = false;
    return row + "</tr></tfoot>" + kCrLf;
  } catch (...) {
    InSummaryRow = false;
    throw;
  }
}

std::string TZMQTableProducer::Body(const std::string& rowStart, const std::string& rowEnd) {
  const std::string evenClass = HtmlAttribute("class", EvenRowClass, true);
  // Found once: a field stays the same object while the data set moves.
  std::vector<TField*> fields;
  // A column whose field is not found gets a null entry here.
  for (int c = 0; c < Columns.Count(); ++c) fields.push_back(dataSet_->FindField(Columns[c].FieldName));
  std::string body = "<tbody>";
  // Estimate only: 25 rows, a 40-character rowStart and 3 columns reserve 25 × (40 + 192) = 5800
  // bytes. The max keeps the factor at least 1 when MaxRows is 0 or less.
  body.reserve(static_cast<size_t>(std::max(MaxRows, 1)) * (rowStart.size() + 64 * fields.size()));
  // Rows are numbered from 1 and start at the current record, where PositionDataSet left it. The
  // loop leaves the data set just after the last written row.
  for (int row = 1; row <= MaxRows && !dataSet_->Eof(); ++row) {
    body += rowStart;
    // Rows 2, 4, 6 and so on get the even class.
    if (row % 2 == 0) body += evenClass;
    body += rowEnd;
    for (int c = 0; c < Columns.Count(); ++c)
      AppendCell(body, "TD", row, c, false, DataCellText(fields[static_cast<size_t>(c)]));
    body += "</tr>";
    dataSet_->Next();
    // CR LF goes only between rows, never after the last one.
    if (!dataSet_->Eof()) body += kCrLf;
  }
  return body;
}

std::string TZMQTableProducer::DataCellText(TField* field) const {
  // The list page's cells are written by their column rules: formatting the
  // field here as well would be thrown away.
  if (TableContext && TableContext->WritesDataCellText()) return {};
  return HtmlFieldText(field, 0);
}

void TZMQTableProducer::AppendCell(std::string& out, const char* tagName, int row, int column, bool titleCell,
                                   std::string text) {
  const THTMLTableColumn& col = Columns[column];
  // Title cells take the column's Title attributes, and all other cells take the column's own.
  TTableCellFormatArgs args{*this,
                            row,
                            column,
                            titleCell ? col.Title.BgColor : col.BgColor,
                            titleCell ? col.Title.Align : col.Align,
                            titleCell ? col.Title.VAlign : col.VAlign,
                            titleCell ? col.Title.Custom : col.Custom,
                            std::move(text)};
  // The hook may change the alignment, colour, attributes and text before anything is written; the
  // text is then written as it stands.
  if (OnFormatCell) OnFormatCell(args);
  out += '<';
  out += tagName;
  out += HtmlAlignText(args.Align);
  out += HtmlVAlignText(args.VAlign);
  out += BgColorText(args.BgColor);
  out += CustomText(args.CustomAttrs);
  out += '>';
  out += args.CellText;
  out += "</";
  out += tagName;
  out += '>';
}

// ---- paging --------------------------------------------------------------------------------

namespace {

// The record number that item_no or page_no asks for; 0 for none.
int RequestedPosition(const tRequestContext& context) {
  const std::string& itemNo = context.item_no;
  // item_no wins over page_no. A non-numeric item_no gives 0 and does not fall back to page_no.
  if (!itemNo.empty()) return StrIsNumber(itemNo) ? std::max(1, StrToIntDef(itemNo, 1)) : 0;
  if (!StrIsNumber(context.page_no)) return 0;
  const int64_t page = std::max(1, StrToIntDef(context.page_no, 1));
  // page_no "3" with rows 25 gives (3 − 1) × 25 + 1 = 51. The 64-bit product and the INT_MAX cap
  // keep a huge page number from overflowing, and a page below 1 counts as page 1.
  return static_cast<int>(std::min<int64_t>((page - 1) * context.rows + 1, INT_MAX));
}

}  // namespace

int FirstItemOfPage(const tRequestContext& context, int recordCount) {
  const int requested = RequestedPosition(context);
  const int first = requested > 0 ? requested : 1;
  // A position past the end shows the last rows: with 40 records, rows 25 and position 51 this is
  // max(1, 40 − 25) = 15.
  return recordCount < first ? std::max(1, recordCount - context.rows) : first;
}

TRowWindow PageWindow(const tRequestContext& context, int recordCount) {
  // A zero-based offset and a length of rows: a first item of 51 gives offset 50.
  return {static_cast<size_t>(FirstItemOfPage(context, recordCount) - 1), static_cast<size_t>(context.rows)};
}

// ---- the table delegate -------------------------------------------------------------------

TBaseImplementsIRequestTableContext::TBaseImplementsIRequestTableContext(tRequestContext& owner,
                                                                         TDataSet* summaryDataSet, TDataSet* dataSet)
    : TImplementsRequestInterface(owner), summaryDataSet_(summaryDataSet), dataSet_(dataSet) {
  // An empty or missing data set is not moved, and its counts are not computed.
  if (dataSet_ && !dataSet_->IsEmpty()) PositionDataSet();
}

void TBaseImplementsIRequestTableContext::PositionDataSet() {
  const int rows = Owner.rows;
  recordCount_ = dataSet_->RecordCount();
  // A ceiling division: 51 records with rows 25 give 50 / 25 + 1 = 3 pages. AfterConstruction
  // keeps rows at 1 or more.
  pageCount_ = recordCount_ == 0 ? 0 : (recordCount_ - 1) / rows + 1;
  firstItem_ = FirstItemOfPage(Owner, recordCount_);
  // Moves forward firstItem − 1 records, so the producer's body starts at the first item of the
  // page.
  if (firstItem_ > 1) dataSet_->MoveBy(firstItem_ - 1);
}

void TBaseImplementsIRequestTableContext::SetupColumns(TZMQTableProducer& producer) {
  TDataSet* dataSet = producer.DataSet();
  if (!dataSet) return;
  for (int c = 0; c < producer.Columns.Count(); ++c) {
    THTMLTableColumn& column = producer.Columns[c];
    TField* field = dataSet->FindField(column.FieldName);
    THTMLAlign align;
    // Columns with no such field, or a type without an alignment, keep their settings.
    if (!field || !AlignmentOfType(field->DataType(), align)) continue;
    column.Align = align;
    column.Title.Align = align;
    // Booleans show the shared display values, and dates and times use the short date format.
    if (field->DataType() == TFieldType::ftBoolean) field->DisplayValues = kBooleanDisplayValues;
    if (IsTemporalDataType(field->DataType())) field->DisplayFormat = FormatSettings().ShortDateFormat;
  }
}

std::string TBaseImplementsIRequestTableContext::Navigator(const TStringList* tagParams) {
  // Links are built from the script URL and the path info, and carry the request fields. The
  // position and count come from PositionDataSet.
  return HtmlNavigator(Owner.ScriptURL({}, false) + Owner.RequestPathInfo(), Owner.RequestFields(), Owner.rows,
                       firstItem_, recordCount_, tagParams);
}

std::string TBaseImplementsIRequestTableContext::TableContent(TZMQTableProducer& producer,
                                                              const TStringList* tagParams) {
  producer.SetDataSet(dataSet_);
  producer.SetSummaryDataSet(summaryDataSet_);
  producer.MaxRows = Owner.rows;
  producer.TableContext = this;
  // Forwards a cell only while the producer still points at a table context, which Clear resets.
  producer.OnFormatCell = [&producer](TTableCellFormatArgs& args) {
    if (producer.TableContext) producer.TableContext->FormatCell(args);
  };
  SetupColumns(producer);
  producer.ApplyTagParams(tagParams);

  // The producer is bound before these tests: no data set gives the no-SQL text, an empty one
  // gives the options' table_empty, and a row template takes precedence over the table.
  if (!producer.DataSet()) return kNoSqlText;
  if (producer.DataSet()->IsEmpty()) return Owner.Options.table_empty;
  const std::string rowTemplateFile = Owner.RowTemplateFile();
  if (!rowTemplateFile.empty()) return RowTemplateContent(producer, rowTemplateFile);
  return producer.Content();
}

// Expands the row template from the data set's current record for at most MaxRows rows.
std::string TBaseImplementsIRequestTableContext::RowTemplateContent(TZMQTableProducer& producer,
                                                                    const std::string& rowTemplateFile) {
  // Through the template cache: the file is read again only when it changes.
  return Owner.ExpandRowTemplate(LoadTemplateLinesFile(rowTemplateFile)->Text(), *producer.DataSet(),
                                 producer.MaxRows);
}

void TBaseImplementsIRequestTableContext::FormatCell(TTableCellFormatArgs& args) {
  // Any empty cell, head and summary cells included, gets a non-breaking space.
  if (args.CellText.empty()) args.CellText = "&nbsp;";
}

}  // namespace vorlin

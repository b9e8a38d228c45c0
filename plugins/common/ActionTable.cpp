/*
 * Builds HTML for plug-in pages. DataSetTable writes a data set's rows as a table with optional
 * per-cell formatting, and RecordPageContent fills a template file's tags from a record's fields
 * and a supplied table.
 */
#include "plugins/common/ActionTable.h"

#include "common/html/acgiHtml.h"
#include "platform/web/PageProducer.h"
#include "plugins/common/ActionSupport.h"

namespace vorlin {

namespace {

std::string Cell(const char* tag, const TTableColumn& column, const std::string& content) {
  std::string cell = std::string("<") + tag;
  if (!column.align.empty()) cell += " align=\"" + column.align + "\"";
  if (!column.attributes.empty()) cell += " " + column.attributes;
  // A column with align "right" and attributes "class=n" gives <td align="right"
  // class=n>content</td>.
  return cell + ">" + content + "</" + tag + ">";
}

}  // namespace

std::string DataSetTable(TDataSet& rows, const std::vector<TTableColumn>& columns,
                         const std::string& tableAttributes, int maxRows, const TTableCellFormat& format) {
  std::string table = "<table" + (tableAttributes.empty() ? std::string() : " " + tableAttributes) + ">\r\n<tr>";
  for (size_t c = 0; c < columns.size(); ++c) {
    std::string content = ZMQHTMLEncode(columns[c].caption);
    if (format) format(0, static_cast<int>(c), content);
    table += Cell("th", columns[c], content);
  }
  table += "</tr>\r\n";
  int row = 0;
  // First() moves the data set back to its start, whatever record it stood on before; with maxRows
  // 5 the loop stops after the fifth record.
  for (rows.First(); !rows.Eof() && (maxRows <= 0 || row < maxRows); rows.Next()) {
    // The counter rises before the cells are built, so the first record reaches format as row 1,
    // after the header's row 0.
    ++row;
    table += "<tr>";
    for (size_t c = 0; c < columns.size(); ++c) {
      std::string content = HtmlFieldText(rows.FindField(columns[c].field), 0);
      if (format) format(row, static_cast<int>(c), content);
      table += Cell("td", columns[c], content);
    }
    table += "</tr>\r\n";
  }
  return table + "</table>";
}

std::string RecordPageContent(const std::string& templatePath, TDataSet& record,
                              const std::function<std::string()>& table) {
  TPageProducer producer;
  producer.SetHTMLFile(templatePath);
  producer.SetOnHTMLTag([&](TTag, std::string_view name, const TStringList& params, std::string& replaceText) {
    if (SameAsciiText(name, "tag_table_content")) {
      // table() runs once for each occurrence of the tag, and not at all when the template lacks
      // it.
      replaceText = table();
    } else if (TField* field = record.Eof() ? nullptr : record.FindField(name)) {
      replaceText = ColumnTagText(*field, params);
    }
  });
  return producer.Content();
}

}  // namespace vorlin

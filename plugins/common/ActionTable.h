// A plug-in page's table of a data set's rows: one column per named field,
// a header row of captions and a row per record.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/db/DataSet.h"

namespace vorlin {

struct TTableColumn {
  std::string field;
  std::string caption;
  std::string align;       // "left", "right" or "" for none
  std::string attributes;  // further attributes of every cell, "" for none
};

// Lets a page change a cell's HTML: row 0 is the header row, the records
// count from 1; the data set stands on the row's record.
using TTableCellFormat = std::function<void(int row, int column, std::string& cell)>;

// At most maxRows records (0: all), from the first. Cells show the field's
// display text HTML-encoded, headers the encoded caption, before format.
std::string DataSetTable(TDataSet& rows, const std::vector<TTableColumn>& columns,
                         const std::string& tableAttributes, int maxRows = 0, const TTableCellFormat& format = {});

// The page of a template file whose tag tag_table_content is table() and
// whose other tags name columns of the record's current row (shown as
// ColumnTagText shows them); other tags vanish.
std::string RecordPageContent(const std::string& templatePath, TDataSet& record,
                              const std::function<std::string()>& table);

}  // namespace vorlin

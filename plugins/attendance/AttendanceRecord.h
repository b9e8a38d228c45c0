// The attendance items of one payroll row: reading them from the request and
// writing them into the row, with the payroll system's marks of hand-entered
// values, and closing a cost centre's open rows.
//
// A payroll row (table mzdy) keeps, per group of its columns, a mark column
// whose bit k says that the group's column k was entered by hand, so the
// payroll system's own calculation leaves it alone. A mark column is either
// 16 bytes (four little-endian 32-bit words, bit k in word k div 32) or a
// 32-bit integer (bits 0 to 31 only).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/Command.h"
#include "plugins/contract/IActionsClass.h"

namespace vorlin {

enum class TAttendanceItemKind { Float, Integer, SmallInt, Text };

struct TAttendanceItem {
  const char* name;  // the request field and the column
  TAttendanceItemKind kind;
  const char* markColumn;  // nullptr: a column of personal, never marked
  int bit;
};

// The items in the order they are read.
const std::vector<TAttendanceItem>& AttendanceItems();

// The posted values, one per item of AttendanceItems() (Text items: in text).
struct TAttendanceParams {
  std::vector<double> numbers;
  std::vector<std::string> texts;
};

// Raises "\"<text>: není platné reálné číslo" (floats) or "\"<text>: není
// platné celé číslo" (integers) for a missing or unreadable value, and a
// range error for an integer outside its type. Integers are rounded half to
// even.
TAttendanceParams ReadAttendanceParams(const TActionStrings& requestFields);

// Writes the items into the row with the GUID (with or without braces), in
// one transaction: changed values (floats by more than 0.0001) are stored
// and get their mark bit set; other columns and bits stay. Only a row open
// for the web (stavmzdy 2) of the centre (any centre for 0) is written; any
// other GUID raises "Záznam nebyl ve mzdové tabulce nalezen." and changes
// nothing.
void UpdatePayrollRecord(TADOConnection& connection, const TAttendanceParams& params, const std::string& guid,
                         int centre);

// The condition shared by the confirmation page and the closing: the open
// rows of active employees of the centre (every centre for 0), as the text
// after "from"; a centre other than 0 is bound as :centre.
std::string OpenRowsFromClause(int centre);
// The parameters that clause needs.
std::vector<TParameter> OpenRowsParameters(int centre);

// Sets the rows of the given GUIDs that are still open to confirmed
// (stavmzdy 3); returns their number. The confirmation closes the rows its
// page showed, no other.
int64_t CloseAttendanceRecords(TADOConnection& connection, const std::vector<std::string>& rows);

}  // namespace vorlin

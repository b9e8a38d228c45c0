/*
 * Reads and writes the attendance items of a payroll row. kItems is the one list behind the posted
 * form fields, the parsed values in TAttendanceParams (indexed like kItems), the selected and
 * updated columns and the mark bits. ReadAttendanceParams parses and range-checks the posted
 * values. UpdatePayrollRecord then locks the row in one transaction, writes the items that differ
 * together with their groups' mark columns, and writes the performance and note values to the
 * person's row. CloseAttendanceRecords moves listed rows from state 2 to state 3.
 */
#include "plugins/attendance/AttendanceRecord.h"

#include <cfenv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>

#include "common/html/acgiLow.h"
#include "platform/core/Guid.h"
#include "platform/db/Command.h"
#include "plugins/common/ActionSupport.h"

namespace vorlin {

namespace {

using K = TAttendanceItemKind;

const char* const kNotFound = "Záznam nebyl ve mzdové tabulce nalezen.";

// The bits are the columns' positions in their groups in the payroll
// system's own reading of the row; they must stay as they are.
const std::vector<TAttendanceItem> kItems = {
    {"HOdprDny", K::Float, "MZDYHOD1_HM", 15},     {"HOdprHod", K::Float, "MZDYHOD1_HM", 16},
    {"HPrescas1", K::Float, "MZDYHOD1_HM", 23},    {"HOdprSvatek", K::Float, "MZDYHOD1_HM", 17},
    {"HNoc1", K::Float, "MZDYHOD1_HM", 9},         {"HOdpol1", K::Float, "MZDYHOD1_HM", 13},
    {"HSoNe1", K::Float, "MZDYHOD1_HM", 27},       {"HSoNe2", K::Float, "MZDYHOD1_HM", 28},
    {"HDovolena", K::Float, "MZDYHOD1_HM", 4},     {"HPlacVolno", K::Float, "MZDYHOD2_HM", 7},
    {"HNeplacVolno", K::Float, "MZDYHOD2_HM", 6},  {"Zaloha", K::Integer, "MZDYSRAZ_HM", 30},
    {"Zaklad", K::Integer, "MZDYZKOD_HM", 28},     {"OsobPripl", K::Integer, "MZDYZKOD_HM", 15},
    {"VykonOdmen", K::Integer, "MZDYZKOD_HM", 26}, {"MimOdmena", K::Integer, "MZDYZKOD_HM", 10},
    {"Premie", K::Integer, "MZDYZKOD_HM", 22},     {"VykonPr", K::SmallInt, nullptr, 0},
    {"OstatniOdm", K::Integer, "MZDYZKOD_HM", 16}, {"DohodaPrace", K::Integer, "MZDYOST_HM", 9},
    {"DohodaCinnost", K::Integer, "MZDYOST_HM", 8}, {"CestNahrDo", K::Integer, "MZDYNMMM_HM", 7},
    {"Odbory", K::Integer, "MZDYSRAZ_HM", 18},     {"PodnikPohl", K::Integer, "MZDYSRAZ_HM", 22},
    {"NahrVlVec", K::Integer, "MZDYNMMM_HM", 10},  {"Poznamka", K::Text, nullptr, 0},
};

// Text that NumberFromString rejects and the infinities or NaN that it accepts all raise. The
// integer flag changes only the message; rounding happens in RoundedInteger.
double ReadNumber(const std::string& text, bool integer) {
  TNumberValue value;
  if (!NumberFromString(text, value) || !std::isfinite(value.AsDouble())) {
    throw std::runtime_error("\"" + text + (integer ? ": není platné celé číslo" : ": není platné reálné číslo"));
  }
  return value.AsDouble();
}

// Half to even, as the payroll system rounds.
double RoundedInteger(double number, double lowest, double highest) {
  // Sets the floating-point rounding mode to nearest, which nearbyint follows, so 2.5 gives 2 and
  // 3.5 gives 4. The range is checked after rounding: for SmallInt, 32767.4 passes as 32767 while
  // 32767.6 becomes 32768 and raises.
  std::fesetround(FE_TONEAREST);
  double rounded = std::nearbyint(number);
  if (rounded < lowest || rounded > highest) throw std::range_error("Range check error");
  return rounded;
}

// A group's mark column as read, with bits set on it.
class TMarkBits {
 public:
  // Blob, bytes and varbytes columns are read as a byte string padded or cut to 16 bytes, which is
  // 128 bits. Any other type is read as a 32-bit integer.
  explicit TMarkBits(const TField& field)
      : binary_(field.DataType() == TFieldType::ftBlob || field.DataType() == TFieldType::ftBytes ||
                field.DataType() == TFieldType::ftVarBytes) {
    if (binary_) {
      bytes_ = field.Value().AsBytes();
      bytes_.resize(16, '\0');
    } else {
      word_ = static_cast<uint32_t>(field.Value().AsInteger());
    }
  }

  // Bits beyond the width, 128 or 32, are dropped without error. Example: bit 23 in a binary
  // column sets byte 2 with mask 1 << 7; in an integer column it sets 0x00800000.
  void Set(int bit) {
    if (binary_) {
      // Little-endian words: bit k of the row lies in byte k div 8.
      if (bit < 128) bytes_[static_cast<size_t>(bit / 8)] |= static_cast<char>(1 << (bit % 8));
    } else if (bit < 32) {
      word_ |= uint32_t{1} << bit;
    }
  }
  TDbValue Value() const {
    // The word goes back through int32_t, so a value with bit 31 set, such as 0x80000000, is
    // written as -2147483648.
    return binary_ ? TDbValue(TBytes{bytes_}) : TDbValue(static_cast<int64_t>(static_cast<int32_t>(word_)));
  }
  TFieldType Type() const { return binary_ ? TFieldType::ftBlob : TFieldType::ftInteger; }

 private:
  bool binary_;
  std::string bytes_;
  uint32_t word_ = 0;
};

// The GUID without braces, or nothing when the text is no GUID.
std::optional<std::string> BareGuid(const std::string& text) {
  TGUID guid;
  // Text that already begins with a brace is parsed as it is; otherwise braces are added.
  // substr(1, 36) returns the text's own characters after the opening brace, not a reformatted
  // GUID.
  std::string braced = text.starts_with('{') ? text : "{" + text + "}";
  if (!TryStringToGUID(braced, guid)) return std::nullopt;
  return braced.substr(1, 36);
}

// Selects IdPersonal, each item that has a mark column, and each mark column once, de-duplicated
// and in sorted order through the map. The row must still be open (stavmzdy = 2) and, for a centre
// other than 0, belong to that centre, so rows of other centres read as not found.
std::string SelectRowText(int centre) {
  std::string sql = "select m.IdPersonal";
  std::map<std::string, bool> marks;
  for (const TAttendanceItem& item : kItems) {
    if (item.markColumn == nullptr) continue;
    sql += std::string(", m.") + item.name;
    marks[item.markColumn] = true;
  }
  for (const auto& [mark, _] : marks) sql += ", m." + mark;
  sql +=
      " from mzdy m join personal p on p.idpersonal = m.idpersonal"
      " where m.GUID = cast(:guid as uuid) and m.stavmzdy = 2";
  if (centre != 0) sql += " and p.stredisko = :centre";
  return sql + " for update of m";
}

struct TRowChange {
  std::string assignments;
  std::vector<TParameter> values;

  // The parameter is named after the column: Assign("Zaklad", …) appends "Zaklad = :Zaklad" and
  // binds a parameter named Zaklad.
  void Assign(const std::string& column, TFieldType type, TDbValue value) {
    if (!assignments.empty()) assignments += ", ";
    assignments += column + " = :" + column;
    values.push_back(InputParameter(column, type, std::move(value)));
  }
};

// The changed items and every touched group's marks.
TRowChange ChangesOf(TDataSet& row, const TAttendanceParams& params) {
  // Each group with items enters marks on its first item, before the comparison, so every mark
  // column is written back after the item assignments, whether or not one of its bits was set.
  std::map<std::string, TMarkBits> marks;
  TRowChange change;
  for (size_t i = 0; i < kItems.size(); ++i) {
    const TAttendanceItem& item = kItems[i];
    if (item.markColumn == nullptr) continue;
    auto mark = marks.try_emplace(item.markColumn, row.FieldByName(item.markColumn)).first;
    const TField& field = row.FieldByName(item.name);
    double posted = params.numbers[i];
    // Floats count as changed only beyond 0.0001, so a posted 7.50005 against a stored 7.5 is no
    // change. Integer items compare exactly, and a NULL integer column always counts as changed,
    // so posting 0 over NULL writes 0 and sets the bit.
    bool differs = item.kind == K::Float ? std::fabs(field.AsFloat() - posted) > 0.0001
                                         : field.IsNull() || field.AsFloat() != posted;
    if (!differs) continue;
    mark->second.Set(item.bit);
    if (item.kind == K::Float) {
      change.Assign(item.name, TFieldType::ftFloat, TDbValue(posted));
    } else {
      // posted was already rounded and range-checked by ReadAttendanceParams, so the cast drops no
      // fraction.
      change.Assign(item.name, TFieldType::ftInteger, TDbValue(static_cast<int64_t>(posted)));
    }
  }
  for (const auto& [column, mark] : marks) change.Assign(column, mark.Type(), mark.Value());
  // UZIVATEL is set to 0 on every update, even when no item differs, so the assignment list is
  // never empty.
  change.Assign("UZIVATEL", TFieldType::ftInteger, TDbValue(0));
  return change;
}

int64_t RunCommand(TADOConnection& connection, const std::string& sql, std::vector<TParameter> values) {
  TADOCommand command(connection);
  command.SetCommandText(sql);
  BindParameters(command, std::move(values));
  return command.Execute();
}

// Finds an item's position so its parsed value can be read from params. A name that is not in
// kItems raises logic_error.
size_t ItemIndex(const char* name) {
  for (size_t i = 0; i < kItems.size(); ++i) {
    if (std::string_view(kItems[i].name) == name) return i;
  }
  throw std::logic_error(std::string("No attendance item ") + name);
}

void WriteRow(TADOConnection& connection, const TAttendanceParams& params, const std::string& guid, int centre) {
  TADOCommand select(connection);
  select.SetCommandText(SelectRowText(centre));
  // OpenRowsParameters binds :centre only when centre is not 0, the same condition under which
  // SelectRowText names :centre.
  std::vector<TParameter> keys = OpenRowsParameters(centre);
  keys.push_back(InputParameter("guid", TFieldType::ftString, TDbValue(guid)));
  BindParameters(select, std::move(keys));
  std::unique_ptr<TDataSet> row = select.Open();
  // An empty result covers a GUID that does not exist, a row no longer open and a row of another
  // centre alike.
  if (row->IsEmpty()) throw std::runtime_error(kNotFound);
  // IdPersonal is read here because the person's row is updated through it after the mzdy update.
  int64_t idPersonal = row->FieldByName("IdPersonal").AsInteger();

  TRowChange change = ChangesOf(*row, params);
  change.values.push_back(InputParameter("guid", TFieldType::ftString, TDbValue(guid)));
  RunCommand(connection, "update mzdy set " + change.assignments + " where GUID = cast(:guid as uuid)",
             std::move(change.values));

  // VykonPr and Poznamka have no mark column and never enter the mzdy update. They are written to
  // the person's row instead: VykonPr as the rounded small integer, Poznamka as the posted text.
  size_t vykon = ItemIndex("VykonPr");
  size_t note = ItemIndex("Poznamka");
  RunCommand(connection, "update personal set VykonPr = :VykonPr, Poznamka = :Poznamka where IdPersonal = :IdPersonal",
             {InputParameter("VykonPr", TFieldType::ftSmallint, TDbValue(static_cast<int64_t>(params.numbers[vykon]))),
              InputParameter("Poznamka", TFieldType::ftMemo, TDbValue(params.texts[note])),
              InputParameter("IdPersonal", TFieldType::ftInteger, TDbValue(idPersonal))});
}

}  // namespace

const std::vector<TAttendanceItem>& AttendanceItems() { return kItems; }

// Both vectors are sized to kItems, so either is indexed by item position. A Text item leaves its
// number at 0 and a numeric item leaves its text empty. The first value that fails to parse or is
// out of range raises, and no params are returned.
TAttendanceParams ReadAttendanceParams(const TActionStrings& requestFields) {
  TAttendanceParams params;
  params.numbers.resize(kItems.size());
  params.texts.resize(kItems.size());
  for (size_t i = 0; i < kItems.size(); ++i) {
    const TAttendanceItem& item = kItems[i];
    std::string text = requestFields.Value(item.name);
    switch (item.kind) {
      case K::Text:
        params.texts[i] = text;
        break;
      case K::Float:
        params.numbers[i] = ReadNumber(text, false);
        break;
      case K::Integer:
        params.numbers[i] = RoundedInteger(ReadNumber(text, true), std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max());
        break;
      case K::SmallInt:
        params.numbers[i] = RoundedInteger(ReadNumber(text, true), std::numeric_limits<int16_t>::min(),
                                           std::numeric_limits<int16_t>::max());
        break;
    }
  }
  return params;
}

void UpdatePayrollRecord(TADOConnection& connection, const TAttendanceParams& params, const std::string& guid,
                         int centre) {
  // The GUID is checked before the transaction begins, so malformed text raises the not-found
  // message without opening a transaction.
  std::optional<std::string> bare = BareGuid(guid);
  if (!bare) throw std::runtime_error(kNotFound);
  connection.BeginTrans();
  // Any error in WriteRow, the not-found case included, rolls back both updates and is rethrown
  // unchanged.
  try {
    WriteRow(connection, params, *bare, centre);
    connection.CommitTrans();
  } catch (...) {
    connection.RollbackTrans();
    throw;
  }
}

std::vector<TParameter> OpenRowsParameters(int centre) {
  // With centre 0 no parameter is bound, and OpenRowsFromClause leaves out the centre filter under
  // the same condition.
  if (centre == 0) return {};
  return {InputParameter("centre", TFieldType::ftInteger, TDbValue(centre))};
}

std::string OpenRowsFromClause(int centre) {
  std::string clause =
      "mzdy m join personal p on p.idpersonal = m.idpersonal join stred s on s.idstred = p.stredisko"
      " where m.stavmzdy = 2 and m.rok > 0 and p.aktivni = 1";
  if (centre != 0) clause += " and p.stredisko = :centre";
  return clause;
}

// Texts that are not GUIDs are skipped; the rest are joined with commas into one text parameter,
// which the database splits and casts to uuid[]. The stavmzdy = 2 condition leaves rows that are
// already closed unchanged and out of the count.
int64_t CloseAttendanceRecords(TADOConnection& connection, const std::vector<std::string>& rows) {
  std::string list;
  for (const std::string& row : rows) {
    std::optional<std::string> bare = BareGuid(row);
    if (!bare) continue;
    if (!list.empty()) list += ',';
    list += *bare;
  }
  // When no valid GUID remains, no statement runs and 0 is returned.
  if (list.empty()) return 0;
  return RunCommand(connection,
                    "update mzdy set stavmzdy = 3 where stavmzdy = 2"
                    " and GUID = any(cast(string_to_array(:rows, ',') as uuid[]))",
                    {InputParameter("rows", TFieldType::ftMemo, TDbValue(list))});
}

}  // namespace vorlin

/*
 * Binds named parameters to parsed statement text, runs it on a TADOConnection's backend, and
 * calls PostgreSQL procedures and functions by name. SetCommandText parses the text into
 * statements whose placeholder indexes point into the parameter list. Run, BindValues and
 * OpenWindow turn those indexes into bind values that point at the parameters' own values, so the
 * list must stay as it is between setting the text and running it. Results come back as a
 * TDataSet, an affected-row count, or values in the parameters.
 */
#include "platform/db/Command.h"

#include <algorithm>
#include <limits>

#include "platform/core/TextUtil.h"
#include "platform/db/DbError.h"
#include "platform/db/ParamParser.h"

namespace vorlin {

namespace {

// pdUnknown counts as input, so such a parameter is sent but never receives a result.
bool IsInput(TParameterDirection d) {
  return d == TParameterDirection::pdInput || d == TParameterDirection::pdInputOutput ||
         d == TParameterDirection::pdUnknown;
}

// pdReturnValue counts as output, along with pdOutput and pdInputOutput.
bool IsOutput(TParameterDirection d) { return d != TParameterDirection::pdInput && d != TParameterDirection::pdUnknown; }

// A procedure name as written: letters, digits, '_', '.' and quoted parts only,
// since it becomes part of the statement text.
std::string CheckedProcedureName(const std::string& name) {
  bool quoted = false;
  for (char c : name) {
    // Double quotes toggle a quoted part in which any character is accepted; outside them, bytes
    // from 0x80 up also pass. An empty name or an unclosed quote throws.
    if (c == '"') quoted = !quoted;
    else if (!quoted && !std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.' &&
             static_cast<unsigned char>(c) < 0x80)
      throw EDatabaseError("Invalid procedure name: " + name);
  }
  if (name.empty() || quoted) throw EDatabaseError("Invalid procedure name: " + name);
  return name;
}

}  // namespace

TParameter* TParameters::FindParam(std::string_view name) {
  for (auto& p : items_)
    if (SameText(p.Name, name)) return &p;
  return nullptr;
}

TParameter& TParameters::ParamByName(std::string_view name) {
  if (TParameter* p = FindParam(name)) return *p;
  throw EDatabaseError("Parameter '" + std::string(name) + "' not found");
}

TParameter& TParameters::Add(std::string name, TFieldType type, TParameterDirection direction, TDbValue value) {
  items_.push_back({std::move(name), type, 0, 0, direction, std::move(value)});
  return items_.back();
}

void TADOCommand::SetCommandText(std::string_view text) {
  TParsedCommand parsed = ParseCommandText(text, connection_.Backend().PlaceholderStyle());
  TParameters fresh;
  // Each parsed parameter starts as input, and a same-named old parameter hands over its value,
  // plus its type when the text gives none. The members are replaced only after the new list is
  // complete.
  for (auto& p : parsed.Params) {
    TParameter& added = fresh.Add(p.Name, p.DataType, TParameterDirection::pdInput);
    if (TParameter* old = params_.FindParam(p.Name)) {
      added.Value = std::move(old->Value);
      if (added.DataType == TFieldType::ftUnknown) added.DataType = old->DataType;
    }
  }
  params_ = std::move(fresh);
  text_ = std::string(text);
  statements_ = std::move(parsed.Statements);
}

bool TADOCommand::ControlsTransaction() const {
  return std::any_of(statements_.begin(), statements_.end(),
                     [](const TParsedStatement& statement) { return vorlin::ControlsTransaction(statement.Sql); });
}

std::unique_ptr<TBackendCursor> TADOCommand::Run(bool streaming) {
  if (statements_.empty()) throw EDatabaseError("The command has no text");
  std::vector<TBoundStatement> bound;
  bound.reserve(statements_.size());
  // Spelled out: clang 14 has no parenthesized aggregate initialisation for emplace_back.
  for (const auto& statement : statements_) bound.push_back(TBoundStatement{statement.Sql, BindValues(statement)});
  return connection_.Backend().ExecuteAll(bound, streaming);
}

std::vector<TBindValue> TADOCommand::BindValues(const TParsedStatement& statement) {
  std::vector<TBindValue> binds;
  // The two spare slots hold the LIMIT and OFFSET values that OpenWindow appends.
  binds.reserve(statement.ParamIndexes.size() + 2);
  for (size_t index : statement.ParamIndexes) {
    // Catches indexes left dangling when Parameters() was cleared or shrunk after the text was
    // set.
    if (index >= params_.Items().size()) throw EDatabaseError("The command's parameters were removed");
    TParameter& p = params_.Items()[index];
    binds.push_back({p.DataType, &p.Value});
  }
  return binds;
}

std::unique_ptr<TDataSet> TADOCommand::OpenWindow(const TPageOfCount& pageOf) {
  TBackendConnection& backend = connection_.Backend();
  const TPlaceholderStyle style = backend.PlaceholderStyle();
  size_t countableEnd = 0;
  if (statements_.size() != 1 || !IsPageableSelect(statements_[0].Sql, style, &countableEnd)) return nullptr;
  const TParsedStatement& statement = statements_[0];
  std::vector<TBindValue> binds = BindValues(statement);

  // Only the text up to countableEnd is counted, wrapped as a subquery.
  const std::string countSql =
      "SELECT COUNT(*) FROM (" + statement.Sql.substr(0, countableEnd) + ") AS listed_rows";
  const int64_t recordCount = backend.CountRows(countSql, binds);
  const TRowWindow window = pageOf(static_cast<size_t>(recordCount));

  // The window is bound too, so every page of a list runs the same text and
  // the database can keep it prepared.
  constexpr auto kLargest = static_cast<size_t>(std::numeric_limits<int64_t>::max());
  const TDbValue limit(static_cast<int64_t>(std::min(window.Count, kLargest)));
  const TDbValue offset(static_cast<int64_t>(std::min(window.First, kLargest)));
  // The window takes the next two placeholder numbers, so with two parameters bound SQLite gets
  // "LIMIT ?3 OFFSET ?4" and PostgreSQL "LIMIT $3 OFFSET $4".
  const std::string marker = style == TPlaceholderStyle::SQLite ? "?" : "$";
  const std::string pageSql = statement.Sql + " LIMIT " + marker + std::to_string(binds.size() + 1) + " OFFSET " +
                              marker + std::to_string(binds.size() + 2);
  // limit and offset are locals, so these pointers are valid only through the Execute call below.
  binds.push_back({TFieldType::ftLargeint, &limit});
  binds.push_back({TFieldType::ftLargeint, &offset});
  auto cursor = backend.Execute(pageSql, binds, false);
  return std::make_unique<TDataSet>(std::move(cursor), &backend, text_,
                                    TCursorWindow{window, static_cast<size_t>(recordCount)});
}

int64_t TADOCommand::Execute() { return Run(false)->RowsAffected(); }

bool TADOCommand::ExecuteReturningParameters() {
  std::unique_ptr<TBackendCursor> cursor = Run(false);
  const std::vector<TColumnDef>& columns = cursor->Columns();
  std::vector<TDbValue> row;
  // A statement without columns hands nothing back and counts as success.
  if (columns.empty()) return true;
  if (!cursor->Fetch(row)) {
    // With no row, this fails only when some column was meant to fill a parameter.
    return std::none_of(columns.begin(), columns.end(),
                        [this](const TColumnDef& column) { return params_.FindParam(column.Name) != nullptr; });
  }
  for (size_t c = 0; c < columns.size() && c < row.size(); ++c) {
    if (TParameter* param = params_.FindParam(columns[c].Name)) {
      param->Direction = TParameterDirection::pdInputOutput;
      param->Value = row[c];
    }
  }
  return true;
}

std::unique_ptr<TDataSet> TADOCommand::Open(TCursorType type, int maxRecords, const TRowWindowChoice& chooseWindow) {
  // Forward-only cursors stream rows on demand; every other type reads them all at once.
  auto cursor = Run(type == TCursorType::ctOpenForwardOnly);
  return std::make_unique<TDataSet>(std::move(cursor), type, &connection_.Backend(), text_, maxRecords,
                                    chooseWindow);
}

void TADOStoredProc::ExecProc() {
  if (connection_.Provider() != TDbProvider::PostgreSQL)
    throw EDatabaseError("SQLite has no stored procedures");
  std::string name = CheckedProcedureName(ProcedureName);
  TBackendConnection& backend = connection_.Backend();

  TDbValue nameValue(name);
  // to_regproc yields NULL for an unknown name, so no row comes back and the next line throws.
  auto kindCursor = backend.Execute("SELECT prokind FROM pg_proc WHERE oid = to_regproc($1)",
                                    std::vector<TBindValue>{{TFieldType::ftString, &nameValue}}, false);
  std::vector<TDbValue> row;
  if (!kindCursor->Fetch(row)) throw EDatabaseError("Stored procedure " + name + " not found");
  bool isProcedure = row[0].AsString() == "p";

  // A procedure takes its output arguments as placeholders (NULL) and
  // returns them as one row; a function returns its outputs as its row.
  std::string args;
  std::vector<TBindValue> binds;
  TDbValue null;
  for (auto& p : params_.Items()) {
    if (p.Direction == TParameterDirection::pdReturnValue) continue;
    // A return value is never passed, and pure outputs go to a procedure as NULL but are left out
    // for a function.
    if (!IsInput(p.Direction) && !isProcedure) continue;
    if (!args.empty()) args += ", ";
    binds.push_back({p.DataType, IsInput(p.Direction) ? &p.Value : &null});
    args += '$';
    args += std::to_string(binds.size());
  }
  std::string sql = (isProcedure ? "CALL " : "SELECT * FROM ") + name + "(" + args + ")";
  auto cursor = backend.Execute(sql, binds, false);
  if (!cursor->Fetch(row)) return;
  const auto& cols = cursor->Columns();
  size_t next = 0;
  for (auto& p : params_.Items()) {
    if (!IsOutput(p.Direction)) continue;
    size_t index = cols.size();
    // The last column named like the parameter wins; without one, it takes the column after the
    // previous output's. Outputs A and B against unnamed columns thus get columns 0 and 1.
    for (size_t c = 0; c < cols.size(); ++c)
      if (SameText(cols[c].Name, p.Name)) index = c;
    if (index == cols.size()) index = next;  // unnamed results go in order
    if (index < row.size()) p.Value = row[index];
    next = index + 1;
  }
}

}  // namespace vorlin

// Commands with parameters. A command text names its parameters as ":name"
// or ":name.Type"; they are bound as real parameters of the database, never
// spliced into the text. A stored procedure is called by name with typed
// input, input-output and output parameters (PostgreSQL procedures and
// functions; SQLite has none).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbValue.h"

namespace vorlin {

enum class TParameterDirection { pdUnknown, pdInput, pdOutput, pdInputOutput, pdReturnValue };

// The rows of a page picked once the number of all rows is known.
using TPageOfCount = std::function<TRowWindow(size_t recordCount)>;

struct TParameter {
  std::string Name;
  TFieldType DataType = TFieldType::ftUnknown;  // ftUnknown: the database infers it from the text
  int Size = 0;
  int Precision = 0;
  TParameterDirection Direction = TParameterDirection::pdInput;
  TDbValue Value;
};

class TParameters {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TParameter& operator[](int index) { return items_.at(static_cast<size_t>(index)); }
  // Compared without regard to case; ParamByName throws EDatabaseError when absent.
  TParameter* FindParam(std::string_view name);
  TParameter& ParamByName(std::string_view name);
  TParameter& Add(std::string name, TFieldType type, TParameterDirection direction, TDbValue value = {});
  void Clear() { items_.clear(); }
  std::vector<TParameter>& Items() { return items_; }

 private:
  std::vector<TParameter> items_;
};

class TADOCommand {
 public:
  explicit TADOCommand(TADOConnection& connection) : connection_(connection) {}

  // Sets the text and rebuilds Parameters from it (values of parameters of
  // the same name are kept). The text may hold several statements separated
  // by ";"; they run as one unit, all or nothing, and the last one's rows
  // are the command's rows.
  void SetCommandText(std::string_view text);
  const std::string& CommandText() const { return text_; }
  TParameters& Parameters() { return params_; }
  // True when one of the text's statements begins or ends a transaction or
  // savepoint itself (see ControlsTransaction).
  bool ControlsTransaction() const;

  // Runs the statement; returns the rows it touched (-1 when it has none).
  int64_t Execute();
  // Execute for a command that hands values back the way the database
  // allows (INSERT ... RETURNING, a function called by SELECT): when its
  // last statement returns a row, every parameter named like one of that
  // row's columns (case ignored) becomes an input-output parameter holding
  // the first row's value. False when the last statement has such columns
  // but no row: the values it was to hand back are missing (a guarded
  // UPDATE ... RETURNING that matched nothing).
  bool ExecuteReturningParameters();
  // Runs the statement and returns its rows, no more than maxRecords of them
  // when that is above 0; a static data set keeps the window that
  // chooseWindow picks (see TRowWindowChoice).
  std::unique_ptr<TDataSet> Open(TCursorType type = TCursorType::ctStatic, int maxRecords = 0,
                                 const TRowWindowChoice& chooseWindow = {});
  // For a text of one statement that IsPageableSelect accepts: asks the
  // database for the number of its rows, then for only the rows of the
  // window that pageOf picks for that number, both with the parameters as
  // bound. The static data set keeps that window and counts every row, as
  // Open with a window does, without the database stepping through the rows
  // before and after it. nullptr, having run nothing, for any other text.
  std::unique_ptr<TDataSet> OpenWindow(const TPageOfCount& pageOf);

 private:
  std::unique_ptr<TBackendCursor> Run(bool streaming);
  std::vector<TBindValue> BindValues(const TParsedStatement& statement);

  TADOConnection& connection_;
  std::string text_;
  std::vector<TParsedStatement> statements_;
  TParameters params_;
};

class TADOStoredProc {
 public:
  explicit TADOStoredProc(TADOConnection& connection) : connection_(connection) {}

  std::string ProcedureName;
  TParameters& Parameters() { return params_; }

  // Calls the procedure or function; output and input-output parameters (and
  // a return value parameter of a function) hold the results afterwards.
  void ExecProc();

 private:
  TADOConnection& connection_;
  TParameters params_;
};

}  // namespace vorlin

// Fuzz target of the formula compiler and evaluator: any text must either
// compile or raise a compile error, and a compiled program must evaluate to
// a value of its declared type, null, or an error code, without crashing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/model/Expression.h"
#include "common/model/ExpressionLibrary.h"

namespace {

using namespace vorlin;

// The library plus identifiers of each type that are null, so that null
// propagation is exercised as well.
const TOperationTable& FuzzTable() {
  struct Table : TOperationTable {
    Table() : TOperationTable(&BuiltInOperations()) {
      const std::pair<const char*, TExprType> ids[] = {{"X", etNumber}, {"S", etString}, {"D", etDate}, {"B", etBoolean}};
      for (const auto& [name, type] : ids) {
        TOperationDef def;
        def.Name = name;
        def.Kind = okFunction | okCached;
        def.Routine = [](std::span<const TExprValue>) { return TExprValue(); };
        def.ResultType = type;
        Add(std::move(def));
      }
    }
  };
  static const Table table;
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TExpression e(FuzzTable());
  try {
    e.Compile(text);
  } catch (const EExprCompileError&) {
    return 0;
  }
  TExprValue value;
  const int code = e.Evaluate(value);
  if (code == 0 && !value.IsNull() && value.Type() != e.ResultType()) __builtin_trap();
  if (code != 0 && !value.IsNull()) __builtin_trap();
  (void)e.ResultText();
  try {
    (void)e.EvaluateOrRaise();
  } catch (const EExprEvalError&) {
  }
  return 0;
}

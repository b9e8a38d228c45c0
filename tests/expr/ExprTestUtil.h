// Helpers of the expression tests: a compact text of a value ("n:7",
// "s:abc", "d:2.1.2005", "b:TRUE", "null") so that tables of cases read
// as text -> result, and a table of test identifiers chained to the library.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/model/Expression.h"
#include "common/model/ExpressionLibrary.h"
#include "platform/core/FormatSettings.h"

namespace vorlin::testing {

inline std::string Show(const TExprValue& v) {
  switch (v.Type()) {
    case etNumber: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "n:%.15g", v.AsNumber());
      return buf;
    }
    case etString: return "s:" + v.AsString();
    case etDate: {
      const double d = v.AsDate();
      return "d:" + FormatDateTime(d == static_cast<long long>(d) ? "d.m.yyyy" : "d.m.yyyy h:nn:ss", d);
    }
    case etBoolean: return v.AsBoolean() ? "b:TRUE" : "b:FALSE";
    default: return "null";
  }
}

// "code:N" for a failed evaluation, else Show of the value.
inline std::string EvalShow(TExpression& e) {
  TExprValue v;
  const int code = e.Evaluate(v);
  return code ? "code:" + std::to_string(code) : Show(v);
}

// Null identifiers of each type (X, S, D, B), a number identifier with a
// name that starts like a word operator (ORDER_NO = 7), HIT(n) which counts
// its calls and returns n, TICK (cached: counts evaluations that read it),
// BOOM(n) which fails with its own message, and LIAR(n) which declares a
// number but returns a string.
class TestTable {
 public:
  TestTable() : table_(&BuiltInOperations()) {
    Add("X", ":n", [](Args) { return TExprValue(); });
    Add("S", ":s", [](Args) { return TExprValue(); });
    Add("D", ":d", [](Args) { return TExprValue(); });
    Add("B", ":b", [](Args) { return TExprValue(); });
    Add("ORDER_NO", ":n", [](Args) { return TExprValue::Number(7); });
    Add("HIT", "n:n", [this](Args a) {
      ++hits;
      return a[0];
    });
    Add("TICK", ":n", [this](Args) { return TExprValue::Number(++ticks); }, okCached);
    Add("BOOM", "n:n", [](Args) -> TExprValue { throw EExprEvalError(kExprOtherError, "boom"); });
    Add("LIAR", "n:n", [](Args) { return TExprValue::String("x"); });
  }

  const TOperationTable& Table() const { return table_; }
  int hits = 0;
  int ticks = 0;

 private:
  using Args = std::span<const TExprValue>;
  void Add(const char* name, std::string_view sig, TOperationRoutine routine, unsigned extraKind = 0) {
    TOperationDef def;
    def.Name = name;
    def.Kind = okFunction | extraKind;
    def.Routine = std::move(routine);
    def.Group = "test";
    const size_t colon = sig.find(':');
    for (char c : sig.substr(0, colon)) def.OperandTypes[static_cast<size_t>(def.OperandCount++)] = Letter(c);
    def.ResultType = Letter(sig[colon + 1]);
    table_.Add(std::move(def));
  }
  static TExprType Letter(char c) { return c == 'n' ? etNumber : c == 's' ? etString : c == 'd' ? etDate : etBoolean; }

  TOperationTable table_;
};

}  // namespace vorlin::testing

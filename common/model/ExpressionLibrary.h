// Operation tables of the formula language and its built-in library.
//
// A table is a list of operation definitions chained to a further table
// (searched after it); several definitions may share a name with different
// operand types (overloads). The compiler picks, among the definitions of a
// name and syntactic class, the first whose operand types equal those of the
// compiled operands.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/model/Expression.h"

namespace vorlin {

// The kind word of an operation definition.
enum : unsigned {
  // Low four bits: the syntactic class.
  okFunction = 0,        // NAME(arguments), or NAME alone without operands
  okUnary = 1,           // prefix operator
  okMultiplicative = 2,  // * / MOD DIV AND
  okAdditive = 3,        // + - OR
  okRelational = 4,      // = < > <= >= <>
  okClassMask = 0x0F,
  // Control flow.
  okSkipIfTrue = 0x10,   // the right operand is skipped when the left is true
  okSkipIfFalse = 0x20,  // ... when the left is false
  okChooseBranch = 0x30, // only the operand chosen by the first is evaluated
  okFlowMask = 0x70,
  okCached = 0x80,        // computed once per evaluation, then reused
  okAcceptsNull = 0x100,  // called with null operands instead of yielding null
};

constexpr int kMaxOperands = 5;

// Computes an operation from its operands (their types are the definition's;
// none is null unless the operation accepts nulls). May return null. Raises
// EExprEvalError, or any exception whose message becomes the error text.
using TOperationRoutine = std::function<TExprValue(std::span<const TExprValue>)>;

struct TOperationDef {
  std::string Name;  // upper case
  unsigned Kind = okFunction;
  TOperationRoutine Routine;
  std::string Group;
  std::string HelpFile;
  int HelpContext = 0;
  int OperandCount = 0;
  TExprType ResultType = etNone;
  std::array<TExprType, kMaxOperands> OperandTypes{};

  unsigned SyntaxClass() const { return Kind & okClassMask; }
  unsigned Flow() const { return Kind & okFlowMask; }
  // "ROUND(n,n):n"; operators and identifiers without the parentheses.
  std::string Signature() const;
};

class TOperationTable {
 public:
  explicit TOperationTable(const TOperationTable* next = nullptr) : next_(next) {}
  TOperationTable(const TOperationTable&) = delete;
  TOperationTable& operator=(const TOperationTable&) = delete;

  // Definitions keep their addresses for the table's lifetime.
  const TOperationDef& Add(TOperationDef def);
  const std::deque<TOperationDef>& Definitions() const { return defs_; }
  const TOperationTable* Next() const { return next_; }

  // The first definition of the chain with that name and a zero operand
  // count (an identifier), or null.
  const TOperationDef* FindIdentifier(std::string_view name) const;

 private:
  std::deque<TOperationDef> defs_;
  const TOperationTable* next_;
};

// The built-in library (arithmetic, comparisons, logic, text, dates, IF,
// ISNULL, TODATE), built once.
const TOperationTable& BuiltInOperations();

// An expression bound to the built-in library.
class TInetExpression : public TExpression {
 public:
  TInetExpression() : TExpression(BuiltInOperations()) {}
  explicit TInetExpression(std::string_view text) : TInetExpression() { Compile(text); }
};

}  // namespace vorlin

// The formula language of the model: typed values (number, string, date,
// Boolean, each possibly null), infix operators in four precedence levels,
// functions of an operation table and identifiers supplied by the host.
//
// An expression is compiled once into a postfix program and evaluated any
// number of times. Names and keywords are case-insensitive; string literals
// are in double quotes (a doubled quote stands for one). Every operation
// yields null when an operand is null, except those marked as accepting
// nulls; OR, AND and IF evaluate only the operands they need.
//
// A TExpression is used by one thread at a time (evaluation reuses its
// value stack); compile one object per thread to share a formula.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/DateTime.h"

namespace vorlin {

// Type codes, as shown to users: 1 "n", 2 "s", 3 "d", 4 "b"; 0 none.
enum TExprType : int { etNone = 0, etNumber = 1, etString = 2, etDate = 3, etBoolean = 4 };
char ExprTypeLetter(TExprType type);

class TExprValue {
 public:
  TExprValue() = default;  // null
  static TExprValue Number(double v) { return Of(v); }
  static TExprValue String(std::string v) { return Of(std::move(v)); }
  static TExprValue Date(TDateTime v) { return Of(DateBox{v}); }
  static TExprValue Boolean(bool v) { return Of(v); }

  bool IsNull() const { return v_.index() == 0; }
  TExprType Type() const { return static_cast<TExprType>(v_.index()); }  // etNone for null
  // The value of the held type; throws std::bad_variant_access for another.
  double AsNumber() const { return std::get<double>(v_); }
  const std::string& AsString() const { return std::get<std::string>(v_); }
  TDateTime AsDate() const { return std::get<DateBox>(v_).value; }
  bool AsBoolean() const { return std::get<bool>(v_); }

  bool operator==(const TExprValue&) const = default;

 private:
  struct DateBox {
    TDateTime value;
    bool operator==(const DateBox&) const = default;
  };
  template <typename T>
  static TExprValue Of(T v) {
    TExprValue r;
    r.v_ = std::move(v);
    return r;
  }

  // The index of each alternative is its type code.
  std::variant<std::monostate, double, std::string, DateBox, bool> v_;
};

// The usual text of a value: "" for null, numbers and dates by the system's
// format settings, "TRUE" or "FALSE".
std::string ExprValueText(const TExprValue& value);

// Evaluation error codes.
enum : int {
  kExprOk = 0,
  kExprOtherError = 100,
  kExprConvertError = 102,    // a value that cannot be converted to the needed type
  kExprOverflow = 103,        // overflow or underflow
  kExprZeroDivide = 104,      // division by zero
  kExprInvalidOp = 105,       // invalid floating-point operation
  kExprUnknownResult = 106,   // an operation gave a value of another type than it declares
};

// Raised by operation routines to end an evaluation with a code.
class EExprEvalError : public std::runtime_error {
 public:
  EExprEvalError(int code, const std::string& message);
  explicit EExprEvalError(int code);
  int Code() const { return code_; }

 private:
  int code_;
};

enum class TCompileFault {
  MissingOperand,
  UnknownOperation,
  OperandCount,
  TypeMismatch,
  OpenParenExpected,
  CloseParenExpected,
  UnterminatedString,
  TooComplicated,
  General,
};

// A compile error: the fault's text, "\r" and the offending part of the
// expression in double quotes (just "Compile error" for a general failure).
// Position is the byte offset of that part in the compiled text.
class EExprCompileError : public std::runtime_error {
 public:
  EExprCompileError(TCompileFault fault, std::string_view offending, size_t position);
  TCompileFault Fault() const { return fault_; }
  size_t Position() const { return position_; }

 private:
  TCompileFault fault_;
  size_t position_;
};

struct TOperationDef;
class TOperationTable;

// One step of a compiled program: a value to push.
struct TConstant {
  TExprValue Value;
};

// One step of a compiled program: an operation. Control flow uses extra
// steps of the same operation carrying a forward jump distance in steps.
struct TOperation {
  enum class TStep : uint8_t {
    Apply,       // takes the operands, pushes the result
    SkipTest,    // OR/AND after the left operand: jumps past the right one when it decides the result
    BranchTest,  // IF after the condition: pops it, jumps to the else branch when false
    BranchSkip,  // IF after the then branch: jumps past the else branch
    BranchEnd,   // IF's last step: the chosen branch's value is the result
  };
  const TOperationDef* Def = nullptr;
  TStep Step = TStep::Apply;
  int Jump = 0;
  int CacheSlot = -1;  // operations evaluated once per evaluation
};

using TProgramNode = std::variant<TConstant, TOperation>;

class TExpression {
 public:
  explicit TExpression(const TOperationTable& table) : table_(&table) {}
  virtual ~TExpression() = default;
  TExpression(const TExpression&) = delete;
  TExpression& operator=(const TExpression&) = delete;

  // Compiles text against the bound table (or binds table first). Raises
  // EExprCompileError; the previous program stays when compiling fails. An
  // empty text compiles to a program whose value is null.
  void Compile(std::string_view text);
  void Compile(std::string_view text, const TOperationTable& table);

  const std::string& Text() const { return text_; }
  // The type of the program's value; etNone for the empty program.
  TExprType ResultType() const;
  const TOperationTable& Table() const { return *table_; }
  const std::vector<TProgramNode>& Program() const { return program_; }

  // Runs the program: returns 0 and sets value, or a non-zero error code
  // (kExpr...) and sets value to null.
  int Evaluate(TExprValue& value);
  // The value, or EExprEvalError with the code's text ("Division by zero",
  // ...; the routine's own message for code 100).
  TExprValue EvaluateOrRaise();
  // "Error" when the previous evaluation failed; otherwise evaluates and
  // gives the value's text: "" for null, numbers and dates by the system's
  // format settings, "TRUE" or "FALSE"; "Error" when this evaluation fails.
  std::string ResultText();

  int LastErrorCode() const { return lastCode_; }
  // The message of the last code-100 error.
  const std::string& ErrorText() const { return errorText_; }

 protected:
  void BindTable(const TOperationTable& table) { table_ = &table; }

 private:
  void Run();
  void Apply(const TOperation& op);

  const TOperationTable* table_;
  std::string text_;
  std::vector<TProgramNode> program_;
  int cacheSlots_ = 0;
  std::vector<TExprValue> stack_;
  std::vector<TExprValue> cache_;
  std::vector<bool> cached_;
  int lastCode_ = 0;
  std::string errorText_;
};

}  // namespace vorlin

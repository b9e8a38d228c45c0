/*
 * Runs compiled expressions on a value stack. Compile swaps in the new program, text and cache
 * count only after the compiler succeeds. Evaluate resets the stack and the per-evaluation caches
 * and lets Run walk the program: constants push values, Apply pops an operation's operands and
 * pushes its result, and the flow steps of short-circuit and conditional operations jump over
 * code. Evaluate then turns every exception into a result code. The error classes build their
 * messages from the fault and code texts here.
 */
#include "common/model/Expression.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <span>

#include "common/model/ExprCompiler.h"
#include "common/model/ExpressionLibrary.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/Persistent.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

namespace {

// The dates a date value may hold: 1.1.0001 to the end of 31.12.9999.
constexpr double kMinDate = -693593.0;
constexpr double kMaxDate = 2958466.0;

const char* FaultText(TCompileFault fault) {
  switch (fault) {
    case TCompileFault::MissingOperand: return "Missing operand";
    case TCompileFault::UnknownOperation: return "Unknown operation";
    case TCompileFault::OperandCount: return "Incorrect number of operands";
    case TCompileFault::TypeMismatch: return "Type mismatch";
    case TCompileFault::OpenParenExpected: return "\"(\" expected";
    case TCompileFault::CloseParenExpected: return "\")\" expected";
    case TCompileFault::UnterminatedString: return "Unterminated string";
    case TCompileFault::TooComplicated: return "Expression is too complicated";
    case TCompileFault::General: break;
  }
  return "Compile error";
}

std::string CompileMessage(TCompileFault fault, std::string_view offending) {
  if (fault == TCompileFault::General) return FaultText(fault);
  std::string message = FaultText(fault);
  // The offending text follows on a new line in quotes; a General fault quotes nothing.
  message += ":\r\"";
  message += offending;
  message += '"';
  return message;
}

std::string EvalMessage(int code) {
  switch (code) {
    case kExprConvertError: return "Invalid operand type";
    case kExprOverflow: return "Too large/small number";
    case kExprZeroDivide: return "Division by zero";
    case kExprInvalidOp: return "Invalid operand";
    case kExprUnknownResult: return "Unknown result type";
    default: return "Evaluation error " + std::to_string(code);
  }
}

// A result must have the declared type, and numbers and dates must be values
// the rest of the system can hold.
void CheckResult(const TOperationDef& def, const TExprValue& result) {
  // Any operation may return null. Otherwise a result of a type other than the declared one is an
  // unknown result, NaN is an invalid operand and infinity is an overflow.
  if (result.IsNull()) return;
  if (result.Type() != def.ResultType) throw EExprEvalError(kExprUnknownResult);
  if (result.Type() == etNumber) {
    const double v = result.AsNumber();
    if (std::isnan(v)) throw EExprEvalError(kExprInvalidOp);
    if (std::isinf(v)) throw EExprEvalError(kExprOverflow);
  } else if (result.Type() == etDate) {
    const double v = result.AsDate();
    // The test is written negated so that a NaN date also fails the range check.
    if (!(v >= kMinDate && v < kMaxDate)) throw EExprEvalError(kExprOverflow);
  }
}

}  // namespace

char ExprTypeLetter(TExprType type) {
  switch (type) {
    case etNumber: return 'n';
    case etString: return 's';
    case etDate: return 'd';
    case etBoolean: return 'b';
    default: return '?';
  }
}

std::string ExprValueText(const TExprValue& value) {
  switch (value.Type()) {
    case etNumber: return FloatToStr(value.AsNumber());
    case etString: return value.AsString();
    case etDate: return DateTimeToStr(value.AsDate());
    case etBoolean: return value.AsBoolean() ? "TRUE" : "FALSE";
    default: return {};
  }
}

EExprEvalError::EExprEvalError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
EExprEvalError::EExprEvalError(int code) : EExprEvalError(code, EvalMessage(code)) {}

EExprCompileError::EExprCompileError(TCompileFault fault, std::string_view offending, size_t position)
    : std::runtime_error(CompileMessage(fault, offending)), fault_(fault), position_(position) {}

// ---- compiling ----

void TExpression::Compile(std::string_view text, const TOperationTable& table) {
  const TOperationTable* previous = table_;
  table_ = &table;
  try {
    Compile(text);
  } catch (...) {
    // On failure the previous table is restored, so the expression keeps its former table along
    // with its former program.
    table_ = previous;
    throw;
  }
}

void TExpression::Compile(std::string_view text) {
  std::vector<TProgramNode> program;
  int slots = 0;
  // Blank text compiles to an empty program: ResultType is etNone and Evaluate yields null.
  if (!TrimView(text).empty()) {
    try {
      TExprCompiler compiler(text, *table_, program);
      compiler.Run();
      slots = compiler.CacheSlots();
    } catch (const EExprCompileError&) {
      throw;
    } catch (const std::exception&) {
      // Any other exception from compiling, such as a failed allocation, becomes a General fault.
      throw EExprCompileError(TCompileFault::General, {}, 0);
    }
  }
  // Reached only on success, so a failed compile leaves the program, the text and the result code
  // unchanged.
  program_ = std::move(program);
  cacheSlots_ = slots;
  text_ = std::string(text);
  lastCode_ = 0;
  errorText_.clear();
}

TExprType TExpression::ResultType() const {
  if (program_.empty()) return etNone;
  const TProgramNode& last = program_.back();
  if (const auto* c = std::get_if<TConstant>(&last)) return c->Value.Type();
  return std::get<TOperation>(last).Def->ResultType;
}

// ---- evaluating ----

void TExpression::Apply(const TOperation& op) {
  const TOperationDef& def = *op.Def;
  const size_t count = static_cast<size_t>(def.OperandCount);
  // The operands are the top OperandCount stack entries, pushed in order by the preceding steps.
  const size_t base = stack_.size() - count;
  // A cached operation still has its operands evaluated each time. On a hit they are dropped, and
  // the value from the first application in this evaluation is pushed.
  if (op.CacheSlot >= 0 && cached_[static_cast<size_t>(op.CacheSlot)]) {
    stack_.resize(base);
    stack_.push_back(cache_[static_cast<size_t>(op.CacheSlot)]);
    return;
  }
  std::span<const TExprValue> args(stack_.data() + base, count);
  TExprValue result;
  // Unless the operation accepts nulls, one null operand makes the result null without calling the
  // routine, and that null is cached too.
  const bool nullOperand = !(def.Kind & okAcceptsNull) &&
                           std::any_of(args.begin(), args.end(), [](const TExprValue& v) { return v.IsNull(); });
  if (!nullOperand) {
    result = def.Routine(args);
    CheckResult(def, result);
  }
  stack_.resize(base);
  if (op.CacheSlot >= 0) {
    cache_[static_cast<size_t>(op.CacheSlot)] = result;
    cached_[static_cast<size_t>(op.CacheSlot)] = true;
  }
  stack_.push_back(std::move(result));
}

void TExpression::Run() {
  using TStep = TOperation::TStep;
  const size_t n = program_.size();
  for (size_t pc = 0; pc < n;) {
    if (const auto* c = std::get_if<TConstant>(&program_[pc])) {
      stack_.push_back(c->Value);
      ++pc;
      continue;
    }
    const TOperation& op = std::get<TOperation>(program_[pc]);
    switch (op.Step) {
      case TStep::Apply:
        Apply(op);
        ++pc;
        break;
      case TStep::SkipTest: {
        // A null left operand makes the result null whatever the right one is.
        const TExprValue& left = stack_.back();
        // With okSkipIfTrue a true left value decides, and with okSkipIfFalse a false one; either
        // way it stays on the stack as the result.
        const bool decided = left.IsNull() || left.AsBoolean() == (op.Def->Flow() == okSkipIfTrue);
        pc += decided ? static_cast<size_t>(op.Jump) : 1;
        break;
      }
      case TStep::BranchTest: {
        // The condition is popped, so only the branch that runs leaves a value.
        const TExprValue condition = std::move(stack_.back());
        stack_.pop_back();
        if (condition.IsNull()) {
          stack_.emplace_back();
          pc += static_cast<size_t>(op.Jump) - 1;  // to the skip step, which leaves both branches out
        } else {
          // True continues into the then branch just after the test; false jumps to the first step
          // of the else branch.
          pc += condition.AsBoolean() ? 1 : static_cast<size_t>(op.Jump);
        }
        break;
      }
      case TStep::BranchSkip:
        pc += static_cast<size_t>(op.Jump);
        break;
      case TStep::BranchEnd:
        ++pc;
        break;
    }
  }
}

int TExpression::Evaluate(TExprValue& value) {
  stack_.clear();
  // Caches live for one evaluation only, so an operation marked cached runs at most once per
  // Evaluate call.
  cache_.assign(static_cast<size_t>(cacheSlots_), TExprValue());
  cached_.assign(static_cast<size_t>(cacheSlots_), false);
  int code = kExprOk;
  try {
    Run();
    value = stack_.empty() ? TExprValue() : std::move(stack_.back());
  } catch (const EExprEvalError& e) {
    code = e.Code();
    if (code == kExprOtherError) errorText_ = e.what();
  } catch (const EConvertError&) {
    code = kExprConvertError;
  } catch (const std::bad_variant_access&) {
    code = kExprConvertError;
  } catch (const std::exception& e) {
    code = kExprOtherError;
    errorText_ = e.what();
  }
  // Any failure leaves value null, and lastCode_ keeps the code for ResultText.
  if (code != kExprOk) value = TExprValue();
  stack_.clear();
  lastCode_ = code;
  return code;
}

TExprValue TExpression::EvaluateOrRaise() {
  TExprValue value;
  const int code = Evaluate(value);
  if (code == kExprOk) return value;
  // Only the catch-all code carries the original message; the others take the standard message of
  // their code.
  if (code == kExprOtherError) throw EExprEvalError(code, errorText_);
  throw EExprEvalError(code);
}

std::string TExpression::ResultText() {
  // A failed last evaluation shows Error without evaluating again; otherwise the expression is
  // evaluated anew.
  if (lastCode_ != kExprOk) return "Error";
  TExprValue value;
  if (Evaluate(value) != kExprOk) return "Error";
  return ExprValueText(value);
}

}  // namespace vorlin

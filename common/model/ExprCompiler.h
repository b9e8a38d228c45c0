// The compiler of TExpression: turns a formula text into a postfix program.
//
// The text is upper-cased outside string literals (the mapping keeps byte
// offsets, so errors can quote the text as written). The parser is recursive
// on substrings: a text that is a literal or an identifier becomes one step;
// otherwise it is split at the rightmost operator of the lowest precedence
// outside strings and parentheses (relational, additive, multiplicative,
// then a prefix operator at its start), which makes binary operators
// left-associative; otherwise it must be a function call. Operations are
// chosen by name, syntactic class and operand types.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/model/Expression.h"

namespace vorlin {

class TExprCompiler {
 public:
  // program receives the steps; table resolves names.
  TExprCompiler(std::string_view text, const TOperationTable& table, std::vector<TProgramNode>& program);

  // Checks strings and parentheses of the whole text, then compiles it.
  // Raises EExprCompileError.
  void Run();
  int CacheSlots() const { return static_cast<int>(slots_.size()); }

 private:
  struct Range {
    size_t b, e;
    bool Empty() const { return b >= e; }
  };

  void CheckBrackets();
  TExprType Compile(Range r, Range context, int depth);
  bool CompileLiteral(Range r, TExprType& type);
  bool CompileOperator(Range r, int depth, TExprType& type);
  TExprType CompileCall(Range r, int depth);
  [[noreturn]] void NotACall(Range r) const;

  const TOperationDef& Choose(std::string_view name, unsigned syntaxClass, const std::vector<TExprType>& types,
                              Range r) const;
  void Emit(const TOperationDef& def);
  void InsertFlowStep(size_t at, const TOperationDef& def, TOperation::TStep step);

  // Scanning helpers on the upper-cased text.
  Range Trim(Range r) const;
  bool IsExponentSign(size_t i, size_t b) const;
  bool FollowsOperator(size_t i, size_t b) const;
  std::string_view View(Range r) const { return std::string_view(text_).substr(r.b, r.e - r.b); }
  // Raises the fault quoting that part of the text as written.
  [[noreturn]] void Fail(TCompileFault fault, Range quoted, size_t position) const;

  std::string_view original_;
  std::string text_;  // upper case outside strings
  const TOperationTable& table_;
  std::vector<TProgramNode>& program_;
  // For each "(" the index of its ")", for each opening quote its closing one.
  std::vector<size_t> pair_;
  std::map<const TOperationDef*, int> slots_;
};

}  // namespace vorlin

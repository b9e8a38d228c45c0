/*
 * Compiles a formula text into a flat postfix program of constants and operations, appended to the
 * caller's vector. Run first pairs every quote and parenthesis of the upper-cased copy, so later
 * scans skip literals and groups in one step. Compile then tries each byte range as a literal, a
 * whole identifier, an operator split and finally a call, recursing with a depth count. Choose
 * resolves names through the table chain, and short-circuit and conditional operations get jump
 * steps inserted before their later operands. Every failure is thrown by Fail.
 */
#include "common/model/ExprCompiler.h"

#include <algorithm>
#include <charconv>

#include "common/model/ExprText.h"
#include "common/model/ExpressionLibrary.h"
#include "platform/core/FormatSettings.h"

namespace vorlin {

namespace {

// Nesting beyond this is refused rather than risking the stack; it also
// bounds the work on long operator chains.
constexpr int kMaxDepth = 256;
constexpr size_t npos = std::string::npos;

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Letters of any alphabet (UTF-8 bytes), digits, "_" and "$" (as in STR$).
bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool IsOperatorChar(char c) { return std::string_view("+-*/=<>").find(c) != npos; }

// NOT is a word operator but not a binary one; NotACall uses the difference to spot a dangling
// operator at either end.
bool IsWordOperator(std::string_view w) { return w == "AND" || w == "OR" || w == "NOT" || w == "MOD" || w == "DIV"; }
bool IsBinaryWord(std::string_view w) { return w == "AND" || w == "OR" || w == "MOD" || w == "DIV"; }

std::string_view LeadingWord(std::string_view v) {
  size_t n = 0;
  while (n < v.size() && IsNameChar(v[n])) ++n;
  return v.substr(0, n);
}

std::string_view TrailingWord(std::string_view v) {
  size_t n = v.size();
  while (n > 0 && IsNameChar(v[n - 1])) --n;
  return v.substr(n);
}

// Upper case outside double-quoted literals; same length as text.
std::string UpperOutsideStrings(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // segment is where the uncopied text starts: text before an opening quote is upper-cased, and a
  // literal is copied unchanged with both quotes, so a "b" c gives A "b" C.
  size_t segment = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"') continue;
    if (inString) {
      out.append(text.substr(segment, i + 1 - segment));
      segment = i + 1;
    } else {
      out += Utf8UpperCase(text.substr(segment, i - segment));
      segment = i;
    }
    inString = !inString;
  }
  if (inString)
    out.append(text.substr(segment));
  else
    out += Utf8UpperCase(text.substr(segment));
  return out;
}

// inner excludes the enclosing quotes; each doubled quote keeps one copy.
std::string Unquote(std::string_view inner) {
  std::string out;
  out.reserve(inner.size());
  for (size_t i = 0; i < inner.size(); ++i) {
    out += inner[i];
    if (inner[i] == '"') ++i;  // a doubled quote stands for one
  }
  return out;
}

// digits [sep digits] [E [sign] digits], with sep the point or the system's
// decimal separator. Returns the text in the C form, or "" when it is no number.
std::string NumberLiteral(std::string_view v) {
  // With a comma as the system separator, 12,5E-3 gives 12.5E-3 and 7. gives 7, while 1E and 1ABC
  // give "".
  const char decimal = FormatSettings().DecimalSeparator;
  size_t i = 0;
  while (i < v.size() && IsDigit(v[i])) ++i;
  if (i == 0) return {};
  std::string c(v.substr(0, i));
  if (i < v.size() && (v[i] == '.' || v[i] == decimal)) {
    const size_t start = ++i;
    while (i < v.size() && IsDigit(v[i])) ++i;
    if (i > start) c += "." + std::string(v.substr(start, i - start));
  }
  if (i < v.size() && v[i] == 'E') {
    size_t j = i + 1;
    if (j < v.size() && (v[j] == '+' || v[j] == '-')) ++j;
    const size_t digits = j;
    while (j < v.size() && IsDigit(v[j])) ++j;
    if (j == digits) return {};
    c += v.substr(i, j - i);
    i = j;
  }
  return i == v.size() ? c : std::string();
}

}  // namespace

TExprCompiler::TExprCompiler(std::string_view text, const TOperationTable& table, std::vector<TProgramNode>& program)
    : original_(text), text_(UpperOutsideStrings(text)), table_(table), program_(program) {}

void TExprCompiler::Run() {
  CheckBrackets();
  const Range all{0, text_.size()};
  Compile(all, all, 0);
}

// Pairs every "(" with its ")" and every opening quote with its closing one.
void TExprCompiler::CheckBrackets() {
  // Doubled quotes inside a literal are skipped, and the scan resumes after the closing quote, so
  // brackets inside literals are ignored. An unclosed "(" is reported at the last one left open.
  pair_.assign(text_.size(), npos);
  std::vector<size_t> open;
  for (size_t i = 0; i < text_.size(); ++i) {
    const char c = text_[i];
    if (c == '"') {
      size_t j = i + 1;
      for (; j < text_.size(); ++j) {
        if (text_[j] != '"') continue;
        if (j + 1 < text_.size() && text_[j + 1] == '"') {
          ++j;
          continue;
        }
        break;
      }
      if (j >= text_.size()) Fail(TCompileFault::UnterminatedString, {0, text_.size()}, i);
      pair_[i] = j;
      i = j;
    } else if (c == '(') {
      open.push_back(i);
    } else if (c == ')') {
      if (open.empty()) Fail(TCompileFault::OpenParenExpected, {0, text_.size()}, i);
      pair_[open.back()] = i;
      open.pop_back();
    }
  }
  if (!open.empty()) Fail(TCompileFault::CloseParenExpected, {0, text_.size()}, open.back());
}

TExprType TExprCompiler::Compile(Range r, Range context, int depth) {
  // Depth grows with each nested part, including each left operand of an operator chain, so a
  // chain of more than 256 binary operators is refused too.
  if (depth > kMaxDepth) Fail(TCompileFault::TooComplicated, {0, text_.size()}, 0);
  r = Trim(r);
  if (r.Empty()) Fail(TCompileFault::MissingOperand, context, context.b);
  const Range written = r;
  // Brackets are peeled only when the first "(" pairs with the last character: ((A)) loses both
  // pairs, (A)+(B) keeps them, and () is a missing operand.
  while (text_[r.b] == '(' && pair_[r.b] == r.e - 1) {
    r = Trim({r.b + 1, r.e - 1});
    if (r.Empty()) Fail(TCompileFault::MissingOperand, written, written.b);
  }
  TExprType type;
  // Identifiers are tried before operators and calls, so a table name that matches the whole range
  // always wins.
  if (CompileLiteral(r, type)) return type;
  if (const TOperationDef* id = table_.FindIdentifier(View(r))) {
    Emit(*id);
    return id->ResultType;
  }
  if (CompileOperator(r, depth, type)) return type;
  return CompileCall(r, depth);
}

bool TExprCompiler::CompileLiteral(Range r, TExprType& type) {
  const std::string_view v = View(r);
  TExprValue value;
  if (v[0] == '"') {
    // A range like "a"+"b" closes its first quote early and is left to the operator split. The
    // content is cut from original_ so its case is kept.
    if (pair_[r.b] != r.e - 1) return false;
    value = TExprValue::String(Unquote(original_.substr(r.b + 1, r.e - r.b - 2)));
  } else if (v == "TRUE" || v == "FALSE") {
    value = TExprValue::Boolean(v == "TRUE");
  } else if (!IsDigit(v[0])) {
    return false;
  } else if (std::count(v.begin(), v.end(), '.') == 2 &&
             std::all_of(v.begin(), v.end(), [](char c) { return IsDigit(c) || c == '.'; })) {
    TFormatSettings settings = FormatSettings();
    settings.DateSeparator = '.';
    TDateTime date;
    if (!TryStrToDate(v, date, settings)) Fail(TCompileFault::General, r, r.b);
    value = TExprValue::Date(date);
  } else {
    const std::string c = NumberLiteral(v);
    // Not a number, such as 12AB: the range is left to the later steps, which end in NotACall.
    if (c.empty()) return false;
    double number = 0;
    const auto [end, ec] = std::from_chars(c.data(), c.data() + c.size(), number);
    if (ec != std::errc() || end != c.data() + c.size()) Fail(TCompileFault::General, r, r.b);
    value = TExprValue::Number(number);
  }
  type = value.Type();
  program_.push_back(TConstant{std::move(value)});
  return true;
}

bool TExprCompiler::CompileOperator(Range r, int depth, TExprType& type) {
  struct Found {
    size_t pos = npos, len = 0;
  };
  Found found[5];  // by level: 1 prefix, 2 multiplicative, 3 additive, 4 relational
  // A binary operator needs a side on each hand.
  auto binary = [&](int level, size_t pos, size_t len) {
    // A binary operator at either end records nothing; the range then fails as a call and is
    // reported as a missing operand.
    if (pos > r.b && pos + len < r.e) found[level] = {pos, len};
  };
  int nesting = 0;
  for (size_t i = r.b; i < r.e;) {
    const char c = text_[i];
    if (c == '"') {
      i = pair_[i] + 1;
    } else if (c == '(' || c == ')') {
      nesting += c == '(' ? 1 : -1;
      ++i;
    } else if (nesting > 0) {
      ++i;
    } else if (c == '<' || c == '>' || c == '=') {
      const char next = i + 1 < r.e ? text_[i + 1] : '\0';
      const size_t len = (c == '<' && (next == '=' || next == '>')) || (c == '>' && next == '=') ? 2 : 1;
      binary(4, i, len);
      i += len;
    } else if (c == '*' || c == '/') {
      binary(2, i, 1);
      ++i;
    } else if (c == '+' || c == '-') {
      // A sign after an operator, "(" or "," is a prefix, as in 2*-3, which splits at *. At the
      // very start only - is a prefix, so +5 ends as a missing operand.
      if (!IsExponentSign(i, r.b)) {
        if (i == r.b) {
          if (c == '-') found[1] = {i, 1};
        } else if (!FollowsOperator(i, r.b)) {
          binary(3, i, 1);  // a sign right after another operator is a prefix
        }
      }
      ++i;
    } else if (IsNameChar(c)) {
      size_t j = i;
      while (j < r.e && IsNameChar(text_[j])) ++j;
      const std::string_view word = View({i, j});
      if (word == "AND" || word == "MOD" || word == "DIV") binary(2, i, j - i);
      else if (word == "OR") binary(3, i, j - i);
      else if (word == "NOT" && i == r.b) found[1] = {i, j - i};
      i = j;
    } else {
      ++i;
    }
  }

  // Lowest precedence first, at the rightmost operator of that level: A-B-C is (A-B)-C and A+B*C
  // is A+(B*C).
  for (int level = 4; level >= 2; --level) {
    const Found f = found[level];
    if (f.pos == npos) continue;
    const std::string name(View({f.pos, f.pos + f.len}));
    const TExprType left = Compile({r.b, f.pos}, r, depth + 1);
    const size_t rightStart = program_.size();
    const TExprType right = Compile({f.pos + f.len, r.e}, r, depth + 1);
    const TOperationDef& def = Choose(name, static_cast<unsigned>(level), {left, right}, r);
    // The SkipTest step goes between the operands. With the left code at 0..3 and the right at
    // 4..6, the step is inserted at 4 and the size becomes 8. Jump is then 8+1-4=5, so a decided
    // test resumes at 9, just past the operation at 8, and the left value stays as the result.
    if (def.Flow() == okSkipIfTrue || def.Flow() == okSkipIfFalse) {
      InsertFlowStep(rightStart, def, TOperation::TStep::SkipTest);
      std::get<TOperation>(program_[rightStart]).Jump = static_cast<int>(program_.size() + 1 - rightStart);
    }
    Emit(def);
    type = def.ResultType;
    return true;
  }
  // Reached only when no binary operator splits the range, so -A*B is (-A)*B.
  if (found[1].pos == npos) return false;
  const std::string name(View({found[1].pos, found[1].pos + found[1].len}));
  const TExprType operand = Compile({found[1].pos + found[1].len, r.e}, r, depth + 1);
  const TOperationDef& def = Choose(name, okUnary, {operand}, r);
  Emit(def);
  type = def.ResultType;
  return true;
}

TExprType TExprCompiler::CompileCall(Range r, int depth) {
  // A call needs a name, optional blanks and a "(" that pairs with the last character; F(1)(2)
  // fails here.
  size_t nameEnd = r.b;
  while (nameEnd < r.e && IsNameChar(text_[nameEnd])) ++nameEnd;
  size_t open = nameEnd;
  while (open < r.e && IsBlank(text_[open])) ++open;
  if (nameEnd == r.b || open >= r.e || text_[open] != '(' || pair_[open] != r.e - 1) NotACall(r);

  std::vector<Range> args;
  const size_t close = r.e - 1;
  // Blank brackets give zero arguments. Top-level commas split the rest, and literals and groups
  // are jumped over through pair_, so F(,) yields two empty ranges that fail as missing operands.
  if (!Trim({open + 1, close}).Empty()) {
    size_t start = open + 1;
    for (size_t i = open + 1; i < close;) {
      const char c = text_[i];
      if (c == '"' || c == '(') {
        i = pair_[i] + 1;
        continue;
      }
      if (c == ',') {
        args.push_back({start, i});
        start = i + 1;
      }
      ++i;
    }
    args.push_back({start, close});
  }
  if (args.size() > static_cast<size_t>(kMaxOperands)) Fail(TCompileFault::OperandCount, r, r.b);

  std::vector<TExprType> types;
  std::vector<size_t> starts;
  for (const Range& arg : args) {
    starts.push_back(program_.size());
    types.push_back(Compile(arg, r, depth + 1));
  }
  const TOperationDef& def = Choose(View({r.b, nameEnd}), okFunction, types, r);
  // Exactly three arguments get lazy branches. With condition, then and else at 0, 1 and 2, the
  // skip is inserted at 2 first, which keeps index 1 valid, and then the test at 1. That gives
  // condition, test, then, skip, else. The test jumps 3 to the else branch at 4, and the skip
  // jumps 2 to BranchEnd at 5.
  if (def.Flow() == okChooseBranch && args.size() == 3) {
    // condition, test, then branch, skip, else branch, end
    InsertFlowStep(starts[2], def, TOperation::TStep::BranchSkip);
    InsertFlowStep(starts[1], def, TOperation::TStep::BranchTest);
    const size_t test = starts[1], skip = starts[2] + 1, end = program_.size();
    std::get<TOperation>(program_[test]).Jump = static_cast<int>(skip + 1 - test);
    std::get<TOperation>(program_[skip]).Jump = static_cast<int>(end - skip);
    // BranchEnd applies nothing; the value left by the branch that ran is the result.
    program_.push_back(TOperation{&def, TOperation::TStep::BranchEnd});
    return def.ResultType;
  }
  Emit(def);
  return def.ResultType;
}

// Neither a literal, an identifier, an operator expression nor a call: a
// dangling operator means a missing operand, anything else an unknown name.
void TExprCompiler::NotACall(Range r) const {
  // A AND or *B report a missing operand; FOO or 12AB report an unknown operation.
  const std::string_view v = View(r);
  if (IsOperatorChar(v.front()) || IsOperatorChar(v.back()) || IsBinaryWord(LeadingWord(v)) ||
      IsWordOperator(TrailingWord(v)))
    Fail(TCompileFault::MissingOperand, r, r.b);
  Fail(TCompileFault::UnknownOperation, r, r.b);
}

const TOperationDef& TExprCompiler::Choose(std::string_view name, unsigned syntaxClass,
                                           const std::vector<TExprType>& types, Range r) const {
  bool known = false;
  // The first exact match along the chain wins, so an earlier table overrides a later one. Operand
  // types must match exactly, with no conversion.
  for (const TOperationTable* t = &table_; t; t = t->Next()) {
    for (const TOperationDef& def : t->Definitions()) {
      if (def.Name != name || def.SyntaxClass() != syntaxClass) continue;
      known = true;
      if (static_cast<size_t>(def.OperandCount) == types.size() &&
          std::equal(types.begin(), types.end(), def.OperandTypes.begin()))
        return def;
    }
  }
  // TypeMismatch when the name and class exist only with other operand types.
  Fail(known ? TCompileFault::TypeMismatch : TCompileFault::UnknownOperation, r, r.b);
}

void TExprCompiler::Emit(const TOperationDef& def) {
  TOperation op{&def};
  // Every occurrence of the same cached definition shares the slot given at its first use, so
  // CacheSlots counts the distinct cached definitions.
  if (def.Kind & okCached) op.CacheSlot = slots_.try_emplace(&def, static_cast<int>(slots_.size())).first->second;
  program_.push_back(op);
}

void TExprCompiler::InsertFlowStep(size_t at, const TOperationDef& def, TOperation::TStep step) {
  program_.insert(program_.begin() + static_cast<std::ptrdiff_t>(at), TOperation{&def, step});
}

TExprCompiler::Range TExprCompiler::Trim(Range r) const {
  while (r.b < r.e && IsBlank(text_[r.b])) ++r.b;
  while (r.e > r.b && IsBlank(text_[r.e - 1])) --r.e;
  return r;
}

// A sign right after the E of a number ("1E-5") belongs to the number.
bool TExprCompiler::IsExponentSign(size_t i, size_t b) const {
  // In 2.5E-3 the walk back from E reaches the 2, a digit at the range start or after a non-name
  // character, so the sign belongs to the number. In X1E-3, .5E-3 or E-3 the sign is an operator.
  if (i < b + 2 || text_[i - 1] != 'E') return false;
  const char decimal = FormatSettings().DecimalSeparator;
  size_t k = i - 1;
  while (k > b && (IsDigit(text_[k - 1]) || text_[k - 1] == '.' || text_[k - 1] == decimal)) --k;
  if (k == i - 1 || !IsDigit(text_[k])) return false;
  return k == b || !IsNameChar(text_[k - 1]);
}

// Whether the nearest non-blank text before i ends an operator or opens a
// group (so a sign at i is a prefix, not a binary operator).
bool TExprCompiler::FollowsOperator(size_t i, size_t b) const {
  // In A AND -B or A = -1 the - is a prefix; in A - B it is binary.
  size_t p = i;
  while (p > b && IsBlank(text_[p - 1])) --p;
  if (p == b) return true;
  const char c = text_[p - 1];
  if (IsOperatorChar(c) || c == '(' || c == ',') return true;
  return IsWordOperator(TrailingWord(View({b, p})));
}

void TExprCompiler::Fail(TCompileFault fault, Range quoted, size_t position) const {
  // position is a byte offset; the quote is cut from original_, so it shows the text as typed.
  throw EExprCompileError(fault, original_.substr(quoted.b, quoted.e - quoted.b), position);
}

}  // namespace vorlin

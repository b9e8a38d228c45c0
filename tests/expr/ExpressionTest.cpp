/*
 * Checks TExpression end to end. Each case compiles a text against either the test table chained
 * to the built-in operations or the built-in table used by TInetExpression. It then evaluates the
 * program and compares the Show text, or "code:N" when evaluation fails. The tests fix precedence,
 * null propagation, and short-circuit evaluation, counted through HIT. They also fix caching per
 * evaluation through TICK, overload choice by operand types, compile error messages with their
 * positions, and the codes, messages and ResultText that follow a failed evaluation.
 */
#include "common/model/Expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/model/ExpressionLibrary.h"
#include "tests/expr/ExprTestUtil.h"

namespace vorlin::testing {
namespace {

struct Case {
  const char* text;
  const char* want;  // Show() of the value, or "code:N"
};

// Compiles each case in a fresh TExpression, so no program or error state carries over between
// cases. A compile error is reported with the case text and the loop moves on, so one bad case
// does not hide the rest.
void ExpectCases(const TOperationTable& table, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    TExpression e(table);
    try {
      e.Compile(c.text);
    } catch (const EExprCompileError& err) {
      ADD_FAILURE() << c.text << ": " << err.what();
      continue;
    }
    EXPECT_EQ(EvalShow(e), c.want) << c.text;
  }
}

// Division by zero with / yields 0, while MOD by zero fails with code 104. IF evaluates only the
// taken branch, so 1 / 0 in the other branch costs nothing. A date plus a number stays a date.
// ROUND(2.5, 0) gives 2. A doubled quote inside a string literal stands for one quote, and
// parentheses inside a literal are plain text.
TEST(Expression, EdgeCases) {
  TestTable t;
  ExpectCases(t.Table(), {
      {"1 + 2 * 3", "n:7"},
      {"(1 + 2) * 3", "n:9"},
      {"10 - 4 - 3", "n:3"},
      {"\"ab\" + \"c\"", "s:abc"},
      {"upper(\"abc\")", "s:ABC"},
      {"1 / 0", "n:0"},
      {"1 MOD 0", "code:104"},
      {"IF(TRUE, 1, 1 / 0)", "n:1"},
      {"ISNULL(X, 0)", "n:0"},
      {"X + 1", "null"},
      {"ROUND(2.5, 0)", "n:2"},
      {"ROUND(2.01, 0, 1)", "n:3"},
      {"1.1.2005 + 1", "d:2.1.2005"},
      {"1.2.2005 + 1", "d:2.2.2005"},
      {"\"say \"\"hi\"\"\"", "s:say \"hi\""},
      {"  \"(not a group\"  ", "s:(not a group"},
      {"\"\"", "s:"},
  });
}

// Empty or blank text compiles without error to a program of type etNone, whose value is null and
// whose ResultText is empty. One object is reused for both texts.
TEST(Expression, EmptyTextIsNull) {
  TInetExpression e;
  for (const char* text : {"", "   "}) {
    e.Compile(text);
    EXPECT_EQ(e.ResultType(), etNone);
    EXPECT_EQ(EvalShow(e), "null");
    EXPECT_EQ(e.ResultText(), "");
  }
}

// MOD, DIV, * and / share a level and group left to right, so 7 MOD 4 * 2 = 3 * 2 = 6 and 2 * 7
// mod 4 = 14 mod 4 = 2. Comparisons bind looser than + and chain left to right, so 1 < 2 = TRUE is
// TRUE. NOT binds tighter than =, so NOT FALSE = FALSE is TRUE = FALSE. AND binds tighter than OR.
// Word operators ignore case, ORDER_NO is not split at OR, and a comma works as a decimal point
// like a dot.
TEST(Expression, PrecedenceAndAssociativity) {
  TestTable t;
  ExpectCases(t.Table(), {
      {"2 * 3 + 4 * 5", "n:26"},
      {"8 / 4 / 2", "n:1"},
      {"10 - 2 - 3 - 1", "n:4"},
      {"7 MOD 4 * 2", "n:6"},
      {"2 * 7 mod 4", "n:2"},
      {"2 * 3 DIV 4", "n:1"},
      {"-2 * 3", "n:-6"},
      {"2 * -3", "n:-6"},
      {"1 - -2", "n:3"},
      {"- 1 - 2", "n:-3"},
      {"1 = -1", "b:FALSE"},
      {"1 + 2 = 3", "b:TRUE"},
      {"1 < 2 = TRUE", "b:TRUE"},
      {"NOT (1 > 2)", "b:TRUE"},
      {"TRUE OR FALSE AND FALSE", "b:TRUE"},
      {"(TRUE OR FALSE) AND FALSE", "b:FALSE"},
      {"NOT TRUE AND FALSE", "b:FALSE"},
      {"NOT FALSE = FALSE", "b:FALSE"},
      {"((1))", "n:1"},
      {"2 * (3 + 4)", "n:14"},
      {"MAX(1, 2) * 3", "n:6"},
      {"1E+2 + 1", "n:101"},
      {"1E-2 * 100", "n:1"},
      {"2,5 * 2", "n:5"},
      {"2.5 * 2", "n:5"},
      {"ORDER_NO + 1", "n:8"},
      {"1+order_no", "n:8"},
      {"\"a+b\" + \"(\"", "s:a+b("},
      {"\"a\" + \"b\" = \"ab\"", "b:TRUE"},
      {"1<>2", "b:TRUE"},
      {"2>=2", "b:TRUE"},
  });
}

// A null operand makes arithmetic, comparisons, NOT, AND, OR, functions and an IF condition null;
// even B OR TRUE is null. ISNULL with one operand tests for null, and an empty string is not null.
// With two operands it returns the first unless that is null, else the second.
TEST(Expression, NullPropagation) {
  TestTable t;
  ExpectCases(t.Table(), {
      {"-X", "null"},
      {"S + \"a\"", "null"},
      {"UPPER(S)", "null"},
      {"D + 1", "null"},
      {"YEAR(D)", "null"},
      {"X = X", "null"},
      {"NOT B", "null"},
      {"B AND TRUE", "null"},
      {"B OR TRUE", "null"},
      {"STR$(X)", "null"},
      {"IF(B, 1, 2)", "null"},
      {"IF(TRUE, X, 2)", "null"},
      {"ISNULL(X)", "b:TRUE"},
      {"ISNULL(1)", "b:FALSE"},
      {"ISNULL(\"\")", "b:FALSE"},
      {"ISNULL(S, \"d\")", "s:d"},
      {"ISNULL(5, 0)", "n:5"},
      {"ISNULL(X, X)", "null"},
      {"ISNULL(D, 1.1.2000)", "d:1.1.2000"},
      {"ISNULL(B, TRUE)", "b:TRUE"},
  });
}

// HIT counts its calls, so the counts show which operands ran. A null IF condition, or a null left
// side of OR, runs neither remaining operand.
TEST(Expression, ShortCircuitSkipsTheUntakenOperand) {
  struct HitCase {
    const char* text;
    const char* want;
    int hits;
  };
  const HitCase cases[] = {
      {"IF(TRUE, 1, HIT(2))", "n:1", 0},
      {"IF(FALSE, HIT(1), 2)", "n:2", 0},
      {"IF(FALSE, 1, HIT(2))", "n:2", 1},
      {"IF(B, HIT(1), HIT(2))", "null", 0},
      {"TRUE OR (HIT(1) = 1)", "b:TRUE", 0},
      {"FALSE AND (HIT(1) = 1)", "b:FALSE", 0},
      {"FALSE OR (HIT(1) = 1)", "b:TRUE", 1},
      {"TRUE AND (HIT(1) = 2)", "b:FALSE", 1},
      {"B OR (HIT(1) = 1)", "null", 0},
      {"IF(HIT(1) = 1, IF(FALSE, HIT(10), HIT(20)), HIT(30))", "n:20", 2},
      {"IF(TRUE, 1, 1 MOD 0)", "n:1", 0},
      {"IF(FALSE, BOOM(1), 2) + IF(TRUE, 3, BOOM(4))", "n:5", 0},
      {"FALSE AND (1 DIV 0 = 1)", "b:FALSE", 0},
      {"(HIT(1) = 2) OR (HIT(2) = 2) OR (HIT(3) = 3)", "b:TRUE", 2},
  };
  // A fresh TestTable for each case restarts the counter at zero.
  for (const HitCase& c : cases) {
    TestTable t;
    TExpression e(t.Table());
    e.Compile(c.text);
    // The same compiled program runs twice and the count must grow by the same amount each round.
    // Example: the three-way OR hits 2 per round, because HIT(2) = 2 makes the left part TRUE and
    // HIT(3) is skipped.
    for (int round = 1; round <= 2; ++round) {  // the program is reusable
      EXPECT_EQ(EvalShow(e), c.want) << c.text;
      EXPECT_EQ(t.hits, c.hits * round) << c.text;
    }
  }
}

// TICK is cached for one evaluation, so both reads in a run see the same value. The first run
// gives 1 + 1 * 10 = 11 and the second 2 + 2 * 10 = 22, and ticks advances once per run.
TEST(Expression, CachedOperationRunsOncePerEvaluation) {
  TestTable t;
  TExpression e(t.Table());
  e.Compile("TICK + TICK * 10");
  EXPECT_EQ(EvalShow(e), "n:11");
  EXPECT_EQ(EvalShow(e), "n:22");
  EXPECT_EQ(t.ticks, 2);
}

// The overload follows from the operand types and fixes ResultType. Date minus date is a day
// count, while date minus number is a date. ISNULL with one operand is boolean, and with two it
// takes the operand type.
TEST(Expression, OverloadChoiceAndResultType) {
  struct TypeCase {
    const char* text;
    TExprType type;
    const char* want;
  };
  const TypeCase cases[] = {
      {"1.2.2005 - 1.1.2005", etNumber, "n:31"},
      {"1.2.2005 - 1", etDate, "d:31.1.2005"},
      {"1 + 1.2.2005", etDate, "d:2.2.2005"},
      {"\"1\" + \"2\"", etString, "s:12"},
      {"ISNULL(1)", etBoolean, "b:FALSE"},
      {"ISNULL(1, 2)", etNumber, "n:1"},
      {"ROUND(1.26, 1)", etNumber, "n:1.3"},
      {"ROUND(1.21, 1, 1)", etNumber, "n:1.3"},
      {"STR$(1.1.2005)", etString, "s:1.1.2005"},
      {"IF(TRUE, 1.1.2005, 2.1.2005)", etDate, "d:1.1.2005"},
      {"\"a\" < \"b\"", etBoolean, "b:TRUE"},
      {"TRUE", etBoolean, "b:TRUE"},
      {"(\"x\")", etString, "s:x"},
  };
  for (const TypeCase& c : cases) {
    TInetExpression e(c.text);
    EXPECT_EQ(e.ResultType(), c.type) << c.text;
    EXPECT_EQ(EvalShow(e), c.want) << c.text;
  }
}

// A table chained to the built-ins through its constructor argument finds its own TODAY first. So
// YEAR(TODAY) reads the fixed date 1.1.2000 instead of the current one.
TEST(Expression, EarlierTableInTheChainWins) {
  TOperationTable mine(&BuiltInOperations());
  TOperationDef today;
  today.Name = "TODAY";
  today.Routine = [](std::span<const TExprValue>) { return TExprValue::Date(EncodeDateTime(2000, 1, 1)); };
  today.ResultType = etDate;
  mine.Add(std::move(today));
  TExpression e(mine);
  e.Compile("YEAR(TODAY)");
  EXPECT_EQ(EvalShow(e), "n:2000");
}

// TODAY yields a whole day number with no time part, within one day of Now().
TEST(Expression, TodayIsTheDateWithoutTime) {
  TInetExpression e("TODAY");
  TExprValue v;
  ASSERT_EQ(e.Evaluate(v), 0);
  EXPECT_EQ(v.AsDate(), std::floor(v.AsDate()));
  EXPECT_NEAR(v.AsDate(), Now(), 1.0);
}

struct ErrorCase {
  const char* text;
  const char* message;
  size_t position;
};

// The message is the kind, a colon, a carriage return and the quoted fragment; Position is the
// offset of the offending spot. In 2 * (3 + ) the fragment 3 + starts at offset 5, and in 1 + 2)
// the stray ) is at offset 5. In 1 + "a"" the string starting at offset 4 never ends, because the
// doubled quote is an escaped quote. NOT 1 is the mismatch because NOT binds tighter than >.
TEST(Expression, CompileErrors) {
  // 300 unary minuses nest too deep, and the message quotes the whole text.
  const std::string deep = std::string(300, '-') + "1";
  const std::string deepMessage = "Expression is too complicated:\r\"" + deep + "\"";
  // A flat chain of 300 additions and 300 nested ABS calls are also rejected as too complicated.
  // Only the fault kind is checked for these two.
  std::string chain = "1";
  for (int i = 0; i < 300; ++i) chain += "+1";
  std::string calls;
  for (int i = 0; i < 300; ++i) calls += "ABS(";
  calls += "1" + std::string(300, ')');
  const ErrorCase cases[] = {
      {"1 +", "Missing operand:\r\"1 +\"", 0},
      {"()", "Missing operand:\r\"()\"", 0},
      {"NOT", "Missing operand:\r\"NOT\"", 0},
      {"MAX(1,)", "Missing operand:\r\"MAX(1,)\"", 0},
      {"2 * (3 + )", "Missing operand:\r\"3 +\"", 5},
      {"1 * AND 2", "Missing operand:\r\"1 *\"", 0},
      {"FOO + 1", "Unknown operation:\r\"FOO\"", 0},
      {"1 + foo(2)", "Unknown operation:\r\"foo(2)\"", 4},
      {"1 2", "Unknown operation:\r\"1 2\"", 0},
      {"MOD(5, 2)", "Unknown operation:\r\"MOD(5, 2)\"", 0},
      {"ROUND(\"a\", 1)", "Type mismatch:\r\"ROUND(\"a\", 1)\"", 0},
      {"MAX(1, 2, 3)", "Type mismatch:\r\"MAX(1, 2, 3)\"", 0},
      {"1 + TRUE", "Type mismatch:\r\"1 + TRUE\"", 0},
      {"NOT 1 > 2", "Type mismatch:\r\"NOT 1\"", 0},
      {"IF(1, 2, 3)", "Type mismatch:\r\"IF(1, 2, 3)\"", 0},
      {"MAX(1,2,3,4,5,6)", "Incorrect number of operands:\r\"MAX(1,2,3,4,5,6)\"", 0},
      {"1 + 2)", "\"(\" expected:\r\"1 + 2)\"", 5},
      {"(1 + 2", "\")\" expected:\r\"(1 + 2\"", 0},
      {"\"abc", "Unterminated string:\r\"\"abc\"", 0},
      {"1 + \"a\"\"", "Unterminated string:\r\"1 + \"a\"\"\"", 4},
      {"32.13.2005", "Compile error", 0},
      {"1E999", "Compile error", 0},
      {deep.c_str(), deepMessage.c_str(), 0},
  };
  for (const ErrorCase& c : cases) {
    TInetExpression e;
    try {
      e.Compile(c.text);
      ADD_FAILURE() << c.text << ": no error";
    } catch (const EExprCompileError& err) {
      EXPECT_EQ(err.what(), std::string(c.message)) << c.text;
      EXPECT_EQ(err.Position(), c.position) << c.text;
    }
  }
  for (const std::string& text : {chain, calls}) {
    TInetExpression e;
    try {
      e.Compile(text);
      ADD_FAILURE() << "no error for a nesting of 300";
    } catch (const EExprCompileError& err) {
      EXPECT_EQ(err.Fault(), TCompileFault::TooComplicated);
    }
  }
}

// A failed Compile leaves the earlier text and program in place, so the object still evaluates 1 +
// 1.
TEST(Expression, FailedCompileKeepsThePreviousProgram) {
  TInetExpression e("1 + 1");
  EXPECT_THROW(e.Compile("1 +"), EExprCompileError);
  EXPECT_EQ(e.Text(), "1 + 1");
  EXPECT_EQ(EvalShow(e), "n:2");
}

// Each code matches a message in EvaluateOrRaiseMessages: 104 division by zero, 105 invalid
// operand, 103 too large or small number, 102 invalid operand type. Code 100 carries a routine's
// own error, and 106 a result of another type than declared. An error inside a function argument
// ends the whole evaluation with its code.
TEST(Expression, EvaluationErrorCodes) {
  TestTable t;
  ExpectCases(t.Table(), {
      {"1 MOD 0", "code:104"},
      {"1 DIV 0", "code:104"},
      {"SQRT(-1)", "code:105"},
      {"1E308 * 10", "code:103"},
      {"-1E308 - 1E308", "code:103"},
      {"CHR(256)", "code:102"},
      {"DATE(31, 4, 2005)", "code:102"},
      {"DATE(1, 13, 2005)", "code:102"},
      {"TODATE(1E10)", "code:103"},
      {"1.1.2005 + 1E10", "code:103"},
      {"PAD(\"a\", 1E9)", "code:103"},
      {"COPY(\"abc\", 1E12, 1)", "code:103"},
      {"NUM$(7, 2, 1)", "code:102"},
      {"STR$(1, \"0.0\", \"\xC3\xA9\")", "code:102"},
      {"BOOM(1)", "code:100"},
      {"LIAR(1)", "code:106"},
      {"1 + HIT(1 MOD 0)", "code:104"},
  });
}

// EvaluateOrRaise throws EExprEvalError with the message for the code, or with BOOM's own message.
// On success it returns the value.
TEST(Expression, EvaluateOrRaiseMessages) {
  TestTable t;
  const std::pair<const char*, const char*> cases[] = {
      {"CHR(256)", "Invalid operand type"},  {"1E308 * 10", "Too large/small number"},
      {"1 MOD 0", "Division by zero"},       {"SQRT(-1)", "Invalid operand"},
      {"LIAR(1)", "Unknown result type"},    {"BOOM(1)", "boom"},
  };
  for (const auto& [text, message] : cases) {
    TExpression e(t.Table());
    e.Compile(text);
    try {
      e.EvaluateOrRaise();
      ADD_FAILURE() << text << ": no error";
    } catch (const EExprEvalError& err) {
      EXPECT_EQ(err.what(), std::string(message)) << text;
    }
  }
  TExpression ok(t.Table());
  ok.Compile("2 * 21");
  EXPECT_EQ(Show(ok.EvaluateOrRaise()), "n:42");
}

// ResultText is read right after Compile, with no Evaluate call. Numbers use a decimal comma, 1E20
// keeps its exponent form, a null gives an empty text and a failed evaluation gives Error.
TEST(Expression, ResultText) {
  TestTable t;
  const std::pair<const char*, const char*> cases[] = {
      {"1 + 1.5", "2,5"},          {"\"x\"", "x"},       {"TRUE", "TRUE"},      {"1 > 2", "FALSE"},
      {"1.2.2005", "1.2.2005"},    {"X", ""},            {"1E20", "1E20"},      {"S", ""},
      {"1 MOD 0", "Error"},
  };
  for (const auto& [text, want] : cases) {
    TExpression e(t.Table());
    e.Compile(text);
    EXPECT_EQ(e.ResultText(), want) << text;
  }
  // After a failed evaluation the text stays "Error" until the next compile.
  TExpression e(t.Table());
  e.Compile("1 DIV 0");
  TExprValue v;
  EXPECT_EQ(e.Evaluate(v), kExprZeroDivide);
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(e.ResultText(), "Error");
  e.Compile("5");
  EXPECT_EQ(e.ResultText(), "5");
}

}  // namespace
}  // namespace vorlin::testing

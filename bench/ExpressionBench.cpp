// Formula evaluation: a row template chosen per record of a list page runs
// the compiled program once per row, so evaluation must stay cheap.
#include <benchmark/benchmark.h>

#include "common/model/ExpressionLibrary.h"

namespace {

using namespace vorlin;

void BM_ExpressionCompile(benchmark::State& state) {
  TInetExpression e;
  for (auto _ : state) {
    e.Compile("IF(ROUND(12.345, 2) > 12, \"row_\" + STR$(3) + \".htm\", UPPER(\"plain.htm\"))");
    benchmark::DoNotOptimize(e.ResultType());
  }
}
BENCHMARK(BM_ExpressionCompile);

void BM_ExpressionEvaluate(benchmark::State& state) {
  TInetExpression e("IF(ROUND(12.345, 2) > 12, \"row_\" + STR$(3) + \".htm\", UPPER(\"plain.htm\"))");
  TExprValue value;
  for (auto _ : state) {
    benchmark::DoNotOptimize(e.Evaluate(value));
  }
}
BENCHMARK(BM_ExpressionEvaluate);

}  // namespace

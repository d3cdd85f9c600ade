// Evaluations per second of the expression evaluator: a short expression with two function calls,
// and a 200-character one.

#include <benchmark/benchmark.h>

#include <string>

#include "expreval/expression_evaluator.h"

namespace {

using quarvel::expreval::TssExpressionEvaluator;

// A 200-character expression mixing numbers, parentheses, operators and functions.
std::string LongExpression() {
  const std::string piece = "(12.5+3*4)/2-Sqrt(16)+Max(2,3)*1.25^2-";  // 38 characters
  std::string text;
  while (text.size() + piece.size() <= 198) text += piece;
  text += "Abs(7)";
  text.resize(200, ' ');  // trailing blanks are allowed
  return text;
}

void Evaluate(benchmark::State& state, const std::string& expression) {
  TssExpressionEvaluator evaluator;
  evaluator.SetExpression(expression);
  for (auto _ : state) benchmark::DoNotOptimize(evaluator.Value());
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::to_string(expression.size()) + " characters");
}

void BM_ShortExpression(benchmark::State& state) { Evaluate(state, "(1+2)*3/4-Sqrt(16)+Max(2,3)"); }
BENCHMARK(BM_ShortExpression);

void BM_200CharacterExpression(benchmark::State& state) { Evaluate(state, LongExpression()); }
BENCHMARK(BM_200CharacterExpression);

}  // namespace

// Fuzzes the expression evaluator, which reads text taken from statement cells (the eval helpers):
// any text must give a value or an EssExpressionError, never a crash or a hang.

#include <cstddef>
#include <cstdint>
#include <string>

#include "expreval/errors.h"
#include "expreval/expression_evaluator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quarvel::expreval::TssExpressionEvaluator evaluator;
  evaluator.SetExpression(std::string(reinterpret_cast<const char*>(data), size));
  try {
    evaluator.Value();
  } catch (const quarvel::expreval::EssExpressionError&) {
  }
  return 0;
}

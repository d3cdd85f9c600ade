// `quarvel eval EXPRESSION`: prints the value of an arithmetic expression, or the evaluator's message.

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/french_texts.h"
#include "cli/subcommands.h"
#include "expreval/errors.h"
#include "expreval/expression_evaluator.h"

namespace quarvel::cli {

namespace {

constexpr int kSignificantDigits = 18;
constexpr int kLowestFixedExponent = -5;  // 0.00001 is the smallest size written in fixed notation

// The general number format with at most 18 significant digits and "." as separator: no trailing
// zeros, fixed notation when the decimal exponent lies between -5 and 17, otherwise mantissa, "E",
// a "-" only for a negative exponent and the exponent's digits.
std::string FormatGeneral(long double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";

  // d.ddddddddddddddddde±x: the digits correctly rounded, without depending on the locale.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific, kSignificantDigits - 1);
  const std::string scientific(buffer, result.ptr);
  const std::size_t e = scientific.find('e');
  std::string digits = scientific.substr(0, 1) + scientific.substr(2, e - 2);
  const int exponent = std::atoi(scientific.c_str() + e + 1);
  digits.erase(digits.find_last_not_of('0') + 1);

  std::string text = value < 0 ? "-" : "";
  if (exponent >= kLowestFixedExponent && exponent < kSignificantDigits) {
    if (exponent < 0) {
      text += "0." + std::string(-exponent - 1, '0') + digits;
    } else if (digits.size() <= static_cast<std::size_t>(exponent) + 1) {
      text += digits + std::string(exponent + 1 - digits.size(), '0');
    } else {
      text += digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
    }
  } else {
    text += digits.substr(0, 1);
    if (digits.size() > 1) text += "." + digits.substr(1);
    text += "E" + std::to_string(exponent);
  }
  return text;
}

}  // namespace

Subcommand AddEvalCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand("eval", "évalue une expression arithmétique");
  auto expression = std::make_shared<std::string>();
  CLI::Option* positional = command->add_option("EXPRESSION", *expression, "l'expression");
  MarkRequiredAfterParsing(*positional);
  // An expression may begin with "-" ("-Sin(1)", "-(2+3)"), which the parser would take for an
  // option: the first argument that is not one of our options ends the parsing, and is then taken
  // whole as the expression.
  command->prefix_command();
  command->parse_complete_callback([command, positional, expression] {
    std::vector<std::string> rest = command->remaining();
    if (!rest.empty() && rest.front() == "--") rest.erase(rest.begin());
    bool given = positional->count() > 0;
    if (!given && !rest.empty()) {
      *expression = rest.front();
      rest.erase(rest.begin());
      given = true;
    }
    if (!rest.empty()) throw CLI::ExtrasError(rest);
    if (!given) throw CLI::RequiredError("EXPRESSION");
  });
  // An evaluator error reaches RunCli, which prints it as every other error.
  return {command, [expression](CliContext& context) {
            expreval::TssExpressionEvaluator evaluator;
            evaluator.SetExpression(*expression);
            context.out << FormatGeneral(evaluator.Value()) << '\n';
          }};
}

}  // namespace quarvel::cli

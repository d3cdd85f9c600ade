/*
 * Runs the eval subcommand through RunQuarvel and checks what it prints. A value is shown in a
 * general format that stays fixed from 0.00001 up to eighteen integer digits and otherwise turns
 * scientific. An evaluator error is shown as its own message after the "erreur : " prefix, with
 * status kExitError and nothing on stdout. A final test covers expressions placed after "--" and
 * usage errors such as a missing or second expression.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "run_quarvel.h"

namespace quarvel::cli {
namespace {

using testing::RunQuarvel;
using testing::RunResult;

TEST(EvalCommand, PrintsTheValueInTheGeneralFormat) {
  struct Case {
    const char* name;
    std::string expression;
    std::string printed;
  };
  // For example, 123456789012345678 has eighteen integer digits and stays fixed.
  // 1234567890123456789 has nineteen, so it goes scientific as 1.23456789012345679E18, its last
  // digits rounded.
  const Case cases[] = {
      {"integer", "2*3^2", "36"},
      {"eighteen significant digits", "1/3", "0.333333333333333333"},
      {"negative fraction", "Frac(-1.25)", "-0.25"},
      {"smallest fixed size", "1/100000", "0.00001"},
      {"below the fixed range", "1/1000000", "1E-6"},
      {"eighteen integer digits stay fixed", "123456789012345678", "123456789012345678"},
      {"nineteen integer digits go scientific", "1234567890123456789", "1.23456789012345679E18"},
      {"scientific without fraction", "10^20", "1E20"},
      {"large power", "2^70", "1.1805916207174113E21"},
      {"negative zero prints as zero", "(0-1)*0", "0"},
      {"expression starting with a minus sign", "-(2+3)", "-5"},
      {"function after a minus sign", "-Sqrt(16)", "-4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = RunQuarvel({"eval", c.expression});
    EXPECT_EQ(result.status, kExitOk);
    EXPECT_EQ(result.out, c.printed + "\n");
    EXPECT_EQ(result.err, "");
  }
}

TEST(EvalCommand, EvaluatorErrorIsItsMessageAfterThePrefixWithStatus2) {
  struct Case {
    const char* name;
    std::string expression;
    std::string message;
  };
  // A leading blank gives the same "Value expected" message as an empty expression.
  const Case cases[] = {
      {"leading blank", " 1", "Value expected"},
      {"empty", "", "Value expected"},
      {"division by zero", "1/0", "Floating point division by zero"},
      {"unknown name", "pi", "Undefined identifier \"pi\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = RunQuarvel({"eval", c.expression});
    EXPECT_EQ(result.status, kExitError);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "erreur : " + c.message + "\n");
  }
}

TEST(EvalCommand, ArgumentsAfterDoubleDashAndUsageErrors) {
  // Without "--", "-3+5" would be read as an option. After it, the text is the expression and
  // prints 2.
  const RunResult dashed = RunQuarvel({"eval", "--", "-3+5"});
  EXPECT_EQ(dashed.status, kExitOk);
  EXPECT_EQ(dashed.out, "2\n");

  EXPECT_EQ(RunQuarvel({"eval"}).status, kExitError);
  const RunResult help = RunQuarvel({"eval", "--help"});
  EXPECT_NE(help.out.find("Utilisation: quarvel eval [OPTIONS] EXPRESSION\n"), std::string::npos) << help.out;
  // A second positional argument is a usage error that leaves stdout empty.
  const RunResult twoExpressions = RunQuarvel({"eval", "1", "2"});
  EXPECT_EQ(twoExpressions.status, kExitError);
  EXPECT_EQ(twoExpressions.out, "");
}

}  // namespace
}  // namespace quarvel::cli

/*
 * Checks the expression evaluator from the outside: its grammar and precedence, the result of each
 * built-in function, the exact message of each syntax or arithmetic error, named values, the
 * OnGetValue handler and change notifications. Evaluate and ErrorOf set an expression on an
 * evaluator and then read Value, so both values and errors come from reading Value and not from
 * setting the expression. ExpectValues runs a table of cases through Evaluate, either exactly or
 * within a relative tolerance. The later tests keep one evaluator across several steps, because
 * they check state that persists between reads: the case rule, the handler's per-read cache and
 * the notification count.
 */
#include "expreval/expression_evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "expreval/errors.h"
#include "../error_message.h"

namespace quarvel::expreval {
namespace {

// The value of `expression` in a fresh evaluator.
long double Evaluate(const std::string& expression) {
  // A new evaluator per call keeps named values, the case rule and any handler from earlier cases
  // out of the result.
  TssExpressionEvaluator evaluator;
  evaluator.SetExpression(expression);
  return evaluator.Value();
}

// The message of the EssExpressionError that reading Value raises.
std::string ErrorOf(TssExpressionEvaluator& evaluator) {
  // MessageOf gives "(no error)" when Value succeeds, so a case that wrongly evaluates fails with
  // that text in the mismatch, while an exception of another type escapes and fails the test.
  return MessageOf<EssExpressionError>([&] { evaluator.Value(); });
}

// Same as above for a bare expression, in a new evaluator with no named values or handler.
std::string ErrorOf(const std::string& expression) {
  TssExpressionEvaluator evaluator;
  evaluator.SetExpression(expression);
  return ErrorOf(evaluator);
}

struct ValueCase {
  const char* name;
  std::string expression;
  long double expected;
};

// A tolerance of 0 demands equality; otherwise the bound is relativeTolerance times |expected|, so
// an expected 0 (such as ArcCosH(1)) must still come out exactly 0.
void ExpectValues(const ValueCase* begin, const ValueCase* end, long double relativeTolerance) {
  for (const ValueCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    const long double value = Evaluate(c->expression);
    if (relativeTolerance == 0) {
      EXPECT_EQ(value, c->expected) << static_cast<double>(value);
    } else {
      EXPECT_LE(std::fabs(value - c->expected), relativeTolerance * std::fabs(c->expected))
          << static_cast<double>(value);
    }
  }
}

TEST(ExpressionGrammar, PrecedenceSignsAndNumbers) {
  // Operators group from the left, so 2^3^2 is (2^3)^2 = 64, and a leading minus applies to the
  // whole first term, so -2^2 is -(2^2) = -4. 0.5^16445 is 2^-16445, expected to equal denorm_min.
  // A fraction with 4930 zeros still rounds to 1, while its 5000-zero twin in the error table
  // overflows.
  const ValueCase cases[] = {
      {"product before sum", "2+3*4", 14},
      {"power has the precedence of product", "2*3^2", 36},
      {"power groups from the left", "2^3^2", 64},
      {"division groups from the left", "8/2/2", 2},
      {"parentheses", "(2+3)*4", 20},
      {"leading minus covers the first term", "-2^2", -4},
      {"leading minus then sum", "-3+5", 2},
      {"leading plus", "+3", 3},
      {"nested sign", "-(-3)", 3},
      {"blanks after the full stop", "1. 5", 1.5L},
      {"trailing full stop", "5.", 5},
      {"fraction", "0.1", 1 / 10.0L},
      {"blanks and trailing tab", "1 +\t2 \t", 3},
      {"functions ignore case and allow blanks", "max(1, 2)+MAX(1,2)+Max (1,2)", 6},
      {"argument with a leading sign", "Trunc(-2.7)", -2},
      {"parenthesised negative exponent", "2^(-1)", 0.5L},
      {"zero to the zero", "0^0", 1},
      {"zero to a fraction", "0^0.5", 0},
      {"negative base, whole exponent", "(-2)^3", -8},
      {"negative whole exponent", "2^(0-3)", 0.125L},
      {"largest 64-bit integer", "Trunc(9223372036854775807)", 9223372036854775807.0L},
      {"smallest 64-bit integer", "Round(0-9223372036854775808)", -9223372036854775808.0L},
      {"underflow is not an error", "0.1^5000", 0},
      {"gradual underflow", "0.5^16445", std::numeric_limits<long double>::denorm_min()},
      {"negative exponent just inside the range", "2^(0-16383)", std::ldexp(1.0L, -16383)},
      {"longest fraction the range holds", "1." + std::string(4930, '0') + "1", 1},
  };
  // Every grammar case must be exact, with no tolerance.
  ExpectValues(std::begin(cases), std::end(cases), 0);
}

TEST(ExpressionFunctions, EachFunctionComputesItsResult) {
  // Traced values: Ceil(1.2)+Ceil(-1.5) = 2 + (-1) = 1; Floor(-1.2)+Floor(1.5) = -2 + 1 = -1;
  // Round(2.5)*10+Round(3.5) = 2*10 + 4 = 24, which shows ties go to the even neighbour.
  const ValueCase exact[] = {
      {"ArcCosD", "ArcCosD(0.5)", 60},          {"ArcCosH", "ArcCosH(1)", 0},
      {"ArcSinD", "ArcSinD(0.5)", 30},          {"Cosecant", "Cosecant(DegToRad(30))", 2},
      {"Cotan", "Cotan(DegToRad(45))", 1},      {"Log10", "Log10(1000)", 3},
      {"Log2", "Log2(8)", 3},                   {"Secant", "Secant(DegToRad(60))", 2},
      {"Ceil", "Ceil(1.2)+Ceil(-1.5)", 1},      {"Floor", "Floor(-1.2)+Floor(1.5)", -1},
      {"Abs", "Abs(-3)", 3},                    {"ArcTanD", "ArcTanD(1)", 45},
      {"Cos", "Cos(0)", 1},                     {"CosD", "CosD(60)", 0.5L},
      {"Frac", "Frac(-1.25)", -0.25L},          {"Round ties to even", "Round(2.5)*10+Round(3.5)", 24},
      {"Round negative", "Round(-2.5)", -2},    {"SinD", "SinD(30)", 0.5L},
      {"Sqr", "Sqr(3)", 9},                     {"Sqrt", "Sqrt(16)", 4},
      {"TanD", "TanD(45)", 1},                  {"Trunc", "Trunc(2.7)", 2},
      {"Min", "Min(3,2)", 2},                   {"Max", "Max(2,3)", 3},
      {"Power", "Power(2,10)", 1024},           {"caret", "2^10", 1024},
  };
  // These results are exact in principle, so the bound of 1e-18 relative leaves room only for the
  // last bits of a long double.
  ExpectValues(std::begin(exact), std::end(exact), 1e-18L);
  const ValueCase transcendental[] = {
      {"ArcCos", "ArcCos(0.5)", 1.0471975511965977462L},
      {"ArcCosH", "ArcCosH(2)", 1.3169578969248167086L},
      {"ArcSin", "ArcSin(1)", 1.5707963267948966192L},
      {"ArcSinH", "ArcSinH(1)", 0.88137358701954302523L},
      {"ArcTanH", "ArcTanH(0.5)", 0.54930614433405484570L},
      {"CosH", "CosH(1)", 1.5430806348152437785L},
      {"Ln", "Ln(2)", 0.69314718055994530942L},
      {"SinH", "SinH(1)", 1.1752011936438014569L},
      {"GradToRad", "GradToRad(200)", 3.1415926535897932385L},
      {"RadToGrad", "RadToGrad(1)", 63.661977236758134305L},
      {"ArcTan", "ArcTan(1)", 0.78539816339744830962L},
      {"Exp", "Exp(1)", 2.7182818284590452354L},
      {"Sin", "Sin(1)", 0.84147098480789650665L},
      {"Tan", "Tan(1)", 1.5574077246549022305L},
      {"TanH", "TanH(1)", 0.76159415595576488812L},
      {"DegToRad", "DegToRad(180)", 3.1415926535897932385L},
      {"RadToDeg", "RadToDeg(1)", 57.295779513082320877L},
      {"Power with a fractional exponent", "Power(2,0.5)", 1.4142135623730950488L},
  };
  // Irrational results are compared with long double literals, with a looser 1e-17 relative bound.
  ExpectValues(std::begin(transcendental), std::end(transcendental), 1e-17L);
}

TEST(ExpressionErrors, MessagesOfSyntaxAndArithmeticFaults) {
  struct Case {
    const char* name;
    std::string expression;
    std::string message;
  };
  // 5000 nines exceed the long double range, so reading the number itself overflows.
  const std::string manyNines(5000, '9');
  // 1000 parentheses is the deepest accepted nesting and 1001 is rejected; with 999 parentheses
  // around Abs(1), the call's own parenthesis makes level 1000, so an argument list counts as one
  // level.
  const std::string deepest = std::string(1000, '(') + "1" + std::string(1000, ')');
  const std::string oneTooDeep = std::string(1001, '(') + "1" + std::string(1001, ')');
  const std::string deepestCall = std::string(999, '(') + "Abs(1)" + std::string(999, ')');
  const std::string callTooDeep = std::string(1000, '(') + "Abs(1)" + std::string(1000, ')');
  // 100000 levels must give the nesting error instead of running out of stack.
  const std::string tooDeep = std::string(100000, '(') + "1" + std::string(100000, ')');
  // A sign is allowed only at the start of the expression or inside parentheses, hence "Value
  // expected" for 2*-3 and 2^-1. Parsing that stops early, as at the e of 1e3 or at a NUL inside
  // the string, leaves text over and gives "incomplete expression". 0.1^(0-5000) fails as a
  // division by zero because the reciprocal of an underflowed 0 is taken. Ceil and Floor are
  // limited to 32 bits where Round and Trunc allow 64.
  const Case cases[] = {
      {"empty", "", "Value expected"},
      {"leading blank", " 1", "Value expected"},
      {"sign after an operator", "2*-3", "Value expected"},
      {"two signs", "--3", "Value expected"},
      {"signed exponent", "2^-1", "Value expected"},
      {"leading full stop", ".5", "Value expected"},
      {"missing operand", "1+", "Value expected"},
      {"line break inside", "1+\n2", "Value expected"},
      {"non-ASCII letter", "1+\xC3\xA9", "Value expected"},
      {"exponent part", "1e3", "incomplete expression"},
      {"blank before the full stop", "1 .5", "incomplete expression"},
      {"trailing line break", "1\n", "incomplete expression"},
      {"NUL byte is not the end", std::string("1\0+2", 4), "incomplete expression"},
      {"unbalanced closing", "1)", "incomplete expression"},
      {"missing comma", "Max(1)", "',' expected"},
      {"function without arguments", "Sin", "'(' expected"},
      {"extra argument", "Sin(0,1)", "')' expected"},
      {"unclosed parenthesis", "(1+2", "')' expected"},
      {"no constants", "pi", "Undefined identifier \"pi\""},
      {"underscore ends a name", "a_b", "Undefined identifier \"a\""},
      {"division by zero", "1/0", "Floating point division by zero"},
      {"zero to a negative power", "0^(0-1)", "Floating point division by zero"},
      {"log of zero", "Ln(0)", "Floating point division by zero"},
      {"log10 of zero", "Log10(0)", "Floating point division by zero"},
      {"cotangent pole", "Cotan(0)", "Floating point division by zero"},
      {"cosecant pole", "Cosecant(0)", "Floating point division by zero"},
      {"hyperbolic arc tangent pole", "ArcTanH(1)", "Floating point division by zero"},
      {"zero over zero", "0/0", "Invalid floating point operation"},
      {"root of a negative", "Sqrt(-1)", "Invalid floating point operation"},
      {"log of a negative", "Ln(-1)", "Invalid floating point operation"},
      {"log2 of a negative", "Log2(-1)", "Invalid floating point operation"},
      {"fractional power of a negative", "(-8)^(1/3)", "Invalid floating point operation"},
      {"arc sine outside -1..1", "ArcSin(2)", "Invalid floating point operation"},
      {"arc cosine outside -1..1", "ArcCosD(-1.5)", "Invalid floating point operation"},
      {"hyperbolic arc cosine below 1", "ArcCosH(0.5)", "Invalid floating point operation"},
      {"Round beyond 64 bits", "Round(9223372036854775808)", "Invalid floating point operation"},
      {"Trunc beyond 64 bits", "Trunc(0-9223372036854775809)", "Invalid floating point operation"},
      {"Ceil beyond 32 bits", "Ceil(2147483647.5)", "Invalid floating point operation"},
      {"Floor beyond 32 bits", "Floor(0-2147483648.5)", "Invalid floating point operation"},
      {"exponential overflow", "Exp(12000)", "Floating point overflow"},
      {"power overflow", "10^5000", "Floating point overflow"},
      {"reciprocal of an overflowing power", "10^(0-5000)", "Floating point overflow"},
      {"reciprocal of an underflowing power", "0.1^(0-5000)", "Floating point division by zero"},
      {"power beyond the range before its reciprocal", "2^(0-16445)", "Floating point overflow"},
      {"fraction divisor beyond the range", "1." + std::string(5000, '0') + "1", "Floating point overflow"},
      {"product overflow", "Sqr(10^3000)", "Floating point overflow"},
      {"number beyond the range", manyNines, "Floating point overflow"},
      {"nesting that would exhaust the stack", tooDeep, "expression nested too deeply"},
      {"deepest nesting accepted, then an error", deepest + "+", "Value expected"},
      {"one parenthesis too deep", oneTooDeep, "expression nested too deeply"},
      {"deepest argument list accepted, then an error", deepestCall + "+", "Value expected"},
      {"argument list one too deep", callTooDeep, "expression nested too deeply"},
  };
  // Each case uses a new evaluator, so one failure cannot change the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf(c.expression), c.message);
  }
}

TEST(ExpressionNames, NamedValuesFollowTheCaseRuleAndHideFunctions) {
  TssExpressionEvaluator evaluator;
  // Names ignore case by default, so "x" answers to X: 3*2 = 6.
  evaluator.NamedValues().Add("x", 3);
  evaluator.SetExpression("X*2");
  EXPECT_EQ(evaluator.Value(), 6);
  evaluator.NamedValues().Add("x", 4);  // never cached: the next read sees the new value
  EXPECT_EQ(evaluator.Value(), 8);
  // Switching the evaluator's case rule switches its named values list too, after which "X" no
  // longer finds "x".
  evaluator.SetCaseSensitive(true);
  EXPECT_TRUE(evaluator.NamedValues().CaseSensitive());
  EXPECT_EQ(ErrorOf(evaluator), "Undefined identifier \"X\"");

  // A named value hides the function of the same name: Sin reads as the value 1, and the "(0)"
  // left over makes the expression incomplete.
  evaluator.NamedValues().Add("Sin", 1);
  evaluator.SetExpression("Sin(0)");
  EXPECT_EQ(ErrorOf(evaluator), "incomplete expression");
  // An identifier ends at the underscore, so "a_b" reads as a (= 1) followed by leftover "_b", and
  // the entry named "a_b" can never be reached.
  evaluator.NamedValues().Add("a_b", 1);
  evaluator.NamedValues().Add("a", 1);
  evaluator.SetExpression("a_b");
  EXPECT_EQ(ErrorOf(evaluator), "incomplete expression");
}

// An evaluator whose OnGetValue handler knows y = 2 and Y9 = 9 and counts its calls.
class ExpressionGetValue : public ::testing::Test {
 protected:
  // Each call must start with value 0 and undefined true; the handler leaves an unknown name
  // undefined, and it throws for "fail" to test how a handler error is passed on.
  void SetUp() override {
    evaluator.SetOnGetValue([this](TssExpressionEvaluator& sender, const std::string& identifier,
                                   long double& value, bool& undefined) {
      EXPECT_EQ(&sender, &evaluator);
      EXPECT_EQ(value, 0);
      EXPECT_TRUE(undefined);
      ++calls;
      asked += identifier + " ";
      if (identifier == "fail") throw std::runtime_error("no access to fail");
      if (identifier == "y" || identifier == "Y9") {
        value = identifier == "y" ? 2 : 9;
        undefined = false;
      }
    });
  }
  TssExpressionEvaluator evaluator;
  int calls = 0;
  std::string asked;
};

// y occurs three times but is asked for once per read: 2+2*2 = 6 with calls = 1, and the next read
// asks again (calls = 2). The failing "y+" asks for y (3) before failing, and the next "y" asks
// again (4), so the failure keeps nothing in the cache.
TEST_F(ExpressionGetValue, SuppliedValuesAreCachedForOneEvaluation) {
  evaluator.SetExpression("y+y*y");
  EXPECT_EQ(evaluator.Value(), 6);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(evaluator.Value(), 6);
  EXPECT_EQ(calls, 2);
  evaluator.SetExpression("y+");  // a failure empties the cache as well
  EXPECT_EQ(ErrorOf(evaluator), "Value expected");
  evaluator.SetExpression("y");
  EXPECT_EQ(evaluator.Value(), 2);
  EXPECT_EQ(calls, 4);
}

// y = 5 from NamedValues plus Y9 = 9 plus Sin(0) = 0 gives 14. The handler is asked only about Y9
// and Sin: not about a name the list holds, but about a function name before the built-in is used.
TEST_F(ExpressionGetValue, HandlerComesAfterNamedValuesAndBeforeFunctions) {
  evaluator.NamedValues().Add("y", 5);
  evaluator.SetExpression("y+Y9+Sin(0)");
  EXPECT_EQ(evaluator.Value(), 14);
  EXPECT_EQ(asked, "Y9 Sin ");  // names as written; y came from NamedValues
  // Now "Y" does not match the listed "y", and the handler knows only "y" and "Y9", so the name
  // stays undefined.
  evaluator.SetCaseSensitive(true);
  evaluator.SetExpression("Y");
  EXPECT_EQ(ErrorOf(evaluator), "Undefined identifier \"Y\"");
}

// The handler's runtime_error comes back as an EssExpressionError carrying the same message, since
// ErrorOf catches only that type.
TEST_F(ExpressionGetValue, HandlerErrorBecomesTheEvaluatorError) {
  evaluator.SetExpression("1+fail");
  EXPECT_EQ(ErrorOf(evaluator), "no access to fail");
}

// A notification comes only with a real change: setting the same expression again, or the case
// rule to its default false, sends none.
TEST(ExpressionProperties, ChangeNotifications) {
  TssExpressionEvaluator evaluator;
  int notifications = 0;
  evaluator.SetOnChange([&](TssExpressionEvaluator& sender) {
    EXPECT_EQ(&sender, &evaluator);
    ++notifications;
  });
  evaluator.SetExpression("1+1");
  evaluator.SetExpression("1+1");
  EXPECT_EQ(notifications, 1);
  evaluator.SetCaseSensitive(false);
  EXPECT_EQ(notifications, 1);
  evaluator.NamedValues().Add("x", 1);  // changes inside the list are not the evaluator's
  EXPECT_EQ(notifications, 1);

  // SetNamedValues takes the source's case rule along with its entries and notifies once.
  TssNamedValues source;
  source.SetCaseSensitive(true);
  source.Add("z", 7);
  evaluator.SetNamedValues(source);
  EXPECT_EQ(notifications, 2);
  EXPECT_TRUE(evaluator.CaseSensitive());
  source.Add("w", 1);  // the source is copied, not kept
  ASSERT_EQ(evaluator.NamedValues().Count(), 1);
  EXPECT_EQ(evaluator.NamedValues().GetItem(0).Name(), "z");
}

// Built-in names are matched without regard to case but otherwise exactly: a trailing blank, an
// empty name or a constant such as pi is not built in.
TEST(ExpressionProperties, IsBuiltIn) {
  EXPECT_TRUE(TssExpressionEvaluator::IsBuiltIn("cotan"));
  EXPECT_TRUE(TssExpressionEvaluator::IsBuiltIn("RadToGrad"));
  EXPECT_TRUE(TssExpressionEvaluator::IsBuiltIn("POWER"));
  EXPECT_FALSE(TssExpressionEvaluator::IsBuiltIn("pi"));
  EXPECT_FALSE(TssExpressionEvaluator::IsBuiltIn(""));
  EXPECT_FALSE(TssExpressionEvaluator::IsBuiltIn("Sin "));
}

}  // namespace
}  // namespace quarvel::expreval

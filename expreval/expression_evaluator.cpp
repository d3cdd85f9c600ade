#include "expreval/expression_evaluator.h"

#include <cmath>
#include <exception>
#include <string>

#include "expreval/builtin_functions.h"
#include "expreval/checked_arithmetic.h"
#include "expreval/errors.h"

namespace quarvel::expreval {

namespace {

constexpr int kEndOfText = -1;  // the look-ahead once the text is exhausted (a NUL byte is a character)
// Parentheses and argument lists open one inside another; deeper ones would exhaust the stack.
constexpr int kMaxNesting = 1000;

bool IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsNameCharacter(int c) { return IsLetter(c) || IsDigit(c); }

using BinaryOperation = long double (*)(long double, long double);

// An operator character and its checked computation.
struct Operator {
  char symbol;                 // the character in the text
  BinaryOperation operation;   // left operand, right operand -> result
};

constexpr Operator kSumOperators[] = {{'+', CheckedAdd}, {'-', CheckedSubtract}};
constexpr Operator kProductOperators[] = {{'*', CheckedMultiply}, {'/', CheckedDivide}, {'^', CheckedPower}};

template <std::size_t N>
const Operator* FindOperator(const Operator (&operators)[N], int look) {
  for (const Operator& candidate : operators) {
    if (candidate.symbol == look) return &candidate;
  }
  return nullptr;
}

}  // namespace

// The state of one evaluation: the text, how much of it is consumed and the look-ahead character.
class TssExpressionEvaluator::Parser {
 public:
  Parser(TssExpressionEvaluator& evaluator, std::string_view text) : fEvaluator(evaluator), fText(text) {}

  // whole -> expression <end of text>     (no blank may precede the first token)
  long double Evaluate() {
    Next();
    const long double result = Expression();
    if (fLook != kEndOfText) throw EssExpressionError("incomplete expression");
    return result;
  }

 private:
  void Next() {
    fLook = fPtr < fText.size() ? static_cast<unsigned char>(fText[fPtr++]) : kEndOfText;
  }

  void SkipBlanks() {
    while (fLook == ' ' || fLook == '\t') Next();
  }

  void Match(char c) {
    if (fLook != c) throw EssExpressionError(std::string("'") + c + "' expected");
    Next();
    SkipBlanks();
  }

  // expression -> [ ('+' | '-') ] term { ('+' | '-') term }
  long double Expression() {
    const NestingLevel level(fNesting);
    long double result = 0;
    if (!FindOperator(kSumOperators, fLook)) result = Term();
    while (const Operator* op = FindOperator(kSumOperators, fLook)) {
      Match(op->symbol);
      result = op->operation(result, Term());
    }
    return result;
  }

  // term -> factor { ('*' | '/' | '^') factor }
  long double Term() {
    long double result = Factor();
    while (const Operator* op = FindOperator(kProductOperators, fLook)) {
      Match(op->symbol);
      result = op->operation(result, Factor());
    }
    return result;
  }

  // factor -> '(' expression ')' | name | function | number
  long double Factor() {
    if (fLook == '(') {
      Match('(');
      const long double result = Expression();
      Match(')');
      return result;
    }
    if (IsLetter(fLook)) return NameOrFunction();
    return Number();
  }

  // name     -> letter { letter | digit }
  // function -> name '(' expression [ ',' expression ] ')'
  long double NameOrFunction() {
    std::string name;
    while (IsNameCharacter(fLook)) {
      name += static_cast<char>(fLook);
      Next();
    }
    SkipBlanks();
    long double value;
    if (fEvaluator.LookUpName(name, value)) return value;
    const BuiltInFunction* function = FindBuiltInFunction(name);
    if (!function) throw EssExpressionError("Undefined identifier \"" + name + "\"");
    Match('(');
    const long double a = Expression();
    long double b = 0;
    if (function->arity == 2) {
      Match(',');
      b = Expression();
    }
    Match(')');
    return function->compute(a, b);
  }

  // number -> digit { digit } [ '.' { digit } ]
  long double Number() {
    if (!IsDigit(fLook)) throw EssExpressionError("Value expected");
    long double result = 0;
    while (IsDigit(fLook)) {
      result = result * 10 + (fLook - '0');
      if (std::isinf(result)) RaiseOverflow();
      Next();
    }
    if (fLook == '.') {
      Match('.');
      long double divisor = 10;
      while (IsDigit(fLook)) {
        result += (fLook - '0') / divisor;
        divisor *= 10;
        if (std::isinf(divisor)) RaiseOverflow();  // a fraction of more digits than the range holds
        Next();
      }
    }
    SkipBlanks();
    return result;
  }

  // Counts the expressions being evaluated one inside another, for the time of one of them. The
  // whole text is the outermost one; kMaxNesting more may open inside it.
  class NestingLevel {
   public:
    explicit NestingLevel(int& nesting) : fNesting(nesting) {
      if (++fNesting > kMaxNesting + 1) {
        --fNesting;
        throw EssExpressionError("expression nested too deeply");
      }
    }
    ~NestingLevel() { --fNesting; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;

   private:
    int& fNesting;
  };

  TssExpressionEvaluator& fEvaluator;  // where names are looked up
  std::string_view fText;              // the expression
  std::size_t fPtr = 0;                // number of characters consumed
  int fLook = kEndOfText;              // the current character (as unsigned char), or kEndOfText
  int fNesting = 0;                    // expressions open one inside another
};

bool TssExpressionEvaluator::IsBuiltIn(std::string_view FuncName) { return FindBuiltInFunction(FuncName) != nullptr; }

void TssExpressionEvaluator::SetExpression(std::string value) {
  if (value == FExpression) return;
  FExpression = std::move(value);
  Changed();
}

void TssExpressionEvaluator::SetCaseSensitive(bool value) {
  if (value == FCaseSensitive) return;
  FCaseSensitive = value;
  FTempVariables.SetCaseSensitive(value);
  FNamedValues.SetCaseSensitive(value);
  Changed();
}

void TssExpressionEvaluator::SetNamedValues(const TssNamedValues& source) {
  FNamedValues.Assign(source);
  SetCaseSensitive(FNamedValues.CaseSensitive());
}

long double TssExpressionEvaluator::Value() {
  // The values OnGetValue supplied live for this evaluation only, whatever its outcome.
  struct TempVariablesReset {
    TssNamedValues& list;
    ~TempVariablesReset() { list.Clear(); }
  } reset{FTempVariables};
  try {
    Parser parser(*this, FExpression);
    return parser.Evaluate();
  } catch (const EssExpressionError&) {
    throw;
  } catch (const std::exception& e) {
    // An error of the OnGetValue handler, or any other: its message under the evaluator's class.
    throw EssExpressionError(e.what());
  }
}

void TssExpressionEvaluator::Changed() {
  if (FOnChange) FOnChange(*this);
}

bool TssExpressionEvaluator::LookUpName(const std::string& name, long double& value) {
  if (const int index = FNamedValues.IndexOf(name); index >= 0) {
    value = FNamedValues.GetItemValue(index);
    return true;
  }
  if (!FOnGetValue) return false;
  if (const int index = FTempVariables.IndexOf(name); index >= 0) {
    value = FTempVariables.GetItemValue(index);
    return true;
  }
  long double supplied = 0;
  bool undefined = true;
  FOnGetValue(*this, name, supplied, undefined);
  if (undefined) return false;
  FTempVariables.Add(name, supplied);
  value = supplied;
  return true;
}

}  // namespace quarvel::expreval

#pragma once
// The arithmetic expression evaluator: a one-pass recursive-descent parser that computes as it reads,
// in 80-bit long double. Grammar (blanks are spaces and tabs, skipped after each token but never
// before the first one):
//   expression -> [ ('+' | '-') ] term { ('+' | '-') term }    a leading sign applies to the first term
//   term       -> factor { ('*' | '/' | '^') factor }           one precedence, left to right
//   factor     -> '(' expression ')' | name | function | number
//   function   -> name '(' expression [ ',' expression ] ')'  the comma only for Min, Max, Power
//   number     -> digit { digit } [ '.' { digit } ]            no sign, no exponent
//   name       -> letter { letter | digit }
// Names are looked up in NamedValues, then asked of OnGetValue, then taken as built-in functions.

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "expreval/named_values.h"

namespace quarvel::expreval {

class TssExpressionEvaluator {
 public:
  // Told when Expression or CaseSensitive changes, with the evaluator as sender.
  using ChangeHandler = std::function<void(TssExpressionEvaluator& sender)>;
  // Supplies the value of a name NamedValues does not hold: set value and clear undefined (which
  // arrive as 0 and true); leave undefined true for a name the handler does not know.
  using GetValueHandler = std::function<void(TssExpressionEvaluator& sender, const std::string& identifier,
                                             long double& value, bool& undefined)>;

  TssExpressionEvaluator() = default;
  TssExpressionEvaluator(const TssExpressionEvaluator&) = delete;
  TssExpressionEvaluator& operator=(const TssExpressionEvaluator&) = delete;

  // True when name is one of the 40 built-in functions (ASCII case-insensitive).
  static bool IsBuiltIn(std::string_view FuncName);

  const std::string& Expression() const { return FExpression; }
  // Stores the text; notifies when it differs from the current one.
  void SetExpression(std::string value);

  bool CaseSensitive() const { return FCaseSensitive; }
  // When the flag changes: stores it, gives it to both name lists and notifies.
  void SetCaseSensitive(bool value);

  // The variables expressions may name; entries may be added to it directly.
  TssNamedValues& NamedValues() { return FNamedValues; }
  const TssNamedValues& NamedValues() const { return FNamedValues; }
  // Copies source into NamedValues, then takes its case rule through SetCaseSensitive.
  void SetNamedValues(const TssNamedValues& source);

  void SetOnChange(ChangeHandler handler) { FOnChange = std::move(handler); }
  void SetOnGetValue(GetValueHandler handler) { FOnGetValue = std::move(handler); }

  // Parses and computes Expression afresh; every failure is an EssExpressionError. The handler
  // of OnGetValue must not read Value of the same evaluator.
  long double Value();

 private:
  class Parser;

  void Changed();
  // The value of a name that is not followed by a function call; false when no list or handler
  // knows it.
  bool LookUpName(const std::string& name, long double& value);

  bool FCaseSensitive = false;     // exact name lookup in both lists when true
  std::string FExpression;         // the text Value evaluates
  TssNamedValues FNamedValues;     // variables the expression may name
  ChangeHandler FOnChange;         // told when Expression or CaseSensitive changes
  GetValueHandler FOnGetValue;     // supplies names NamedValues does not hold
  TssNamedValues FTempVariables;   // values OnGetValue gave during the current evaluation
};

}  // namespace quarvel::expreval

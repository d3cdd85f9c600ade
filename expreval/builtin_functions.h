#pragma once
// The 40 built-in functions of expressions, as a table searched by name.

#include <string_view>

namespace quarvel::expreval {

// One built-in function.
struct BuiltInFunction {
  std::string_view name;                                 // its name; looked up ASCII case-insensitively
  int arity;                                             // number of arguments: 1, or 2 for Min, Max, Power
  long double (*compute)(long double a, long double b);  // its checked result; b is unused when arity is 1
};

// The function called `name` under ASCII case folding; nullptr when there is none.
const BuiltInFunction* FindBuiltInFunction(std::string_view name);

}  // namespace quarvel::expreval

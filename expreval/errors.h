#pragma once
// The exceptions of the expression evaluator and its named values. Each carries only its
// user-facing message (English), exactly as the user sees it; an evaluation error raised inside an
// import run also carries the place the run adds to it.

#include <stdexcept>

#include "tools/error_place.h"

namespace quarvel::expreval {

// A value name with a character other than an ASCII letter, a digit or the underscore.
class EssBadName : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Deletion of a name that no entry of the list matches.
class EssNoSuchName : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An entry position outside 0 .. Count - 1.
class EssNoSuchIndex : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A stored list of named values that cannot be read back (wrong header, truncated, corrupt).
class EssBadStream : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every failure of an evaluation: syntax, unknown name, arithmetic fault, error of a value handler.
class EssExpressionError : public std::runtime_error, public tools::PlacedError {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quarvel::expreval

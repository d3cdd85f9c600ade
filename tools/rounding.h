#pragma once
// Rounding of amounts to 2 or 8 decimals, ties to the even neighbour.

#include <stdexcept>

#include "tools/error_place.h"

namespace quarvel::tools {

// An arithmetic operation without a valid result (a rounded value out of the 64-bit integer range).
class EInvalidOp : public std::runtime_error, public PlacedError {
 public:
  EInvalidOp() : std::runtime_error("Invalid floating point operation") {}
};

// x rounded to 2 decimals: x * 100 rounded to the nearest integer, ties to the even one, then / 100.
// 0.125 gives 0.12 and 0.375 gives 0.38; 1.005 gives 1.0, as the double 1.005 lies below 1.005.
// Throws EInvalidOp when x * 100 is NaN or does not round to a signed 64-bit integer.
double RoundTo2(double x);

// The same with 8 decimals (10^8 in place of 100).
double RoundTo8(double x);

}  // namespace quarvel::tools

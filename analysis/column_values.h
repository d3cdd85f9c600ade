#pragma once
// The values of posted records turned into the numbers that the analyses' results hold.

#include <cstdint>

#include "importer/format_settings.h"
#include "importer/value.h"

namespace quarvel::analysis {

// A value as a floating number: numbers as they are, a date as its day serial, a boolean as 1 or 0,
// a text read as a floating number. Throws EConvertError for a text that is no number.
double NumberOf(const importer::TypedValue& value, const importer::FormatSettings& settings);

// A value as an integer: a floating number rounded half to even, a text read as an integer. Throws
// EConvertError for a text that is no integer.
std::int64_t IntegerOf(const importer::TypedValue& value, const importer::FormatSettings& settings);

}  // namespace quarvel::analysis

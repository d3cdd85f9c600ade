/*
 * Turns typed importer values into a double or an int64. Numbers, dates and booleans are read
 * directly; any other value is parsed from its standard text, and an EConvertError is thrown when
 * that text is not a number.
 */
#include "analysis/column_values.h"

#include <cmath>

#include <fmt/format.h>

#include "tools/text_functions.h"

namespace quarvel::analysis {

using importer::TypedValue;

double NumberOf(const TypedValue& value, const importer::FormatSettings& settings) {
  if (const double* d = std::get_if<double>(&value)) return *d;
  if (const std::int64_t* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
  if (const importer::DateValue* date = std::get_if<importer::DateValue>(&value)) return date->serial;
  if (const bool* b = std::get_if<bool>(&value)) return *b ? 1.0 : 0.0;
  // Any value not handled above goes through its standard text under `settings`. A null result
  // from the parse marks text that is not a number.
  const std::string text = importer::StandardText(value, settings);
  const TypedValue number = importer::ParseFloatValue(text);
  if (importer::IsNull(number)) {
    throw importer::EConvertError(fmt::format("'{}' n'est pas une valeur en virgule flottante correcte", text));
  }
  return std::get<double>(number);
}

std::int64_t IntegerOf(const TypedValue& value, const importer::FormatSettings& settings) {
  if (const std::int64_t* i = std::get_if<std::int64_t>(&value)) return *i;
  // std::nearbyint follows the current rounding mode, which by default rounds to nearest even, so
  // 2.5 gives 2 and 3.5 gives 4.
  if (const double* d = std::get_if<double>(&value)) return static_cast<std::int64_t>(std::nearbyint(*d));
  // Unlike in NumberOf, dates and booleans reach this point and are read through their text.
  const std::string text = importer::StandardText(value, settings);
  const auto integer = tools::TryStrToInt(text);
  if (!integer) throw importer::EConvertError(fmt::format("'{}' n'est pas une valeur entière correcte", text));
  return *integer;
}

}  // namespace quarvel::analysis

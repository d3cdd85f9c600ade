#pragma once
// Typed values as the command line writes them in JSON.

#include <nlohmann/json.hpp>

#include "importer/format_settings.h"
#include "importer/value.h"

namespace quarvel::analysis {

// A value written by its own kind: texts as strings, integers and floats as numbers, booleans as
// true/false, dates in the text form of `settings`; null, and a float JSON cannot hold (NaN, infinite),
// as null.
nlohmann::ordered_json ValueJson(const importer::TypedValue& value, const importer::FormatSettings& settings);

}  // namespace quarvel::analysis

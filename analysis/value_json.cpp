/*
 * Turns a typed value into JSON by visiting its alternative, with dates given the text form of the
 * settings and every other kind mapped to its JSON counterpart.
 */
#include "analysis/value_json.h"

#include <cmath>
#include <type_traits>
#include <variant>

namespace quarvel::analysis {

using nlohmann::ordered_json;

ordered_json ValueJson(const importer::TypedValue& value, const importer::FormatSettings& settings) {
  return std::visit(
      [&](const auto& v) -> ordered_json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, double>) {
          // JSON has no number for NaN or infinity, so such a float becomes null.
          return std::isfinite(v) ? ordered_json(v) : ordered_json(nullptr);
        } else if constexpr (std::is_same_v<T, importer::DateValue>) {
          return importer::ValueToText(value, settings);
        } else {
          return v;
        }
      },
      value);
}

}  // namespace quarvel::analysis

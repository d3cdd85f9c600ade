/*
 * Builds the filter-place suffix for regular-expression error messages. It also gives the lookup
 * table its entry operations, each passing straight to the caseless ordered map that holds the
 * entries.
 */
#include "importer/model.h"

#include <fmt/format.h>

namespace quarvel::importer {

std::string WithFilterPlace(std::string_view message, std::string_view filterFile, const TFilterPlace& place,
                            std::string_view attribute) {
  // An object built by the program rather than read from a filter file has no place to tell.
  if (place.line == 0) return fmt::format("{} ; attribut {}", message, attribute);
  return fmt::format("{} ; filtre \"{}\", ligne {}, {}, attribut {}", message, filterFile, place.line, place.element,
                     attribute);
}

void TImpLevel::ResetRunTimeData() { AtLeastOneZoneOk = false; }

void TImpLookupTable::Clear() { FList.Clear(); }

int TImpLookupTable::Count() const { return FList.Count(); }

int TImpLookupTable::IndexOf(std::string_view Name) const { return FList.IndexOf(Name); }

TypedValue TImpLookupTable::GetValue(std::string_view AName) const {
  // A missing key yields a default-built TypedValue, which the header calls null.
  const TypedValue* value = FList.Find(AName);
  return value ? *value : TypedValue{};
}

void TImpLookupTable::SetValue(std::string_view AName, const TypedValue& AValue) { FList.Set(AName, AValue); }

}  // namespace quarvel::importer

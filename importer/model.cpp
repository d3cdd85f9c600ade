#include "importer/model.h"

namespace quarvel::importer {

void TImpLevel::ResetRunTimeData() { AtLeastOneZoneOk = false; }

void TImpLookupTable::Clear() { FList.Clear(); }

int TImpLookupTable::Count() const { return FList.Count(); }

int TImpLookupTable::IndexOf(std::string_view Name) const { return FList.IndexOf(Name); }

TypedValue TImpLookupTable::GetValue(std::string_view AName) const {
  const TypedValue* value = FList.Find(AName);
  return value ? *value : TypedValue{};
}

void TImpLookupTable::SetValue(std::string_view AName, const TypedValue& AValue) { FList.Set(AName, AValue); }

}  // namespace quarvel::importer

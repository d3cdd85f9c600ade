/*
 * Forwards each operation to the caseless map FList, turning a missing key or an index out of
 * range into 0 instead of a failure; SetValue both adds and overwrites.
 */
#include "tools/float_hash.h"

namespace quarvel::tools {

int tFloatHash::IndexOf(std::string_view Name) const { return FList.Locate(Name); }

double tFloatHash::GetValue(std::string_view AName) const {
  const int index = FList.Locate(AName);
  return index >= 0 ? FList.ValueAt(index) : 0.0;
}

void tFloatHash::SetValue(std::string_view AName, double AValue) { FList.Set(AName, AValue); }

int tFloatHash::GetCount() const { return FList.Count(); }

double tFloatHash::GetIndexed(int AIndex, std::string& Key) const {
  if (AIndex < 0 || AIndex >= FList.Count()) return 0.0;
  Key = FList.KeyAt(AIndex);
  return FList.ValueAt(AIndex);
}

void tFloatHash::Clear() { FList.Clear(); }

}  // namespace quarvel::tools

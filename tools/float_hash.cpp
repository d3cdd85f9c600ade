#include "tools/float_hash.h"

namespace quarvel::tools {

int tFloatHash::Locate(std::string_view AName) const {
  if (fLastIndex >= 0 && AName == FList.KeyAt(fLastIndex)) return fLastIndex;
  const int index = FList.Locate(AName);
  if (index >= 0) fLastIndex = index;
  return index;
}

int tFloatHash::IndexOf(std::string_view Name) const { return Locate(Name); }

double tFloatHash::GetValue(std::string_view AName) const {
  const int index = Locate(AName);
  return index >= 0 ? FList.ValueAt(index) : 0.0;
}

void tFloatHash::SetValue(std::string_view AName, double AValue) {
  const int index = Locate(AName);
  if (index >= 0) {
    FList.ValueAt(index) = AValue;
    return;
  }
  FList.Set(AName, AValue);
  fLastIndex = FList.Count() - 1;
}

int tFloatHash::GetCount() const { return FList.Count(); }

double tFloatHash::GetIndexed(int AIndex, std::string& Key) const {
  if (AIndex < 0 || AIndex >= FList.Count()) return 0.0;
  Key = FList.KeyAt(AIndex);
  return FList.ValueAt(AIndex);
}

void tFloatHash::Clear() {
  FList.Clear();
  fLastIndex = -1;
}

}  // namespace quarvel::tools

#include "tools/float_hash.h"

namespace quarvel::tools {

int tFloatHash::Locate(std::string_view AName) const {
  if (fLastIndex >= 0 && AName == fLastKey) return fLastIndex;
  const int index = FList.Locate(AName);
  if (index >= 0) Remember(index);
  return index;
}

void tFloatHash::Remember(int index) const {
  fLastIndex = index;
  fLastKey = FList.KeyAt(index);
  fLastValue = &FList.ValueAt(index);
}

int tFloatHash::IndexOf(std::string_view Name) const { return Locate(Name); }

double tFloatHash::GetValue(std::string_view AName) const { return Locate(AName) >= 0 ? *fLastValue : 0.0; }

void tFloatHash::SetValue(std::string_view AName, double AValue) {
  if (Locate(AName) >= 0) {
    *fLastValue = AValue;
    return;
  }
  FList.Set(AName, AValue);
  Remember(FList.Count() - 1);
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
  fLastKey = {};
  fLastValue = nullptr;
}

}  // namespace quarvel::tools

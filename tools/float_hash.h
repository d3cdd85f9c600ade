#pragma once
// tFloatHash: a table from text keys to floating-point numbers, such as one sum per label.

#include <string>
#include <string_view>

#include "tools/caseless_ordered_map.h"

namespace quarvel::tools {

// Keys are compared without regard to letter case (see CaselessOrderedMap); entries keep the order in
// which their keys were first set, and each keeps the key text it was first set with. Reading and
// setting a value take constant time on average.
class tFloatHash {
 public:
  // Position (from 0) of the entry whose key equals Name without regard to case, or -1.
  int IndexOf(std::string_view Name) const;

  // The value of the key AName; 0 when the table has no such key.
  double GetValue(std::string_view AName) const;

  // Overwrites the value of the key AName, or appends the entry (AName, AValue) when it is new.
  void SetValue(std::string_view AName, double AValue);

  // Number of entries.
  int GetCount() const;
  int Count() const { return GetCount(); }

  // The value of the entry at AIndex, with its key text in Key; 0 when AIndex is not in
  // [0, Count()), and then Key is left as it was.
  double GetIndexed(int AIndex, std::string& Key) const;

  // Removes every entry.
  void Clear();

 private:
  // Lookups remember the spellings they meet, so that the next lookup of a spelling skips folding.
  mutable CaselessOrderedMap<double> FList;  // the entries in order of first appearance
};

}  // namespace quarvel::tools

/*
 * Keeps the entries in a vector and sends every change through Changed, which notifies only while
 * no update bracket is open. Add and Assign open a bracket with BeginUpdate, so the Delete and
 * Clear calls inside them stay silent and the closing EndUpdate notifies once. On an exception
 * they still close the bracket before rethrowing, so the count does not stay raised. Lookup is a
 * linear scan that honours the case flag.
 */
#include "expreval/named_values.h"

#include <string>

#include "tools/text_functions.h"
#include "expreval/errors.h"

namespace quarvel::expreval {

TssNamedValues::~TssNamedValues() {
  try {
    Clear();
  } catch (...) {
    // A destructor must not throw; the entries are released anyway by the vector.
  }
}

bool TssNamedValues::IsValidName(std::string_view aName) {
  for (const char c : aName) {
    const bool valid = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!valid) return false;
  }
  return true;
}

int TssNamedValues::IndexOf(std::string_view aName) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& name = FValueList[i].Name();
    // An exact match is tried first; the ASCII case-blind compare is used only when the flag is
    // clear, so "Rate" finds "RATE" then but not when case-sensitive.
    if (name == aName || (!FCaseSensitive && tools::AsciiEqualNoCase(name, aName))) return i;
  }
  return -1;
}

const TssNamedValue& TssNamedValues::GetItem(int index) const {
  if (index < 0 || index >= Count()) throw EssNoSuchIndex("Invalid index " + std::to_string(index));
  return FValueList[index];
}

void TssNamedValues::Add(std::string_view aName, long double aValue) {
  if (!IsValidName(aName)) throw EssBadName(std::string(aName) + " is not a valid value name");
  BeginUpdate();
  try {
    // The bracket is open here, so Delete's own notification is suppressed and Add notifies once,
    // at EndUpdate.
    if (IndexOf(aName) >= 0) Delete(aName);
    FValueList.emplace_back(std::string(aName), aValue);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TssNamedValues::Delete(std::string_view aName) {
  const int index = IndexOf(aName);
  if (index < 0) throw EssNoSuchName("No value with name \"" + std::string(aName) + "\"");
  FValueList.erase(FValueList.begin() + index);
  Changed();
}

void TssNamedValues::Clear() {
  FValueList.clear();
  Changed();
}

void TssNamedValues::Assign(const TssNamedValues& source) {
  if (&source == this) return;
  BeginUpdate();
  try {
    // The case rule is copied before the entries are added, so each Add matches names under the
    // source's rule.
    FCaseSensitive = source.FCaseSensitive;
    Clear();
    for (const TssNamedValue& entry : source.FValueList) Add(entry.Name(), entry.Value());
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TssNamedValues::EndUpdate() {
  // The guard keeps the count from going below zero, which is why an unmatched EndUpdate at zero
  // still notifies.
  if (FUpdateCount > 0) --FUpdateCount;
  if (FUpdateCount == 0) Changed();
}

void TssNamedValues::Changed() {
  if (FUpdateCount == 0 && FOnChange) FOnChange(*this);
}

}  // namespace quarvel::expreval

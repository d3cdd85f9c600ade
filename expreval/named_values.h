#pragma once
// An ordered list of name/number pairs: name syntax check, optional ASCII case-insensitive lookup,
// change notification with update bracketing, and a binary encoding of the whole list.

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvel::expreval {

// One immutable entry of a TssNamedValues list; a new value for a name is a new entry.
class TssNamedValue {
 public:
  TssNamedValue(std::string AName, long double AValue) : FName(std::move(AName)), FValue(AValue) {}

  const std::string& Name() const { return FName; }  // the name, as it was passed to Add
  long double Value() const { return FValue; }       // the value (80-bit)

 private:
  std::string FName;   // the entry's name
  long double FValue;  // the entry's value
};

class TssNamedValues {
 public:
  // Told after each change, with the list as sender.
  using ChangeHandler = std::function<void(TssNamedValues& sender)>;

  TssNamedValues() = default;
  // Clears the list, which notifies one last time (a handler's exception is swallowed here).
  ~TssNamedValues();
  TssNamedValues(const TssNamedValues&) = delete;
  TssNamedValues& operator=(const TssNamedValues&) = delete;

  // True when every character is an ASCII letter, a digit or "_" (so the empty name is valid).
  static bool IsValidName(std::string_view aName);

  // Whether IndexOf compares names exactly; writing it notifies nothing and re-checks nothing.
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool value) { FCaseSensitive = value; }
  void SetOnChange(ChangeHandler handler) { FOnChange = std::move(handler); }

  int Count() const { return static_cast<int>(FValueList.size()); }
  // Position (from 0) of the first entry whose name matches under the case rule; -1 when none.
  int IndexOf(std::string_view aName) const;
  // The entry at a position; EssNoSuchIndex outside 0 .. Count - 1.
  const TssNamedValue& GetItem(int index) const;
  long double GetItemValue(int index) const { return GetItem(index).Value(); }

  // Appends (aName, aValue), first removing the entry the name matches: a replaced name moves to
  // the end and takes the case of aName. EssBadName when the name is not valid. Notifies once.
  void Add(std::string_view aName, long double aValue);
  // Removes the entry IndexOf finds; EssNoSuchName when there is none.
  void Delete(std::string_view aName);
  // Removes every entry and notifies, even when the list was empty.
  void Clear();
  // Becomes a copy of source: its case rule, then its entries in order; notifies once.
  void Assign(const TssNamedValues& source);

  // Changes between BeginUpdate and the outermost EndUpdate do not notify; that EndUpdate does,
  // once, whether or not anything changed. An unmatched EndUpdate notifies at once.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

  // Writes the entries in order, values bit for bit (NaN payloads, infinities, -0 included), as:
  // "QNVL", version (uint16), count (uint32), then per entry the name's byte length (uint32), the
  // name, and the 10 bytes of the 80-bit value; integers little-endian.
  void WriteValues(std::ostream& out) const;
  // Replaces the entries by those read; EssBadStream or EssBadName leave the list unchanged.
  void ReadValues(std::istream& in);

 private:
  void Changed();

  bool FCaseSensitive = false;           // exact name comparison when true
  ChangeHandler FOnChange;               // told after each change outside update brackets
  int FUpdateCount = 0;                  // nesting depth of BeginUpdate
  std::vector<TssNamedValue> FValueList;  // the entries, in insertion order
};

}  // namespace quarvel::expreval

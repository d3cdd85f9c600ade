#pragma once
// Typed values: what the import engine reads, transforms, stores and hands to its callers, and the
// conversions between typed values and text that the whole engine shares.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "importer/format_settings.h"
#include "tools/error_place.h"

namespace quarvel::importer {

// Field types; also the kind of a typed value (iftNull for null).
enum impFieldType { iftString, iftInteger, iftFloat, iftBoolean, iftDate, iftNull };

// A date and time of day as a day serial: days since 1899-12-30, the fraction being the time of day.
// Spreadsheet serials and parsed dates share this one representation.
struct DateValue {
  double serial = 0;  // days since 1899-12-30 plus the fraction of the day
  friend bool operator==(const DateValue&, const DateValue&) = default;
};

// Null (monostate), or a string (UTF-8), an integer, a floating number, a boolean or a date.
using TypedValue = std::variant<std::monostate, std::string, std::int64_t, double, bool, DateValue>;

// Raised by a conversion that cannot be made: the text of null, an impossible date.
class EConvertError : public std::runtime_error, public tools::PlacedError {
 public:
  using std::runtime_error::runtime_error;
};

inline bool IsNull(const TypedValue& v) { return std::holds_alternative<std::monostate>(v); }

// `to = std::move(from)`, with the kinds that readers store on every line (strings and floating
// numbers) moved without the general dispatch of variant assignment.
inline void MoveValue(TypedValue& to, TypedValue&& from) {
  if (std::string* text = std::get_if<std::string>(&from)) {
    if (std::string* held = std::get_if<std::string>(&to)) {
      *held = std::move(*text);
    } else {
      to.emplace<std::string>(std::move(*text));
    }
  } else if (const double* number = std::get_if<double>(&from)) {
    to = *number;
  } else {
    to = std::move(from);
  }
}

// `to = from`, with strings and floating numbers copied without the general dispatch of variant
// assignment; a string that `to` holds keeps its room.
inline void CopyValue(TypedValue& to, const TypedValue& from) {
  if (const std::string* text = std::get_if<std::string>(&from)) {
    if (std::string* held = std::get_if<std::string>(&to)) {
      *held = *text;
    } else {
      to.emplace<std::string>(*text);
    }
  } else if (const double* number = std::get_if<double>(&from)) {
    to = *number;
  } else {
    to = from;
  }
}

// The field type that matches the kind of the value; iftNull for null.
impFieldType TypeOfValue(const TypedValue& v);

// The standard text: strings as they are, integers in decimal, floats in the general format (15
// significant digits, the settings' separator), booleans and dates as the settings format them.
// Throws EConvertError for null.
std::string StandardText(const TypedValue& v, const FormatSettings& fs);

// The general number format with at most 15 significant digits and the settings' separator.
std::string FloatToStandardText(double d, const FormatSettings& fs);

// The engine's own text form: "true"/"false", dates as yyyy-mm-dd, the empty text for null.
std::string ValueToText(const TypedValue& v, const FormatSettings& fs);

// Text to typed value. Unreadable text gives null (false for booleans); ParseDateValue throws
// EConvertError "Argument incorrect pour l'encodage de date" for a layout whose parts form no date.
TypedValue ParseFloatValue(std::string_view text);
TypedValue ParseIntegerValue(std::string_view text);
TypedValue ParseBooleanValue(std::string_view text);
TypedValue ParseDateValue(std::string_view text);

// Equal when both are null, or both hold the same value: strings exactly, numbers (integer or
// floating) by value, booleans and dates by value. Values of other differing kinds are not equal.
bool ValuesEqual(const TypedValue& a, const TypedValue& b);

// Gregorian date to day serial; throws EConvertError when year, month and day form no date.
DateValue EncodeDate(int year, int month, int day);

// Day serial to its Gregorian date (the time of day is dropped).
void DecodeDate(DateValue d, int& year, int& month, int& day);

}  // namespace quarvel::importer

// Number texts of the runtime library: FloatToStr's general format, Format's directives and the
// strict parsing of StrToInt and StrToFloat. None depends on the process locale: the decimal
// separator is a parameter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel::pascalscript {

struct Value;

// The formats of FloatToStrF, in the order of Delphi's TFloatFormat (ffGeneral … ffCurrency).
enum class FloatFormat : std::uint8_t { General, Exponent, Fixed, Number, Currency };

// Fixed decimals (Fixed, Number, Currency, Format's %f %n %m) round the value's shortest round-trip
// decimal form half away from zero: 1.005 with two decimals gives 1.01, 0.35 with one gives 0.4.
// Significant digits (General, Exponent, %g %e, FloatToStr) round the same way below 15 digits; with
// 15 or more they show the binary value correctly rounded.

// General format with `precision` significant digits (2 to 17): fixed notation unless the number needs
// more digits before the separator than the precision, or is below 0.00001 (then "1.5E-7", "1E20").
std::string FloatToText(double value, char decimalSeparator, int precision = 15);
// Fixed notation with `decimals` digits (0 to 18) after the separator, in full whatever the magnitude.
std::string FloatToFixed(double value, char decimalSeparator, int decimals);
// Scientific notation "d.ddE+ddd" with `precision` significant digits (2 to 17) and an exponent of at
// least `exponentDigits` digits (0 to 4), always signed.
std::string FloatToScientific(double value, char decimalSeparator, int precision, int exponentDigits);
// FloatToStrF: `precision` counts significant digits (General, Exponent), `digits` the decimals
// (Fixed, Number, Currency) or the exponent's least digits (Exponent). Number and Currency group the
// thousands (',' or, with ',' as separator, ' '); Currency adds the sign: "1,234.50$" or "1 234,50 €".
std::string FloatToFormat(double value, FloatFormat format, int precision, int digits, char decimalSeparator);

// Decimal or hexadecimal ("$FF", "0xFF") integer, spaces before it allowed; nullopt when the text is
// not one, or does not fit in 64 bits.
std::optional<std::int64_t> ParseInteger(std::string_view text);
// A float with `decimalSeparator`, an optional exponent, spaces around it allowed.
std::optional<double> ParseFloat(std::string_view text, char decimalSeparator);

// Format's directives %d %u %s %f %g %e %n %m %x %% with optional "-", width and ".precision".
// Throws ScriptRuntimeException when a directive does not match its argument.
std::string FormatText(std::string_view format, const Value* args, int count, char decimalSeparator);

}  // namespace quarvel::pascalscript

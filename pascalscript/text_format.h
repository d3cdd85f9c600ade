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

// General format with `precision` significant digits: fixed notation unless the number needs more
// digits before the separator than the precision, or is below 0.00001 (then "1.5E-7", "1E20").
std::string FloatToText(double value, char decimalSeparator, int precision = 15);
// Fixed notation with `decimals` digits after the separator.
std::string FloatToFixed(double value, char decimalSeparator, int decimals);
// Scientific notation "d.dddE+ddd" with `precision` significant digits.
std::string FloatToScientific(double value, char decimalSeparator, int precision);

// Decimal or hexadecimal ("$FF", "0xFF") integer, spaces before it allowed; nullopt when the text is
// not one, or does not fit in 64 bits.
std::optional<std::int64_t> ParseInteger(std::string_view text);
// A float with `decimalSeparator`, an optional exponent, spaces around it allowed.
std::optional<double> ParseFloat(std::string_view text, char decimalSeparator);

// Format's directives %d %u %s %f %g %e %n %x %% with optional "-", width and ".precision".
// Throws ScriptRuntimeException when a directive does not match its argument.
std::string FormatText(std::string_view format, const Value* args, int count, char decimalSeparator);

}  // namespace quarvel::pascalscript

#pragma once
// The engine's message formatter: a format text whose placeholders are filled with arguments, the
// one way every user-written message (a field's failure message, a post script's Format) is filled.
//
// A placeholder is  "%" [index ":"] ["-"] [width] ["." precision] type ; "%%" is a percent sign.
//   index      the argument to use (from 0); the placeholders after it continue from the next one
//   "-"        left-justifies the text in its width (right-justified otherwise)
//   width      the least number of characters, filled with spaces
//   precision  s: the most characters of the text kept; d, u, x: the least number of digits (zeros in
//              front); e: significant digits; f, n: digits after the separator
//   type       s a text; d a signed and u an unsigned integer; x an integer in hexadecimal (capitals);
//              e, f, g, n a floating number (scientific, fixed, general, fixed with thousands groups)
// Index, width and precision may be "*": the next argument, an integer, gives them.
// Texts are counted in characters (code points), never cut inside one.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace quarvel::importer {

// One argument of a message: an integer, a floating number or a text (UTF-8).
using MessageArgument = std::variant<std::int64_t, double, std::string>;

// `format` with its placeholders filled with `arguments`; `decimalSeparator` separates the decimals
// of floating numbers. Throws EConvertError "Format '<format>' invalid or incompatible with argument"
// for a malformed placeholder or an argument of another kind than its type asks (a text for %d), and
// "No argument for format '<format>'" when a placeholder names an argument that is not given.
std::string FormatMessage(std::string_view format, std::span<const MessageArgument> arguments,
                          std::string_view decimalSeparator = ".");

}  // namespace quarvel::importer

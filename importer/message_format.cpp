/*
 * Fills the percent placeholders of a format text with typed arguments in one left-to-right pass.
 * FormatMessage builds a fresh MessageFormatter for each call. Run copies literal text and hands
 * each placeholder to Placeholder, which reads its index, justification, width and precision
 * through Number, converts the argument with Convert, then pads the result. Number and Convert
 * share one argument cursor, so a "*" value is taken before the argument it sizes. Floating
 * results pass through Localised, which sets the decimal and group separators.
 */
#include "importer/message_format.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

#include <fmt/format.h>

#include "importer/value.h"
#include "tools/utf8.h"

namespace quarvel::importer {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Counts every byte that is not a UTF-8 continuation byte, so the two-byte "é" counts as one.
std::size_t CodePoints(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += !tools::IsContinuationByte(c);
  return count;
}

// The first `count` characters of `text`.
std::string_view FirstCodePoints(std::string_view text, std::size_t count) {
  // pos stops on the lead byte of the first character not kept, so the cut falls between
  // characters: for "éa" with count 1, pos stops at 2 and "é" stays whole.
  std::size_t pos = 0;
  for (; pos < text.size(); ++pos) {
    if (!tools::IsContinuationByte(text[pos])) {
      if (count == 0) break;
      --count;
    }
  }
  return text.substr(0, pos);
}

// The digits of `digits` (no sign) made at least `precision` long with zeros in front.
std::string ZeroFilled(std::string digits, std::optional<int> precision) {
  // A precision at or below the digit count changes nothing: 42 gives "00042" with precision 5 and
  // stays "42" with precision 1.
  if (precision && static_cast<std::size_t>(*precision) > digits.size()) {
    digits.insert(0, static_cast<std::size_t>(*precision) - digits.size(), '0');
  }
  return digits;
}

// "1234567.5" with thousands groups: "1,234,567.5" (',' is later made the group separator).
std::string GroupThousands(const std::string& fixed) {
  const std::size_t start = fixed.starts_with('-') ? 1 : 0;
  std::size_t end = fixed.find('.');
  if (end == std::string::npos) end = fixed.size();
  std::string out = fixed.substr(0, start);
  for (std::size_t i = start; i < end; ++i) {
    // A space goes before each digit that begins a group of three counted back from the point: for
    // "1234567.5" (end 7), spaces go before indexes 1 and 4, giving "1 234 567.5".
    if (i > start && (end - i) % 3 == 0) out += ' ';
    out += fixed[i];
  }
  return out + fixed.substr(end);
}

// One pass over a format text: placeholders read left to right, arguments taken in order.
class MessageFormatter {
 public:
  MessageFormatter(std::string_view format, std::span<const MessageArgument> arguments,
                   std::string_view decimalSeparator)
      : format_(format), arguments_(arguments), decimalSeparator_(decimalSeparator) {}

  // Each placeholder leaves i on its type character, or on the second '%', so the loop's increment
  // resumes right after it.
  std::string Run() {
    std::string out;
    for (std::size_t i = 0; i < format_.size(); ++i) {
      if (format_[i] != '%') {
        out += format_[i];
        continue;
      }
      pos_ = i + 1;
      if (pos_ < format_.size() && format_[pos_] == '%') {
        out += '%';
        i = pos_;
        continue;
      }
      out += Placeholder();
      i = pos_;
    }
    return out;
  }

 private:
  // placeholder -> [index ":"] ["-"] [width] ["." precision] type     (pos_ just after the "%")
  std::string Placeholder() {
    std::optional<int> number = Number();
    // A number followed by ':' was the index, not the width: it moves the argument cursor and the
    // width is read again, so "%1:5d" puts argument 1 in 5 characters.
    if (Peek() == ':') {
      if (!number) Invalid();
      next_ = static_cast<std::size_t>(*number);
      ++pos_;
      number = Number();
    }
    bool left = false;
    // A '-' after a width is not read here; it becomes the type and is rejected.
    if (!number && Peek() == '-') {
      left = true;
      ++pos_;
      number = Number();
    }
    const std::optional<int> width = number;
    std::optional<int> precision;
    if (Peek() == '.') {
      ++pos_;
      precision = Number();
      if (!precision) Invalid();
    }
    // Peek gives '\0' past the end, so a placeholder cut short at the end of the format fails the
    // check below instead of reading out of range.
    const char type = static_cast<char>(std::tolower(static_cast<unsigned char>(Peek())));
    if (pos_ >= format_.size()) Invalid();
    const std::string text = Convert(type, precision);
    const std::size_t length = CodePoints(text);
    // Padding is counted in characters; a text already as long as the width is returned whole,
    // never cut.
    if (!width || static_cast<std::size_t>(*width) <= length) return text;
    const std::string fill(static_cast<std::size_t>(*width) - length, ' ');
    return left ? text + fill : fill + text;
  }

  // The text of the next argument by `type`.
  std::string Convert(char type, std::optional<int> precision) {
    const MessageArgument& argument = Next();
    const auto* integer = std::get_if<std::int64_t>(&argument);
    const auto* real = std::get_if<double>(&argument);
    const auto* text = std::get_if<std::string>(&argument);
    switch (type) {
      case 's':
        if (!text) Invalid();
        return precision ? std::string(FirstCodePoints(*text, static_cast<std::size_t>(*precision))) : *text;
      case 'd': {
        if (!integer) Invalid();
        // The magnitude is formatted as unsigned so the smallest int64 negates without overflow,
        // and the sign stays ahead of the zeros: -5 with precision 3 gives "-005".
        std::string text = *integer < 0 ? "-" : "";
        text += ZeroFilled(fmt::format("{}", *integer < 0 ? -static_cast<std::uint64_t>(*integer)
                                                           : static_cast<std::uint64_t>(*integer)),
                           precision);
        return text;
      }
      case 'u':
        if (!integer) Invalid();
        return ZeroFilled(fmt::format("{}", static_cast<std::uint64_t>(*integer)), precision);
      case 'x':
        if (!integer) Invalid();
        return ZeroFilled(fmt::format("{:X}", static_cast<std::uint64_t>(*integer)), precision);
      case 'e':
        if (!real) Invalid();
        // fmt's precision counts digits after the point, so one is taken off to count significant
        // digits: 1234.5 with precision 3 gives "1.23E+03".
        return Localised(fmt::format("{:.{}E}", *real, std::max(precision.value_or(15), 1) - 1));
      case 'f':
        if (!real) Invalid();
        return Localised(fmt::format("{:.{}f}", *real, precision.value_or(2)));
      case 'g':
        if (!real) Invalid();
        return Localised(fmt::format("{:.{}G}", *real, std::max(precision.value_or(15), 1)));
      case 'n':
        if (!real) Invalid();
        return Localised(GroupThousands(fmt::format("{:.{}f}", *real, precision.value_or(2))));
      default:
        Invalid();
    }
  }

  // A number written in the format, or "*" taking the next argument; nothing when neither is there.
  std::optional<int> Number() {
    if (Peek() == '*') {
      ++pos_;
      const auto* integer = std::get_if<std::int64_t>(&Next());
      if (!integer || *integer < 0 || *integer > 100000) Invalid();
      return static_cast<int>(*integer);
    }
    if (!IsDigit(Peek())) return std::nullopt;
    int value = 0;
    while (IsDigit(Peek())) {
      // The cap applies at every digit, so a long run of digits cannot overflow the int.
      value = std::min(value * 10 + (format_[pos_] - '0'), 100000);
      ++pos_;
    }
    return value;
  }

  const MessageArgument& Next() {
    if (next_ >= arguments_.size()) throw EConvertError(fmt::format("No argument for format '{}'", format_));
    return arguments_[next_++];
  }

  std::string Localised(std::string_view number) const {
    std::string localised;
    for (const char c : number) {
      // The group spaces become ',' unless the decimal separator is "," itself; then they stay
      // spaces, and 1234.5 as %n gives "1 234,50".
      if (c == '.') localised += decimalSeparator_;
      else if (c == ' ') localised += decimalSeparator_ == "," ? ' ' : ',';
      else localised += c;
    }
    return localised;
  }

  char Peek() const { return pos_ < format_.size() ? format_[pos_] : '\0'; }

  [[noreturn]] void Invalid() const {
    throw EConvertError(fmt::format("Format '{}' invalid or incompatible with argument", format_));
  }

  std::string_view format_;
  std::span<const MessageArgument> arguments_;
  std::string_view decimalSeparator_;
  std::size_t pos_ = 0;   // the character of the format being read
  std::size_t next_ = 0;  // the argument the next placeholder takes
};

}  // namespace

std::string FormatMessage(std::string_view format, std::span<const MessageArgument> arguments,
                          std::string_view decimalSeparator) {
  return MessageFormatter(format, arguments, decimalSeparator).Run();
}

}  // namespace quarvel::importer

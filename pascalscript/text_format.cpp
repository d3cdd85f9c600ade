/*
 * Converts doubles and integers to and from the script runtime's text forms, using the caller's
 * decimal separator. Every float output first becomes a Digits value: ShortestDigits or
 * ExactDigits turn std::to_chars scientific output into a digit string and an exponent, and
 * RoundHalfAway trims it. FloatToText, FloatToFixed and FloatToScientific then lay those digits
 * out, and FloatToFormat picks one of them and adds thousands grouping and a currency sign.
 * Parsing reads the sign, base prefix and digits by hand before calling std::from_chars or strtod.
 * FormatText walks a format string, consumes one argument per directive in order and reuses the
 * float formatters.
 */
#include "pascalscript/text_format.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>

#include "pascalscript/script_engine.h"
#include "tools/utf8.h"
#include "pascalscript/value.h"

namespace quarvel::pascalscript {
namespace {

// Decimal digits of |value|: |value| = d1.d2d3… × 10^exponent, no trailing zeros; zero is "0".
struct Digits {
  std::string digits;
  int exponent = 0;
};

Digits ParseDigits(const char* first, const char* last) {
  Digits d;
  const char* p = first;
  // Collects every digit before the 'e' and drops the '.' of to_chars' scientific form.
  for (; p != last && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') d.digits += *p;
  }
  // std::from_chars accepts a leading '-' but not '+', so a '+' after the 'e' is skipped:
  // "1.005e+00" gives digits 1005 and exponent 0, and "1.23e-04" gives 123 and -4.
  if (p != last) std::from_chars(p + (p[1] == '+' ? 2 : 1), last, d.exponent);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// The shortest digits that read back as the same double: 1.005 gives 1005 and 0, not the binary
// expansion 1.00499999999999989….
Digits ShortestDigits(double value) {
  char buffer[64];
  // The sign is left out because callers write it; scientific to_chars with no precision argument
  // gives the shortest digits that round-trip.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
  return ParseDigits(buffer, end);
}

// The binary value correctly rounded to `precision` significant digits (at most 17).
Digits ExactDigits(double value, int precision) {
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, precision - 1);
  return ParseDigits(buffer, end);
}

// Keeps the first `keep` digits, rounding the rest half away from zero; `keep` may be 0 or less (the
// digits then round to 0 or to one unit of the next place up).
void RoundHalfAway(Digits& d, int keep) {
  if (keep >= static_cast<int>(d.digits.size())) return;
  // Only the first dropped digit decides. A negative keep means the value lies more than one place
  // below the kept precision, so it never rounds up.
  const bool up = keep >= 0 && d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(std::max(keep, 0)));
  if (up) {
    std::size_t k = d.digits.size();
    while (k > 0 && d.digits[k - 1] == '9') d.digits[--k] = '0';
    if (k == 0) {
      d.digits.insert(0, 1, '1');
      ++d.exponent;
    } else {
      ++d.digits[k - 1];
    }
  }
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  // A keep of 0 or less without rounding up leaves no digits; zero is normalized to "0" with
  // exponent 0, which FloatToFixed tests for.
  if (d.digits.empty() || d.digits == "0") d = Digits{"0", 0};
}

// The digits of a significant-digit format: with 15 digits or more, the binary value correctly
// rounded (FloatToStr's 15 digits of 0.1 + 0.2 are 0.3); with fewer, the shortest form rounded half
// away from zero, as the fixed formats do.
Digits SignificantDigits(double value, int precision) {
  if (value == 0) return Digits{"0", 0};
  // 17 significant digits already identify any double, so larger precisions are capped.
  if (precision >= 15) return ExactDigits(value, std::min(precision, 17));
  Digits d = ShortestDigits(value);
  // Rounds at digit `precision`: 1.23456 at 5 digits sees a dropped 6 and gives 12346.
  RoundHalfAway(d, precision);
  return d;
}

std::string SpecialText(double value) {
  if (std::isnan(value)) return "NAN";
  // Callers test isfinite first, so anything that is not NaN here is an infinity.
  return value < 0 ? "-INF" : "INF";
}

// General and scientific formats show between 2 and 17 significant digits.
int ClampPrecision(int precision) { return std::clamp(precision, 2, 17); }

// "E+05", "E-7": at least `minDigits` digits; with none asked for, an exponent of 0 is left out.
std::string ExponentText(int exponent, bool plusSign, int minDigits) {
  // FloatToFormat's Exponent format passes its digits through, so with 0 an exponent of 0
  // vanishes: 1.5 at precision 3 gives "1.50" with no E.
  if (exponent == 0 && minDigits == 0) return "";
  std::string digits = std::to_string(std::abs(exponent));
  // Zero-pads the magnitude: exponent -7 with 3 digits becomes "007", then "E-007".
  if (static_cast<int>(digits.size()) < minDigits) digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
  if (exponent < 0) return "E-" + digits;
  return (plusSign ? "E+" : "E") + digits;
}

std::string WithThousands(std::string fixed, char decimalSeparator) {
  // With ',' as the decimal separator the thousands are grouped with a space, otherwise with ','.
  const char thousands = decimalSeparator == ',' ? ' ' : ',';
  std::size_t end = fixed.find(decimalSeparator);
  if (end == std::string::npos) end = fixed.size();
  // A leading '-' is skipped so no separator follows it: "-123" stays "-123" instead of "-,123".
  const std::size_t start = fixed[0] == '-' ? 1 : 0;
  // Inserts from right to left so positions left of each insertion stay valid: "1234567.89" gets
  // ',' at 4, then at 1, giving "1,234,567.89".
  for (std::size_t k = end; k > start + 3; k -= 3) fixed.insert(k - 3, 1, thousands);
  return fixed;
}

// The currency sign goes with the separators: French settings write "1 234,50 €", the neutral ones
// (a '.' separator) "1,234.50$", as Delphi and Free Pascal do without a locale.
std::string WithCurrency(std::string amount, char decimalSeparator) {
  return decimalSeparator == ',' ? amount + " €" : amount + "$";
}

}  // namespace

std::string FloatToText(double value, char decimalSeparator, int precision) {
  if (!std::isfinite(value)) return SpecialText(value);
  // -0.0 also compares equal to 0 and prints as "0", with no sign.
  if (value == 0) return "0";
  precision = ClampPrecision(precision);
  const Digits d = SignificantDigits(value, precision);
  std::string text = value < 0 ? "-" : "";
  // Chooses on the rounded exponent: 1E20 has exponent 20, which is at least 15, so it is written
  // in scientific form; 1.5E-7 goes there because it is below 0.00001.
  if (d.exponent >= precision || std::fabs(value) < 0.00001) {
    text += d.digits[0];
    if (d.digits.size() > 1) {
      text += decimalSeparator;
      text.append(d.digits, 1);
    }
    return text + ExponentText(d.exponent, false, 1);
  }
  // Below 1: exponent -3 for 0.00123 puts two zeros after "0." before the digits 123.
  if (d.exponent < 0) {
    text += '0';
    text += decimalSeparator;
    text.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    text += d.digits;
    return text;
  }
  // whole counts the integer digits: 1234.5 (digits 12345, exponent 3) gives 4, hence "1234", the
  // separator and "5"; 1200 (digits 12, exponent 3) is padded with two zeros.
  const auto whole = static_cast<std::size_t>(d.exponent + 1);
  if (d.digits.size() <= whole) {
    text += d.digits;
    text.append(whole - d.digits.size(), '0');
  } else {
    text.append(d.digits, 0, whole);
    text += decimalSeparator;
    text.append(d.digits, whole);
  }
  return text;
}

std::string FloatToFixed(double value, char decimalSeparator, int decimals) {
  if (!std::isfinite(value)) return SpecialText(value);
  decimals = std::clamp(decimals, 0, 18);
  Digits d = value == 0 ? Digits{"0", 0} : ShortestDigits(value);
  // keep counts from the leading digit: exponent + 1 integer places plus the decimals. So 1.005
  // (1005, exponent 0) with 2 decimals keeps 3 and gives 1.01, and 0.004 (exponent -3) keeps 0 and
  // rounds to zero.
  RoundHalfAway(d, d.exponent + 1 + decimals);
  // Digit k stands for 10^(exponent - k).
  const auto digitAt = [&d](int place) {
    const int k = d.exponent - place;
    // Places before the first digit or past the last one read as '0'.
    return k >= 0 && k < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(k)] : '0';
  };
  const bool zero = d.digits == "0";
  // The sign is dropped when rounding reached zero, so -0.004 with 2 decimals prints "0.00".
  std::string text = value < 0 && !zero ? "-" : "";
  // The integer part runs from the highest place down to the units, so a value below 1 still gets
  // its "0".
  for (int place = std::max(d.exponent, 0); place >= 0; --place) text += zero ? '0' : digitAt(place);
  if (decimals > 0) {
    text += decimalSeparator;
    for (int place = -1; place >= -decimals; --place) text += zero ? '0' : digitAt(place);
  }
  return text;
}

std::string FloatToScientific(double value, char decimalSeparator, int precision, int exponentDigits) {
  if (!std::isfinite(value)) return SpecialText(value);
  precision = ClampPrecision(precision);
  const Digits d = SignificantDigits(value, precision);
  std::string text = value < 0 ? "-" : "";
  text += d.digits[0];
  text += decimalSeparator;
  text.append(d.digits, 1);
  // Pads with zeros to exactly `precision` digits; SignificantDigits never returns more digits
  // than that.
  text.append(static_cast<std::size_t>(precision) - d.digits.size(), '0');
  // The exponent is always signed here: 1234.5 at precision 4 with 2 exponent digits rounds to
  // 1235 and gives "1.235E+03".
  return text + ExponentText(d.exponent, true, std::clamp(exponentDigits, 0, 4));
}

std::string FloatToFormat(double value, FloatFormat format, int precision, int digits, char decimalSeparator) {
  switch (format) {
    case FloatFormat::Exponent: return FloatToScientific(value, decimalSeparator, precision, digits);
    case FloatFormat::Fixed: return FloatToFixed(value, decimalSeparator, digits);
    case FloatFormat::Number: return WithThousands(FloatToFixed(value, decimalSeparator, digits), decimalSeparator);
    case FloatFormat::Currency:
      return WithCurrency(WithThousands(FloatToFixed(value, decimalSeparator, digits), decimalSeparator),
                          decimalSeparator);
    // General goes to FloatToText, and `digits` is not used.
    case FloatFormat::General: break;
  }
  return FloatToText(value, decimalSeparator, precision);
}

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  // One sign is read, before any base prefix, so "-$10" gives -16. A second sign is left for
  // from_chars, which rejects it for an unsigned type.
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
    negative = text[pos] == '-';
    ++pos;
  }
  int base = 10;
  if (pos < text.size() && text[pos] == '$') {
    base = 16;
    ++pos;
  } else if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    base = 16;
    pos += 2;
  }
  // An empty text, or a sign or prefix with no digits after it, is rejected here.
  if (pos >= text.size()) return std::nullopt;
  std::uint64_t magnitude = 0;
  const char* first = text.data() + pos;
  const char* last = text.data() + text.size();
  // Reads into uint64 so a hexadecimal number can use all 64 bits.
  const auto [end, ec] = std::from_chars(first, last, magnitude, base);
  if (ec != std::errc() || end != last) return std::nullopt;
  if (negative) {
    // Magnitudes up to 2^63 may be negated, reaching INT64_MIN; the subtraction is done on the
    // unsigned value.
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
    return static_cast<std::int64_t>(0 - magnitude);
  }
  // Hexadecimal above INT64_MAX is accepted as a bit pattern, so "$FFFFFFFFFFFFFFFF" gives -1;
  // decimal beyond INT64_MAX fails.
  if (base == 10 && magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

std::optional<double> ParseFloat(std::string_view text, char decimalSeparator) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && text[first] == ' ') ++first;
  while (last > first && text[last - 1] == ' ') --last;
  // plain rebuilds the accepted text with '.' as the separator and holds only characters strtod
  // reads.
  std::string plain;
  std::size_t pos = first;
  if (pos < last && (text[pos] == '-' || text[pos] == '+')) plain += text[pos++];
  bool digits = false;
  while (pos < last && text[pos] >= '0' && text[pos] <= '9') {
    plain += text[pos++];
    digits = true;
  }
  if (pos < last && text[pos] == decimalSeparator) {
    plain += '.';
    ++pos;
    while (pos < last && text[pos] >= '0' && text[pos] <= '9') {
      plain += text[pos++];
      digits = true;
    }
  }
  // At least one digit is needed before or after the separator: ".5" and "5." pass, "." and ""
  // fail.
  if (!digits) return std::nullopt;
  if (pos < last && (text[pos] == 'e' || text[pos] == 'E')) {
    plain += 'e';
    ++pos;
    if (pos < last && (text[pos] == '-' || text[pos] == '+')) plain += text[pos++];
    bool exponentDigits = false;
    while (pos < last && text[pos] >= '0' && text[pos] <= '9') {
      plain += text[pos++];
      exponentDigits = true;
    }
    // An 'e' must be followed by digits: "1e" and "1e+" fail.
    if (!exponentDigits) return std::nullopt;
  }
  // Anything left over, such as a thousands separator or a second separator, fails.
  if (pos != last) return std::nullopt;
  // An exponent beyond the double range, such as 1e999, comes back from strtod as HUGE_VAL.
  return std::strtod(plain.c_str(), nullptr);
}

namespace {

std::string Pad(std::string text, int width, bool left) {
  // Width is compared with tools::CharCount of the text rather than its byte size; a text already
  // as wide or wider is returned unchanged.
  const auto length = tools::CharCount(text);
  if (width > length) {
    const auto fill = static_cast<std::size_t>(width - length);
    // left comes from a '-' flag and puts the spaces after the text; otherwise they go before it.
    if (left) {
      text.append(fill, ' ');
    } else {
      text.insert(0, fill, ' ');
    }
  }
  return text;
}

}  // namespace

std::string FormatText(std::string_view format, const Value* args, int count, char decimalSeparator) {
  std::string out;
  int next = 0;
  // The exception is built at each failure, and its message quotes the whole format.
  const auto invalid = [&]() {
    return ScriptRuntimeException("Format '" + std::string(format) + "' invalide ou incompatible avec l'argument");
  };
  // Each directive takes the next argument in order; extra arguments are ignored.
  for (std::size_t pos = 0; pos < format.size(); ++pos) {
    if (format[pos] != '%') {
      out += format[pos];
      continue;
    }
    ++pos;
    // "%%" writes '%' without consuming an argument.
    if (pos < format.size() && format[pos] == '%') {
      out += '%';
      continue;
    }
    bool left = false;
    if (pos < format.size() && format[pos] == '-') {
      left = true;
      ++pos;
    }
    int width = 0;
    // Width and precision stop reading digits once they reach 10000; the next digit is then taken
    // as the directive and fails, so "%123456d" throws.
    while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9' && width < 10000) {
      width = width * 10 + (format[pos++] - '0');
    }
    int precision = -1;
    if (pos < format.size() && format[pos] == '.') {
      ++pos;
      precision = 0;
      while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9' && precision < 10000) {
        precision = precision * 10 + (format[pos++] - '0');
      }
    }
    // A '%' at the end of the format, or more directives than arguments, throws.
    if (pos >= format.size() || next >= count) throw invalid();
    const Value& arg = args[next++];
    // Directives ignore case, so %D acts as %d.
    const char directive = static_cast<char>(std::tolower(static_cast<unsigned char>(format[pos])));
    const bool isInt = arg.kind == ValueKind::Int;
    const bool isFloat = arg.kind == ValueKind::Float;
    std::string text;
    switch (directive) {
      case 'd':
      case 'u': {
        if (!isInt) throw invalid();
        std::int64_t v = arg.i;
        // %u shows a negative value as its low 32 bits, unsigned: -1 gives 4294967295.
        if (directive == 'u' && v < 0) v = static_cast<std::int64_t>(static_cast<std::uint32_t>(v));
        // The magnitude of v, without overflow at the smallest Int64.
        const std::uint64_t magnitude =
            v < 0 ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
        text = std::to_string(magnitude);
        // Precision is a minimum digit count, with the zeros placed between the sign and the
        // digits: %.4d of -12 gives "-0012".
        if (precision > static_cast<int>(text.size())) text.insert(0, static_cast<std::size_t>(precision) - text.size(), '0');
        if (v < 0) text.insert(0, 1, '-');
        break;
      }
      case 'x': {
        if (!isInt) throw invalid();
        char buffer[32];
        // Negative values within the Int32 range print as 32 bits (-1 gives FFFFFFFF), smaller
        // ones as 64 bits; the digits are upper case.
        std::snprintf(buffer, sizeof buffer, "%llX",
                      static_cast<unsigned long long>(arg.i < 0 && arg.i >= INT32_MIN
                                                          ? static_cast<std::uint32_t>(arg.i)
                                                          : static_cast<std::uint64_t>(arg.i)));
        text = buffer;
        if (precision > static_cast<int>(text.size())) text.insert(0, static_cast<std::size_t>(precision) - text.size(), '0');
        break;
      }
      case 'f':
      case 'n':
      case 'm':
      case 'g':
      case 'e': {
        // Integers are not converted, so %f with an Int argument throws.
        if (!isFloat) throw invalid();
        // Without ".precision", f, n and m show 2 decimals, and g and e show 15 significant
        // digits.
        const int decimals = precision < 0 ? 2 : precision;
        const int significant = precision < 0 ? 15 : precision;
        if (directive == 'f') text = FloatToFormat(arg.f, FloatFormat::Fixed, 0, decimals, decimalSeparator);
        if (directive == 'n') text = FloatToFormat(arg.f, FloatFormat::Number, 0, decimals, decimalSeparator);
        if (directive == 'm') text = FloatToFormat(arg.f, FloatFormat::Currency, 0, decimals, decimalSeparator);
        if (directive == 'g') text = FloatToFormat(arg.f, FloatFormat::General, significant, 0, decimalSeparator);
        // %e always asks for at least 3 exponent digits: 1.5 gives "1.50000000000000E+000".
        if (directive == 'e') text = FloatToScientific(arg.f, decimalSeparator, significant, 3);
        break;
      }
      case 's': {
        if (arg.kind == ValueKind::String) {
          text = std::string(TextOf(arg));
        } else if (arg.kind == ValueKind::Char) {
          text = CharToText(arg.i);
        } else {
          throw invalid();
        }
        // A ".precision" truncates the string before it is padded.
        if (precision >= 0) text.resize(tools::ByteOffset(text, precision));
        break;
      }
      default: throw invalid();
    }
    // Padding applies after each directive's text is complete, including any precision cut.
    out += Pad(std::move(text), width, left);
  }
  return out;
}

}  // namespace quarvel::pascalscript

#include "pascalscript/text_format.h"

#include <charconv>
#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>

#include "pascalscript/script_engine.h"
#include "pascalscript/utf8.h"
#include "pascalscript/value.h"

namespace quarvel::pascalscript {
namespace {

// Digits and decimal exponent of |value| rounded to `precision` significant digits:
// |value| = 0.d1d2d3… × 10^(exponent+1), trailing zeros removed.
struct Digits {
  std::string digits;
  int exponent = 0;
};

Digits SignificantDigits(double value, int precision) {
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, precision - 1);
  Digits d;
  const char* p = buffer;
  for (; p != end && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') d.digits += *p;
  }
  if (p != end) std::from_chars(p + (p[1] == '+' ? 2 : 1), end, d.exponent);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

std::string SpecialText(double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

}  // namespace

std::string FloatToText(double value, char decimalSeparator, int precision) {
  if (!std::isfinite(value)) return SpecialText(value);
  if (value == 0) return "0";
  if (precision < 1) precision = 1;
  if (precision > 18) precision = 18;
  const Digits d = SignificantDigits(value, precision);
  std::string text = value < 0 ? "-" : "";
  if (d.exponent >= precision || std::fabs(value) < 0.00001) {
    text += d.digits[0];
    if (d.digits.size() > 1) {
      text += decimalSeparator;
      text.append(d.digits, 1);
    }
    text += 'E';
    text += std::to_string(d.exponent);
    return text;
  }
  if (d.exponent < 0) {
    text += '0';
    text += decimalSeparator;
    text.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    text += d.digits;
    return text;
  }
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
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 18;
  if (std::fabs(value) >= 1e18) return FloatToScientific(value, decimalSeparator, 15);
  // Rounded half away from zero on the exact decimal expansion (2.25 gives 2.3 with one decimal).
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%.60f", std::fabs(value));
  const std::string exact = buffer;
  const std::size_t point = exact.find('.');
  std::string digits = exact.substr(0, point) + exact.substr(point + 1, static_cast<std::size_t>(decimals));
  if (exact[point + 1 + static_cast<std::size_t>(decimals)] >= '5') {
    std::size_t k = digits.size();
    while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
    if (k == 0) {
      digits.insert(0, 1, '1');
    } else {
      ++digits[k - 1];
    }
  }
  const std::size_t whole = digits.size() - static_cast<std::size_t>(decimals);
  std::string text = digits.substr(0, whole);
  if (decimals > 0) {
    text += decimalSeparator;
    text += digits.substr(whole);
  }
  if (value < 0 && text.find_first_not_of(std::string("0") + decimalSeparator) != std::string::npos) {
    text.insert(0, 1, '-');
  }
  return text;
}

std::string FloatToScientific(double value, char decimalSeparator, int precision) {
  if (!std::isfinite(value)) return SpecialText(value);
  if (precision < 1) precision = 1;
  if (precision > 18) precision = 18;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
  std::string text = buffer;
  const std::size_t e = text.find('e');
  std::string mantissa = text.substr(0, e);
  for (char& c : mantissa) {
    if (c == '.') c = decimalSeparator;
  }
  const int exponent = std::atoi(text.c_str() + e + 1);
  char exp[16];
  std::snprintf(exp, sizeof exp, "E%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return mantissa + exp;
}

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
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
  if (pos >= text.size()) return std::nullopt;
  std::uint64_t magnitude = 0;
  const char* first = text.data() + pos;
  const char* last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(first, last, magnitude, base);
  if (ec != std::errc() || end != last) return std::nullopt;
  if (negative) {
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
    return static_cast<std::int64_t>(0 - magnitude);
  }
  if (base == 10 && magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

std::optional<double> ParseFloat(std::string_view text, char decimalSeparator) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && text[first] == ' ') ++first;
  while (last > first && text[last - 1] == ' ') --last;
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
    if (!exponentDigits) return std::nullopt;
  }
  if (pos != last) return std::nullopt;
  return std::strtod(plain.c_str(), nullptr);
}

namespace {

std::string Pad(std::string text, int width, bool left) {
  const auto length = CharCount(text);
  if (width > length) {
    const auto fill = static_cast<std::size_t>(width - length);
    if (left) {
      text.append(fill, ' ');
    } else {
      text.insert(0, fill, ' ');
    }
  }
  return text;
}

std::string WithThousands(std::string fixed, char decimalSeparator) {
  const char thousands = decimalSeparator == ',' ? ' ' : ',';
  std::size_t end = fixed.find(decimalSeparator);
  if (end == std::string::npos) end = fixed.size();
  const std::size_t start = fixed[0] == '-' ? 1 : 0;
  for (std::size_t k = end; k > start + 3; k -= 3) fixed.insert(k - 3, 1, thousands);
  return fixed;
}

}  // namespace

std::string FormatText(std::string_view format, const Value* args, int count, char decimalSeparator) {
  std::string out;
  int next = 0;
  const auto invalid = [&]() {
    return ScriptRuntimeException("Format '" + std::string(format) + "' invalide ou incompatible avec l'argument");
  };
  for (std::size_t pos = 0; pos < format.size(); ++pos) {
    if (format[pos] != '%') {
      out += format[pos];
      continue;
    }
    ++pos;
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
    if (pos >= format.size() || next >= count) throw invalid();
    const Value& arg = args[next++];
    const char directive = static_cast<char>(std::tolower(static_cast<unsigned char>(format[pos])));
    const bool isInt = arg.kind == ValueKind::Int;
    const bool isFloat = arg.kind == ValueKind::Float;
    std::string text;
    switch (directive) {
      case 'd':
      case 'u': {
        if (!isInt) throw invalid();
        std::int64_t v = arg.i;
        if (directive == 'u' && v < 0) v = static_cast<std::int64_t>(static_cast<std::uint32_t>(v));
        // The magnitude of v, without overflow at the smallest Int64.
        const std::uint64_t magnitude =
            v < 0 ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
        text = std::to_string(magnitude);
        if (precision > static_cast<int>(text.size())) text.insert(0, static_cast<std::size_t>(precision) - text.size(), '0');
        if (v < 0) text.insert(0, 1, '-');
        break;
      }
      case 'x': {
        if (!isInt) throw invalid();
        char buffer[32];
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
      case 'g':
      case 'e': {
        if (!isFloat) throw invalid();
        if (directive == 'f') text = FloatToFixed(arg.f, decimalSeparator, precision < 0 ? 2 : precision);
        if (directive == 'n') {
          text = WithThousands(FloatToFixed(arg.f, decimalSeparator, precision < 0 ? 2 : precision), decimalSeparator);
        }
        if (directive == 'g') text = FloatToText(arg.f, decimalSeparator, precision < 0 ? 15 : precision);
        if (directive == 'e') text = FloatToScientific(arg.f, decimalSeparator, precision < 0 ? 15 : precision);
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
        if (precision >= 0) text.resize(ByteOffset(text, precision));
        break;
      }
      default: throw invalid();
    }
    out += Pad(std::move(text), width, left);
  }
  return out;
}

}  // namespace quarvel::pascalscript

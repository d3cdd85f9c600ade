/*
 * Converts between the importer's TypedValue variant and text. Text is parsed into floats,
 * integers, booleans and dates. Values are formatted back in two styles: StandardText uses the
 * FormatSettings separator and boolean texts and gives dd/mm/yyyy dates, while ValueToText gives
 * lowercase booleans, ISO dates and empty text for null. Dates are DateValue day serials from
 * 1899-12-30, with the fraction as the time of day. EncodeDate and PartsOf move between serials
 * and calendar dates through the civil-day arithmetic of DaysFromCivil and CivilFromDays.
 */
#include "importer/value.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tools/text_functions.h"
#include "tools/utf8.h"

namespace quarvel::importer {

namespace {

constexpr const char* kBadDateMessage = "Argument incorrect pour l'encodage de date";

// Days from 1970-01-01 to 1899-12-30, the day serial 0.
constexpr std::int64_t kSerialEpochFromUnix = -25569;

// Days since 1970-01-01 of a proleptic Gregorian date (civil calendar arithmetic on 400-year eras).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil: day 0 gives 1970, 1, 1, and a negative z is floored into the right
// era.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0));
}

// 1900 is not a leap year; 2000 is.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be in 1..12; EncodeDate checks it before calling.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// Whole days and the time of day (in seconds, rounded) of a day serial. The fraction counts forward
// from midnight of the whole day, also before the epoch.
void SplitSerial(DateValue d, std::int64_t& days, int& seconds) {
  const double whole = std::trunc(d.serial);
  days = static_cast<std::int64_t>(whole);
  seconds = static_cast<int>(std::llround(std::fabs(d.serial - whole) * 86400.0));
  if (seconds >= 86400) {
    seconds -= 86400;
    days += d.serial < 0 ? -1 : 1;
  }
}

// Pads only to two digits; longer numbers are kept whole.
std::string TwoDigits(int n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}

// Year 5 gives "0005".
std::string FourDigits(int n) {
  std::string s = std::to_string(n);
  return std::string(s.size() < 4 ? 4 - s.size() : 0, '0') + s;
}

// The calendar date and the time of day of a day serial.
struct DateParts {
  int year = 0, month = 0, day = 0;  // Gregorian date
  int seconds = 0;                   // seconds since midnight
};

DateParts PartsOf(DateValue d) {
  std::int64_t days = 0;
  DateParts parts;
  SplitSerial(d, days, parts.seconds);
  CivilFromDays(days + kSerialEpochFromUnix, parts.year, parts.month, parts.day);
  return parts;
}

std::string DateStandardText(DateValue d) {
  const DateParts p = PartsOf(d);
  // Time is added only when nonzero, so serial 25569.5 gives "01/01/1970 12:00:00" and 25569 gives
  // "01/01/1970".
  std::string text = TwoDigits(p.day) + "/" + TwoDigits(p.month) + "/" + FourDigits(p.year);
  if (p.seconds != 0) {
    text += ' ';
    text += TwoDigits(p.seconds / 3600) + ":" + TwoDigits(p.seconds / 60 % 60) + ":" + TwoDigits(p.seconds % 60);
  }
  return text;
}

// ISO date only; any time of day is dropped.
std::string DateIsoText(DateValue d) {
  const DateParts p = PartsOf(d);
  return FourDigits(p.year) + "-" + TwoDigits(p.month) + "-" + TwoDigits(p.day);
}

// Byte offsets of the characters of a UTF-8 text, plus the end offset.
std::vector<std::size_t> CharacterOffsets(std::string_view text) {
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!tools::IsContinuationByte(text[i])) offsets.push_back(i);
  }
  offsets.push_back(text.size());
  return offsets;
}

// Rough decimal exponent of the number int.frac x 10^exponent (only its sign matters to the caller).
long DecimalMagnitude(std::string_view intDigits, std::string_view fracDigits, long exponent) {
  const std::size_t firstInt = intDigits.find_first_not_of('0');
  if (firstInt != std::string_view::npos) return exponent + static_cast<long>(intDigits.size() - firstInt - 1);
  const std::size_t firstFrac = fracDigits.find_first_not_of('0');
  if (firstFrac == std::string_view::npos) return exponent;
  return exponent - static_cast<long>(firstFrac + 1);
}

// The common plain decimal "[sign]digits[(.|,)digits]" of at most 15 digits, or none for any other
// text. Its digits read as an integer below 2^53 and 10^(fraction digits) are both exact doubles, so
// the one division is correctly rounded: the same double that from_chars gives for the text.
std::optional<double> ParsePlainDecimal(std::string_view s) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  constexpr std::size_t kMaxDigits = 15;
  const char* p = s.data();
  const char* const end = p + s.size();
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  std::uint64_t digits = 0;
  const auto readDigits = [&] {
    const char* const start = p;
    for (; p != end && *p >= '0' && *p <= '9'; ++p) digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
    return static_cast<std::size_t>(p - start);
  };
  const std::size_t intDigits = readDigits();
  std::size_t fractionDigits = 0;
  if (p != end && (*p == '.' || *p == ',')) {
    ++p;
    fractionDigits = readDigits();
  }
  // Text with an exponent or other characters, or with more than 15 digits, is left to the general
  // path.
  if (p != end || intDigits + fractionDigits > kMaxDigits) return std::nullopt;
  const double magnitude = static_cast<double>(digits) / kPowersOfTen[fractionDigits];
  return negative ? -magnitude : magnitude;
}

}  // namespace

// Variant alternatives in order: 1 string, 2 int64, 3 double, 4 bool, 5 DateValue; every other
// index is null.
impFieldType TypeOfValue(const TypedValue& v) {
  switch (v.index()) {
    case 1: return iftString;
    case 2: return iftInteger;
    case 3: return iftFloat;
    case 4: return iftBoolean;
    case 5: return iftDate;
    default: return iftNull;
  }
}

std::string FloatToStandardText(double d, const FormatSettings& fs) {
  if (std::isnan(d)) return "NAN";
  if (std::isinf(d)) return d < 0 ? "-INF" : "INF";
  if (d == 0) return "0";

  // 15 significant digits in scientific form: "-d.dddddddddddddde+XX".
  char sci[40];
  // 14 digits after the point give the 15 significant digits, rounded by to_chars.
  const char* const end = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific, 14).ptr;
  const bool negative = sci[0] == '-';
  const char* const e = std::find(static_cast<const char*>(sci), end, 'e');
  // The significant digits without the point, and without trailing zeros but the first digit.
  char kept[20];
  std::size_t count = 0;
  for (const char* p = sci + (negative ? 1 : 0); p < e; ++p) {
    if (*p != '.') kept[count++] = *p;
  }
  while (count > 1 && kept[count - 1] == '0') --count;
  const std::string_view digits(kept, count);
  int exponent = 0;
  // from_chars takes no '+', so it is skipped.
  std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);

  std::string text;
  text.reserve(32);
  if (negative) text += '-';
  // Plain notation is used for exponents -5 to 14. With a ',' separator, 1234.5 gives digits
  // "12345" and exponent 3, so "1234,5"; 0.00012 gives "0,00012"; 1e14 gives "100000000000000".
  if (exponent >= -5 && exponent <= 14) {
    if (exponent < 0) {
      text += '0';
      text += fs.decimalSeparator;
      text.append(static_cast<std::size_t>(-exponent - 1), '0');
      text += digits;
    } else {
      const auto intDigits = static_cast<std::size_t>(exponent + 1);
      if (digits.size() <= intDigits) {
        text += digits;
        text.append(intDigits - digits.size(), '0');
      } else {
        text += digits.substr(0, intDigits);
        text += fs.decimalSeparator;
        text += digits.substr(intDigits);
      }
    }
    return text;
  }
  // Beyond that range the form is "1E15" or "-1,5E-7": an 'E', no '+', no exponent padding.
  text += digits.substr(0, 1);
  if (digits.size() > 1) {
    text += fs.decimalSeparator;
    text += digits.substr(1);
  }
  text += 'E';
  if (exponent < 0) text += '-';
  text += std::to_string(exponent < 0 ? -exponent : exponent);
  return text;
}

std::string StandardText(const TypedValue& v, const FormatSettings& fs) {
  switch (TypeOfValue(v)) {
    case iftString: return std::get<std::string>(v);
    case iftInteger: return std::to_string(std::get<std::int64_t>(v));
    case iftFloat: return FloatToStandardText(std::get<double>(v), fs);
    case iftBoolean: return std::get<bool>(v) ? fs.trueText : fs.falseText;
    case iftDate: return DateStandardText(std::get<DateValue>(v));
    case iftNull: break;
  }
  // Null has no standard text, unlike in ValueToText, which gives "".
  throw EConvertError("Impossible de convertir une valeur nulle en texte");
}

std::string ValueToText(const TypedValue& v, const FormatSettings& fs) {
  switch (TypeOfValue(v)) {
    case iftBoolean: return std::get<bool>(v) ? "true" : "false";
    case iftDate: return DateIsoText(std::get<DateValue>(v));
    case iftNull: return "";
    default: return StandardText(v, fs);
  }
}

TypedValue ParseFloatValue(std::string_view text) {
  const std::string_view s = tools::TrimControl(text);
  // Blank or control-only text gives the null value.
  if (s.empty()) return {};
  if (const std::optional<double> plain = ParsePlainDecimal(s)) return *plain;

  // sign? digits* (('.' | ',') digits*)? ([eE] sign? digits+)?: every part but the exponent's digits
  // may be missing. The number is rewritten as "[-]int.frac[e[-]exp]" for from_chars, which takes
  // neither a plus sign nor missing digits; short texts stay on the stack.
  std::array<char, 64> stackBuffer;
  std::string heapBuffer;
  char* out = stackBuffer.data();
  // The rewrite adds at most a few bytes ('0', '.', '0') to the text, so size + 8 always fits.
  if (s.size() + 8 > stackBuffer.size()) {
    heapBuffer.resize(s.size() + 8);
    out = heapBuffer.data();
  }
  char* const normalized = out;
  std::size_t pos = 0;
  const auto isDigit = [&](std::size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };
  const auto copyDigits = [&] {
    const std::size_t start = pos;
    while (isDigit(pos)) *out++ = s[pos++];
    return pos - start;
  };
  bool negative = false;
  if (s[pos] == '+' || s[pos] == '-') negative = s[pos++] == '-';
  if (negative) *out++ = '-';
  const char* const intStart = out;
  // Missing integer or fraction digits become "0", so "+.5e3" is rewritten "0.5e3" and reads as
  // 500.
  if (copyDigits() == 0) *out++ = '0';
  const char* const intEnd = out;
  *out++ = '.';
  const char* const fracStart = out;
  if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
    ++pos;
    copyDigits();
  }
  if (out == fracStart) *out++ = '0';
  const char* const fracEnd = out;
  long exponent = 0;
  if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
    ++pos;
    *out++ = 'e';
    bool negativeExponent = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negativeExponent = s[pos++] == '-';
    if (negativeExponent) *out++ = '-';
    const char* const expStart = out;
    // An exponent mark needs digits: "1e" and "1e+" are no number.
    if (copyDigits() == 0) return {};
    // Clamping at 2^40 keeps a very long exponent from overflowing long; only the sign of the
    // magnitude is used afterwards.
    for (const char* c = expStart; c < out; ++c) exponent = std::min(exponent * 10 + (*c - '0'), 1L << 40);
    if (negativeExponent) exponent = -exponent;
  }
  // Any character left over, such as "12abc", makes the text no number.
  if (pos != s.size()) return {};

  double value = 0;
  const auto [end, error] = std::from_chars(normalized, out, value);
  if (error == std::errc::result_out_of_range) {
    // Below the smallest double the number reads as zero; beyond the largest it is no number.
    const std::string_view intDigits(intStart, static_cast<std::size_t>(intEnd - intStart));
    const std::string_view fracDigits(fracStart, static_cast<std::size_t>(fracEnd - fracStart));
    if (DecimalMagnitude(intDigits, fracDigits, exponent) > 0) return {};
    // The sign is kept, so "-1e-400" gives -0.0.
    return negative ? -0.0 : 0.0;
  }
  if (error != std::errc() || end != out) return {};
  return value;
}

TypedValue ParseIntegerValue(std::string_view text) {
  const auto value = tools::TryStrToInt(text);
  // Text that TryStrToInt rejects gives the null value.
  if (!value) return {};
  return static_cast<std::int64_t>(*value);
}

// Always a boolean, never null: the text is lowercased in ASCII, so "OUI" and "X" are true, and
// any other text, empty included, is false.
TypedValue ParseBooleanValue(std::string_view text) {
  const std::string lowered = tools::AsciiLower(text);
  const std::string_view s = tools::TrimControl(lowered);
  return s == "x" || s == "y" || s == "o" || s == "true" || s == "oui" || s == "yes";
}

TypedValue ParseDateValue(std::string_view text) {
  const std::vector<std::size_t> at = CharacterOffsets(text);
  // Length in characters, so multibyte characters count once. The layouts taken are yyyymmdd,
  // yyyy-mm-dd and dd/mm/yyyy; any other gives the null value.
  const std::size_t length = at.size() - 1;
  // Characters first..last, counted from 1.
  const auto chars = [&](std::size_t first, std::size_t last) {
    return text.substr(at[first - 1], at[last] - at[first - 1]);
  };
  std::string_view y, m, d;
  if (length == 8) {
    y = chars(1, 4), m = chars(5, 6), d = chars(7, 8);
  } else if (length == 10 && chars(5, 5) == "-" && chars(8, 8) == "-") {
    y = chars(1, 4), m = chars(6, 7), d = chars(9, 10);
  } else if (length == 10 && chars(3, 3) == "/" && chars(6, 6) == "/") {
    y = chars(7, 10), m = chars(4, 5), d = chars(1, 2);
  } else {
    return {};
  }
  // EncodeDate raises EConvertError when the year, month or day read is out of range.
  return EncodeDate(tools::StrToIntOrZero(y), tools::StrToIntOrZero(m), tools::StrToIntOrZero(d));
}

bool ValuesEqual(const TypedValue& a, const TypedValue& b) {
  const impFieldType ka = TypeOfValue(a);
  const impFieldType kb = TypeOfValue(b);
  const auto isNumber = [](impFieldType k) { return k == iftInteger || k == iftFloat; };
  // An integer and a float are compared as doubles, so 3 equals 3.0. All other pairs use variant
  // equality, where kinds must match, so the string "3" differs from the integer 3.
  if (isNumber(ka) && isNumber(kb)) {
    if (ka == iftInteger && kb == iftInteger) return std::get<std::int64_t>(a) == std::get<std::int64_t>(b);
    const auto asDouble = [](const TypedValue& v) {
      return v.index() == 2 ? static_cast<double>(std::get<std::int64_t>(v)) : std::get<double>(v);
    };
    return asDouble(a) == asDouble(b);
  }
  return a == b;
}

DateValue EncodeDate(int year, int month, int day) {
  // Years run 1 to 9999, and the day is checked against the month, leap years included.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    throw EConvertError(kBadDateMessage);
  }
  const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // 1970-01-01 gives serial 25569, and 1899-12-30 gives 0.
  return DateValue{static_cast<double>(days - kSerialEpochFromUnix)};
}

void DecodeDate(DateValue d, int& year, int& month, int& day) {
  // The time of day is dropped; a fraction that rounds to a full day moves the date on by one.
  const DateParts p = PartsOf(d);
  year = p.year;
  month = p.month;
  day = p.day;
}

}  // namespace quarvel::importer

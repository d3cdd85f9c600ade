/*
 * Reads the texts of xlsx cells into grid places, numbers and date serials, and decodes escaped
 * characters. ParseCellReference splits leading letters from digits and hands the digits to
 * ParseRowNumber; both parts are clamped one past the grid, so a refusal can still quote the text.
 * ParseIsoDateTime reads the date and time fields in a fixed order and shifts the day count for
 * the 1904 system. Each parser returns nullopt for text it cannot read.
 */
#include "importer/sources/xlsx_cell_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "importer/value.h"
#include "tools/utf8.h"

namespace quarvel::importer {

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) {
  for (const char c : text) {
    if (!IsDecimalDigit(c)) return false;
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of an escape "_xHHHH_" at text[i]; nullopt when there is none there.
std::optional<std::uint32_t> EscapeAt(std::string_view text, std::size_t i) {
  // Needs exactly seven characters, "_x" then four hex digits then "_"; "_x0041_" gives 0x41.
  if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_') return std::nullopt;
  std::uint32_t unit = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const int digit = HexDigit(text[k]);
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + static_cast<std::uint32_t>(digit);
  }
  return unit;
}

}  // namespace

std::string_view Unescape(std::string_view text, std::string& scratch) {
  // Without "_x" the caller's own text is returned and scratch is untouched; otherwise the result
  // views scratch and lasts until scratch changes.
  if (text.find("_x") == std::string_view::npos) return text;
  scratch.clear();
  for (std::size_t i = 0; i < text.size();) {
    const std::optional<std::uint32_t> unit = EscapeAt(text, i);
    if (!unit) {
      scratch += text[i++];
      continue;
    }
    std::uint32_t cp = *unit;
    std::size_t length = 7;
    // A high surrogate counts only with a low escape right after it: "_xD83D__xDE00_" gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600 and consumes 14 characters.
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      const std::optional<std::uint32_t> low = EscapeAt(text, i + 7);
      if (!low || *low < 0xDC00 || *low > 0xDFFF) {
        scratch += text[i++];  // a lone surrogate stays as written
        continue;
      }
      cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
      length = 14;
    } else if ((cp >= 0xDC00 && cp <= 0xDFFF) || cp == 0) {
      scratch += text[i++];
      continue;
    }
    tools::AppendUtf8(scratch, cp);
    i += length;
  }
  return scratch;
}


std::optional<RowNumber> ParseRowNumber(std::string_view text) {
  // A row of the grid without leading zeros, as writers write it, read without a detour.
  if (!text.empty() && text.size() <= 7 && text[0] != '0' && AllDigits(text)) {
    std::int64_t number = 0;
    for (const char c : text) number = number * 10 + (c - '0');
    if (number <= kMaxRows) return RowNumber{text, number - 1};
  }
  if (text.empty() || !std::all_of(text.begin(), text.end(), IsDecimalDigit)) return std::nullopt;
  // Leading zeros are dropped; an all-zero text would be row 0 and is refused.
  text.remove_prefix(std::min(text.find_first_not_of('0'), text.size()));
  if (text.empty()) return std::nullopt;
  // Eight digits hold every row of the grid; more are past it, however many there are.
  std::int64_t number = kMaxRows + 1;
  if (text.size() <= 8) std::from_chars(text.data(), text.data() + text.size(), number);
  return RowNumber{text, std::min(number, kMaxRows + 1) - 1};
}

std::optional<CellReference> ParseCellReference(std::string_view text) {
  // The count of leading ASCII letters: "B3" gives 1 and leaves "3" for the row.
  const auto split = static_cast<std::size_t>(std::find_if_not(text.begin(), text.end(), IsLetter) - text.begin());
  if (split == 0) return std::nullopt;
  const std::optional<RowNumber> number = ParseRowNumber(text.substr(split));
  if (!number) return std::nullopt;
  CellReference reference{text.substr(0, split), *number, 0};
  std::int64_t letters = 0;
  for (const char c : reference.letters) {
    // c & ~0x20 upper-cases the letter; the running value saturates at kMaxColumns + 1, so long
    // letter runs cannot overflow. "AB" gives 1 * 26 + 2 = 28, column 27.
    letters = std::min<std::int64_t>(letters * 26 + ((c & ~0x20) - 'A' + 1), kMaxColumns + 1);
  }
  reference.column = static_cast<int>(letters - 1);
  return reference;
}

std::optional<std::uint32_t> ParseSharedStringIndex(std::string_view text, std::size_t count) {
  // Nine digits or fewer, as writers write an index, read without a detour.
  if (!text.empty() && text.size() <= 9 && AllDigits(text)) {
    std::uint32_t index = 0;
    for (const char c : text) index = index * 10 + static_cast<std::uint32_t>(c - '0');
    return index < count ? std::optional(index) : std::nullopt;
  }
  // Spaces around the index are allowed; from_chars refuses signs and values past uint32.
  text = Trim(text);
  std::uint32_t index = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || index >= count) return std::nullopt;
  return index;
}

std::optional<double> ParseNumber(std::string_view text) {
  text = Trim(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts "inf" and "nan", which are refused here.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> ParseIsoDateTime(std::string_view text, bool dateSystem1904) {
  text = Trim(text);
  if (text.ends_with('Z')) text.remove_suffix(1);
  const auto number = [&text](std::size_t digits, int& out) {
    if (text.size() < digits) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + digits, out);
    if (error != std::errc() || end != text.data() + digits) return false;
    text.remove_prefix(digits);
    return true;
  };
  const auto literal = [&text](char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
  };
  double serial = 0;
  // Text starting with 'T' or with ':' as its third character ("12:30") is a time alone, so serial
  // stays 0.
  if (!text.starts_with('T') && !(text.size() >= 3 && text[2] == ':')) {
    int year = 0, month = 0, day = 0;
    if (!number(4, year) || !literal('-') || !number(2, month) || !literal('-') || !number(2, day)) return std::nullopt;
    try {
      // 1462 is the day distance between the 1900 and 1904 origins.
      serial = EncodeDate(year, month, day).serial - (dateSystem1904 ? 1462 : 0);
    } catch (const EConvertError&) {
      return std::nullopt;
    }
    if (text.empty()) return serial;
  }
  literal('T');
  int hour = 0, minute = 0, second = 0;
  if (!number(2, hour) || !literal(':') || !number(2, minute)) return std::nullopt;
  double fraction = 0;
  if (literal(':')) {
    if (!number(2, second)) return std::nullopt;
    if (literal('.')) {
      // The digits after the point are reread as "0.<digits>": "T12:30:00.5" adds 0.5 second.
      const std::optional<double> decimals = ParseNumber("0." + std::string(text));
      if (!decimals) return std::nullopt;
      fraction = *decimals;
      text = {};
    }
  }
  // Hour 24 is accepted, so "T24:00" yields a whole day.
  if (!text.empty() || hour > 24 || minute > 59 || second > 59) return std::nullopt;
  // "12:30:00" gives (43200 + 1800) / 86400 = 0.520833.
  return serial + (hour * 3600 + minute * 60 + second + fraction) / 86400.0;
}

std::string CellReference::ColumnText() const {
  // More than twelve letters are returned as written, because a count of fourteen or more letters
  // would overflow int64.
  if (letters.size() > 12) return std::string(letters);
  std::int64_t n = 0;
  // This is the count of ParseCellReference without its clamp: "AB" gives "28".
  for (const char c : letters) n = n * 26 + ((c & ~0x20) - 'A' + 1);
  return std::to_string(n);
}

}  // namespace quarvel::importer

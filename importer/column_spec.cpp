#include "importer/column_spec.h"

#include <algorithm>
#include <limits>

#include "importer/importer_exception.h"
#include "tools/text_functions.h"

namespace quarvel::importer {

namespace {

using tools::StrToIntOrZero;

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int LetterValue(char c) { return (c >= 'a' ? c - 'a' : c - 'A') + 1; }

bool IsOneOrTwoLetters(std::string_view text) {
  return !text.empty() && text.size() <= 2 && std::all_of(text.begin(), text.end(), IsAsciiLetter);
}

// b - a + 1, kept within the 32-bit range for absurd inputs.
std::int32_t LengthBetween(std::int32_t first, std::int32_t last) {
  const std::int64_t length = std::int64_t{last} - first + 1;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(length, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// "auto": the header search finds the column, which needs a ghregex; a zone's activity cell cannot be auto.
ColumnSpec ReadAuto(ColumnSpecPlace place, const ColumnSpecContext& ctx) {
  switch (place) {
    case ColumnSpecPlace::ZoneCol:
      if (!ctx.hasGhRegex) RaiseImporterError("\"ghregex\" obligatoire pour col=\"auto\", zone {}", ctx.zoneName);
      break;
    case ColumnSpecPlace::ZoneIsActiveCol:
      RaiseImporterError("IsActiveCol ne peut pas être \"auto\", zone {}", ctx.zoneName);
    case ColumnSpecPlace::FieldCol:
      if (!ctx.hasGhRegex) {
        RaiseImporterError("\"ghregex\" obligatoire pour col=\"auto\", zone {}.{}", ctx.zoneName, ctx.fieldName);
      }
      break;
    case ColumnSpecPlace::FieldIsActiveCol:
      if (!ctx.hasGhRegex) {
        RaiseImporterError("\"ghregex\" obligatoire pour col=\"auto\", zone {}, champ {}", ctx.zoneName, ctx.fieldName);
      }
      break;
  }
  return {-1, 0};
}

// a-b (length b - a + 1) or a- (length 0); a zone's col keeps the start only.
ColumnSpec ReadRange(std::string_view value, std::size_t dash, ColumnSpecPlace place, const ColumnSpecContext& ctx) {
  if (dash == 0) {
    switch (place) {
      case ColumnSpecPlace::ZoneCol:
      case ColumnSpecPlace::ZoneIsActiveCol:
        RaiseImporterError("\"col\" ne peut pas commencer par un tiret \"-\", zone {}", ctx.zoneName);
      case ColumnSpecPlace::FieldCol:
        RaiseImporterError("\"col\" ne peut pas commencer par un tiret \"-\", champ {}.{}", ctx.zoneName,
                           ctx.fieldName);
      case ColumnSpecPlace::FieldIsActiveCol:
        RaiseImporterError("\"isactivecol\" ne peut pas commencer par un tiret \"-\", champ {}.{}", ctx.zoneName,
                           ctx.fieldName);
    }
  }
  const std::int32_t start = StrToIntOrZero(value.substr(0, dash));
  if (place == ColumnSpecPlace::ZoneCol || dash + 1 == value.size()) return {start, 0};
  return {start, LengthBetween(start, StrToIntOrZero(value.substr(dash + 1)))};
}

// a,n: start a, length n (0 when n is missing). Not a form of a zone's col.
ColumnSpec ReadStartAndLength(std::string_view value, std::size_t comma, ColumnSpecPlace place,
                              const ColumnSpecContext& ctx) {
  if (comma == 0) {
    if (place == ColumnSpecPlace::ZoneIsActiveCol) {
      RaiseImporterError("\"col\" ne peut pas commencer par une virgule, zone {}", ctx.zoneName);
    }
    RaiseImporterError("\"col\" ne peut pas commencer par une virgule, champ {}.{}", ctx.zoneName, ctx.fieldName);
  }
  const std::int32_t start = StrToIntOrZero(value.substr(0, comma));
  if (comma + 1 == value.size()) return {start, 0};
  return {start, StrToIntOrZero(value.substr(comma + 1))};
}

// +N: only a field's col may be placed relative to its zone; the run resolves it from the text.
ColumnSpec ReadRelative(std::string_view value, ColumnSpecPlace place, const ColumnSpecContext& ctx) {
  switch (place) {
    case ColumnSpecPlace::ZoneCol:
      RaiseImporterError("Une zone ne peut pas avoir un \"col\" commençant par \"+\" (zone {})", ctx.zoneName);
    case ColumnSpecPlace::ZoneIsActiveCol:
      RaiseImporterError("IsActiveCol ne peut pas commencer par un \"+\", zone {}", ctx.zoneName);
    case ColumnSpecPlace::FieldCol:
      if (value.size() == 1) {
        RaiseImporterError("\"col\" commençant par \"+\" doit être suivi d'un nombre, champ {}.{}", ctx.zoneName,
                           ctx.fieldName);
      }
      break;
    case ColumnSpecPlace::FieldIsActiveCol:
      RaiseImporterError("IsActiveCol ne peut pas commencer par un \"+\", champ {}.{}", ctx.zoneName, ctx.fieldName);
  }
  return {0, 0};
}

// One or two letters name a column (tested first, so that XA is a column and not a hexadecimal number);
// otherwise a number above 0; anything else sets no column.
ColumnSpec ReadSingleColumn(std::string_view value) {
  if (IsOneOrTwoLetters(value)) return {ColumnFromLetters(value), 0};
  return {std::max(StrToIntOrZero(value), 0), 0};
}

}  // namespace

std::int32_t ColumnFromLetters(std::string_view text) {
  if (!IsOneOrTwoLetters(text)) return 0;
  if (text.size() == 1) return LetterValue(text[0]);
  return LetterValue(text[0]) * 26 + LetterValue(text[1]);
}

// notation -> "auto" | a "-" [b] | a "," [n] | "+" N | number | letters
// The forms are tried in this order, so a value holding both "-" and "," is a range.
ColumnSpec ParseColumnSpec(std::string_view value, ColumnSpecPlace place, const ColumnSpecContext& context) {
  if (value.empty()) return {};
  if (value == "auto") return ReadAuto(place, context);
  if (const auto dash = value.find('-'); dash != std::string_view::npos) {
    return ReadRange(value, dash, place, context);
  }
  if (place != ColumnSpecPlace::ZoneCol) {
    if (const auto comma = value.find(','); comma != std::string_view::npos) {
      return ReadStartAndLength(value, comma, place, context);
    }
  }
  if (value.front() == '+') return ReadRelative(value, place, context);
  return ReadSingleColumn(value);
}

}  // namespace quarvel::importer

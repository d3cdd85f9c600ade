#pragma once
// Column notations of the filter file: where a zone, a field or their activity cell lies in a
// line ("auto", a-b, a-, a,n, +N, a number, one or two letters), read in one of four places.

#include <cstdint>
#include <string_view>

namespace quarvel::importer {

// The four attributes that hold a column notation; each accepts its own forms.
enum class ColumnSpecPlace { ZoneCol, ZoneIsActiveCol, FieldCol, FieldIsActiveCol };

// What a notation says: a 1-based start (-1 for "auto", 0 for none) and a length (0 for none).
struct ColumnSpec {
  std::int32_t start = 0;   // column, field number or character position; -1 found by the header search
  std::int32_t length = 0;  // number of characters in fixed-width files; 0 means none
};

// What the messages name and what "auto" needs.
struct ColumnSpecContext {
  std::string_view zoneName;   // the zone's name
  std::string_view fieldName;  // the field definition's name (fields only)
  bool hasGhRegex = false;     // the zone (zone col) or the field (field col, isactivecol) has a ghregex
};

// Column number of one or two letters, either case (A = 1, Z = 26, AA = 27, ZZ = 702); 0 for any other text.
std::int32_t ColumnFromLetters(std::string_view text);

// Reads the non-empty notation `value` written at `place`; raises EImporterException with the
// message of the first rule it breaks.
ColumnSpec ParseColumnSpec(std::string_view value, ColumnSpecPlace place, const ColumnSpecContext& context);

}  // namespace quarvel::importer

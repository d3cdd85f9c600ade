#pragma once
// The texts of an xlsx workbook that stand for something else: escaped characters in strings, cell
// references, row numbers, numbers and ISO 8601 dates, read exactly as a cell value must be.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "importer/sources/workbook.h"

namespace quarvel::importer {

// A row number as the file writes it, kept for a message however large it is.
struct RowNumber {
  std::string_view digits;  // decimal digits, leading zeros dropped
  std::int64_t row = 0;     // from 0; kMaxRows when past the grid
};

// cell reference -> letters digits ("B3": column 1, row 2), as the file writes it. A place past the
// grid keeps its letters and digits for the message that refuses it.
struct CellReference {
  std::string_view letters;  // the column's letters
  RowNumber number;          // the row
  int column = 0;            // from 0; kMaxColumns when past the grid

  bool InGrid() const { return column < kMaxColumns && number.row < kMaxRows; }
  // The column numbered from 1 (its letters when they are too many to count).
  std::string ColumnText() const;
};

// Text as a workbook stores it: characters XML cannot hold are written "_xHHHH_" (UTF-16 code units,
// "_x005F_" being the underscore itself). Gives `text` itself when it has no escape, else `scratch`.
std::string_view Unescape(std::string_view text, std::string& scratch);

// nullopt when `text` is not a row number of at least 1.
std::optional<RowNumber> ParseRowNumber(std::string_view text);
// nullopt when `text` is not a cell reference.
std::optional<CellReference> ParseCellReference(std::string_view text);

// The index a t="s" cell's value gives into the table of `count` shared strings; nullopt when it
// is not one.
std::optional<std::uint32_t> ParseSharedStringIndex(std::string_view text, std::size_t count);

// `text` without the spaces, tabs and line feeds around it.
inline std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}
// A number as a cell value writes it (spaces around it and a leading "+" allowed); nullopt when it
// is not a finite one.
std::optional<double> ParseNumber(std::string_view text);
// An ISO 8601 date and time ("2015-01-31", "2015-01-31T12:30:00", "T12:30:00.5Z"...) as a serial of
// the workbook's date system: a date counts its days from the system's origin, a time without a date
// is the fraction of a day in either system. nullopt when it is not one.
std::optional<double> ParseIsoDateTime(std::string_view text, bool dateSystem1904);

}  // namespace quarvel::importer

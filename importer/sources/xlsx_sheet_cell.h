#pragma once
// One cell of an xlsx worksheet as its XML says it (the <c> element's attributes and the texts of its
// <v> and <is> children), and the one builder call that it makes: shared by the scanner that reads a
// sheet as a stream of tokens and by the one that reads a sheet inflated whole, so that both make
// the same calls for the same cell.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "importer/sources/workbook.h"
#include "importer/sources/xlsx_cell_values.h"

namespace quarvel::importer {

// How the value of a cell is read, by its t attribute.
enum class XlsxCellType {
  Number,   // no t, or "n"
  Shared,   // "s": the index of a shared string
  Formula,  // "str": the text result of a formula
  Inline,   // "inlineStr": the text in <is>
  Boolean,  // "b": 0, 1, false or true
  Error,    // "e": the error's text
  Date,     // "d": an ISO 8601 date and time
};

// The type a t attribute names; nullopt for an unknown one.
std::optional<XlsxCellType> ParseCellType(std::string_view t);

// What the XML of one cell says.
struct XlsxCell {
  std::int64_t row = 0;        // from 0
  int column = 0;              // from 0
  std::uint32_t style = 0;     // the s attribute
  XlsxCellType type = XlsxCellType::Number;
  bool formula = false;        // the cell has an <f>
  bool hasValue = false;       // the cell has a <v>
  bool hasInline = false;      // the cell has an <is>
  std::string_view value;      // the decoded text of its <v> elements
  std::string_view inlineText; // the decoded text of the runs of its <is> (phonetic runs left out)
};

// Where the character data inside a cell goes as the elements in it open and close: the text of <v>
// is its value, the text of <t> inside <is> (outside phonetic runs) its inline text; <f> marks a
// formula.
class XlsxCellContent {
 public:
  enum class Capture { Nothing, Value, InlineText };

  void Start(std::string_view local, XlsxCell& cell) {
    if (local == "v") {
      cell.hasValue = true;
      capture_ = Capture::Value;
    } else if (local == "f") {
      cell.formula = true;
    } else if (local == "is") {
      inInline_ = true;
      cell.hasInline = true;
    } else if (local == "rPh") {
      ++phonetic_;
    } else if (local == "t" && inInline_ && phonetic_ == 0) {
      capture_ = Capture::InlineText;
    }
  }
  void End(std::string_view local) {
    if (local == "v" || local == "t") {
      capture_ = Capture::Nothing;
    } else if (local == "is") {
      inInline_ = false;
    } else if (local == "rPh") {
      --phonetic_;
    }
  }
  Capture capture() const { return capture_; }

 private:
  Capture capture_ = Capture::Nothing;
  bool inInline_ = false;  // inside <is>
  int phonetic_ = 0;       // depth of <rPh>
};

// The sheet being read.
struct XlsxSheetContext {
  std::string_view name;       // the sheet's name, for messages
  std::size_t sharedStrings;   // number of shared strings of the workbook
  bool dateSystem1904;         // "d" cells become serials of the 1904 date system
};

// A cell whose value is not what its type says (or whose type is unknown): the message names the
// sheet and the cell.
class XlsxCellError : public WorkbookFormatError {
 public:
  XlsxCellError(const XlsxSheetContext& sheet, std::int64_t row, int column, std::string_view what);
};

// The value of `cell` checked and passed to `sink` (a WorkbookBuilder, or anything with its cell
// calls) in one call; throws XlsxCellError before that call when the value is wrong. `scratch`
// holds an unescaped text until the next call.
template <class Sink>
void AddXlsxCell(const XlsxSheetContext& sheet, const XlsxCell& cell, std::string& scratch, Sink& sink) {
  const std::int64_t row = cell.row;
  const int column = cell.column;
  const std::uint32_t style = cell.style;
  const auto addText = [&](std::string_view raw) {
    const std::string_view text = Unescape(raw, scratch);
    cell.formula ? sink.AddFormulaText(row, column, text, style) : sink.AddText(row, column, text, style);
  };
  const auto addNumber = [&](double number) {
    cell.formula ? sink.AddFormulaNumber(row, column, number, style) : sink.AddNumber(row, column, number, style);
  };
  if (cell.type == XlsxCellType::Inline && cell.hasInline) {
    addText(cell.inlineText);
    return;
  }
  // An empty <v/> is no value, except for a text, whose value may be the empty text.
  const bool textType = cell.type == XlsxCellType::Formula || cell.type == XlsxCellType::Inline;
  if (!cell.hasValue || (!textType && Trim(cell.value).empty())) {
    cell.formula ? sink.AddFormulaEmpty(row, column, style) : sink.AddBlank(row, column, style);
    return;
  }
  switch (cell.type) {
    case XlsxCellType::Shared: {
      const std::optional<std::uint32_t> index = ParseSharedStringIndex(cell.value, sheet.sharedStrings);
      if (!index) {
        const std::string what =
            fmt::format("chaîne partagée \"{}\" inexistante ({} chaînes)", cell.value, sheet.sharedStrings);
        throw XlsxCellError(sheet, row, column, what);
      }
      sink.AddSharedText(row, column, *index, style);
      return;
    }
    case XlsxCellType::Formula:
    case XlsxCellType::Inline:
      addText(cell.value);
      return;
    case XlsxCellType::Boolean: {
      const std::string_view text = Trim(cell.value);
      const bool truth = text == "1" || text == "true";
      if (!truth && text != "0" && text != "false") {
        throw XlsxCellError(sheet, row, column, fmt::format("booléen invalide \"{}\"", cell.value));
      }
      cell.formula ? sink.AddFormulaBoolean(row, column, truth, style) : sink.AddBoolean(row, column, truth, style);
      return;
    }
    case XlsxCellType::Error:
      cell.formula ? sink.AddFormulaError(row, column, cell.value, style)
                   : sink.AddError(row, column, cell.value, style);
      return;
    case XlsxCellType::Date: {
      const std::optional<double> serial = ParseIsoDateTime(cell.value, sheet.dateSystem1904);
      if (!serial) throw XlsxCellError(sheet, row, column, fmt::format("date invalide \"{}\"", cell.value));
      addNumber(*serial);
      return;
    }
    case XlsxCellType::Number: {
      const std::optional<double> number = ParseNumber(cell.value);
      if (!number) throw XlsxCellError(sheet, row, column, fmt::format("nombre invalide \"{}\"", cell.value));
      addNumber(*number);
      return;
    }
  }
}

}  // namespace quarvel::importer

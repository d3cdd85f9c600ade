/*
 * Drives an XmlScanner over a worksheet part and turns its tokens into builder calls: ScanToCells
 * passes over everything up to <sheetData>, applying a <dimension> met on the way, then ScanCells
 * walks rows and cells until </sheetData>. ScanCellsFrom does the same after setting the running
 * row and column. StartRow, StartCell and EndCell share the row and column counters, the open cell
 * and its accumulated value and inline text, so a cell reaches AddXlsxCell only at its end tag.
 * Text inside a cell goes to the value or the inline text as XlsxCellContent's capture says.
 */
#include "importer/sources/xlsx_sheet_scanner.h"

#include <charconv>

#include <fmt/format.h>

namespace quarvel::importer {

namespace {

// Bijective base 26, as in cell names: column 0 gives n = 1, "A"; 25 gives "Z"; 26 gives n = 27,
// so 'A', then n = 1, 'A' again: "AA".
std::string ColumnName(int column) {
  std::string name;
  for (int n = column + 1; n > 0; n = (n - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

}  // namespace

std::optional<XlsxCellType> ParseCellType(std::string_view t) {
  if (t.empty() || t == "n") return XlsxCellType::Number;
  if (t == "s") return XlsxCellType::Shared;
  if (t == "str") return XlsxCellType::Formula;
  if (t == "inlineStr") return XlsxCellType::Inline;
  if (t == "b") return XlsxCellType::Boolean;
  if (t == "e") return XlsxCellType::Error;
  if (t == "d") return XlsxCellType::Date;
  return std::nullopt;
}

// Rows are zero-based inside, so row 2 at column 1 is named "B3".
XlsxCellError::XlsxCellError(const XlsxSheetContext& sheet, std::int64_t row, int column, std::string_view what)
    : WorkbookFormatError(
          fmt::format("feuille \"{}\", cellule {}{} : {}", sheet.name, ColumnName(column), row + 1, what)) {}

bool XlsxSheetScanner::ScanToCells(XmlScanner& scanner) {
  for (XmlToken token; (token = scanner.Next()) != XmlToken::End;) {
    if (token != XmlToken::StartTag) continue;
    const std::string_view name = scanner.Name();
    // Start tags other than <sheetData> and <dimension> are passed over.
    if (name == "sheetData") return true;
    if (name == "dimension") Dimension(scanner.Attribute("ref"));
  }
  return false;
}

void XlsxSheetScanner::ScanCellsFrom(XmlScanner& scanner, std::int64_t row, int column) {
  row_ = row;
  column_ = column;
  ScanCells(scanner);
}

void XlsxSheetScanner::ScanCells(XmlScanner& scanner) {
  for (XmlToken token; (token = scanner.Next()) != XmlToken::End;) {
    if (token == XmlToken::Text) {
      // Text outside a captured element is dropped; successive text tokens are appended, not
      // replaced.
      if (content_.capture() == XlsxCellContent::Capture::Value) value_ += scanner.Text();
      if (content_.capture() == XlsxCellContent::Capture::InlineText) inlineText_ += scanner.Text();
      continue;
    }
    const std::string_view name = scanner.Name();
    if (token == XmlToken::StartTag) {
      // Inside a cell every start tag, known or not, goes to the content tracker; outside one,
      // only <c> and <row> act.
      if (inCell_) {
        content_.Start(name, cell_);
      } else if (name == "c") {
        StartCell(scanner);
      } else if (name == "row") {
        StartRow(scanner.Attribute("r"));
      }
    } else if (name == "c") {
      EndCell();
    } else if (name == "sheetData") {
      return;  // nothing after the cells matters
    } else {
      content_.End(name);
    }
  }
}

void XlsxSheetScanner::Dimension(std::string_view ref) {
  // Only the last cell of the range counts: "A1:D20" gives "D20", and a lone "A1" is read whole; a
  // ref that does not parse is ignored.
  const std::string_view last = ref.substr(ref.find(':') == std::string_view::npos ? 0 : ref.find(':') + 1);
  const std::optional<CellReference> reference = ParseCellReference(last);
  if (!reference) return;
  if (!reference->InGrid()) {
    throw WorkbookFormatError(DimensionPastGrid(sheet_.name, reference->number.digits, reference->ColumnText()));
  }
  builder_.SetDimension(reference->number.row, reference->column);
}

void XlsxSheetScanner::StartRow(std::string_view r) {
  if (const std::optional<RowNumber> number = ParseRowNumber(r)) {
    if (number->row >= kMaxRows) throw WorkbookFormatError(RowPastGrid(sheet_.name, number->digits));
    row_ = number->row;
  } else {
    // A row without a usable r follows the previous one; from the initial -1 the first such row is
    // row 0.
    ++row_;
  }
  // Reset so that the row's first cell without a reference gets column 0.
  column_ = -1;
  builder_.AddRow(row_);
}

void XlsxSheetScanner::StartCell(XmlScanner& scanner) {
  inCell_ = true;
  content_ = {};
  value_.clear();
  inlineText_.clear();
  cell_ = XlsxCell{};
  cell_.row = row_;
  if (const std::optional<CellReference> reference = ParseCellReference(scanner.Attribute("r"))) {
    if (!reference->InGrid()) {
      throw WorkbookFormatError(CellPastGrid(sheet_.name, reference->number.digits, reference->ColumnText()));
    }
    column_ = reference->column;
    cell_.row = reference->number.row;
  } else {
    ++column_;
  }
  // A cell met before any row, without a reference, would otherwise carry row -1.
  if (cell_.row < 0) cell_.row = 0;
  cell_.column = column_;
  const std::string_view style = scanner.Attribute("s");
  // A missing or non-numeric s leaves cell_.style at XlsxCell's default.
  std::from_chars(style.data(), style.data() + style.size(), cell_.style);
  const std::string_view t = scanner.Attribute("t");
  const std::optional<XlsxCellType> type = ParseCellType(t);
  if (!type) throw XlsxCellError(sheet_, cell_.row, cell_.column, fmt::format("type de cellule inconnu \"{}\"", t));
  cell_.type = *type;
}

void XlsxSheetScanner::EndCell() {
  inCell_ = false;
  content_ = {};
  // The texts are copied out of the buffers, which the next StartCell clears.
  cell_.value = value_;
  cell_.inlineText = inlineText_;
  AddXlsxCell(sheet_, cell_, scratch_, builder_);
}

}  // namespace quarvel::importer

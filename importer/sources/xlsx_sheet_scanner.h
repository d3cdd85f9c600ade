#pragma once
// Scans one worksheet part, token by token, into the selected sheet of a workbook builder.
//   worksheet -> dimension? sheetData -> row* -> c* ; c -> f? (v | is)?
//   is -> t | (r -> t)* ; rows and cells without a reference follow the previous one.
// It reads any well-formed part and names what is wrong with any other; it may also take over from
// the middle of the cells, where a faster reader of the usual forms met one it does not know.

#include <cstdint>
#include <string>

#include "importer/sources/workbook.h"
#include "importer/sources/xlsx_sheet_cell.h"
#include "importer/sources/xml_scanner.h"

namespace quarvel::importer {

class XlsxSheetScanner {
 public:
  XlsxSheetScanner(WorkbookBuilder& builder, const XlsxSheetContext& sheet) : builder_(builder), sheet_(sheet) {}

  // Reads up to the start tag of <sheetData> (the <dimension> on the way); false when the part ends
  // without one.
  bool ScanToCells(XmlScanner& scanner);
  // Reads the cells up to the end of <sheetData>.
  void ScanCells(XmlScanner& scanner);
  // The same from the middle of <sheetData>, between two cells or rows: `row` is the current row
  // and `column` the column of the last cell read in it.
  void ScanCellsFrom(XmlScanner& scanner, std::int64_t row, int column);

 private:
  void Dimension(std::string_view ref);
  void StartRow(std::string_view r);
  void StartCell(XmlScanner& scanner);
  void EndCell();

  WorkbookBuilder& builder_;
  const XlsxSheetContext& sheet_;
  std::int64_t row_ = -1;      // the current row
  int column_ = -1;            // the current cell's column
  bool inCell_ = false;
  XlsxCell cell_;              // the current cell (its texts in value_ and inlineText_)
  XlsxCellContent content_;    // where the text inside it goes
  std::string value_;
  std::string inlineText_;
  std::string scratch_;
};

}  // namespace quarvel::importer

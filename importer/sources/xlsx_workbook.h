#pragma once
// Office Open XML workbooks (.xlsx): the zip container is read with libzip and its parts with pugixml.
// The whole workbook is read when it is opened: sheet names in order, shared strings, the number
// formats of the cell styles and every sheet's cells, kept per sheet as rows sorted by index, each
// holding its cells sorted by column. WorkbookSource answers the import run's questions on it.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "importer/format_settings.h"
#include "importer/sources/source.h"

namespace quarvel::importer {

// What a cell holds, or for a formula what its cached result is.
enum class XlsxCellKind {
  Blank,    // a cell with no value (a formatted empty cell)
  Boolean,  // t="b": `number` is 0 or 1
  Error,    // t="e": `text` is the error's text (#N/A, #DIV/0!...)
  Number,   // t="n" or no type: `number`
  Text,     // t="s", "str" or "inlineStr": `text`
};

// One cell of a sheet.
struct XlsxCell {
  int column = 0;                            // column index from 0 (A = 0)
  XlsxCellKind kind = XlsxCellKind::Blank;   // the value's kind (a formula's cached result)
  bool formula = false;                      // the cell holds a formula (`<f>`)
  bool percent = false;                      // its number format is a percentage
  bool dateTime = false;                     // its number format shows a date or a time
  double number = 0;                         // the number or boolean
  std::string text;                          // the text or error text
};

// One row of a sheet that holds at least one cell.
struct XlsxRow {
  std::int64_t index = 0;       // row index from 0
  std::vector<XlsxCell> cells;  // sorted by column
};

// One sheet of a workbook.
struct XlsxSheet {
  std::string name;            // the sheet's name as the workbook lists it
  std::vector<XlsxRow> rows;   // sorted by index
  std::int64_t lastRow = -1;   // index of the last row that holds a cell; -1 when none
  int lastColumn = -1;         // index of the last column that holds a cell; -1 when none

  // The cell at (row, column), both from 0; nullptr when the sheet has none there.
  const XlsxCell* Find(std::int64_t row, int column) const;
};

// Raised when a file is not a readable xlsx workbook; the message is the reason, in French.
class XlsxFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the workbook at `path` with all its sheets, in the workbook's order. Throws XlsxFormatError
// naming what is wrong (not a zip archive, a missing part, ill-formed XML...).
std::vector<XlsxSheet> ReadXlsxWorkbook(const std::string& path);

// True when the number format code shows a date or a time: it holds d, m, y, h or s outside quoted
// text, bracketed sections and escaped characters.
bool IsDateTimeFormatCode(const std::string& code);

// The second spreadsheet engine's view of a workbook: one tab per sheet, and the readers of its
// table of cell kinds (a formula's numeric reader multiplies by 100 under the percentage rule too).
class WorkbookSource final : public Source {
 public:
  WorkbookSource(std::vector<XlsxSheet> sheets, const FormatSettings& settings);

  int TabCount() const override { return static_cast<int>(sheets_.size()); }
  std::string TabName(int tab) const override;
  void SelectTab(int tab) override;
  std::int64_t MaxLigne() const override;

  void CellAsString(std::int64_t line, int C, int W, TypedValue& result) override;
  void CellAsFloat(std::int64_t line, int C, int W, TypedValue& result) override;
  void CellAsInteger(std::int64_t line, int C, int W, TypedValue& result) override;
  void CellAsDate(std::int64_t line, int C, int W, TypedValue& result) override;
  void CellAsBoolean(std::int64_t line, int C, int W, TypedValue& result) override;

  // The sheet's last column number (index of its last column + 1), whatever the line.
  int LastColumn(std::int64_t line) override;

 private:
  // The cell at (line, C - 1) of the selected sheet; nullptr for none.
  const XlsxCell* CellAt(std::int64_t line, int C) const;
  // The cell's text form: texts as they are, numbers in the general format, dates as the settings
  // show them, booleans TRUE/FALSE, errors as their text, blank cells empty.
  std::string TextForm(const XlsxCell& cell) const;

  std::vector<XlsxSheet> sheets_;  // every sheet, in order
  FormatSettings settings_;        // decimal separator and date layout of the text forms
  int selected_ = 0;               // the selected sheet
};

// Opens `path` as a workbook source. Throws EImporterException "Format xls non pris en charge : \"%s\""
// for an xls (OLE2) file and "Classeur illisible \"%s\" : %s" for any file that is not a readable xlsx.
std::unique_ptr<Source> OpenWorkbookSource(const std::string& path, const FormatSettings& settings);

}  // namespace quarvel::importer

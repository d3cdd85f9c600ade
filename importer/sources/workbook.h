#pragma once
// The workbook model that both spreadsheet readers (xlsx, xls) fill and both spreadsheet engine views
// read: sheets in workbook order, each holding its cells in one flat row-major array (16 bytes a
// cell) with a small row index beside it, one string pool for the texts of the whole workbook, and the
// number format of every cell style. A cell keeps the raw facts of the file (its kind, number or
// string, style); its text form and typed values are made by the engine views when asked.
//
// How a reader fills it (WorkbookBuilder), in this order:
//   1. Workbook-wide facts, before any cell:
//        SetDateSystem1904(true)        for an xls DATEMODE of 1 or an xlsx workbookPr date1904="1";
//        AddNumberFormat(id, code)      for every format the file defines (xls FORMAT, xlsx numFmt);
//                                       built-in ids the file does not define are known already;
//        AddStyle(numberFormatId)       for every cell style in file order (xls: every XF record,
//                                       style XFs included, so that a cell's XF index is the style
//                                       index; xlsx: every cellXfs/xf); returns the style index;
//        AddSharedString(text)          for every shared string in order (xls SST, xlsx sst/si);
//                                       returns its index for AddSharedText.
//      Text is UTF-8 (the xls reader converts compressed and UTF-16 strings first).
//   2. AddSheet(name) for every sheet in workbook order (xls: every BOUNDSHEET record, chart and
//      macro sheets too, so that the sheet count is the file's); returns its index and makes it the
//      sheet that the cell calls fill. SelectSheet(index) switches to an earlier sheet (xls reads the
//      BOUNDSHEET list first, then each sheet's substream).
//   3. For the selected sheet, in any order (rows and columns from 0; a cell given twice keeps its
//      last value; cells in row-major order are simply appended, the fastest path):
//        SetDimension(lastRow, lastColumn)     the declared used area (xls DIMENSIONS with its
//                                              exclusive ends minus 1, xlsx <dimension>); optional,
//                                              it is checked against the grid, never trusted for size;
//        AddRow(row)                           a row that exists even without cells (xls ROW, xlsx <row>);
//        AddNumber(row, column, value, style)  xls NUMBER, RK, MULRK; xlsx n, d (as a serial) or no type;
//        AddText(row, column, text, style)     xls LABEL, RSTRING; xlsx inlineStr;
//        AddSharedText(row, column, index, style)  xls LABELSST; xlsx t="s";
//        AddBoolean(row, column, value, style) xls BOOLERR boolean; xlsx t="b";
//        AddError(row, column, text, style)    xls BOOLERR error (ErrorText(code)); xlsx t="e";
//        AddBlank(row, column, style)          xls BLANK, MULBLANK; xlsx <c> without value;
//        AddFormulaNumber / AddFormulaText / AddFormulaBoolean / AddFormulaError (same arguments as
//        the plain kinds): a formula and its cached result (xls FORMULA, the text from its STRING
//        record; xlsx <c> with <f> and its <v>, t="str" for text);
//        AddFormulaEmpty(row, column, style)   a formula whose cached result is empty (xls FORMULA
//                                              result type 3, xlsx <f> without <v>).
//   4. Finish() returns the workbook.
// Every call may throw WorkbookFormatError (a cell outside the grid, too many cells, too much text);
// the opener adds the file's name to its message.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/large_block.h"

namespace quarvel::importer {

// What a cell holds; for a formula, the kind of its cached result.
enum class CellKind : std::uint8_t {
  Blank,           // no value (a formatted empty cell)
  Boolean,         // value is 0 or 1
  Error,           // value is the string index of its text ("#DIV/0!", "#N/A"...)
  Text,            // value is the string index of its text
  Number,          // value is the number
  FormulaNumber,   // a formula whose result is the number in value
  FormulaText,     // a formula whose result is the text at string index value
  FormulaBoolean,  // a formula whose result is the boolean (0 or 1) in value
  FormulaError,    // a formula whose result is the error text at string index value
  FormulaEmpty,    // a formula without a cached result
};

// One cell; 16 bytes.
struct Cell {
  double value = 0;             // the number, the boolean (0 or 1), or the string index of a text or error
  std::uint32_t style = 0;      // index of the cell's style in Workbook::styles
  std::uint16_t column = 0;     // column from 0
  CellKind kind = CellKind::Blank;

  bool IsFormula() const { return kind >= CellKind::FormulaNumber; }
  bool HoldsText() const {
    return kind == CellKind::Text || kind == CellKind::Error || kind == CellKind::FormulaText ||
           kind == CellKind::FormulaError;
  }
  std::uint32_t StringIndex() const { return static_cast<std::uint32_t>(value); }
};
static_assert(sizeof(Cell) == 16, "a cell stays 16 bytes: a sheet's memory is 16 bytes a cell");

// The cells of one sheet in blocks of 131,072 cells: growing never copies more than one block, so a
// sheet of N cells takes 16 N bytes, not twice that while it grows. A full block is 2 MiB, one huge
// page, so that filling it costs one page fault, not 512.
class CellArray {
 public:
  static constexpr std::size_t kBlockCells = std::size_t{1} << 17;

  void push_back(const Cell& cell);
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Cell& operator[](std::size_t i) const { return blocks_[i / kBlockCells][i % kBlockCells]; }
  Cell& operator[](std::size_t i) { return blocks_[i / kBlockCells][i % kBlockCells]; }

 private:
  std::vector<tools::LargeBlockVector<Cell>> blocks_;  // full blocks, then the last one filling up
  std::size_t size_ = 0;
};

// Where the cells of one row start in Sheet::cells.
struct RowStart {
  std::uint32_t row = 0;        // row from 0
  std::uint32_t firstCell = 0;  // index of the row's first cell; its cells run to the next row's first
};

// One sheet: its cells in row-major order, sorted by row then column.
struct Sheet {
  std::string name;                  // the sheet's name as the workbook lists it
  CellArray cells;                   // every cell, row-major
  std::vector<RowStart> rows;        // the rows holding at least one cell, ascending
  std::int64_t lastRow = -1;         // last row holding a cell; -1 when none
  int lastColumn = -1;               // last column holding a cell; -1 when none
  std::int64_t lastExistingRow = -1; // last row that exists: holding a cell or declared by AddRow
  std::int64_t declaredLastRow = -1; // last row of the declared dimension; -1 when none
  int declaredLastColumn = -1;       // last column of the declared dimension; -1 when none

  // The cell at (row, column), both from 0; nullptr when the sheet has none there.
  const Cell* Find(std::int64_t row, int column) const;
  // The same, trying first the row at rows[rowHint] and the one after it (a reader walking down the
  // sheet finds its row there), and leaving in rowHint where the row was found.
  const Cell* Find(std::int64_t row, int column, std::size_t& rowHint) const;
  // The cells of the row at rows[rowIndex]: [first, end) in cells.
  std::pair<std::size_t, std::size_t> RowCells(std::size_t rowIndex) const;
};

// A cell style's number format.
struct NumberFormat {
  int id = 0;                   // the format id (0 = General)
  std::string code;             // the format code ("0.00%", "dd/mm/yyyy"...); built-in ids get their standard code
  bool builtInPercent = false;  // the built-in percentage format, id 9 or 10
  bool dateTime = false;        // the code shows a date or a time
};

// Every text of a workbook in one buffer (in huge pages once it is large).
class StringPool {
 public:
  // Adds `text`; returns its index.
  std::uint32_t Add(std::string_view text);
  // The text at `index`; empty for an index past the end.
  std::string_view View(std::uint32_t index) const;
  std::size_t Count() const { return ends_.size(); }
  std::size_t Bytes() const { return bytes_.size(); }

 private:
  tools::LargeBlockVector<char> bytes_;          // the texts one after the other
  tools::LargeBlockVector<std::uint64_t> ends_;  // where each text ends in bytes_
};

// A whole workbook.
struct Workbook {
  std::vector<Sheet> sheets;           // in workbook order
  StringPool strings;                  // texts of text and error cells and formula results
  std::vector<NumberFormat> styles;    // the number format of each style, by style index
  bool dateSystem1904 = false;         // serials count days from 1904-01-01 instead of 1899-12-30

  // The number format of the cell's style; General when the style is unknown.
  const NumberFormat& FormatOf(const Cell& cell) const;
  // The text of a text or error cell or formula result; empty for other kinds.
  std::string_view TextOf(const Cell& cell) const;
  // A serial of this workbook as days since 1899-12-30 (1904 serials move by 1462 days).
  double DateSerial(double serial) const { return dateSystem1904 ? serial + 1462 : serial; }
};

// Raised when the content of a workbook cannot be held: the message is the reason, in French.
class WorkbookFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Limits of the model: the grid of the largest spreadsheet format, and the memory a workbook may take.
inline constexpr std::int64_t kMaxRows = 1048576;          // rows per sheet
inline constexpr int kMaxColumns = 16384;                  // columns per sheet
inline constexpr std::size_t kMaxCells = std::size_t{1} << 25;       // cells per workbook (512 MiB of cells)
inline constexpr std::size_t kMaxStringBytes = std::size_t{1} << 30; // bytes of text per workbook

// Why a place past the grid is refused. Rows and columns are numbered from 1 and given as text, so
// that a reader can name them as the file writes them, however large.
std::string RowPastGrid(std::string_view sheet, std::string_view row);
std::string CellPastGrid(std::string_view sheet, std::string_view row, std::string_view column);
std::string DimensionPastGrid(std::string_view sheet, std::string_view rows, std::string_view columns);

// Fills a Workbook; see the top of this file for the calls a reader makes.
class WorkbookBuilder {
 public:
  void SetDateSystem1904(bool is1904);
  // Defines the code of format `id` (overrides a built-in code).
  void AddNumberFormat(int id, std::string_view code);
  // Appends a cell style that shows format `numberFormatId`; returns the style's index.
  std::uint32_t AddStyle(int numberFormatId);
  // Appends a shared string; returns its index for AddSharedText. Shared strings come before any
  // other text, so that the index is the string's position in the file's table.
  std::uint32_t AddSharedString(std::string_view text);
  std::size_t SharedStringCount() const { return sharedStrings_; }

  // Appends a sheet and selects it; returns its index.
  int AddSheet(std::string_view name);
  // Selects the sheet `sheet` (an index AddSheet returned).
  void SelectSheet(int sheet);
  int SheetCount() const { return static_cast<int>(workbook_.sheets.size()); }

  void SetDimension(std::int64_t lastRow, int lastColumn);
  void AddRow(std::int64_t row);
  void AddNumber(std::int64_t row, int column, double value, std::uint32_t style);
  void AddText(std::int64_t row, int column, std::string_view text, std::uint32_t style);
  void AddSharedText(std::int64_t row, int column, std::uint32_t stringIndex, std::uint32_t style);
  void AddBoolean(std::int64_t row, int column, bool value, std::uint32_t style);
  void AddError(std::int64_t row, int column, std::string_view text, std::uint32_t style);
  void AddBlank(std::int64_t row, int column, std::uint32_t style);
  void AddFormulaNumber(std::int64_t row, int column, double value, std::uint32_t style);
  void AddFormulaText(std::int64_t row, int column, std::string_view text, std::uint32_t style);
  void AddFormulaBoolean(std::int64_t row, int column, bool value, std::uint32_t style);
  void AddFormulaError(std::int64_t row, int column, std::string_view text, std::uint32_t style);
  void AddFormulaEmpty(std::int64_t row, int column, std::uint32_t style);

  // The finished workbook: cells sorted, styles resolved to their number formats.
  Workbook Finish();

 private:
  // The building state of one sheet.
  struct SheetState {
    std::int64_t lastRow = -1;        // row of the last cell appended
    int lastColumn = -1;              // column of the last cell appended
    bool ordered = true;              // every cell so far came in row-major order
    std::vector<std::uint32_t> cellRows;  // the row of each cell, kept once cells came out of order
  };

  void Add(std::int64_t row, int column, CellKind kind, double value, std::uint32_t style);
  std::uint32_t AddString(std::string_view text);
  Sheet& Selected();

  Workbook workbook_;
  std::vector<SheetState> states_;                         // one per sheet
  std::vector<std::pair<int, std::string>> formatCodes_;   // the formats the file defines, by id
  std::vector<int> styleFormatIds_;                        // the format id of each style
  std::size_t cellCount_ = 0;                              // cells of all sheets so far
  std::size_t sharedStrings_ = 0;                          // shared strings added
  int selected_ = -1;                                      // the sheet the cell calls fill
};

// The text of an xls error code (0x00 "#NULL!", 0x07 "#DIV/0!", 0x0F "#VALUE!", 0x17 "#REF!",
// 0x1D "#NAME?", 0x24 "#NUM!", 0x2A "#N/A"); "#N/A" for an unknown code.
std::string_view ErrorText(std::uint8_t code);

// The standard code of built-in number format `id`; empty when the id has none.
std::string_view BuiltInFormatCode(int id);

// True when the number format code shows a date or a time: it holds d, m, y, h or s outside quoted
// text, bracketed sections and escaped characters.
bool IsDateTimeFormatCode(std::string_view code);

}  // namespace quarvel::importer

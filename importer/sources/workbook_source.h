#pragma once
// The import run's view of a workbook: one tab per sheet, and the five readers of a spreadsheet
// engine. Each engine sorts cells into its own kinds and reads each kind by its own table:
//
// eeXlsRW, the first engine (null = no value; "text form" as WorkbookSource::TextForm makes it):
//   kind             CellAsString  CellAsFloat        CellAsInteger        CellAsDate          CellAsBoolean
//   no cell          null          null               null                 null                false
//   blank            ""            null               null                 null                false
//   boolean          text form     null               null                 null                the boolean
//   error            text form     null               null                 null                false
//   text             the text      ParseFloat(text)   ParseFloat(text)     ParseDate(text)     ParseBoolean(text)
//   number           text form     n (x100 if "%")    trunc(n) as float    n as float          false
//   number formula   text form     as number          ParseFloat(form)     ParseDate(form)     false
//   text formula     the text      ParseFloat(text)   null                 null                ParseBoolean(text)
//   boolean formula  text form     null               null                 null                the boolean
//   error formula    text form     null               null                 null                false
//
// eeCx, the second engine ("-" leaves the result unchanged):
//   kind             CellAsString  CellAsFloat        CellAsInteger        CellAsDate          CellAsBoolean
//   no cell          null          null               null                 null                false
//   blank            ""            -                  -                    -                   -
//   boolean          text form     -                  -                    -                   the boolean
//   error            text form     -                  -                    -                   -
//   currency         text form     -                  -                    -                   -
//   number           text form     n (x100 if %)      trunc(n) as integer  n as float          -
//   date-time        text form     -                  -                    the date            -
//   integer          text form     -                  the integer          -                   -
//   text             the text      ParseFloat(text)   ParseInteger(text)   ParseDate(text)     ParseBoolean(text)
//   formula          text form     result (x100 if %) -                    -                   -
//
// Percentages: eeXlsRW multiplies when the cell's format code contains "%" (the built-in formats 9
// and 10 have the codes "0%" and "0.00%"); eeCx when the code contains "%" or the format is the
// built-in 9 or 10. A number read as a date stays a floating serial, counted from 1899-12-30 (a 1904
// workbook's serials are moved to that origin).
//
// A workbook loaded with a text engine (eeFileRead, eeMemoryMap) has its tabs, names and last lines,
// but every reader leaves the result unchanged and every last column is 0.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "importer/format_settings.h"
#include "importer/model.h"
#include "importer/sources/source.h"
#include "importer/sources/workbook.h"

namespace quarvel::importer {

// The cell kinds of the first engine; a formula's kind is that of its cached result.
enum class XlsRwCellKind {
  NoCell, Blank, Boolean, Error, Text, Number, NumberFormula, TextFormula, BooleanFormula, ErrorFormula,
};

// The cell kinds of the second engine.
enum class CxCellKind { NoCell, Blank, Boolean, Error, Currency, Number, DateTime, Integer, Text, Formula };

// The first engine's kind of `cell` (nullptr for no cell). A formula without a cached result is a
// text formula with the empty text.
XlsRwCellKind XlsRwKindOf(const Workbook& workbook, const Cell* cell);

// The second engine's kind of `cell`: a number is a date-time when its format shows a date or a
// time, currency when its format shows a currency symbol (built-in formats 5 to 8, 42 and 44, or a
// code holding $, €, £, ¥ or a [$symbol-locale] tag), an integer when its format is the integer
// format "0" (built-in 1, or that code) and its value is whole, else a number.
CxCellKind CxKindOf(const Workbook& workbook, const Cell* cell);

// What the second engine reads of a number format, found once per style rather than at every cell.
struct CxNumberFormat {
  bool dateTime = false;  // shows a date or a time
  bool currency = false;  // shows a currency symbol
  bool integer = false;   // the integer format "0"
  bool percent = false;   // a percentage: numbers read as floats are multiplied by 100

  CxNumberFormat() = default;
  explicit CxNumberFormat(const NumberFormat& format);
};

// CxKindOf, the cell's format already read as `format`.
CxCellKind CxKindOf(const Cell* cell, const CxNumberFormat& format);

// A workbook as a Source: tabs, names, lookups and text forms; the readers are the engine's.
class WorkbookSource : public Source {
 public:
  WorkbookSource(Workbook workbook, const FormatSettings& settings);

  int TabCount() const override { return static_cast<int>(workbook_.sheets.size()); }
  std::string TabName(int tab) const override;
  void SelectTab(int tab) override;

  // The cell's text form: texts as they are, numbers in the general format with the settings'
  // separator (dates and times as the settings show them when the format shows a date), booleans
  // TRUE/FALSE, errors as their text, blanks and formulas without a result empty.
  std::string TextForm(const Cell& cell) const;

  const Workbook& workbook() const { return workbook_; }

 protected:
  // The cell at (line, C - 1) of the selected sheet; nullptr for none.
  const Cell* CellAt(std::int64_t line, int C) const;
  const Sheet* Selected() const;

  Workbook workbook_;
  FormatSettings settings_;
  int selected_ = 0;
  mutable std::size_t rowHint_ = 0;  // where the last row read was found in the sheet's row index
};

// The first engine (eeXlsRW).
class XlsRwWorkbookSource final : public WorkbookSource {
 public:
  using WorkbookSource::WorkbookSource;
  // Last row of the used area: the declared dimension or the last cell, whichever is further.
  std::int64_t MaxLigne() const override;
  void CellAsString(std::int64_t line, int C, int W, TypedValue& result) override;
  void CellAsFloat(std::int64_t line, int C, int W, TypedValue& result) override;
  void CellAsInteger(std::int64_t line, int C, int W, TypedValue& result) override;
  void CellAsDate(std::int64_t line, int C, int W, TypedValue& result) override;
  void CellAsBoolean(std::int64_t line, int C, int W, TypedValue& result) override;
  // Last column of the used area + 1, whatever the line.
  int LastColumn(std::int64_t line) override;
};

// The second engine (eeCx).
class CxWorkbookSource final : public WorkbookSource {
 public:
  CxWorkbookSource(Workbook workbook, const FormatSettings& settings);
  // Last row that exists: a row holding a cell, or a row the file declares without cells.
  std::int64_t MaxLigne() const override;
  void CellAsString(std::int64_t line, int C, int W, TypedValue& result) override;
  void CellAsFloat(std::int64_t line, int C, int W, TypedValue& result) override;
  void CellAsInteger(std::int64_t line, int C, int W, TypedValue& result) override;
  void CellAsDate(std::int64_t line, int C, int W, TypedValue& result) override;
  void CellAsBoolean(std::int64_t line, int C, int W, TypedValue& result) override;
  // Last column holding a cell + 1, whatever the line.
  int LastColumn(std::int64_t line) override;

 private:
  // The cell at (line, C), with the kind and format the engine reads it as.
  struct Read {
    const Cell* cell;
    CxCellKind kind;
    const CxNumberFormat& format;
  };
  Read ReadCell(std::int64_t line, int C) const;

  std::vector<CxNumberFormat> formats_;  // per style of the workbook
  CxNumberFormat general_;               // of a style the workbook does not define
};

// A workbook loaded with a text engine: the second engine's tabs and last lines, nothing read.
class UnreadWorkbookSource final : public WorkbookSource {
 public:
  using WorkbookSource::WorkbookSource;
  std::int64_t MaxLigne() const override;
  void CellAsString(std::int64_t, int, int, TypedValue&) override {}
  void CellAsFloat(std::int64_t, int, int, TypedValue&) override {}
  void CellAsInteger(std::int64_t, int, int, TypedValue&) override {}
  void CellAsDate(std::int64_t, int, int, TypedValue&) override {}
  void CellAsBoolean(std::int64_t, int, int, TypedValue&) override {}
  int LastColumn(std::int64_t) override { return 0; }
};

// Reads the workbook file at `path`, xls or xlsx by its first bytes. Throws EImporterException
// "Classeur illisible \"%s\" : %s" naming the file and the reason.
Workbook ReadWorkbookFile(const std::string& path);

// Opens `path` as a workbook source for `engine`: eeXlsRW and eeCx read it by their tables, a text
// engine gives an UnreadWorkbookSource. Same errors as ReadWorkbookFile.
std::unique_ptr<Source> OpenWorkbookSource(const std::string& path, impEngine engine, const FormatSettings& settings);

}  // namespace quarvel::importer

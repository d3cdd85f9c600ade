/*
 * Builds the import run's views of a Workbook: it picks xls or xlsx from the file's first bytes,
 * reads it, and wraps the result in the reading class for the chosen engine. WorkbookSource holds
 * the sheets, the selected tab and a row hint shared by every lookup, and it makes the text form
 * of a cell. The first engine sorts cells with XlsRwKindOf and tests the format code at each read.
 * The second engine sorts them with CxKindOf, using one CxNumberFormat per style that it builds
 * once in its constructor. The text engines keep only the tabs and the last lines.
 */
#include "importer/sources/workbook_source.h"

#include <cmath>
#include <fstream>
#include <optional>

#include "importer/importer_exception.h"
#include "importer/sources/xls_reader.h"
#include "importer/sources/xlsx_reader.h"

namespace quarvel::importer {

namespace {

// True when the format code shows a currency symbol: €, £ or ¥ anywhere, a "$" outside a locale tag,
// or a locale tag that carries a symbol ("[$€-40C]", "[$USD-409]", but not "[$-40C]").
bool ShowsCurrency(std::string_view code) {
  // The symbols are searched as their UTF-8 byte sequences anywhere in the code, quoted text
  // included.
  if (code.find("€") != std::string_view::npos || code.find("£") != std::string_view::npos ||
      code.find("¥") != std::string_view::npos) {
    return true;
  }
  // Each '$' is checked in turn: "$#,##0" is currency because its '$' is outside a tag;
  // "[$USD-409]" is currency because a letter follows "[$"; "[$-40C]" and "[$]" are not.
  for (std::size_t i = code.find('$'); i != std::string_view::npos; i = code.find('$', i + 1)) {
    const bool inTag = i > 0 && code[i - 1] == '[';
    if (!inTag) return true;
    // A "[$" at the very end of the code has no next character, so it counts as no symbol.
    if (i + 1 < code.size() && code[i + 1] != '-' && code[i + 1] != ']') return true;
  }
  return false;
}

bool IsCurrencyFormat(const NumberFormat& format) {
  // Ids 5 to 8, 42 and 44 count as currency whatever code the file gives them.
  return (format.id >= 5 && format.id <= 8) || format.id == 42 || format.id == 44 || ShowsCurrency(format.code);
}

// NaN and infinities are never whole.
bool IsWhole(double value) { return std::isfinite(value) && std::trunc(value) == value; }

// The number cut toward zero, when it fits a 64-bit integer.
std::optional<std::int64_t> WholePart(double value) {
  // 9.2e18 stays below 2^63, about 9.223e18, so the cast cannot overflow; larger magnitudes give
  // nullopt.
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(std::trunc(value));
}

}  // namespace

XlsRwCellKind XlsRwKindOf(const Workbook&, const Cell* cell) {
  if (cell == nullptr) return XlsRwCellKind::NoCell;
  switch (cell->kind) {
    case CellKind::Blank: return XlsRwCellKind::Blank;
    case CellKind::Boolean: return XlsRwCellKind::Boolean;
    case CellKind::Error: return XlsRwCellKind::Error;
    case CellKind::Text: return XlsRwCellKind::Text;
    case CellKind::Number: return XlsRwCellKind::Number;
    case CellKind::FormulaNumber: return XlsRwCellKind::NumberFormula;
    case CellKind::FormulaText:
    // A formula without a cached result reads as a text formula; TextOf gives it the empty text.
    case CellKind::FormulaEmpty: return XlsRwCellKind::TextFormula;
    case CellKind::FormulaBoolean: return XlsRwCellKind::BooleanFormula;
    case CellKind::FormulaError: return XlsRwCellKind::ErrorFormula;
  }
  // Reached only for a kind value outside the enumerators.
  return XlsRwCellKind::NoCell;
}

CxNumberFormat::CxNumberFormat(const NumberFormat& format)
    : dateTime(format.dateTime), currency(IsCurrencyFormat(format)), integer(format.id == 1 || format.code == "0"),
      percent(format.builtInPercent || format.code.find('%') != std::string::npos) {}

// The checks run in order: formula first, then the non-number kinds, then date-time before
// currency before integer. With format "0", 3.0 is Integer and 3.5 is Number.
CxCellKind CxKindOf(const Cell* cell, const CxNumberFormat& format) {
  if (cell == nullptr) return CxCellKind::NoCell;
  if (cell->IsFormula()) return CxCellKind::Formula;
  switch (cell->kind) {
    case CellKind::Blank: return CxCellKind::Blank;
    case CellKind::Boolean: return CxCellKind::Boolean;
    case CellKind::Error: return CxCellKind::Error;
    case CellKind::Text: return CxCellKind::Text;
    default: break;
  }
  if (format.dateTime) return CxCellKind::DateTime;
  if (format.currency) return CxCellKind::Currency;
  if (format.integer && IsWhole(cell->value)) return CxCellKind::Integer;
  return CxCellKind::Number;
}

CxCellKind CxKindOf(const Workbook& workbook, const Cell* cell) {
  if (cell == nullptr) return CxCellKind::NoCell;
  // Builds the format summary at every call; CxWorkbookSource keeps one per style instead.
  return CxKindOf(cell, CxNumberFormat(workbook.FormatOf(*cell)));
}

// ---- WorkbookSource ----

WorkbookSource::WorkbookSource(Workbook workbook, const FormatSettings& settings)
    : workbook_(std::move(workbook)), settings_(settings) {}

std::string WorkbookSource::TabName(int tab) const {
  // A tab out of range gets the empty name.
  return tab >= 0 && tab < TabCount() ? workbook_.sheets[static_cast<std::size_t>(tab)].name : std::string();
}

void WorkbookSource::SelectTab(int tab) {
  selected_ = tab;
  // The hint is a position in the previous sheet's row index, so it restarts at 0. The tab is not
  // range-checked here; Selected() checks it at each use.
  rowHint_ = 0;
}

const Sheet* WorkbookSource::Selected() const {
  return selected_ >= 0 && selected_ < TabCount() ? &workbook_.sheets[static_cast<std::size_t>(selected_)] : nullptr;
}

const Cell* WorkbookSource::CellAt(std::int64_t line, int C) const {
  const Sheet* sheet = Selected();
  // C counts columns from 1 and Find takes them from 0. rowHint_ is mutable so that const reads
  // moving down a sheet can keep the hint.
  return sheet == nullptr ? nullptr : sheet->Find(line, C - 1, rowHint_);
}

std::string WorkbookSource::TextForm(const Cell& cell) const {
  switch (cell.kind) {
    case CellKind::Blank:
    case CellKind::FormulaEmpty: return {};
    case CellKind::Boolean:
    // Any non-zero value is TRUE.
    case CellKind::FormulaBoolean: return cell.value != 0 ? "TRUE" : "FALSE";
    case CellKind::Error:
    case CellKind::Text:
    case CellKind::FormulaText:
    case CellKind::FormulaError: return std::string(workbook_.TextOf(cell));
    case CellKind::Number:
    case CellKind::FormulaNumber:
      // A date-formatted number goes through DateSerial first, so serial 0 of a 1904 workbook is
      // shown as serial 1462.
      if (workbook_.FormatOf(cell).dateTime) {
        return StandardText(DateValue{workbook_.DateSerial(cell.value)}, settings_);
      }
      return FloatToStandardText(cell.value, settings_);
  }
  return {};
}

// ---- First engine ----

std::int64_t XlsRwWorkbookSource::MaxLigne() const {
  const Sheet* sheet = Selected();
  // The further of the last cell and the declared dimension: with a last cell in row 10 and a
  // declared last row of 20, the result is 20; it is -1 when the sheet has neither.
  return sheet == nullptr ? -1 : std::max(sheet->lastRow, sheet->declaredLastRow);
}

int XlsRwWorkbookSource::LastColumn(std::int64_t) {
  const Sheet* sheet = Selected();
  // The +1 turns the last column from 0 into a count; a sheet with no cell and no dimension gives
  // 0.
  return sheet == nullptr ? 0 : std::max(sheet->lastColumn, sheet->declaredLastColumn) + 1;
}

void XlsRwWorkbookSource::CellAsString(std::int64_t line, int C, int, TypedValue& result) {
  const Cell* cell = CellAt(line, C);
  // No cell gives null; a blank cell gives the empty text.
  result = cell == nullptr ? TypedValue{} : TypedValue{TextForm(*cell)};
}

void XlsRwWorkbookSource::CellAsFloat(std::int64_t line, int C, int, TypedValue& result) {
  const Cell* cell = CellAt(line, C);
  switch (XlsRwKindOf(workbook_, cell)) {
    case XlsRwCellKind::Text:
    // Text formulas include FormulaEmpty, so ParseFloatValue may receive "".
    case XlsRwCellKind::TextFormula: result = ParseFloatValue(workbook_.TextOf(*cell)); break;
    case XlsRwCellKind::Number:
    case XlsRwCellKind::NumberFormula: {
      // Only the code is tested, so built-ins 9 and 10 scale through their codes "0%" and "0.00%":
      // 0.25 shown "0%" reads as 25.
      const bool percent = workbook_.FormatOf(*cell).code.find('%') != std::string::npos;
      result = percent ? cell->value * 100.0 : cell->value;
      break;
    }
    default: result = TypedValue{}; break;
  }
}

void XlsRwWorkbookSource::CellAsInteger(std::int64_t line, int C, int, TypedValue& result) {
  const Cell* cell = CellAt(line, C);
  switch (XlsRwKindOf(workbook_, cell)) {
    case XlsRwCellKind::Text: result = ParseFloatValue(workbook_.TextOf(*cell)); break;
    // trunc keeps a double and cuts toward zero: -2.7 gives -2.0.
    case XlsRwCellKind::Number: result = std::trunc(cell->value); break;
    // A number formula goes through its text form, so a date-formatted result is parsed from its
    // date text.
    case XlsRwCellKind::NumberFormula: result = ParseFloatValue(TextForm(*cell)); break;
    default: result = TypedValue{}; break;
  }
}

void XlsRwWorkbookSource::CellAsDate(std::int64_t line, int C, int, TypedValue& result) {
  const Cell* cell = CellAt(line, C);
  switch (XlsRwKindOf(workbook_, cell)) {
    case XlsRwCellKind::Text: result = ParseDateValue(workbook_.TextOf(*cell)); break;
    // The result stays a floating serial, moved to the 1899-12-30 origin.
    case XlsRwCellKind::Number: result = workbook_.DateSerial(cell->value); break;
    case XlsRwCellKind::NumberFormula: result = ParseDateValue(TextForm(*cell)); break;
    default: result = TypedValue{}; break;
  }
}

void XlsRwWorkbookSource::CellAsBoolean(std::int64_t line, int C, int, TypedValue& result) {
  const Cell* cell = CellAt(line, C);
  switch (XlsRwKindOf(workbook_, cell)) {
    case XlsRwCellKind::Boolean:
    case XlsRwCellKind::BooleanFormula: result = cell->value != 0; break;
    case XlsRwCellKind::Text:
    case XlsRwCellKind::TextFormula: result = ParseBooleanValue(workbook_.TextOf(*cell)); break;
    // Every other kind, no cell included, gives false rather than null.
    default: result = false; break;
  }
}

// ---- Second engine ----

std::int64_t CxWorkbookSource::MaxLigne() const {
  const Sheet* sheet = Selected();
  // Counts rows declared by AddRow but ignores the declared dimension.
  return sheet == nullptr ? -1 : sheet->lastExistingRow;
}

int CxWorkbookSource::LastColumn(std::int64_t) {
  const Sheet* sheet = Selected();
  // Unlike the first engine, the declared dimension is ignored here.
  return sheet == nullptr ? 0 : sheet->lastColumn + 1;
}

CxWorkbookSource::CxWorkbookSource(Workbook workbook, const FormatSettings& settings)
    : WorkbookSource(std::move(workbook), settings), general_(GeneralFormat()) {
  // formats_ is indexed by style index, so ReadCell finds a cell's summary without rebuilding it.
  formats_.reserve(workbook_.styles.size());
  for (const NumberFormat& format : workbook_.styles) formats_.emplace_back(format);
}

CxWorkbookSource::Read CxWorkbookSource::ReadCell(std::int64_t line, int C) const {
  const Cell* cell = CellAt(line, C);
  // A style index past formats_ falls back to general_. Read keeps a reference into formats_ or
  // general_, valid only while this source lives and formats_ is not changed.
  const CxNumberFormat& format = cell != nullptr && cell->style < formats_.size() ? formats_[cell->style] : general_;
  return {cell, CxKindOf(cell, format), format};
}

void CxWorkbookSource::CellAsString(std::int64_t line, int C, int, TypedValue& result) {
  const Cell* cell = CellAt(line, C);
  result = cell == nullptr ? TypedValue{} : TypedValue{TextForm(*cell)};
}

void CxWorkbookSource::CellAsFloat(std::int64_t line, int C, int, TypedValue& result) {
  const auto [cell, kind, format] = ReadCell(line, C);
  // The scale applies to numbers and number formula results only, never to parsed text.
  const double scale = format.percent ? 100.0 : 1.0;
  switch (kind) {
    case CxCellKind::NoCell: result = TypedValue{}; break;
    case CxCellKind::Number: result = cell->value * scale; break;
    case CxCellKind::Text: result = ParseFloatValue(workbook_.TextOf(*cell)); break;
    case CxCellKind::Formula:
      // The cached result as its own typed value.
      switch (cell->kind) {
        case CellKind::FormulaNumber:
          // A date-formatted formula result becomes a DateValue and is not scaled; error and empty
          // results give null.
          result = format.dateTime ? TypedValue{DateValue{workbook_.DateSerial(cell->value)}}
                                   : TypedValue{cell->value * scale};
          break;
        case CellKind::FormulaText: result = std::string(workbook_.TextOf(*cell)); break;
        case CellKind::FormulaBoolean: result = cell->value != 0; break;
        default: result = TypedValue{}; break;
      }
      break;
    // Currency, date-time, integer, blank, boolean and error cells leave result as the caller set
    // it.
    default: break;  // unchanged
  }
}

void CxWorkbookSource::CellAsInteger(std::int64_t line, int C, int, TypedValue& result) {
  const auto [cell, kind, format] = ReadCell(line, C);
  switch (kind) {
    case CxCellKind::NoCell: result = TypedValue{}; break;
    case CxCellKind::Number:
    case CxCellKind::Integer:
      // A value that WholePart refuses (NaN, infinite, magnitude of at least 9.2e18) leaves result
      // unchanged; 3.9 gives 3 and -3.9 gives -3.
      if (const std::optional<std::int64_t> whole = WholePart(cell->value)) result = *whole;
      break;
    case CxCellKind::Text: result = ParseIntegerValue(workbook_.TextOf(*cell)); break;
    default: break;  // unchanged
  }
}

void CxWorkbookSource::CellAsDate(std::int64_t line, int C, int, TypedValue& result) {
  const auto [cell, kind, format] = ReadCell(line, C);
  switch (kind) {
    case CxCellKind::NoCell: result = TypedValue{}; break;
    // A plain number gives a floating serial, whereas a date-time cell gives a DateValue.
    case CxCellKind::Number: result = workbook_.DateSerial(cell->value); break;
    case CxCellKind::DateTime: result = DateValue{workbook_.DateSerial(cell->value)}; break;
    case CxCellKind::Text: result = ParseDateValue(workbook_.TextOf(*cell)); break;
    default: break;  // unchanged
  }
}

void CxWorkbookSource::CellAsBoolean(std::int64_t line, int C, int, TypedValue& result) {
  const auto [cell, kind, format] = ReadCell(line, C);
  switch (kind) {
    // Only a missing cell resets result to false; blank and other kinds leave it unchanged.
    case CxCellKind::NoCell: result = false; break;
    case CxCellKind::Boolean: result = cell->value != 0; break;
    case CxCellKind::Text: result = ParseBooleanValue(workbook_.TextOf(*cell)); break;
    default: break;  // unchanged
  }
}

// ---- Text engines ----

std::int64_t UnreadWorkbookSource::MaxLigne() const {
  const Sheet* sheet = Selected();
  return sheet == nullptr ? -1 : sheet->lastExistingRow;
}

// ---- Opening ----

Workbook ReadWorkbookFile(const std::string& path) {
  std::uint8_t signature[8] = {};
  std::ifstream file(path, std::ios::binary);
  file.read(reinterpret_cast<char*>(signature), sizeof signature);
  // gcount gives the bytes actually read, so a short or unopenable file passes fewer bytes (down
  // to 0) to HasXlsSignature; anything not recognised as xls is read as xlsx.
  const bool xls = HasXlsSignature(signature, static_cast<std::size_t>(file.gcount()));
  try {
    return xls ? ReadXlsWorkbook(path) : ReadXlsxWorkbook(path);
  } catch (const WorkbookFormatError& e) {
    RaiseImporterError("Classeur illisible \"{}\" : {}", path, e.what());
  }
}

std::unique_ptr<Source> OpenWorkbookSource(const std::string& path, impEngine engine, const FormatSettings& settings) {
  Workbook workbook = ReadWorkbookFile(path);
  switch (engine) {
    case eeXlsRW: return std::make_unique<XlsRwWorkbookSource>(std::move(workbook), settings);
    case eeCx: return std::make_unique<CxWorkbookSource>(std::move(workbook), settings);
    // Every engine other than eeXlsRW and eeCx gets the source that reads nothing.
    default: return std::make_unique<UnreadWorkbookSource>(std::move(workbook), settings);
  }
}

}  // namespace quarvel::importer

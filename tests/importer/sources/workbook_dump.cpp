// Prints a workbook as our readers see it, for the oracle tests that compare it with other readers:
// a first JSON line with the date system and the sheet names, then one JSON line per cell:
//   {"s": sheet, "r": row, "c": column (from 0), "kind": "blank" | "boolean" | "error" | "text" |
//    "number" | "empty", "formula": bool, "value": number, text, boolean or null,
//    "fmt": format id, "code": format code, "date": the format shows a date or a time}
// "empty" is a formula without a cached result. Usage: workbook_dump FILE (xls or xlsx).
#include <iostream>

#include <nlohmann/json.hpp>

#include "importer/importer_exception.h"
#include "importer/sources/workbook_source.h"

using namespace quarvel::importer;

namespace {

const char* KindName(CellKind kind) {
  switch (kind) {
    case CellKind::Blank: return "blank";
    case CellKind::Boolean:
    case CellKind::FormulaBoolean: return "boolean";
    case CellKind::Error:
    case CellKind::FormulaError: return "error";
    case CellKind::Text:
    case CellKind::FormulaText: return "text";
    case CellKind::Number:
    case CellKind::FormulaNumber: return "number";
    case CellKind::FormulaEmpty: return "empty";
  }
  return "?";
}

nlohmann::json ValueOf(const Workbook& workbook, const Cell& cell) {
  switch (cell.kind) {
    case CellKind::Boolean:
    case CellKind::FormulaBoolean: return cell.value != 0;
    case CellKind::Number:
    case CellKind::FormulaNumber: return cell.value;
    case CellKind::Blank:
    case CellKind::FormulaEmpty: return nullptr;
    default: return std::string(workbook.TextOf(cell));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: workbook_dump FILE\n";
    return 2;
  }
  try {
    const Workbook workbook = ReadWorkbookFile(argv[1]);
    nlohmann::json head{{"date1904", workbook.dateSystem1904}, {"sheets", nlohmann::json::array()}};
    for (const Sheet& sheet : workbook.sheets) head["sheets"].push_back(sheet.name);
    std::cout << head.dump() << '\n';
    for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
      const Sheet& sheet = workbook.sheets[s];
      for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        const auto [first, end] = sheet.RowCells(r);
        for (std::size_t i = first; i < end; ++i) {
          const Cell& cell = sheet.cells[i];
          const NumberFormat& format = workbook.FormatOf(cell);
          const nlohmann::json line{{"s", s},           {"r", sheet.rows[r].row},
                                    {"c", cell.column}, {"kind", KindName(cell.kind)},
                                    {"formula", cell.IsFormula()}, {"value", ValueOf(workbook, cell)},
                                    {"fmt", format.id}, {"code", format.code},
                                    {"date", format.dateTime}};
          std::cout << line.dump() << '\n';
        }
      }
    }
  } catch (const EImporterException& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  return 0;
}

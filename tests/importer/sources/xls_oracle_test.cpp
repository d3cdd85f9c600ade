// Every cell of every xls fixture as our reader sees it, against python3-xlrd reading the same file in
// its own process (the system python3: Debian's modules do not load in a virtual environment). Not
// rich-gnumeric.xls, which xlrd cannot read (it does not follow an RSTRING into its CONTINUE records),
// nor the BIFF5 files that our reader refuses.
#include <cstdio>
#include <map>
#include <memory>
#include <tuple>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "importer/sources/xls_reader.h"

namespace quarvel::importer::testing {
namespace {

// The fixture directory comes from the build-defined QUARVEL_FIXTURES_DIR, and the dump script is
// found relative to it.
const std::string kFixtures = std::string(QUARVEL_FIXTURES_DIR) + "/xls/";
const std::string kDumpScript = std::string(QUARVEL_FIXTURES_DIR) + "/../importer/sources/xls_oracle_dump.py";

// The lines xlrd's dump prints for `path`.
std::vector<nlohmann::json> XlrdDump(const std::string& path) {
  // stderr is merged into stdout so that a Python error reaches the parse failure message below.
  // Both paths are wrapped in single quotes for the shell.
  const std::string command = "/usr/bin/python3 '" + kDumpScript + "' '" + path + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string output;
  char buffer[65536];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, got);
  std::vector<nlohmann::json> lines;
  std::size_t start = 0;
  // Splits on newlines. A last line without a trailing newline is still taken, and a trailing
  // newline adds no empty line because start then equals the size.
  while (start < output.size()) {
    const std::size_t end = output.find('\n', start);
    const std::string line = output.substr(start, end - start);
    start = end == std::string::npos ? output.size() : end + 1;
    // With exceptions off, bad JSON gives a discarded value; the whole output, such as a Python
    // traceback, is then thrown.
    const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
    if (parsed.is_discarded()) throw std::runtime_error("xlrd dump failed: " + output);
    lines.push_back(parsed);
  }
  // The first line is the workbook header read as dump[0], so with nothing printed there is
  // nothing to compare.
  if (lines.empty()) throw std::runtime_error("xlrd dump printed nothing");
  return lines;
}

// A cell as xlrd names it: kind and value.
nlohmann::json OurCell(const Workbook& book, const Cell& cell) {
  nlohmann::json out;
  const NumberFormat& format = book.FormatOf(cell);
  out["fmt"] = format.id;
  switch (cell.kind) {
    case CellKind::Blank: out["kind"] = "blank"; out["value"] = nullptr; break;
    case CellKind::Boolean:
    case CellKind::FormulaBoolean: out["kind"] = "bool"; out["value"] = cell.value != 0; break;
    case CellKind::Error:
    case CellKind::FormulaError: out["kind"] = "error"; out["value"] = std::string(book.TextOf(cell)); break;
    case CellKind::Text:
    case CellKind::FormulaText: out["kind"] = "text"; out["value"] = std::string(book.TextOf(cell)); break;
    case CellKind::FormulaEmpty: out["kind"] = "text"; out["value"] = ""; break;
    case CellKind::Number:
    case CellKind::FormulaNumber:
      out["kind"] = format.dateTime ? "date" : "number";
      out["value"] = cell.value;
      break;
  }
  return out;
}

class XlsOracleTest : public ::testing::TestWithParam<std::string> {};

TEST_P(XlsOracleTest, EveryCellAgreesWithXlrd) {
  const std::string path = kFixtures + GetParam();
  const Workbook book = ReadXlsWorkbook(path);
  const std::vector<nlohmann::json> dump = XlrdDump(path);

  // dump[0] is the workbook header; each later line is one cell with its sheet index s, row r and
  // column c.
  EXPECT_EQ(book.dateSystem1904, dump[0]["date1904"].get<bool>());
  std::vector<std::string> names;
  for (const Sheet& sheet : book.sheets) names.push_back(sheet.name);
  EXPECT_EQ(names, dump[0]["sheets"].get<std::vector<std::string>>());

  std::size_t ourCells = 0;
  for (const Sheet& sheet : book.sheets) ourCells += sheet.cells.size();
  // Counting first catches cells we read that xlrd lacks, since the loop below visits only xlrd's
  // lines.
  EXPECT_EQ(ourCells, dump.size() - 1) << "cells read";
  for (std::size_t i = 1; i < dump.size(); ++i) {
    const nlohmann::json& expected = dump[i];
    const int s = expected["s"], r = expected["r"], c = expected["c"];
    SCOPED_TRACE(fmt::format("sheet {} row {} column {}", s, r, c));
    // Checks the sheet index before book.sheets is indexed with it.
    ASSERT_LT(s, static_cast<int>(book.sheets.size()));
    const Cell* cell = book.sheets[s].Find(r, c);
    ASSERT_NE(cell, nullptr);
    const nlohmann::json ours = OurCell(book, *cell);
    EXPECT_EQ(ours["kind"], expected["kind"]);
    EXPECT_EQ(ours["value"], expected["value"]);
    EXPECT_EQ(ours["fmt"], expected["fmt"]);
    // Ids from 164 up are formats defined in the file, so their code string is compared as well;
    // lower ids are compared by id only.
    if (expected["fmt"].get<int>() >= 164) {
      EXPECT_EQ(book.FormatOf(*cell).code, expected["code"].get<std::string>());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, XlsOracleTest,
                         ::testing::Values("cells-gnumeric.xls", "cells-libreoffice.xls", "dates1904-gnumeric.xls",
                                           "dates1904-libreoffice.xls", "sst-gnumeric.xls", "sst-libreoffice.xls",
                                           "bare-biff8-gnumeric.xls"),
                         [](const auto& info) {
                           // Test names take only letters, digits and underscores:
                           // "cells-gnumeric.xls" becomes "cells_gnumeric".
                           std::string name = info.param.substr(0, info.param.find('.'));
                           for (char& ch : name) if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace quarvel::importer::testing

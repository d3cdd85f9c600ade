// Fuzzes the reading of xls workbooks: any bytes must give a workbook or the reader's own error, never
// a crash, a read out of bounds or a hang. Seeded with small real workbooks from gnumeric and
// LibreOffice, whose compound file tables and BIFF8 records the fuzzer then damages.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "importer/sources/xls_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    quarvel::importer::ReadXlsWorkbookBytes(std::vector<std::uint8_t>(data, data + size));
  } catch (const quarvel::importer::WorkbookFormatError&) {
  }
  return 0;
}

// Fuzzes the reading of xlsx workbooks: any file must give a workbook or the reader's own error,
// never a crash, a hang or unbounded memory. Seeded with small real workbooks (the test fixtures),
// whose zip entries the fuzzer then damages.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "importer/sources/xlsx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = "/tmp/quarvel-fuzz-" + std::to_string(::getpid()) + ".xlsx";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  try {
    quarvel::importer::ReadXlsxWorkbook(path);
  } catch (const quarvel::importer::WorkbookFormatError&) {
  }
  std::remove(path.c_str());
  return 0;
}

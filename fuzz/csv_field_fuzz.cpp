// Fuzzes the reading of delimited lines: the one-pass tokeniser must give, for every field number,
// exactly what GetCsvField gives.
//
// Input: one byte choosing the delimiter, then the line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/csv_field.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quarvel::tools::CsvLineTokenizer;
  using quarvel::tools::GetCsvField;
  if (size < 1) return 0;
  static constexpr std::string_view kDelimiters[] = {";", ",", "\t", "\"", "§", "é"};
  const std::string_view delimiter = kDelimiters[data[0] % std::size(kDelimiters)];
  const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);

  CsvLineTokenizer tokenizer(delimiter);
  tokenizer.Split(line);
  for (int n = 0; n <= tokenizer.FieldCount() + 1; ++n) {
    if (tokenizer.Field(n) != GetCsvField(line, n, delimiter)) std::abort();
  }
  return 0;
}

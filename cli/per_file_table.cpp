#include "cli/per_file_table.h"

#include <fstream>
#include <stdexcept>
#include <string_view>

#include "analysis/file_table.h"

namespace quarvel::cli {

namespace {

// Writes `bytes` as the whole content of the file `path`.
void WriteOutput(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("Impossible d'écrire le fichier \"" + path + "\"");
}

}  // namespace

void WritePerFileTable(const std::string& path, const analysis::LabelTotals& totals,
                       const std::vector<std::string>& statements, const importer::FormatSettings& settings) {
  WriteOutput(path, analysis::FileTableText(analysis::MakeFileTable(totals, statements), settings));
}

}  // namespace quarvel::cli

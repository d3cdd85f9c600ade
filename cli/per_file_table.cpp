#include "cli/per_file_table.h"

#include <string_view>

#include "analysis/file_table.h"
#include "tools/output_file.h"

namespace quarvel::cli {

namespace {

// Writes `bytes` as the whole content of the file `path`.
void WriteOutput(const std::string& path, std::string_view bytes) {
  tools::OutputFile out(path);
  out.Write(bytes);
  out.Commit();
}

}  // namespace

void WritePerFileTable(const std::string& path, const analysis::LabelTotals& totals,
                       const std::vector<std::string>& statements, const importer::FormatSettings& settings) {
  WriteOutput(path, analysis::FileTableText(analysis::MakeFileTable(totals, statements), settings));
}

}  // namespace quarvel::cli

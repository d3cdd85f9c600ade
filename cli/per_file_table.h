#pragma once
// The --per-file option of `quarvel tous-labels`: the table of the run's statement files, written as
// a UTF-8 file separated by ';'.

#include <string>
#include <vector>

#include "analysis/label_totals.h"
#include "importer/format_settings.h"

namespace quarvel::cli {

// Writes the per-file table of the run that gave `totals` over `statements` to the file `path`
// (replaced). Throws with "Impossible d'écrire le fichier \"<path>\"" when it cannot.
void WritePerFileTable(const std::string& path, const analysis::LabelTotals& totals,
                       const std::vector<std::string>& statements, const importer::FormatSettings& settings);

}  // namespace quarvel::cli

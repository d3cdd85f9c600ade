#pragma once
// "Analyse tous labels": the amount of every posted sales record added up per label over the chosen
// statement files, listed and saved as "Analyse par label.csv".

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/analysis_run.h"
#include "analysis/file_account.h"
#include "importer/format_settings.h"

namespace quarvel::analysis {

inline constexpr const char* kLabelTotalsFilter = "QuarvelRightsAnalyzer.filter";
inline constexpr const char* kLabelTotalsFile = "Analyse par label.csv";

// One label and the sum of its amounts.
struct LabelSum {
  std::string label;  // as first met
  double sum = 0;     // the sum of its amounts
};

// What a run of the analysis leaves to show.
struct LabelTotals {
  importer::impProcessResultStatus lastResult;  // prsOk when every file was imported
  std::vector<std::string> lines;  // "Label;Montant" and a line per label, or the failure line
  std::vector<LabelSum> sums;      // the sums in the order of the lines; empty after a failure
  std::vector<FileAccount> files;  // one per file read, in file order (the failed one included)
};

// The `count` labels of largest sum, the largest first; labels of equal sum in the order met.
std::vector<LabelSum> TopLabels(const std::vector<LabelSum>& sums, std::size_t count);

// The bytes of the result file: the lines, each ended by CR LF, in the 8-bit `codePage` when every
// character fits it, otherwise in UTF-8 after a byte-order mark.
std::string ResultFileBytes(const std::vector<std::string>& lines, const std::string& codePage);

// Declares the level "sales" and its fields "label" and "amount", as the analysis reads them.
void DeclareLabelTotalsFields(importer::TImporter& importer);

// Runs the analysis over `files` with the filter file `filterPath`. When every file ends well, the
// lines are written to `resultPath` (replaced) as ResultFileBytes gives them for the settings' code
// page. The fields "label" and "amount" are looked up as each file starts and when its headers are
// found. Up to `jobs` files are read at once, with the same result. A file whose sales records came
// without amount because their amount cell held a text that is no number is counted in `files` and
// logged once to the observer, after the file's own lines. Errors of the engine and of the writing
// reach the caller, and then nothing is written.
LabelTotals RunLabelTotals(const std::vector<std::string>& files, const std::string& filterPath,
                           const std::string& resultPath, const importer::FormatSettings& settings,
                           const RunObserver& observer, std::size_t jobs = 1);
// RunLabelTotals over statements that are each read with a filter of their own.
LabelTotals RunLabelTotals(const std::vector<StatementFile>& files, const std::string& resultPath,
                           const importer::FormatSettings& settings, const RunObserver& observer,
                           std::size_t jobs = 1);

}  // namespace quarvel::analysis

#pragma once
// "Analyse un label": every posted sales record whose label is exactly the name typed, with its
// artist, album, track, ISRC code, quantity and amount.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis_run.h"
#include "analysis/file_account.h"
#include "importer/format_settings.h"

namespace quarvel::analysis {

inline constexpr const char* kLabelSalesFilter = "QuarvelRightsAnalyzer2.filter";

// One sales row; a column that received no value is empty.
struct SaleRow {
  std::optional<std::string> artiste;  // at most 100 characters
  std::optional<std::string> album;    // at most 100 characters
  std::optional<std::string> piste;    // at most 100 characters
  std::optional<double> amount;        // the amount
  std::optional<std::string> isrc;     // at most 20 characters
  std::optional<std::int64_t> qte;     // the quantity
};

// What a run of the analysis leaves to show.
struct LabelSales {
  importer::impProcessResultStatus lastResult;  // prsOk when every file was imported
  std::vector<SaleRow> rows;                    // the matching records, the last found first
  std::string line;                             // "Ok", or the failure line
  std::vector<FileAccount> files;               // one per file read, in file order (the failed one included)
};

// Where a run looks for its label and sends the rows it finds.
struct SalesQuery {
  std::function<std::string()> label;     // the label searched, read anew at every posted record, on the
                                          // thread that reads the file
  std::function<void(SaleRow)> rowFound;  // each matching record, as soon as it is found
  std::function<void()> filterLoaded;     // the filter loaded, before the first file (may be empty)
  // the distinct labels of a file's records, in the order met, as the file is handed over (may be empty)
  std::function<void(const std::vector<std::string>&)> labelsSeen;
};

// Declares the level "sales" and the fields the analysis reads, each linked to its column of SaleRow.
void DeclareLabelSalesFields(importer::TImporter& importer);

// Runs the analysis over `files` with the filter file `filterPath`: every posted record whose label
// is exactly `query.label()` (letter case and blanks included) goes to `query.rowFound`. The field
// "label" is looked up as each file starts and when its headers are found. Returns the
// last result; errors of the engine reach the caller, the rows found until then having been sent.
// Up to `jobs` files are read at once: the rows of each file are then sent when it is handed over,
// in file order. A file whose sales records (of any label) came without amount because their amount
// cell held a text that is no number is logged once to the observer, after the file's own lines.
importer::impProcessResultStatus RunSalesQuery(const SalesQuery& query, const std::vector<std::string>& files,
                                               const std::string& filterPath,
                                               const importer::FormatSettings& settings, const RunObserver& observer,
                                               std::size_t jobs = 1);
// RunSalesQuery over statements that are each read with a filter of their own.
importer::impProcessResultStatus RunSalesQuery(const SalesQuery& query, const std::vector<StatementFile>& files,
                                               const importer::FormatSettings& settings, const RunObserver& observer,
                                               std::size_t jobs = 1);

// RunSalesQuery for a fixed, non-empty `label`, with the rows gathered the last found first and the
// account of each file read.
LabelSales RunLabelSales(const std::string& label, const std::vector<std::string>& files,
                         const std::string& filterPath, const importer::FormatSettings& settings,
                         const RunObserver& observer, std::size_t jobs = 1);
// RunLabelSales over statements that are each read with a filter of their own.
LabelSales RunLabelSales(const std::string& label, const std::vector<StatementFile>& files,
                         const importer::FormatSettings& settings, const RunObserver& observer,
                         std::size_t jobs = 1);

}  // namespace quarvel::analysis

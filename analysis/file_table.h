#pragma once
// The per-file table of an all-labels run: one row per statement file with the lines read, the
// records posted, the lines ignored or refused by a check, the amounts that were no number, the sum
// of its amounts, the filter that read it and a remark when its records do not add up to its lines;
// then a total row whose sum is that of the label totals as "Analyse par label.csv" prints them. It
// answers "did every line of every statement count?".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/label_totals.h"
#include "importer/format_settings.h"

namespace quarvel::analysis {

// What a row stands for.
enum class FileRowKind {
  Read,        // a statement the run read
  LeftOut,     // a statement that no filter recognised: the run went on without it
  NotReached,  // a statement after the one that stopped the run
  Total,       // the total of the run
};

// One row: a statement file, or the total of the run.
struct FileTableRow {
  std::string file;                      // the statement file as given; "Total" for the total row
  FileRowKind kind = FileRowKind::Read;  // what the row stands for; only Read and Total rows have counts
  std::int64_t linesRead = 0;       // lines read as data
  std::int64_t recordsPosted = 0;   // sales records handed to the analysis
  std::int64_t linesIgnored = 0;    // lines ignored or refused by a check
  std::int64_t unreadAmounts = 0;   // sales lines whose amount text was no number
  std::optional<double> sum;        // the sum of its amounts; none when not read, or for the total of a failed run
  std::string filter;               // the filter file that read it; empty when none did
  std::string remark;               // why its records do not add up to its lines; empty when they do
};

// The whole table.
struct FileTable {
  std::vector<FileTableRow> rows;  // one per statement file, in the order given
  FileTableRow total;              // the counts added up; the sum of the label totals as printed
};

// The header line's cells, in the order of the row's cells.
inline constexpr const char* kFileTableColumns[] = {"Fichier", "Lignes lues",      "Enregistrements", "Lignes ignorées",
                                                    "Montants non lus", "Somme", "Filtre",          "Remarque"};

// The table of a run of the all-labels analysis over `statements`, all those given in their order:
// also those the run left out because no filter recognised them (they have no account in `totals`)
// and those after a statement that stopped the run.
FileTable MakeFileTable(const LabelTotals& totals, const std::vector<std::string>& statements);

// The cells of `row` as the table shows them: counts in decimal, the sum as "Analyse par label.csv"
// writes numbers, "aucun" as the filter of a statement that no filter read; empty cells for what the
// row lacks.
std::vector<std::string> FileTableCells(const FileTableRow& row, const importer::FormatSettings& settings);

// The table as a UTF-8 file separated by ';': the header line, a line per row, the total line.
std::string FileTableText(const FileTable& table, const importer::FormatSettings& settings);

}  // namespace quarvel::analysis

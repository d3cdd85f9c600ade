#pragma once
// The report of rejected lines (--rejects FILE.csv): one row per field whose check failed during the
// run, and one per sales record posted without amount because its amount cell held a text that is no
// number, with where it was, what the cell held, the check and what was done. It answers "why does
// our total differ from the statement's".

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "importer/import_observer.h"
#include "tools/output_file.h"

namespace quarvel::cli {

// Listens to an importer and writes its rows to a UTF-8, ';'-separated file as they come. The file
// takes the place of an earlier one of that name only when Finish completes it: a command that ends
// with an error leaves no report, and the earlier one stays.
class RejectsReport final : public importer::ImportObserver {
 public:
  // Starts the file `path` with its header line; throws tools::OutputError when it cannot.
  explicit RejectsReport(const std::string& path);

  // Also asks the importer to keep the text of the amount cells that read as no value.
  void FileLoaded(importer::TImporter& importer, const std::string& path) override;
  void FieldRead(importer::TImporter& importer, const importer::FieldReading& reading) override;
  void RecordPosted(importer::TImporter& importer, const importer::TImpZone& zone) override;

  // Writes what is pending and puts the file in place; throws tools::OutputError when it cannot.
  void Finish();
  // Number of distinct lines (file, tab, line) that have at least one row.
  std::size_t LineCount() const { return lines_.size(); }
  const std::string& Path() const { return out_.Path(); }

 private:
  tools::OutputFile out_;                                   // the report file
  // Writes one row: the place, the field and its cell's text, then the report's last three columns.
  void WriteRow(const importer::TImporter& importer, int line, const importer::TImpZoneField& field,
                const std::string& text, const std::string& check, std::string_view action,
                const std::string& message);

  std::string statement_;                                   // the statement file being read
  std::set<std::tuple<std::string, std::string, int>> lines_;  // lines reported so far
};

// The --rejects option of a command: a report when the option was given, nothing otherwise.
class RejectsOption {
 public:
  // Opens the report `path`; an empty path asks for none.
  explicit RejectsOption(const std::string& path);
  // The observer to attach to the run's importer; nullptr without a report.
  importer::ImportObserver* Observer() { return report_ ? &*report_ : nullptr; }
  // Completes the report. With `summary`, a report that holds any line ends the command's messages
  // there with "N lignes ignorées (voir FILE)".
  void Finish(std::ostream* summary);

 private:
  std::optional<RejectsReport> report_;  // the report, when asked for
};

}  // namespace quarvel::cli

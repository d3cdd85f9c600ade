#pragma once
// Shared by the import run tests: an importer with declared levels and fields, a filter and a statement
// written to temporary files, and a run whose records, log lines and progress events are collected.

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "importer/importer.h"
#include "filter_test_support.h"

namespace quarvel::importer::testing {

// What one DoImport produced.
struct RunOutcome {
  impProcessResultStatus status = prsOk;  // the returned status
  std::string statusAction;               // status_action after the run
  std::vector<std::string> records;       // "zone: field=value, ..." for each posted record (non-null values)
  std::vector<std::string> log;           // "log: ..." and "debug: ..." lines
  std::vector<impProgressEventType> events;  // every progress event in order
};

// A zone of the level "sales" found by its header "Label", with label, artist, amount and qte found
// by theirs; every line is a record.
inline constexpr std::string_view kSalesZone = R"(
  <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
    <field name="label" col="auto" ghregex="^Label$"/>
    <field name="artist" col="auto" ghregex="^Artiste$"/>
    <field name="amount" col="auto" ghregex="^Montant$"/>
    <field name="qte" col="auto" ghregex="^Qte$"/>
    <newrec><condition type="always"/></newrec>
  </zone>)";

// "zone: name=value, ..." with ValueToText of every non-null field value.
inline std::string RecordText(const TImpZone& zone) {
  std::string text = zone.fname + ":";
  const FormatSettings settings;
  for (const TImpZoneField* field : zone.fFields) {
    if (IsNull(field->Value)) continue;
    text += fmt::format(" {}={}", field->fFieldDef->fname, ValueToText(field->Value, settings));
  }
  return text;
}

// A filter document with a delimited source and the given zones.
inline std::string CsvFilter(std::string_view zones, std::string_view engine = "fileread") {
  return fmt::format(R"(<filterfile><filter type="csv" delim=";" engine="{}"/><zones>{}</zones></filterfile>)", engine,
                     zones);
}

// An importer (levels "sales" and "other" of DeclaredImporter) with a filter loaded.
class ImportFixture {
 public:
  explicit ImportFixture(std::string_view filterXml) { LoadXml(declared.importer, filterXml); }

  TImporter& importer() { return declared.importer; }

  // Loads `statement` and runs the import, collecting what the callbacks see. `onProgress` may set
  // UserAbort.
  RunOutcome Run(std::string_view statement, bool checkOnly = false,
                 std::function<void(TImporter&, impProgressEventType)> onProgress = {}) {
    const TempFile file(statement, ".csv");
    declared.importer.LoadFile(file.path());
    RunOutcome outcome;
    outcome.status = declared.importer.DoImport(
        checkOnly,
        [&](TImporter&, const std::string& message, bool isDebug) {
          outcome.log.push_back((isDebug ? "debug: " : "log: ") + message);
        },
        [&](TImporter& sender, impProgressEventType pet) {
          outcome.events.push_back(pet);
          if (onProgress) onProgress(sender, pet);
        },
        [&](TImporter&, const TImpZone& zone) { outcome.records.push_back(RecordText(zone)); });
    outcome.statusAction = declared.importer.status_action;
    return outcome;
  }

 private:
  DeclaredImporter declared;
};

// The lines of `log` that start with `prefix`.
inline std::vector<std::string> LinesStartingWith(const std::vector<std::string>& log, std::string_view prefix) {
  std::vector<std::string> lines;
  for (const std::string& line : log) {
    if (line.starts_with(prefix)) lines.push_back(line);
  }
  return lines;
}

}  // namespace quarvel::importer::testing

#pragma once
// The trace of `quarvel explain`: an import observer that turns what the run does on the chosen
// lines into events, each one JSON object (the README lists them), and counts what the summary says.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "importer/format_settings.h"
#include "importer/import_observer.h"

namespace quarvel::analysis {

// Which lines the trace shows.
struct LineSelection {
  std::optional<std::string> tab;  // only the tab of this name; every tab when empty
  std::int32_t first = 0;          // with last: lines first..last (from 1) of each tab; 0 for the default
  std::int32_t last = 0;           // the header lines and the first `dataLines` data lines of each tab
  std::int32_t dataLines = 20;     // data lines shown by default
};

class ExplainTrace final : public importer::ImportObserver {
 public:
  using Emit = std::function<void(const nlohmann::ordered_json& event)>;

  ExplainTrace(LineSelection selection, const importer::FormatSettings& settings, Emit emit);

  // The closing event: lines read, records posted per zone, lines ignored per rule.
  nlohmann::ordered_json Summary() const;

  void FileLoaded(importer::TImporter& importer, const std::string& path) override;
  void TabStarted(importer::TImporter& importer) override;
  void HeaderLine(importer::TImporter& importer) override;
  void ZoneHeaderFound(importer::TImporter& importer, const importer::TImpZone& zone, std::int32_t column,
                       const std::string& cellText) override;
  void FieldHeaderFound(importer::TImporter& importer, const importer::TImpZoneField& field, std::int32_t column,
                        const std::string& cellText) override;
  void HeadersComplete(importer::TImporter& importer) override;
  void ZoneRemoved(importer::TImporter& importer, const importer::TImpZone& zone) override;
  void OptionalFieldOff(importer::TImporter& importer, const importer::TImpZoneField& field) override;
  void HeadersNotFound(importer::TImporter& importer) override;
  void DataLine(importer::TImporter& importer) override;
  void ZoneInactive(importer::TImporter& importer, const importer::TImpZone& zone) override;
  void NewrecCondition(importer::TImporter& importer, const importer::TImpZone& zone,
                       const importer::TImpNewrecCondition& condition, bool holds) override;
  void FieldInactive(importer::TImporter& importer, const importer::TImpZoneField& field) override;
  void FieldRead(importer::TImporter& importer, const importer::FieldReading& reading) override;
  void RecordPosted(importer::TImporter& importer, const importer::TImpZone& zone) override;
  void RecordNotPosted(importer::TImporter& importer, const importer::TImpZone& zone,
                       importer::NotPostedReason reason) override;

 private:
  // Whether events of the current line (or of the tab as a whole, `wholeTab`) are shown.
  bool Shown(const importer::TImporter& importer, bool wholeTab = false) const;
  nlohmann::ordered_json Event(const char* name, const importer::TImporter& importer) const;
  nlohmann::ordered_json Value(const importer::TypedValue& value) const;

  LineSelection selection_;               // the lines shown
  const importer::FormatSettings& settings_;
  Emit emit_;                             // where shown events go
  std::int32_t dataLinesInTab_ = 0;       // data lines met in the current pass
  std::int64_t headerLines_ = 0;          // header lines read in the run
  std::int64_t dataLines_ = 0;            // data lines read in the run
  std::map<std::string, std::int64_t> posted_;  // records posted per zone name
  std::map<std::string, std::int64_t> ignored_; // lines whose check failed, per rule "zone.field check action"
};

}  // namespace quarvel::analysis

// A text file read in parts by several importers with the same filter, each on a core of its own:
// which filters allow it, where a later part may start, and the source the parts share.

#include <algorithm>
#include <utility>

#include "importer/importer.h"

namespace quarvel::importer {

bool TImporter::ShareFile(const TImporter& other) {
  std::unique_ptr<Source> shared = other.fSource ? other.fSource->Share() : nullptr;
  if (!shared) return false;
  fSource = std::move(shared);
  MaxSheetIndex = other.MaxSheetIndex;
  fFileName = other.fFileName;
  fLoadNotice = other.fLoadNotice;
  fRunCounts = TRunCounts{};
  return true;
}

std::int32_t TImporter::LineCount() const { return fSource ? static_cast<std::int32_t>(fSource->MaxLigne() + 1) : 0; }

bool TImporter::CanReadInParts() const {
  if (FileType == ftExcel || Engine != eeMemoryMap || Zones.size() != 1) return false;
  const TImpZone& zone = *Zones.front();
  if (zone.Prog || zone.fParent != nullptr || zone.fLevel->fname == "none") return false;
  const bool carried = std::any_of(zone.fFields.begin(), zone.fFields.end(), [](const TImpZoneField* field) {
    return field->fIsSticky || field->fCheckType == ctChange;
  });
  const bool readsBefore = std::any_of(zone.fNewrecConditions.begin(), zone.fNewrecConditions.end(),
                                       [](const auto& condition) { return condition->fType == nrctChange; });
  return !carried && !readsBefore;
}

std::int32_t TImporter::FindPartStart(std::int32_t from, std::int32_t until) {
  const TCarriedState entry = CarriedState();
  std::int32_t start = -1;
  try {
    SearchHeadersOnly(false);
    if (AllGlobalHeadersFound) {
      const std::int32_t last = std::min(until, MaxLigne);
      for (std::int32_t line = std::max(from, currligne + 1); line <= last; ++line) {
        currligne = line;
        if (RecordSurelyStarts()) {
          start = line;
          break;
        }
      }
    }
  } catch (...) {
    start = -1;  // the run meets the same failure on the same line, and reports it there
  }
  SetCarriedState(entry);
  currligne = -1;
  WorkingOn(nullptr, nullptr);
  return start;
}

bool TImporter::RecordSurelyStarts() {
  // A helper of the newrec field may log: the line's own reading logs it, once.
  const TImporterLogCallback log = std::exchange(OnLog, {});
  bool starts = true;
  try {
    for (const auto& zone : Zones) {
      if (!zone->isvalid || !ZoneIsActive(*zone) || !NewrecRuleHolds(*zone, nullptr)) {
        starts = false;
        break;
      }
    }
  } catch (...) {
    OnLog = log;
    throw;
  }
  OnLog = log;
  WorkingOn(nullptr, nullptr);
  return starts;
}

}  // namespace quarvel::importer

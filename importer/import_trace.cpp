// What the importer tells its observer beyond single events: the trace of one field read, with the
// value after each helper, and the cells of the current line.

#include "importer/importer.h"

namespace quarvel::importer {

// Records how one field was read, for the observer, and lists the cells of the current line.
// BeginReading resets the single fTrace, stores the field, its raw cell text and the value read,
// and points fReading at it. While fReading is set, ApplyHelpersTo goes through
// ApplyHelpersTraced, which appends each helper's result as a step. EndReading clears fReading,
// stores the final value and outcome, and hands the trace to fObserver. Since fTrace is reused,
// only one read is traced at a time. EndReading and NotifyPosting call fObserver directly, so an
// observer must be set before they run.
FieldReading* TImporter::BeginReading(const TImpZoneField& field, const TypedValue& read) {
  fTrace = FieldReading{};
  fTrace.field = &field;
  fTrace.rawText = CellText(field.fStart, field.fLength);
  fTrace.read = read;
  fReading = &fTrace;
  return fReading;
}

void TImporter::EndReading(FieldReading& reading, const TypedValue& value, FieldOutcome outcome) {
  // Cleared first, so helpers applied after this point are no longer traced.
  fReading = nullptr;
  reading.value = value;
  reading.outcome = outcome;
  fObserver->FieldRead(*this, reading);
}

void TImporter::ApplyHelpersTraced(TypedValue& v, impHelpersWhen when, const HelperList* helpers) {
  const HelperContext context{re, fFormatSettings, [this](const std::string& message) { Log(message, false); },
                              fFilterFileName};
  FieldReading& reading = *fReading;
  v = importer::ApplyHelpers(when, helpers, v, context, [&](const TImpHelper& helper, const TypedValue& value) {
    // Each step keeps the helper, the phase and the value after that helper.
    reading.steps.push_back({&helper, when, value});
  });
}

void TImporter::NotifyPosting(const TImpZone& zone, bool handedOver) {
  if (handedOver) {
    fObserver->RecordPosted(*this, zone);
  } else {
    // Any record not handed over is reported with the reason Aborted.
    fObserver->RecordNotPosted(*this, zone, NotPostedReason::Aborted);
  }
}

std::vector<std::pair<std::int32_t, std::string>> TImporter::CurrentLineCells() {
  std::vector<std::pair<std::int32_t, std::string>> cells;
  // Before the first line or past the last, the list is empty.
  if (currligne < 0 || currligne > MaxLigne) return cells;
  const std::int32_t last = fSource->LastColumn(currligne);
  if (FileType == ftFix) {
    // Fixed-width text gives the whole line as one cell from column 1; a line whose last column is
    // 0 gives none.
    if (last > 0) cells.emplace_back(1, CellText(1, last));
    return cells;
  }
  for (std::int32_t column = 1; column <= last; ++column) {
    std::string text = CellText(column, 0);
    // Columns with empty text are left out.
    if (!text.empty()) cells.emplace_back(column, std::move(text));
  }
  return cells;
}

}  // namespace quarvel::importer

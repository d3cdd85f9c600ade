#pragma once
// One statement file read on the caller's thread, its events going straight to the observer.

#include <string>

#include "analysis/analysis_run.h"

namespace quarvel::analysis {

// Loads `path` into `importer` and imports it from the state the importer holds. The observer hears
// of the progress and diagnostics as they come (not of the file's start or end); the records go to
// `records`, handed over when the run ends, also when it ends with an exception, which then goes on.
importer::impProcessResultStatus ReadFileInTurn(importer::TImporter& importer, const std::string& path,
                                                FileRecords& records, const FileReading& reading,
                                                const RunObserver& observer);

}  // namespace quarvel::analysis

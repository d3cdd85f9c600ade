#pragma once
// What both analyses share: the walk over the chosen statement files with one importer, the way a
// run is followed and stopped, and the line that reports a run that did not end well.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "importer/importer.h"

namespace quarvel::app {

// Who follows a run: told of each file as it starts and of the importer's progress, and able to
// ask the run to stop. Every member may be left empty.
struct RunObserver {
  std::function<void(const std::string& path)> fileStarting;  // a file is about to be read
  importer::TImporterProgressCallback progress;               // the importer's progress events
  const std::atomic<bool>* abortRequested = nullptr;          // set to stop the import under way
  importer::ImportObserver* importObserver = nullptr;         // follows the inside of every run
};

// The line shown for a run whose last file ended with `status` (anything but prsOk).
std::string FailureLine(importer::impProcessResultStatus status);

// Loads and imports each file in order with `importer`, the first whose result is not prsOk ending
// the walk; returns the last result. `onHeadersFound` runs when a file's headers are complete,
// before the observer hears of it. Exceptions of the engine reach the caller.
importer::impProcessResultStatus RunFiles(importer::TImporter& importer, const std::vector<std::string>& files,
                                          const std::function<void(importer::TImporter&)>& onHeadersFound,
                                          const importer::TImporterPostCallback& post, const RunObserver& observer);

}  // namespace quarvel::app

#pragma once
// What both analyses share: the walk over the chosen statement files with one importer, the way a
// run is followed and stopped, and the line that reports a run that did not end well.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "importer/importer.h"

namespace quarvel::analysis {

// Who follows a run: told of each file as it starts, of the importer's progress and diagnostics,
// and able to ask the run to stop. Every member may be left empty.
struct RunObserver {
  // the file `path`, number `index` (from 1) of `count`, is about to be read
  std::function<void(std::size_t index, std::size_t count, const std::string& path)> fileStarting;
  importer::TImporterProgressCallback progress;       // the importer's progress events
  importer::TImporterLogCallback log;                 // the importer's diagnostics; none are built when empty
  const std::atomic<bool>* abortRequested = nullptr;  // set to stop the import under way
  importer::ImportObserver* importObserver = nullptr;  // follows the inside of every run
};

// The line shown for a run whose last file ended with `status` (anything but prsOk).
std::string FailureLine(importer::impProcessResultStatus status);

// How an analysis finds the zone fields it reads.
struct FieldBinding {
  std::function<void(const importer::TImporter&)> bind;  // looks the zone fields up in the importer
  bool atFileStart = false;  // also as each file's import starts, not only when its headers are found
};

// Loads and imports each file in order with `importer`, the first whose result is not prsOk ending
// the walk; returns the last result. The binding runs when a file's headers are complete, before
// the observer hears of it, and as asked before each import. Exceptions of the engine reach the
// caller.
importer::impProcessResultStatus RunFiles(importer::TImporter& importer, const std::vector<std::string>& files,
                                          const FieldBinding& binding, const importer::TImporterPostCallback& post,
                                          const RunObserver& observer);

}  // namespace quarvel::analysis

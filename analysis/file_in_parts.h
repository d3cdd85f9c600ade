#pragma once
// One big text statement read by importers on two cores at once, with the results of a reading by
// one importer.

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/analysis_run.h"

namespace quarvel::analysis {

// The smallest statement worth reading in two parts: below it, starting a second importer costs
// about what it saves.
inline constexpr std::uintmax_t kPartsMinimumBytes = std::uintmax_t{1} << 20;

// Whether RunFiles may read `files` in parts: one file of at least kPartsMinimumBytes, two jobs or
// more, keepers that join parts, no import observer and no check only. The filter decides too
// (TImporter::CanReadInParts).
bool MayReadInParts(const std::vector<StatementFile>& files, const FileReading& reading, const RunObserver& observer);

// Reads `file` as RunFiles reads it alone, with `first`, an importer of its filter that CanReadInParts,
// and a second one. The first loads the file, its lines indexed on both cores; the second, sharing
// the mapping and the index, searches the headers and finds the first data line past the middle on
// which a new record surely starts, and reads from there to the end while the first reads up to
// it. A core done with its part while the other's still has many lines to go takes the end of it
// over, from a line where a new record surely starts, in the share of the lines that lets both end
// together at the speed each has shown: the file is then read in three parts or more. When a part
// does not end where the next starts (an error, an abort, a check that ends the tab or the run
// before it), it reads on to the end as alone, and what the parts after it read is dropped. The
// records of the parts go to one keeper in file order, their log lines too, the status of the last
// part that counts ending the file: the observer hears what a reading by one importer tells, the
// progress counting the lines of every part. The caller's thread only follows the reading and passes
// an abort on.
importer::impProcessResultStatus ReadFileInParts(std::unique_ptr<importer::TImporter> first, const StatementFile& file,
                                                 const FileReading& reading, const RunObserver& observer);

}  // namespace quarvel::analysis

#pragma once
// Several statement files read at once, with the results of a reading in turn.

#include <string>
#include <vector>

#include "analysis/analysis_run.h"

namespace quarvel::analysis {

// RunFiles with reading.jobs threads, each with an importer of its own per filter; the caller's
// thread hands the files over in order.
//
// A file's run depends on the files before it only through the carried state of its filter's
// importer: the zone start columns that header searches found, and the last values that post
// scripts may read. Each thread loads its file, waits for the zone starts that the header searches
// of the previous file with the same filter leave (they read only the top of each tab), searches its
// own headers and passes them on, then reads its data. When the file is handed over, the state it assumed is checked against the state that the
// files before it really left: a header search that a sheet switch made in the middle of a file, or
// a post script that read a value of the previous file, can make them differ, and the file is then
// read again, in turn, from the right state. Once a post script has read a value of the previous
// file, the files left are all read in turn. A file read again is read on a thread of its own too:
// the caller's thread only ever follows the reading, and passes an abort request on.
importer::impProcessResultStatus ReadFilesAtOnce(const std::vector<StatementFile>& files, const FileReading& reading,
                                                 const RunObserver& observer);

}  // namespace quarvel::analysis

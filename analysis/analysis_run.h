#pragma once
// What the analyses and the import command share: the walk over the chosen statement files, in turn
// or several at once, the way a run is followed and stopped, and the line that reports a run that did
// not end well.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/abort_request.h"
#include "importer/importer.h"

namespace quarvel::analysis {

// What a reader of files keeps of one file's records. It is filled on the thread that reads the file
// and handed over on the caller's thread, in file order, so that results do not depend on how many
// files are read at once.
class FileRecords {
 public:
  virtual ~FileRecords() = default;
  // Looks up the zone fields it reads in `importer`, the one reading the file.
  virtual void Bind(const importer::TImporter& importer) = 0;
  // Takes the record of `zone` that `importer` posts.
  virtual void Post(const importer::TImporter& importer, const importer::TImpZone& zone) = 0;
  // The file's run on `importer` has ended (also with an error): called on the thread that read the
  // file, before Deliver, while the importer still holds what the run went through.
  virtual void Ended(const importer::TImporter& /*importer*/) {}
  // Hands what it kept over, on the caller's thread; called once, when the file's run has ended
  // (also when it ended with an error).
  virtual void Deliver() = 0;
  // Takes what `later`, a keeper made by the same FileReading, kept of the part of the same file that
  // follows this keeper's part, as if it had come here after this keeper's own records: one Deliver
  // then hands the whole file over. Called on the caller's thread, once both parts' runs have ended.
  // Only for readings that set joinParts.
  virtual void Join(FileRecords& later);
  // The lines to log (not debug) about the file once its records are handed over; none by default.
  virtual std::vector<std::string> Notices() const { return {}; }
};

// A statement file and the filter file it is read with.
struct StatementFile {
  std::string path;    // the statement file
  std::string filter;  // the filter file that reads it
};

// `paths`, in the same order, each read with `filter`.
std::vector<StatementFile> WithFilter(const std::vector<std::string>& paths, const std::string& filter);

// Where a file's records go as its reading posts them.
enum class RecordsFlow {
  Direct,     // the file is read on the caller's thread: each record may be handed over as it comes
  FirstPart,  // the first part of the run's only file, read on another thread: what nothing but the
              // caller's thread reads after the hand-over may take each record as it comes
  Kept,       // kept until handed over on the caller's thread
};

// How the files of a run are read.
struct FileReading {
  // A new importer with the reader's levels and fields declared and the filter file `filter` loaded.
  // Called on the caller's thread only, before any file is read: for each filter of the run in the
  // order first met, once per file read at the same time, and for one big statement read in parts,
  // once per part that may be taken over.
  std::function<std::unique_ptr<importer::TImporter>(const std::string& filter)> newImporter;
  // A new keeper of one file's records, `flow` telling where they may go as they come. May be called
  // from any thread.
  std::function<std::unique_ptr<FileRecords>(RecordsFlow flow)> newRecords;
  bool bindAtFileStart = false;  // Bind also as each file's import starts, not only when its headers are found
  bool checkOnly = false;        // each file's run stops as soon as the headers of a tab are found
  std::size_t jobs = 1;          // how many files may be read at once
  // The keepers can join the parts of one file (FileRecords::Join): with two jobs or more, one big
  // text statement read alone may then be read in two parts at once (see ReadFileInParts). Both parts'
  // records are then kept until the file ends: a reading that hands records over as they come (the
  // dump of `import`) leaves it unset.
  bool joinParts = false;
};

// How often the caller's thread shows the progress of files read on other threads.
inline constexpr auto kProgressEvery = std::chrono::milliseconds(50);

// Who follows a run: told of each file as it starts and ends, of the importer's progress and
// diagnostics, and able to ask the run to stop. Every member may be left empty; all are called on
// the caller's thread.
struct RunObserver {
  // the file `path`, number `index` (from 1) of `count`, is about to be read
  std::function<void(std::size_t index, std::size_t count, const std::string& path)> fileStarting;
  // the file `path` ended with `status` and `statusAction`, its records handed over
  std::function<void(const std::string& path, importer::impProcessResultStatus status,
                     const std::string& statusAction)>
      fileEnded;
  importer::TImporterProgressCallback progress;       // the importer's progress events
  importer::TImporterLogCallback log;                 // the importer's diagnostics; none are built when empty
  AbortRequest* abort = nullptr;                      // stops the imports under way when requested
  importer::ImportObserver* importObserver = nullptr;  // follows the inside of every run; files then go in turn
  // The caller's thread only follows the run: every file is read on another thread, also one file
  // with one job, so that the caller stays free to serve its user (an Abort click while a post script
  // runs). Not with an import observer.
  bool callerFollowsOnly = false;
};

// The line shown for a run whose last file ended with `status` (anything but prsOk).
std::string FailureLine(importer::impProcessResultStatus status);

// Hands the records of a file over on the caller's thread, then logs their notices to the observer
// with `importer` as the sender: after the file's own log lines, in file order however many files
// are read at once.
void DeliverRecords(FileRecords& records, importer::TImporter& importer, const RunObserver& observer);

// Reads `files` in order, each with its filter, the first whose result is not prsOk ending the walk,
// and returns the last result. One importer per filter reads that filter's files in turn: each file
// starts from the state that the files before it with the same filter leave (zone start columns,
// values read by post scripts). Each file's records go to a keeper of their own, handed over in file
// order. An abort request ends the imports under way, also inside a post script, and the walk with
// prsUserAbort. With more than one job (or callerFollowsOnly) and no import observer, the files are
// read on other threads, several at once, each from that same state: the events reach the observer in
// the same order, and the results are those of a reading in turn. One big text statement read alone
// may be read in two parts at once (ReadFileInParts), with the results of a reading by one importer.
// Exceptions of the engine reach the caller after the records of the files before, and of the file
// itself, were handed over.
importer::impProcessResultStatus RunFiles(const std::vector<StatementFile>& files, const FileReading& reading,
                                          const RunObserver& observer);

// The number of files read at once by default: the number of cores.
std::size_t DefaultJobs();

}  // namespace quarvel::analysis

#include "analysis/analysis_run.h"

#include <stdexcept>
#include <thread>

#include "analysis/file_in_parts.h"
#include "analysis/file_in_turn.h"
#include "analysis/file_pipeline.h"
#include "analysis/run_filters.h"

namespace quarvel::analysis {

using importer::impProcessResultStatus;

std::string FailureLine(impProcessResultStatus status) {
  switch (status) {
    case importer::prsUserAbort: return "Interruption utilisateur";
    case importer::prsHeadersNotFound: return "En-têtes non trouvés";
    case importer::prsFatalError: return "Erreur fatale";
    case importer::prsNothingImported: return "Rien n'a été importé";
    case importer::prsOk: break;
  }
  return "Ok";
}

void DeliverRecords(FileRecords& records, importer::TImporter& importer, const RunObserver& observer) {
  records.Deliver();
  if (!observer.log) return;
  for (const std::string& notice : records.Notices()) observer.log(importer, notice, false);
}

std::size_t DefaultJobs() { return std::max(1U, std::thread::hardware_concurrency()); }

std::vector<StatementFile> WithFilter(const std::vector<std::string>& paths, const std::string& filter) {
  std::vector<StatementFile> files;
  for (const std::string& path : paths) files.push_back({path, filter});
  return files;
}

void FileRecords::Join(FileRecords&) {
  throw std::logic_error("FileRecords::Join: this keeper cannot join the parts of a file");
}

impProcessResultStatus RunFiles(const std::vector<StatementFile>& files, const FileReading& reading,
                                const RunObserver& observer) {
  // A big statement read alone, by a filter that allows it, is read in two parts at once; the
  // importer made to ask the filter serves the reading in turn otherwise.
  std::unique_ptr<importer::TImporter> first;
  if (MayReadInParts(files, reading, observer)) {
    first = reading.newImporter(files.front().filter);
    if (first->CanReadInParts()) return ReadFileInParts(std::move(first), files.front(), reading, observer);
  }
  // An import observer follows one importer through every file: it needs the files in turn.
  const bool elsewhere = observer.callerFollowsOnly ? !files.empty() : reading.jobs > 1 && files.size() > 1;
  if (elsewhere && observer.importObserver == nullptr) {
    return ReadFilesAtOnce(files, reading, observer);
  }
  // Every filter is loaded before any file is read, so that a faulty one ends the run first.
  const RunFilters filters(files);
  std::vector<std::unique_ptr<importer::TImporter>> importers;
  for (const std::string& filter : filters.filters) {
    importers.push_back(first ? std::move(first) : reading.newImporter(filter));
    importers.back()->SetObserver(observer.importObserver);
  }
  impProcessResultStatus result = importer::prsOk;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& path = files[i].path;
    importer::TImporter& importer = *importers[filters.ofFile[i]];
    if (observer.fileStarting) observer.fileStarting(i + 1, files.size(), path);
    const std::unique_ptr<FileRecords> records = reading.newRecords(RecordsFlow::Direct);
    result = ReadFileInTurn(importer, path, *records, reading, observer);
    if (observer.fileEnded) observer.fileEnded(path, result, importer.status_action);
    if (result != importer::prsOk) break;
  }
  return result;
}

}  // namespace quarvel::analysis

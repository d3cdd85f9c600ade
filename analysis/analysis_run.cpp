#include "analysis/analysis_run.h"

#include <thread>

#include "analysis/file_in_turn.h"
#include "analysis/file_pipeline.h"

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

std::size_t DefaultJobs() { return std::max(1U, std::thread::hardware_concurrency()); }

impProcessResultStatus RunFiles(const std::vector<std::string>& files, const FileReading& reading,
                                const RunObserver& observer) {
  // An import observer follows one importer through every file: it needs the files in turn.
  const bool elsewhere = observer.callerFollowsOnly ? !files.empty() : reading.jobs > 1 && files.size() > 1;
  if (elsewhere && observer.importObserver == nullptr) {
    return ReadFilesAtOnce(files, reading, observer);
  }
  const std::unique_ptr<importer::TImporter> importer = reading.newImporter();
  importer->SetObserver(observer.importObserver);
  impProcessResultStatus result = importer::prsOk;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& path = files[i];
    if (observer.fileStarting) observer.fileStarting(i + 1, files.size(), path);
    const std::unique_ptr<FileRecords> records = reading.newRecords(true);
    result = ReadFileInTurn(*importer, path, *records, reading, observer);
    if (observer.fileEnded) observer.fileEnded(path, result, importer->status_action);
    if (result != importer::prsOk) break;
  }
  return result;
}

}  // namespace quarvel::analysis

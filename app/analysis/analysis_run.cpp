/*
 * Runs statement files one after another through a single importer, and turns a final status into
 * the French line shown for it. In RunFiles, each file's progress callback first gives the caller
 * the headers-found event, then passes every event to the observer. It also turns a raised abort
 * flag into the importer's UserAbort. The walk stops at the first file that does not end with
 * prsOk.
 */
#include "app/analysis/analysis_run.h"

namespace quarvel::app {

using importer::impProcessResultStatus;
using importer::TImporter;

std::string FailureLine(impProcessResultStatus status) {
  switch (status) {
    case importer::prsUserAbort: return "Interruption utilisateur";
    case importer::prsHeadersNotFound: return "En-têtes non trouvés";
    case importer::prsFatalError: return "Erreur fatale";
    case importer::prsNothingImported: return "Rien n'a été importé";
    case importer::prsOk: break;
  }
  // prsOk, and any status the switch does not name, give "Ok".
  return "Ok";
}

impProcessResultStatus RunFiles(TImporter& importer, const std::vector<std::string>& files,
                                const std::function<void(TImporter&)>& onHeadersFound,
                                const importer::TImporterPostCallback& post, const RunObserver& observer) {
  const auto progress = [&](TImporter& sender, importer::impProgressEventType pet) {
    if (pet == importer::petHeadersFound && onHeadersFound) onHeadersFound(sender);
    if (observer.progress) observer.progress(sender, pet);
    // The flag is checked on every progress event, so an abort takes effect at the importer's next
    // event.
    if (observer.abortRequested != nullptr && observer.abortRequested->load()) sender.UserAbort = true;
  };
  impProcessResultStatus result = importer::prsOk;
  importer.SetObserver(observer.importObserver);
  for (const std::string& path : files) {
    if (observer.fileStarting) observer.fileStarting(path);
    importer.LoadFile(path);
    result = importer.DoImport(false, {}, progress, post);
    // The files after a failed one are never loaded.
    if (result != importer::prsOk) break;
  }
  return result;
}

}  // namespace quarvel::app

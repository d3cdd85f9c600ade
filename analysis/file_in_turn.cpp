/*
 * Reads one file on the caller's thread. Each record the import posts goes to `records`, which are
 * bound when headers are found, or at file start if the reading asks. Records are ended and
 * delivered whether the import returns or throws.
 */
#include "analysis/file_in_turn.h"

namespace quarvel::analysis {

using importer::TImporter;

importer::impProcessResultStatus ReadFileInTurn(TImporter& importer, const std::string& path, FileRecords& records,
                                                const FileReading& reading, const RunObserver& observer) {
  const auto progress = [&](TImporter& sender, importer::impProgressEventType pet) {
    if (pet == importer::petHeadersFound) records.Bind(sender);
    if (observer.progress) observer.progress(sender, pet);
    // Checked on every progress event, so an abort stops the import at its next event.
    if (observer.abort != nullptr && observer.abort->Requested()) sender.UserAbort = true;
  };
  const auto post = [&records](TImporter& sender, const importer::TImpZone& zone) { records.Post(sender, zone); };
  importer::impProcessResultStatus status = importer::prsOk;
  try {
    importer.LoadFile(path);
    if (reading.bindAtFileStart) records.Bind(importer);
    const AbortRequest::Running running(observer.abort, importer);
    status = importer.DoImport(reading.checkOnly, observer.log, progress, post);
  } catch (...) {
    // Records posted before the failure still reach the observer before the exception goes on.
    records.Ended(importer);
    DeliverRecords(records, importer, observer);
    throw;
  }
  records.Ended(importer);
  DeliverRecords(records, importer, observer);
  return status;
}

}  // namespace quarvel::analysis

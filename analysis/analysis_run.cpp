#include "analysis/analysis_run.h"

namespace quarvel::analysis {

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
  return "Ok";
}

impProcessResultStatus RunFiles(TImporter& importer, const std::vector<std::string>& files,
                                const FieldBinding& binding, const importer::TImporterPostCallback& post,
                                const RunObserver& observer) {
  const auto progress = [&](TImporter& sender, importer::impProgressEventType pet) {
    if (pet == importer::petHeadersFound && binding.bind) binding.bind(sender);
    if (observer.progress) observer.progress(sender, pet);
    if (observer.abortRequested != nullptr && observer.abortRequested->load()) sender.UserAbort = true;
  };
  impProcessResultStatus result = importer::prsOk;
  importer.SetObserver(observer.importObserver);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& path = files[i];
    if (observer.fileStarting) observer.fileStarting(i + 1, files.size(), path);
    importer.LoadFile(path);
    if (binding.atFileStart && binding.bind) binding.bind(importer);
    result = importer.DoImport(false, observer.log, progress, post);
    if (result != importer::prsOk) break;
  }
  return result;
}

}  // namespace quarvel::analysis

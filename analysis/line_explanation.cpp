#include "analysis/line_explanation.h"

#include "analysis/explain_trace.h"

namespace quarvel::analysis {

LineExplanation ExplainLine(const std::string& file, std::int32_t line, const std::string& filterPath,
                            const FieldDeclarer& declare, const importer::FormatSettings& settings,
                            const ExplainFollowing& following) {
  importer::TImporter importer(settings);
  declare(importer);
  importer.LoadFilter(filterPath);

  LineExplanation explanation{{}, importer::prsOk};
  // Whole-tab events (the tab, the end of the header search) come with the line the run is on:
  // only those of the chosen line are kept.
  const ExplainTrace::Emit keep = [&](const nlohmann::ordered_json& event) {
    if (event.contains("line") && event["line"].get<std::int32_t>() == line) explanation.events.push_back(event);
  };
  ExplainTrace trace(LineSelection{{}, line, line}, settings, keep);
  importer.SetObserver(&trace);
  importer.LoadFile(file);
  const auto progress = [&following](importer::TImporter& sender, importer::impProgressEventType pet) {
    if (following.progress) following.progress(sender, pet);
    if (following.abort != nullptr && following.abort->Requested()) sender.UserAbort = true;
  };
  const AbortRequest::Running running(following.abort, importer);
  explanation.status = importer.DoImport(false, {}, progress, {});
  return explanation;
}

}  // namespace quarvel::analysis

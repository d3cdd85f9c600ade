#pragma once
// How one line of a statement file is read: the import of the file with an analysis's filter and
// declarations, followed by the explain trace for that line alone.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/abort_request.h"
#include "importer/format_settings.h"
#include "importer/importer.h"

namespace quarvel::analysis {

// Declares the levels and fields an analysis reads, before its filter is loaded.
using FieldDeclarer = std::function<void(importer::TImporter&)>;

// What the trace saw on the line.
struct LineExplanation {
  std::vector<nlohmann::ordered_json> events;  // the events of the line, in their order
  importer::impProcessResultStatus status;     // how the import of the file ended
};

// Who follows the import of an explanation, on the thread that runs it; either may be left empty.
struct ExplainFollowing {
  importer::TImporterProgressCallback progress;  // the importer's progress events
  AbortRequest* abort = nullptr;                 // stops the import when requested
};

// Imports `file` (its line `line`, from 1, traced) with the filter file `filterPath` after `declare`.
// Nothing is kept of the records posted but the trace. Errors of the engine reach the caller.
LineExplanation ExplainLine(const std::string& file, std::int32_t line, const std::string& filterPath,
                            const FieldDeclarer& declare, const importer::FormatSettings& settings,
                            const ExplainFollowing& following = {});

}  // namespace quarvel::analysis

#pragma once
// How one line of a statement file is read: the import of the file with an analysis's filter and
// declarations, followed by the explain trace for that line alone.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

// Imports `file` (its line `line`, from 1, traced) with the filter file `filterPath` after `declare`.
// Nothing is kept of the records posted but the trace. Errors of the engine reach the caller.
LineExplanation ExplainLine(const std::string& file, std::int32_t line, const std::string& filterPath,
                            const FieldDeclarer& declare, const importer::FormatSettings& settings);

}  // namespace quarvel::analysis

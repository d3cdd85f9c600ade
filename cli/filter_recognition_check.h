#pragma once
// What `quarvel check` says about which statements its filters recognise: in a folder of filters,
// each filter that can recognise none; with --sample, each sample that no filter recognises, and each
// sample that several filters of the folder recognise (only the first in name order reads it).

#include <iosfwd>
#include <string>
#include <vector>

#include "importer/format_settings.h"

namespace quarvel::cli {

// Writes one finding per line on `out` about `filters` (the loadable filters of the check, in name
// order; `folder` when they are those of a folder) and `samples`, each filter loaded with the
// declarations of `analysis` ("" for none, as `check` does). Returns whether there was a finding.
bool CheckRecognition(const std::vector<std::string>& filters, bool folder, const std::string& analysis,
                      const std::vector<std::string>& samples, const importer::FormatSettings& settings,
                      std::ostream& out);

}  // namespace quarvel::cli

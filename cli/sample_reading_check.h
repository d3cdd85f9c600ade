#pragma once
// What `quarvel check --sample` says about how a filter reads a statement: what the text engines note
// as they open it (a file not read as UTF-8, quoted fields across lines, a quote never closed,
// fixed-width positions that count bytes), one line "STATEMENT:LINE: message" each.

#include <iosfwd>
#include <string>

#include "importer/format_settings.h"

namespace quarvel::cli {

// Opens `sample` with `filter` (loaded with the declarations of `analysis`, "" for none, as `check`
// does) and writes its notes on `out`; returns whether there was any.
bool CheckSampleReading(const std::string& filter, const std::string& analysis, const std::string& sample,
                        const importer::FormatSettings& settings, std::ostream& out);

}  // namespace quarvel::cli

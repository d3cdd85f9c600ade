#pragma once
// The filters of a run, each once, and the one that reads each file: what the readers of files keep
// an importer and a carried state for.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "analysis/analysis_run.h"

namespace quarvel::analysis {

struct RunFilters {
  std::vector<std::string> filters;  // every filter of the run, in the order first met
  std::vector<std::size_t> ofFile;   // per file, the index of its filter in `filters`

  explicit RunFilters(const std::vector<StatementFile>& files) {
    for (const StatementFile& file : files) {
      const auto known = std::find(filters.begin(), filters.end(), file.filter);
      ofFile.push_back(static_cast<std::size_t>(known - filters.begin()));
      if (known == filters.end()) filters.push_back(file.filter);
    }
  }
};

}  // namespace quarvel::analysis

#pragma once
// The statements of an analysis run and the filter each is read with, from --filter: a filter file
// reads every statement; in a folder of filters, each statement is read by the first filter, in name
// order, that recognises it, and a statement that none recognises is told and left out.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "analysis/analysis_run.h"
#include "analysis/filter_choice.h"
#include "importer/format_settings.h"

namespace quarvel::cli {

// What a run reads.
struct StatementPlan {
  std::vector<analysis::StatementFile> files;   // the statements read, in the order given, with their filter
  std::vector<analysis::FilterChoice> choices;  // in a folder of filters, the choice made for every statement
  bool someLeftOut = false;                     // a statement is not read: no filter recognised it
};

// The plan of a run over `statements` with `filter` (a file, or a folder of filters, each loaded
// after `declare`). Each statement that no filter of a folder recognises is told on `err` as
// analysis::UnrecognisedLines gives it.
StatementPlan PlanStatements(const std::string& filter, const std::vector<std::string>& statements,
                             const importer::FormatSettings& settings,
                             const std::function<void(importer::TImporter&)>& declare, std::ostream& err);

}  // namespace quarvel::cli

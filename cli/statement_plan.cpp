/*
 * Builds a StatementPlan. A filter that is not a folder is paired with every statement; a folder
 * makes a FilterChooser pick a filter per statement, records each choice and reports every
 * statement left without one.
 */
#include "cli/statement_plan.h"

#include <filesystem>
#include <ostream>
#include <system_error>

namespace quarvel::cli {

StatementPlan PlanStatements(const std::string& filter, const std::vector<std::string>& statements,
                             const importer::FormatSettings& settings,
                             const std::function<void(importer::TImporter&)>& declare, std::ostream& err) {
  StatementPlan plan;
  std::error_code ignored;
  // A path that cannot be queried counts as not a directory, so it is taken as a filter file.
  if (!std::filesystem::is_directory(filter, ignored)) {
    plan.files = analysis::WithFilter(statements, filter);
    return plan;
  }
  analysis::FilterChooser chooser(analysis::FiltersInFolder(filter), settings,
                                  [&declare](importer::TImporter& importer, const std::string&) { declare(importer); });
  for (const std::string& statement : statements) {
    plan.choices.push_back(chooser.Choose(statement));
    // An empty filter name marks a statement that no filter recognised.
    if (!plan.choices.back().filter.empty()) continue;
    plan.someLeftOut = true;
    for (const std::string& line : analysis::UnrecognisedLines(plan.choices.back())) err << line << '\n';
  }
  // Built from the choices, so a statement left out has no entry in files.
  plan.files = analysis::ChosenFiles(plan.choices);
  return plan;
}

}  // namespace quarvel::cli

/*
 * Turns an analysis's declared fields into the lint's declarations, and declares them on an
 * importer before a filter is studied. It also chooses how the load treats names the analysis does
 * not declare.
 */
#include "cli/filter_declarations.h"

#include <string>

#include "analysis/declarations.h"

namespace quarvel::cli {

importer::AnalysisDeclarations LintDeclarations(std::string_view analysis) {
  importer::AnalysisDeclarations declarations{std::string(analysis), {}};
  for (const analysis::DeclaredField& field : analysis::AnalysisFields(analysis)) {
    declarations.fields.push_back({std::string(field.level), std::string(field.name), field.required});
  }
  return declarations;
}

void DeclareForStudy(importer::TImporter& importer, std::string_view analysis) {
  const auto fields = analysis::AnalysisFields(analysis);
  analysis::DeclareFields(importer, fields);
  // No fields means an empty or unknown analysis name, so the load may also create the levels its
  // zones name.
  importer.SetUndeclaredNames(fields.empty() ? importer::UndeclaredNames::DeclareLevelsAndFields
                                             : importer::UndeclaredNames::DeclareFields);
}

}  // namespace quarvel::cli

// `quarvel check FILTER [--for tous-labels|un-label]`: loads the filter as an analysis would, then
// prints one line per finding of the lint, "FILTER:LINE: message". Exit 0 when clean, 1 with
// findings, 2 when the filter does not load.

#include <memory>
#include <string>

#include "cli/filter_declarations.h"
#include "cli/subcommands.h"
#include "importer/filter_check.h"
#include "importer/importer.h"

namespace quarvel::cli {

namespace {

struct CheckOptions {
  std::string filter;    // the filter file
  std::string analysis;  // "tous-labels", "un-label", or empty for none
};

void RunCheck(const CheckOptions& options, CliContext& context) {
  const auto fields = AnalysisFields(options.analysis);
  importer::TImporter importer(context.settings);
  DeclareForFilter(importer, options.filter, fields);
  importer.LoadFilter(options.filter);

  const importer::AnalysisDeclarations analysis = LintDeclarations(options.analysis, fields);
  const auto findings = importer::CheckFilter(options.filter, options.analysis.empty() ? nullptr : &analysis);
  for (const importer::FilterFinding& finding : findings) {
    context.out << options.filter << ':' << finding.line << ": " << finding.message << '\n';
  }
  context.exitStatus = findings.empty() ? kExitOk : kExitRunFailed;
}

}  // namespace

Subcommand AddCheckCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "check", "vérifie un fichier filtre : ce qu'il accepte sans rien dire mais qui est presque toujours une erreur");
  auto options = std::make_shared<CheckOptions>();
  command->add_option("FILTER", options->filter, "le fichier filtre")->required();
  command->add_option("--for", options->analysis, "l'analyse à laquelle le filtre est destiné")
      ->check(CLI::IsMember({"tous-labels", "un-label"}));
  return {command, [options](CliContext& context) { RunCheck(*options, context); }};
}

}  // namespace quarvel::cli

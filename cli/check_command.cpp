// `quarvel check FILTER [--for tous-labels|un-label] [--sample FILE]...`: loads the filter as an
// analysis would, then prints one line per finding of the lint, "FILTER:LINE: message", and what the
// filter's engine notes as it opens each sample (see sample_reading_check.h). Exit 0 when clean, 1
// with findings, 2 when the filter does not load.

#include <memory>
#include <string>
#include <vector>

#include "cli/filter_declarations.h"
#include "cli/sample_reading_check.h"
#include "cli/statement_files.h"
#include "cli/subcommands.h"
#include "importer/filter_check.h"
#include "importer/importer.h"

namespace quarvel::cli {

namespace {

struct CheckOptions {
  std::string filter;    // the filter file
  std::string analysis;  // "tous-labels", "un-label", or empty for none
  std::vector<std::string> samples;  // statements to open with the filter
};

void RunCheck(const CheckOptions& options, CliContext& context) {
  RequireStatementFiles(options.samples);
  const auto fields = AnalysisFields(options.analysis);
  importer::TImporter importer(context.settings);
  DeclareForFilter(importer, options.filter, fields);
  importer.LoadFilter(options.filter);

  const importer::AnalysisDeclarations analysis = LintDeclarations(options.analysis, fields);
  const auto findings = importer::CheckFilter(options.filter, options.analysis.empty() ? nullptr : &analysis);
  for (const importer::FilterFinding& finding : findings) {
    context.out << options.filter << ':' << finding.line << ": " << finding.message << '\n';
  }
  bool noted = false;
  for (const std::string& sample : options.samples) {
    noted = CheckSampleReading(options.filter, options.analysis, sample, context.settings, context.out) || noted;
  }
  context.exitStatus = findings.empty() && !noted ? kExitOk : kExitRunFailed;
}

}  // namespace

Subcommand AddCheckCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "check", "vérifie un fichier filtre : ce qu'il accepte sans rien dire mais qui est presque toujours une erreur");
  auto options = std::make_shared<CheckOptions>();
  command->add_option("FILTER", options->filter, "le fichier filtre")->required();
  command->add_option("--for", options->analysis, "l'analyse à laquelle le filtre est destiné")
      ->check(CLI::IsMember({"tous-labels", "un-label"}));
  command->add_option("--sample", options->samples,
                      "ouvre ce relevé avec le filtre : dit ce que sa lecture a de particulier (encodage, guillemets, "
                      "positions en octets)")
      ->allow_extra_args(false);
  return {command, [options](CliContext& context) { RunCheck(*options, context); }};
}

}  // namespace quarvel::cli

// `quarvel check FILTER [--for tous-labels|un-label] [--sample FILE]...`: loads the filter as an
// analysis would, then prints one line per finding of the lint, "FILTER:LINE: message". FILTER may
// be a folder: every filter of it is checked. With samples, the filters are tried on them (see
// filter_recognition_check.h), and a single filter tells what its engine notes as it opens each
// sample (see sample_reading_check.h). Exit 0 when clean, 1 with findings, 2 when a filter does not
// load.

#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "analysis/filter_choice.h"
#include "cli/filter_declarations.h"
#include "cli/filter_recognition_check.h"
#include "cli/sample_reading_check.h"
#include "cli/statement_files.h"
#include "cli/subcommands.h"
#include "importer/filter_check.h"
#include "importer/importer.h"

namespace quarvel::cli {

namespace {

struct CheckOptions {
  std::string filter;                // the filter file, or a folder of filters
  std::string analysis;              // "tous-labels", "un-label", or empty for none
  std::vector<std::string> samples;  // statements to try the filters on
};

// Prints the findings of the lint of `filter`; returns whether there was any. Raises when the filter
// does not load.
bool LintFilter(const std::string& filter, const CheckOptions& options, CliContext& context) {
  importer::TImporter importer(context.settings);
  DeclareForStudy(importer, options.analysis);
  const importer::SeenElement seen = importer.LoadFilter(filter);

  const importer::AnalysisDeclarations analysis = LintDeclarations(options.analysis);
  const auto findings = importer::CheckFilter(seen, options.analysis.empty() ? nullptr : &analysis);
  for (const importer::FilterFinding& finding : findings) {
    context.out << filter << ':' << finding.line << ": " << finding.message << '\n';
  }
  return !findings.empty();
}

void RunCheck(const CheckOptions& options, CliContext& context) {
  RequireStatementFiles(options.samples);
  std::error_code ignored;
  const bool folder = std::filesystem::is_directory(options.filter, ignored);
  // In a folder, a filter that does not load is told and the others are checked all the same.
  std::vector<std::string> loaded;
  bool findings = false;
  bool unloaded = false;
  for (const std::string& filter : folder ? analysis::FiltersInFolder(options.filter) : std::vector{options.filter}) {
    try {
      findings = LintFilter(filter, options, context) || findings;
      loaded.push_back(filter);
    } catch (const std::exception& e) {
      if (!folder) throw;
      context.err << "erreur : " << analysis::NamingFilter(filter, e.what()) << '\n';
      unloaded = true;
    }
  }
  findings = CheckRecognition(loaded, folder, options.analysis, options.samples, context.settings, context.out) ||
             findings;
  if (!folder) {
    for (const std::string& sample : options.samples) {
      findings = CheckSampleReading(options.filter, options.analysis, sample, context.settings, context.out) || findings;
    }
  }
  context.exitStatus = unloaded ? kExitError : findings ? kExitRunFailed : kExitOk;
}

}  // namespace

Subcommand AddCheckCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "check", "vérifie un fichier filtre : ce qu'il accepte sans rien dire mais qui est presque toujours une erreur");
  auto options = std::make_shared<CheckOptions>();
  command->add_option("FILTER", options->filter, "le fichier filtre, ou un dossier de filtres")->required();
  command->add_option("--for", options->analysis, "l'analyse à laquelle le filtre est destiné")
      ->check(CLI::IsMember({"tous-labels", "un-label"}));
  command->add_option("--sample", options->samples,
                      "essaie les filtres sur ce relevé : dit s'il n'est reconnu par aucun, ou par plusieurs filtres d'un "
                      "dossier")
      ->allow_extra_args(false);
  return {command, [options](CliContext& context) { RunCheck(*options, context); }};
}

}  // namespace quarvel::cli

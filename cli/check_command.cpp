// `quarvel check FILTER [--for tous-labels|un-label] [--sample STATEMENT]`: loads the filter as an
// analysis would, then prints one line per finding of the lint, "FILTER:LINE: message", and with a
// sample statement what the filter's engine notes of how it reads it, "STATEMENT:LINE: message". Exit
// 0 when clean, 1 with findings, 2 when the filter does not load.

#include <memory>
#include <string>
#include <vector>

#include "cli/filter_declarations.h"
#include "cli/statement_files.h"
#include "cli/subcommands.h"
#include "importer/filter_check.h"
#include "importer/importer.h"

namespace quarvel::cli {

namespace {

struct CheckOptions {
  std::string filter;    // the filter file
  std::string analysis;  // "tous-labels", "un-label", or empty for none
  std::string sample;    // a statement to open with the filter, or empty for none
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
  std::vector<importer::ReadingNote> notes;
  if (!options.sample.empty()) {
    RequireStatementFiles({options.sample});
    importer.LoadFile(options.sample);
    notes = importer.ReadingNotes();
    for (const importer::ReadingNote& note : notes) {
      context.out << options.sample << ':' << note.line << ": " << note.message << '\n';
    }
  }
  context.exitStatus = findings.empty() && notes.empty() ? kExitOk : kExitRunFailed;
}

}  // namespace

Subcommand AddCheckCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "check", "vérifie un fichier filtre : ce qu'il accepte sans rien dire mais qui est presque toujours une erreur");
  auto options = std::make_shared<CheckOptions>();
  command->add_option("FILTER", options->filter, "le fichier filtre")->required();
  command->add_option("--for", options->analysis, "l'analyse à laquelle le filtre est destiné")
      ->check(CLI::IsMember({"tous-labels", "un-label"}));
  command->add_option("--sample", options->sample,
                      "un relevé ouvert avec le filtre : ce que sa lecture a de particulier (encodage, guillemets, "
                      "positions en octets)");
  return {command, [options](CliContext& context) { RunCheck(*options, context); }};
}

}  // namespace quarvel::cli

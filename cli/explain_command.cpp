// `quarvel explain --filter F [--tab NAME] [--lines A-B] [--json] STATEMENT`: runs the import of one
// statement file as usual and shows how the filter read it: the header search, then, for the chosen
// lines, the cells, the newrec conditions, each field from its cell to its stored value, and the
// records posted; a summary last. Text for a person (colour on a terminal), or one JSON object per
// event with --json.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/explain_text.h"
#include "analysis/abort_request.h"
#include "analysis/explain_trace.h"
#include "cli/filter_declarations.h"
#include "cli/standard_output.h"
#include "cli/statement_files.h"
#include "cli/subcommands.h"
#include "importer/importer.h"
#include "tools/text_functions.h"

namespace quarvel::cli {

namespace {

using nlohmann::ordered_json;

struct ExplainOptions {
  std::string filter;     // the filter file
  std::string tab;        // only this tab; empty for every tab
  std::string lines;      // "A-B" (or "A"), lines from 1; empty for the default choice
  bool json = false;      // one JSON object per event
  std::string statement;  // the statement file
};

// --lines A-B or A: the first and last line, from 1.
void ReadLines(const std::string& text, analysis::LineSelection& selection) {
  const std::size_t dash = text.find('-');
  const auto first = tools::TryStrToInt(text.substr(0, dash));
  const auto last = dash == std::string::npos ? first : tools::TryStrToInt(text.substr(dash + 1));
  if (!first || !last || *first < 1 || *last < 1 || text.find_first_not_of("0123456789-") != std::string::npos) {
    throw CLI::ValidationError("--lines \"" + text + "\" : forme attendue A-B (lignes comptées à partir de 1)");
  }
  if (*last < *first) {
    throw CLI::ValidationError("--lines \"" + text + "\" : la première ligne (" + std::to_string(*first) +
                               ") ne doit pas dépasser la dernière (" + std::to_string(*last) + ")");
  }
  selection.first = *first;
  selection.last = *last;
}

// Refuses a --tab that names no tab of the statement: the trace would show nothing, silently.
void RequireTab(const importer::TImporter& importer, const std::string& tab, const std::string& statement) {
  const std::vector<std::string> tabs = importer.TabNames();
  if (std::find(tabs.begin(), tabs.end(), tab) != tabs.end()) return;
  std::string known;
  for (const std::string& name : tabs) known += (known.empty() ? "\"" : ", \"") + name + "\"";
  throw std::runtime_error("--tab \"" + tab + "\" : le relevé \"" + statement + "\" n'a pas d'onglet de ce nom ; " +
                           (tabs.empty() ? std::string("il n'a aucun onglet") : "ses onglets : " + known));
}

void RunExplain(const ExplainOptions& options, CliContext& context) {
  analysis::LineSelection selection;
  if (!options.tab.empty()) selection.tab = options.tab;
  if (!options.lines.empty()) ReadLines(options.lines, selection);

  importer::TImporter importer(context.settings);
  DeclareForStudy(importer, "un-label");
  importer.LoadFilter(options.filter);
  RequireStatementFiles({options.statement});

  const bool colour = !options.json && &context.out == &std::cout && ::isatty(STDOUT_FILENO) == 1;
  ExplainTextWriter text(context.out, colour);
  const analysis::ExplainTrace::Emit emit = [&](const ordered_json& event) {
    if (options.json) {
      context.out << event.dump(-1, ' ', false, ordered_json::error_handler_t::replace) << '\n';
    } else {
      text.Write(event);
    }
    RequireWritten(context.out);
  };
  importer.LoadFile(options.statement);
  if (selection.tab) RequireTab(importer, *selection.tab, options.statement);
  analysis::ExplainTrace trace(selection, context.settings, emit);
  importer.SetObserver(&trace);
  trace.FileLoaded(importer, options.statement);
  const analysis::AbortRequest::Running running(context.abort, importer);
  const auto stopWhenAsked = [&context](importer::TImporter& sender, importer::impProgressEventType) {
    if (context.abort != nullptr && context.abort->Requested()) sender.UserAbort = true;
  };
  const importer::impProcessResultStatus status = importer.DoImport(false, {}, stopWhenAsked, {});
  emit(ordered_json{{"event", "status"}, {"status", importer::StatusName(status)}, {"status_action", importer.status_action}});
  emit(trace.Summary());
  context.exitStatus = status == importer::prsOk ? kExitOk : kExitRunFailed;
}

}  // namespace

Subcommand AddExplainCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "explain", "montre comment un filtre lit un relevé : en-têtes, cellules, champs, contrôles, enregistrements");
  auto options = std::make_shared<ExplainOptions>();
  command->add_option("--filter", options->filter, "le fichier filtre")->required();
  command->add_option("--tab", options->tab, "seulement l'onglet de ce nom");
  command->add_option("--lines", options->lines,
                      "seulement les lignes A à B (par défaut : les lignes d'en-têtes et les 20 premières lignes de "
                      "données de chaque onglet)");
  command->add_flag("--json", options->json, "un objet JSON par événement");
  command->add_option("STATEMENT", options->statement, "le relevé")->required();
  return {command, [options](CliContext& context) { RunExplain(*options, context); }};
}

}  // namespace quarvel::cli

// `quarvel tous-labels` and `quarvel un-label`: the two analyses of the desktop program, with the
// same filter files, result file and texts, for batch work.

#include <unistd.h>

#include <iostream>
#include <optional>
#include <type_traits>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/label_sales.h"
#include "analysis/label_totals.h"
#include "cli/jobs_option.h"
#include "cli/rejects_report.h"
#include "cli/statement_files.h"
#include "cli/subcommands.h"

namespace quarvel::cli {

namespace {

// What both commands are given.
struct AnalysisOptions {
  std::string label;                    // the label of un-label
  std::string filter;                   // the filter file
  std::vector<std::string> statements;  // the statement files, read in this order
  std::string rejects;                  // the report of rejected lines; empty for none
  std::size_t jobs = 1;                 // how many statements are read at once
};

// Tells each file as it starts on stderr, when stderr is a terminal; stops at an abort request.
analysis::RunObserver TerminalObserver(CliContext& context) {
  analysis::RunObserver observer;
  observer.abort = context.abort;
  if (&context.err == &std::cerr && ::isatty(STDERR_FILENO) != 0) {
    observer.fileStarting = [&context](std::size_t, std::size_t, const std::string& path) {
      context.err << "Lecture de " << path << '\n';
    };
  }
  return observer;
}

void AddStatementOptions(CLI::App& command, AnalysisOptions& options, const char* defaultFilter) {
  options.filter = defaultFilter;
  command.add_option("--filter", options.filter, "le fichier filtre")->capture_default_str();
  command.add_option("STATEMENT", options.statements, "les relevés, lus dans l'ordre")->required();
  command.add_option("--rejects", options.rejects,
                     "écrit dans ce fichier CSV les lignes qu'un contrôle a ignorées ou refusées");
  AddJobsOption(command, options.jobs);
}

void RunTotals(const AnalysisOptions& options, CliContext& context) {
  RequireStatementFiles(options.statements);
  RejectsOption rejects(options.rejects);
  analysis::RunObserver observer = TerminalObserver(context);
  observer.importObserver = rejects.Observer();
  const analysis::LabelTotals totals = analysis::RunLabelTotals(options.statements, options.filter,
                                                                analysis::kLabelTotalsFile, context.settings, observer,
                                                                options.jobs);
  for (const std::string& line : totals.lines) context.out << line << '\n';
  if (totals.lastResult == importer::prsOk) {
    context.err << "Fichier " << analysis::kLabelTotalsFile << " enregistré\n";
    context.exitStatus = kExitOk;
  } else {
    context.exitStatus = kExitRunFailed;
  }
  rejects.Finish(&context.err);
}

// A text between double quotes, its quotes doubled, when it holds the separator, a quote or a line
// break; as it is otherwise.
std::string Quoted(const std::string& text) {
  if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

// A value of a row, empty when the row has none.
template <class T>
std::string Cell(const std::optional<T>& value, const importer::FormatSettings& settings) {
  if (!value) return {};
  if constexpr (std::is_same_v<T, std::string>) {
    return Quoted(*value);
  } else if constexpr (std::is_same_v<T, double>) {
    return importer::FloatToStandardText(*value, settings);
  } else {
    return std::to_string(*value);
  }
}

void RunSales(const AnalysisOptions& options, CliContext& context) {
  if (options.label.empty()) throw std::runtime_error("Veuillez choisir un label");
  RequireStatementFiles(options.statements);
  RejectsOption rejects(options.rejects);
  analysis::RunObserver observer = TerminalObserver(context);
  observer.importObserver = rejects.Observer();
  const analysis::LabelSales sales =
      analysis::RunLabelSales(options.label, options.statements, options.filter, context.settings, observer,
                              options.jobs);
  const importer::FormatSettings& fs = context.settings;
  context.out << "artiste;album;piste;isrc;qte;amount\n";
  for (const analysis::SaleRow& row : sales.rows) {
    context.out << Cell(row.artiste, fs) << ';' << Cell(row.album, fs) << ';' << Cell(row.piste, fs) << ';'
                << Cell(row.isrc, fs) << ';' << Cell(row.qte, fs) << ';' << Cell(row.amount, fs) << '\n';
  }
  context.out << sales.line << '\n';
  context.exitStatus = sales.lastResult == importer::prsOk ? kExitOk : kExitRunFailed;
  rejects.Finish(nullptr);
}

}  // namespace

Subcommand AddLabelTotalsCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "tous-labels", "Analyse tous labels : le montant rattaché à chaque label, enregistré dans \"Analyse par label.csv\"");
  auto options = std::make_shared<AnalysisOptions>();
  AddStatementOptions(*command, *options, analysis::kLabelTotalsFilter);
  return {command, [options](CliContext& context) { RunTotals(*options, context); }};
}

Subcommand AddLabelSalesCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand("un-label", "Analyse un label : les ventes d'un label, les dernières trouvées d'abord");
  auto options = std::make_shared<AnalysisOptions>();
  command->add_option("LABEL", options->label, "le nom exact du label")->required();
  AddStatementOptions(*command, *options, analysis::kLabelSalesFilter);
  return {command, [options](CliContext& context) { RunSales(*options, context); }};
}

}  // namespace quarvel::cli

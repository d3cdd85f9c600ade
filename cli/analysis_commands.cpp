// `quarvel tous-labels` and `quarvel un-label`: the two analyses of the desktop program, with the
// same filter files, result file and texts, for batch work.

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "analysis/filter_search.h"
#include "analysis/label_sales.h"
#include "analysis/label_totals.h"
#include "cli/jobs_option.h"
#include "cli/per_file_table.h"
#include "cli/rejects_report.h"
#include "cli/statement_files.h"
#include "cli/statement_plan.h"
#include "cli/subcommands.h"
#include "tools/csv_field.h"

namespace quarvel::cli {

namespace {

// What both commands are given.
struct AnalysisOptions {
  std::string label;                    // the label of un-label
  std::string filter;                   // the filter file
  std::vector<std::string> statements;  // the statement files, read in this order
  std::string rejects;                  // the report of rejected lines; empty for none
  std::string perFile;                  // the table of the statement files (tous-labels); empty for none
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
  command.add_option("--filter", options.filter,
                     std::string("le fichier filtre, ou un dossier de filtres : chaque relevé est lu par le premier "
                                 "qui le reconnaît (par défaut : ") +
                         defaultFilter +
                         ", cherché dans le dossier de travail, puis dans ~/.config/quarvel-rights-analyzer, "
                         "puis parmi les filtres installés)");
  command.add_option("STATEMENT", options.statements, "les relevés, lus dans l'ordre")->required();
  command.add_option("--rejects", options.rejects,
                     "écrit dans ce fichier CSV les lignes qu'un contrôle a ignorées ou refusées, et les lignes de "
                     "ventes dont le montant n'est pas un nombre");
  AddJobsOption(command, options.jobs);
}

// The filter given with --filter, or `name` from the first folder of the usual search that holds it.
std::string FilterOf(const AnalysisOptions& options, const char* name) {
  if (!options.filter.empty()) return options.filter;
  return analysis::FindFilter(name, analysis::FilterSearchOrder(analysis::UserFiltersFolder()));
}

// Names on stderr, file by file, the sales lines taken without amount because it is no number.
void TellUnreadAmounts(const std::vector<analysis::FileAccount>& files, CliContext& context) {
  for (const analysis::FileAccount& file : files) {
    if (file.unreadAmounts > 0) context.err << file.path << " : " << analysis::UnreadAmountsLine(file) << '\n';
  }
}

// Keeps the statement file whose run did not end well.
void NoteFailedFile(analysis::RunObserver& observer, std::string& failedFile) {
  observer.fileEnded = [&failedFile](const std::string& path, importer::impProcessResultStatus status,
                                     const std::string&) {
    if (status != importer::prsOk) failedFile = path;
  };
}

void RunTotals(const AnalysisOptions& options, CliContext& context) {
  RequireStatementFiles(options.statements);
  const std::string filter = FilterOf(options, analysis::kLabelTotalsFilter);
  RequireOutputsApart({options.rejects, options.perFile, analysis::kLabelTotalsFile}, options.statements, filter);
  const StatementPlan plan = PlanStatements(filter, options.statements, context.settings,
                                            analysis::DeclareLabelTotalsFields, context.err);
  RejectsOption rejects(options.rejects);
  analysis::RunObserver observer = TerminalObserver(context);
  observer.importObserver = rejects.Observer();
  std::string failedFile;
  NoteFailedFile(observer, failedFile);
  const analysis::LabelTotals totals = analysis::RunLabelTotals(plan.files, analysis::kLabelTotalsFile,
                                                                context.settings, observer, options.jobs);
  for (const std::string& line : totals.lines) context.out << line << '\n';
  TellUnreadAmounts(totals.files, context);
  if (!options.perFile.empty()) WritePerFileTable(options.perFile, totals, options.statements, context.settings);
  if (totals.lastResult == importer::prsOk) {
    context.err << "Fichier " << analysis::kLabelTotalsFile << " enregistré\n";
    context.exitStatus = plan.someLeftOut ? kExitRunFailed : kExitOk;
  } else {
    // The result file of an earlier run may still be there: it must not pass for this one's.
    context.out << "  à : " << failedFile << '\n'
                << '"' << analysis::kLabelTotalsFile << "\" n'a pas été écrit cette fois"
                << (std::filesystem::exists(analysis::kLabelTotalsFile)
                        ? " : le fichier de ce nom dans le dossier vient d'une analyse précédente"
                        : "")
                << '\n';
    context.exitStatus = kExitRunFailed;
  }
  rejects.Finish(&context.err);
}


// A value of a row, empty when the row has none.
template <class T>
std::string Cell(const std::optional<T>& value, const importer::FormatSettings& settings) {
  if (!value) return {};
  if constexpr (std::is_same_v<T, std::string>) {
    return tools::SemicolonCsvCell(*value);
  } else if constexpr (std::is_same_v<T, double>) {
    return importer::FloatToStandardText(*value, settings);
  } else {
    return std::to_string(*value);
  }
}

void RunSales(const AnalysisOptions& options, CliContext& context) {
  if (options.label.empty()) throw std::runtime_error("Veuillez choisir un label");
  RequireStatementFiles(options.statements);
  const std::string filter = FilterOf(options, analysis::kLabelSalesFilter);
  RequireOutputsApart({options.rejects}, options.statements, filter);
  const StatementPlan plan = PlanStatements(filter, options.statements, context.settings,
                                            analysis::DeclareLabelSalesFields, context.err);
  RejectsOption rejects(options.rejects);
  analysis::RunObserver observer = TerminalObserver(context);
  observer.importObserver = rejects.Observer();
  std::string failedFile;
  NoteFailedFile(observer, failedFile);
  const analysis::LabelSales sales =
      analysis::RunLabelSales(options.label, plan.files, context.settings, observer, options.jobs);
  const importer::FormatSettings& fs = context.settings;
  context.out << "artiste;album;piste;isrc;qte;amount\n";
  for (const analysis::SaleRow& row : sales.rows) {
    context.out << Cell(row.artiste, fs) << ';' << Cell(row.album, fs) << ';' << Cell(row.piste, fs) << ';'
                << Cell(row.isrc, fs) << ';' << Cell(row.qte, fs) << ';' << Cell(row.amount, fs) << '\n';
  }
  context.out << sales.line << '\n';
  if (sales.lastResult != importer::prsOk) context.out << "  à : " << failedFile << '\n';
  TellUnreadAmounts(sales.files, context);
  context.exitStatus = sales.lastResult == importer::prsOk && !plan.someLeftOut ? kExitOk : kExitRunFailed;
  rejects.Finish(nullptr);
}

}  // namespace

Subcommand AddLabelTotalsCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "tous-labels", "Analyse tous labels : le montant rattaché à chaque label, enregistré dans \"Analyse par label.csv\"");
  auto options = std::make_shared<AnalysisOptions>();
  AddStatementOptions(*command, *options, analysis::kLabelTotalsFilter);
  command->add_option("--per-file", options->perFile,
                      "écrit dans ce fichier CSV une ligne par relevé : lignes lues, enregistrements, lignes "
                      "ignorées, montants non lus, somme, filtre et remarque, puis le total");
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

// `quarvel import`: runs the import engine over statement files with one filter file and prints every
// posted record as one JSON object per line, then one status object per file.

#include <unistd.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/analysis_run.h"
#include "analysis/declarations.h"
#include "analysis/value_json.h"
#include "cli/jobs_option.h"
#include "cli/rejects_report.h"
#include "cli/standard_output.h"
#include "cli/statement_files.h"
#include "cli/statement_plan.h"
#include "cli/subcommands.h"
#include "importer/importer.h"
#include "importer/value.h"
#include "tools/utf8.h"

namespace quarvel::cli {

namespace {

using importer::impFieldType;
using importer::impProcessResultStatus;
using importer::TImporter;
using importer::TImpZone;
using nlohmann::ordered_json;

// One --level declaration.
struct LevelDeclaration {
  std::string name;    // the new level's name
  std::string parent;  // name of an earlier level (or "none"); empty for no parent
};

// One --field declaration.
struct FieldDeclaration {
  std::string level;       // name of a declared level
  std::string name;        // the field definition's name
  impFieldType type;       // the field's type
  std::int32_t maxLength;  // string values are cut to this many characters when above 0
};

// What the command line asked for.
struct ImportOptions {
  std::string filter;                     // path of the filter file
  std::vector<std::string> levelTexts;    // --level values as written
  std::vector<std::string> fieldTexts;    // --field values as written
  std::vector<LevelDeclaration> levels;   // the levels to declare, in order
  std::vector<FieldDeclaration> fields;   // the fields to declare, in order
  bool log = false;                       // diagnostics meant for the user on stderr
  bool debug = false;                     // detail diagnostics too
  bool checkOnly = false;                 // only ask whether the headers can be found
  std::string rejects;                    // the report of rejected lines; empty for none
  std::vector<std::string> statements;    // the statement files, run in this order
  std::size_t jobs = 1;                   // how many statements are read at once
};

constexpr std::array<std::pair<std::string_view, impFieldType>, 5> kFieldTypes{{
    {"string", importer::iftString},
    {"integer", importer::iftInteger},
    {"float", importer::iftFloat},
    {"boolean", importer::iftBoolean},
    {"date", importer::iftDate},
}};

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// ---- declarations on the command line ------------------------------------------------------------

std::vector<std::string> SplitAtColons(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t colon = text.find(':'); colon != std::string_view::npos; colon = text.find(':', start)) {
    parts.emplace_back(text.substr(start, colon - start));
    start = colon + 1;
  }
  parts.emplace_back(text.substr(start));
  return parts;
}

[[noreturn]] void RaiseUsage(std::string_view option, std::string_view text, std::string_view reason) {
  throw CLI::ValidationError(std::string(option) + " \"" + std::string(text) + "\" : " + std::string(reason));
}

bool Contains(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& known : names) {
    if (known == name) return true;
  }
  return false;
}

// NAME[:PARENT], PARENT being "none" or a level declared before.
LevelDeclaration ParseLevel(std::string_view text, const std::vector<std::string>& knownLevels) {
  const std::vector<std::string> parts = SplitAtColons(text);
  if (parts.size() > 2 || parts[0].empty() || (parts.size() == 2 && parts[1].empty())) {
    RaiseUsage("--level", text, "forme attendue NOM[:PARENT]");
  }
  LevelDeclaration level{parts[0], parts.size() == 2 ? parts[1] : ""};
  if (!level.parent.empty() && !Contains(knownLevels, level.parent)) {
    RaiseUsage("--level", text, "niveau parent \"" + level.parent + "\" inconnu (il doit être déclaré avant)");
  }
  return level;
}

// LEVEL:NAME:TYPE[:MAXLEN]
FieldDeclaration ParseField(std::string_view text, const std::vector<std::string>& knownLevels) {
  const std::vector<std::string> parts = SplitAtColons(text);
  if (parts.size() < 3 || parts.size() > 4 || parts[0].empty() || parts[1].empty()) {
    RaiseUsage("--field", text, "forme attendue NIVEAU:NOM:TYPE[:LONGUEUR]");
  }
  if (!Contains(knownLevels, parts[0])) RaiseUsage("--field", text, "niveau \"" + parts[0] + "\" inconnu");

  std::optional<impFieldType> type;
  for (const auto& [word, value] : kFieldTypes) {
    if (word == parts[2]) type = value;
  }
  if (!type) {
    RaiseUsage("--field", text, "type \"" + parts[2] + "\" inconnu (string, integer, float, boolean ou date)");
  }

  std::int32_t maxLength = 0;
  if (parts.size() == 4) {
    const std::string& digits = parts[3];
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), maxLength);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || maxLength < 0) {
      RaiseUsage("--field", text, "longueur maximale \"" + digits + "\" incorrecte (entier positif ou nul)");
    }
  }
  return {parts[0], parts[1], *type, maxLength};
}

// Reads --level and --field in order.
void ParseDeclarations(ImportOptions& options) {
  options.levels.clear();
  options.fields.clear();
  std::vector<std::string> knownLevels{"none"};
  for (const std::string& text : options.levelTexts) {
    options.levels.push_back(ParseLevel(text, knownLevels));
    knownLevels.push_back(options.levels.back().name);
  }
  for (const std::string& text : options.fieldTexts) options.fields.push_back(ParseField(text, knownLevels));
}

// The declarations of the command line; without any, those of the one-label analysis.
void Declare(TImporter& imp, const ImportOptions& options) {
  if (options.levelTexts.empty() && options.fieldTexts.empty()) {
    analysis::DeclareFields(imp, analysis::kLabelSalesFields);
    return;
  }
  for (const LevelDeclaration& level : options.levels) {
    imp.AddLevel(level.parent.empty() ? nullptr : importer::FindLevel(imp, level.parent), level.name);
  }
  for (const FieldDeclaration& field : options.fields) {
    imp.AddFieldDef(importer::FindLevel(imp, field.level), field.name, field.type, nullptr, field.maxLength);
  }
}

// ---- output ----------------------------------------------------------------------------------------

// {"zone":…,"level":…,"values":{name: value…}} with the zone's non-null values, in field order.
ordered_json RecordJson(const TImpZone& zone, const importer::FormatSettings& settings) {
  ordered_json values = ordered_json::object();
  for (const importer::TImpZoneField* field : zone.fFields) {
    if (!importer::IsNull(field->Value)) values[field->fFieldDef->fname] = analysis::ValueJson(field->Value, settings);
  }
  ordered_json record = ordered_json::object();
  record["zone"] = zone.fname;
  record["level"] = zone.fLevel->fname;
  record["values"] = std::move(values);
  return record;
}

ordered_json StatusJson(const std::string& file, impProcessResultStatus status, const std::string& statusAction) {
  ordered_json line = ordered_json::object();
  line["file"] = file;
  line["status"] = importer::StatusName(status);
  line["status_action"] = statusAction;
  return line;
}

// One JSON Lines line, ended; text that is not UTF-8 (a filter or statement in another encoding) is
// written with replacement characters rather than failing the run.
std::string JsonLine(const ordered_json& line) {
  return line.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + '\n';
}

// Whether `stream` is the program's own stream `standard` and that one is a terminal.
bool IsTerminal(const std::ostream& stream, const std::ostream& standard, int fd) {
  return stream.rdbuf() == standard.rdbuf() && ::isatty(fd) == 1;
}

// The single progress line on stderr: redrawn at most every 100 ms, cleared before any other output
// reaches the terminal and when the object goes.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, std::ostream& out) : err_(err), out_(out) {}
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Whether a new text would be drawn now; asked first so that no text is built in vain.
  bool Due() const { return !drawn_ || std::chrono::steady_clock::now() - lastDraw_ >= kProgressInterval; }

  // Draws `text` over the line on screen.
  void Show(const std::string& text) {
    out_.flush();  // records already written come before the line on a shared terminal
    const std::size_t width = CodePoints(text);
    err_ << '\r' << text;
    if (width < width_) err_ << std::string(width_ - width, ' ');
    err_ << std::flush;
    width_ = width;
    lastDraw_ = std::chrono::steady_clock::now();
    drawn_ = true;
  }

  void Clear() {
    if (width_ == 0) return;
    err_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
    width_ = 0;
  }

 private:
  static std::size_t CodePoints(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) count += !tools::IsContinuationByte(c);
    return count;
  }

  std::ostream& err_;
  std::ostream& out_;
  std::chrono::steady_clock::time_point lastDraw_;
  bool drawn_ = false;     // a line was drawn once: later draws are throttled
  std::size_t width_ = 0;  // characters of the line on screen; 0 when none is
};

// ---- the run ---------------------------------------------------------------------------------------

// The records of one statement as JSON Lines: written as they come when the statement is read on the
// caller's thread, kept until handed over otherwise.
class JsonRecords final : public analysis::FileRecords {
 public:
  JsonRecords(std::ostream& out, const importer::FormatSettings& settings, ProgressLine* progress, bool direct)
      : out_(out), settings_(settings), progress_(progress), direct_(direct) {}

  void Bind(const TImporter&) override {}

  void Post(const TImporter&, const TImpZone& zone) override {
    kept_ += JsonLine(RecordJson(zone, settings_));
    if (direct_) Deliver();
  }

  void Deliver() override {
    if (kept_.empty()) return;
    if (progress_ != nullptr) progress_->Clear();
    out_ << kept_;
    kept_.clear();
    RequireWritten(out_);  // a failed output ends the run rather than read the rest for nothing
  }

 private:
  std::ostream& out_;
  const importer::FormatSettings& settings_;
  ProgressLine* progress_;  // the line to clear before records reach the terminal; none otherwise
  const bool direct_;
  std::string kept_;  // the lines not yet written
};

void RunImport(const ImportOptions& options, CliContext& context) {
  const auto newImporter = [&](const std::string& filter) {
    auto importer = std::make_unique<TImporter>(context.settings);
    Declare(*importer, options);
    importer->LoadFilter(filter);
    return importer;
  };
  // A filter file is loaded before the statements are looked for: its errors come first.
  std::error_code ignored;
  std::unique_ptr<TImporter> first =
      std::filesystem::is_directory(options.filter, ignored) ? nullptr : newImporter(options.filter);
  RequireStatementFiles(options.statements);
  RequireOutputsApart({options.rejects}, options.statements, options.filter);
  const StatementPlan plan =
      PlanStatements(options.filter, options.statements, context.settings,
                     [&options](TImporter& importer) { Declare(importer, options); }, context.err);

  const bool showProgress = IsTerminal(context.err, std::cerr, STDERR_FILENO);
  const bool recordsOnTerminal = IsTerminal(context.out, std::cout, STDOUT_FILENO);
  ProgressLine progress(context.err, context.out);
  std::string currentFile;

  analysis::RunObserver observer;
  observer.abort = context.abort;
  observer.fileStarting = [&](std::size_t, std::size_t, const std::string& path) { currentFile = path; };
  observer.fileEnded = [&](const std::string& path, impProcessResultStatus status, const std::string& statusAction) {
    progress.Clear();
    context.out << JsonLine(StatusJson(path, status, statusAction));
    RequireWritten(context.out);
    if (status != importer::prsOk) context.exitStatus = kExitRunFailed;
  };
  if (options.log || options.debug) {
    observer.log = [&](TImporter&, const std::string& message, bool isDebug) {
      if (isDebug && !options.debug) return;
      progress.Clear();
      context.err << (isDebug ? "debug: " : "log: ") << message << '\n';
    };
  }
  if (showProgress) {
    observer.progress = [&](TImporter& sender, importer::impProgressEventType pet) {
      if (pet != importer::petNewline || !progress.Due()) return;
      std::string text = currentFile;
      if (sender.status_tabname != "N/A") text += " - " + sender.status_tabname;
      text += " : ligne " + std::to_string(sender.currligne + 1) + "/" + std::to_string(sender.MaxLigne + 1);
      progress.Show(text);
    };
  }
  std::optional<RejectsReport> rejects;
  if (!options.rejects.empty()) observer.importObserver = &rejects.emplace(options.rejects);

  analysis::FileReading reading;
  reading.newImporter = [&](const std::string& filter) { return first ? std::move(first) : newImporter(filter); };
  reading.newRecords = [&](analysis::RecordsFlow flow) {
    return std::make_unique<JsonRecords>(context.out, context.settings, recordsOnTerminal ? &progress : nullptr,
                                         flow == analysis::RecordsFlow::Direct);
  };
  reading.checkOnly = options.checkOnly;
  reading.jobs = options.jobs;
  context.exitStatus = plan.someLeftOut ? kExitRunFailed : kExitOk;
  analysis::RunFiles(plan.files, reading, observer);
  if (rejects) rejects->Finish();
}

}  // namespace

Subcommand AddImportCommand(CLI::App& app) {
  CLI::App* command =
      app.add_subcommand("import", "importe des relevés avec un fichier filtre et écrit les enregistrements en JSON Lines");
  auto options = std::make_shared<ImportOptions>();
  command->add_option("--filter", options->filter,
                      "le fichier filtre, ou un dossier de filtres : chaque relevé est lu par le premier qui le reconnaît")
      ->required();
  command
      ->add_option("--field", options->fieldTexts,
                   "déclare un champ NIVEAU:NOM:TYPE[:LONGUEUR] (TYPE : string, integer, float, boolean, date)")
      ->allow_extra_args(false);
  command->add_option("--level", options->levelTexts, "déclare un niveau NOM[:PARENT], dans l'ordre donné")
      ->allow_extra_args(false);
  CLI::Option* log = command->add_flag("--log", options->log, "écrit le journal sur la sortie d'erreur");
  CLI::Option* debug = command->add_flag("--debug", options->debug, "écrit aussi les lignes de détail du journal");
  log->excludes(debug);
  command->add_flag("--check-only", options->checkOnly, "cherche seulement les en-têtes");
  command->add_option("--rejects", options->rejects,
                      "écrit dans ce fichier CSV les lignes qu'un contrôle a ignorées ou refusées, et les lignes "
                      "de ventes dont le montant n'est pas un nombre");
  AddJobsOption(*command, options->jobs);
  command->add_option("STATEMENT", options->statements, "les relevés, importés dans l'ordre")
      ->required();
  command->parse_complete_callback([options] { ParseDeclarations(*options); });
  return {command, [options](CliContext& context) { RunImport(*options, context); }};
}

}  // namespace quarvel::cli

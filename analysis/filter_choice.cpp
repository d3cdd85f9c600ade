#include "analysis/filter_choice.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

#include "importer/import_observer.h"
#include "importer/importer_exception.h"
#include "importer/regex.h"
#include "importer/sources/text_decoder.h"
#include "tools/text_functions.h"

namespace quarvel::analysis {

namespace {

using importer::TImporter;

// How much of a text file is read for its first line.
constexpr std::size_t kFirstLineBytes = 64 * 1024;

// The first line of a text file, without its line break: decoded by its byte-order mark (UTF-8 or
// UTF-16), else as UTF-8 when it is well-formed, else in the 8-bit `codePage`.
std::string FirstTextLine(const std::string& path, const std::string& codePage) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(kFirstLineBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  const std::string_view view(bytes);
  std::string text;
  if (view.starts_with("\xFF\xFE") || view.starts_with("\xFE\xFF") || view.starts_with("\xEF\xBB\xBF")) {
    text = importer::DecodeFallback(view, codePage);
  } else {
    text = bytes.substr(0, bytes.find_first_of("\r\n"));
    if (!importer::IsValidUtf8(text)) text = importer::DecodeCodePage(text, codePage);
  }
  return text.substr(0, text.find_first_of("\r\n"));
}

// Follows a check-only run over the first tab of a statement: whether its headers were found on a
// line, or were complete before any line (a filter of fixed columns), and the first row's cells. The
// run is stopped as soon as that is known, before any data line is read.
class FirstTabWatch final : public importer::ImportObserver {
 public:
  bool headersFound = false;  // the headers became complete on a line of the first tab
  bool noHeaderLine = false;  // the headers were complete before the first line
  std::string firstRow;       // the first row's cells joined by tabs

  void TabStarted(TImporter& importer) override {
    if (++tabs_ > 1) importer.UserAbort = true;
  }
  void HeaderLine(TImporter& importer) override { KeepFirstRow(importer); }
  void DataLine(TImporter& importer) override { KeepFirstRow(importer); }
  void HeadersComplete(TImporter& importer) override {
    if (tabs_ != 1) return;
    if (importer.currligne < 0) {
      noHeaderLine = true;
      // Line 0 is still visited, for its cells, but none of its fields is read.
      importer.UserAbort = true;
    } else {
      headersFound = true;
    }
  }

 private:
  void KeepFirstRow(TImporter& importer) {
    if (tabs_ != 1 || importer.currligne != 0) return;
    std::int32_t column = 1;
    for (const auto& [cellColumn, text] : importer.CurrentLineCells()) {
      for (; column < cellColumn; ++column) firstRow += '\t';
      firstRow += text;
    }
  }

  int tabs_ = 0;
};

// Sets an observer on an importer for the life of the object.
class ObserverSet {
 public:
  ObserverSet(TImporter& importer, importer::ImportObserver& observer) : importer_(importer) {
    importer_.SetObserver(&observer);
  }
  ~ObserverSet() { importer_.SetObserver(nullptr); }
  ObserverSet(const ObserverSet&) = delete;
  ObserverSet& operator=(const ObserverSet&) = delete;

 private:
  TImporter& importer_;
};

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Why a folder cannot be read, in the user's words.
std::string FolderErrorText(const std::error_code& error) {
  if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) return "dossier introuvable";
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) return "accès refusé";
  return "lecture impossible";
}

}  // namespace

std::string NamingFilter(const std::string& filter, const std::string& message) {
  if (message.find(filter) != std::string::npos) return message;
  return "Fichier filtre \"" + filter + "\" : " + message;
}

struct FilterChooser::Candidate {
  std::string path;                     // the filter file
  std::unique_ptr<TImporter> importer;  // the filter loaded, for the trials
  importer::TCarriedState initial;      // the state of the importer before any trial
  importer::RegexEngine signatureMatch;  // tests the signature
  std::optional<bool> searchesNoHeader;  // known after the first trial that reads a statement
};

std::vector<std::string> FiltersInFolder(const std::string& folder) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::string extension = tools::AsciiLower(entry->path().extension().string());
    std::error_code ignored;
    if (extension == ".filter" && entry->is_regular_file(ignored)) found.push_back(entry->path());
  }
  if (error) {
    importer::RaiseImporterError("Impossible de lire le dossier des filtres \"{}\" : {}", folder,
                                 FolderErrorText(error));
  }
  if (found.empty()) importer::RaiseImporterError("Aucun fichier filtre (*.filter) dans le dossier \"{}\"", folder);
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
  std::vector<std::string> filters;
  for (const auto& path : found) filters.push_back(path.string());
  return filters;
}

FilterChooser::FilterChooser(const std::vector<std::string>& filters, const importer::FormatSettings& settings,
                             const Declarations& declare)
    : filters_(filters) {
  for (const std::string& filter : filters) {
    auto candidate = std::make_unique<Candidate>();
    candidate->path = filter;
    candidate->importer = std::make_unique<TImporter>(settings);
    try {
      declare(*candidate->importer, filter);
      candidate->importer->LoadFilter(filter);
      candidate->signatureMatch.Search(candidate->importer->GetSignature(), "");
    } catch (const std::exception& e) {
      throw importer::EImporterException(NamingFilter(filter, e.what()));
    }
    candidate->initial = candidate->importer->CarriedState();
    candidates_.push_back(std::move(candidate));
  }
}

FilterChooser::~FilterChooser() = default;

bool FilterChooser::RecognisesNothing(std::size_t filter) const {
  const TImporter& reader = *candidates_[filter]->importer;
  if (!reader.GetSignature().empty()) return false;
  for (const auto& zone : reader.GetZones()) {
    if (zone->fLevel->fname == "none") continue;  // sheet switches need no header
    if (!zone->fghregex.empty()) return false;
    for (const importer::TImpZoneField* field : zone->fFields) {
      if (!field->fghregex.empty()) return false;
    }
  }
  return true;
}

FilterTrial FilterChooser::Try(std::size_t filter, const std::string& statement) {
  Candidate& candidate = *candidates_[filter];
  TImporter& reader = *candidate.importer;
  const std::string& signature = reader.GetSignature();
  const bool workbook = reader.FileType == importer::ftExcel;
  FilterTrial trial{candidate.path, Recognition::NotRecognised, {}};
  if (signature.empty() && candidate.searchesNoHeader.value_or(false)) {
    trial.outcome = Recognition::NoSignature;
    return trial;
  }
  const auto signatureMatches = [&](const std::string& text) {
    return signature.empty() || candidate.signatureMatch.Search(signature, text);
  };
  if (!workbook && !signatureMatches(FirstTextLine(statement, reader.GetFormatSettings().codePage))) return trial;

  reader.SetCarriedState(candidate.initial);
  try {
    reader.LoadFile(statement);
  } catch (const std::exception&) {
    return trial;  // not a statement of this filter's kind
  }
  FirstTabWatch watch;
  try {
    const ObserverSet observed(reader, watch);
    reader.DoImport(true, {}, {}, {});
  } catch (const std::exception& e) {
    trial.outcome = Recognition::Failed;
    trial.reason = e.what();
    return trial;
  }
  candidate.searchesNoHeader = watch.noHeaderLine;
  if (watch.noHeaderLine && signature.empty()) {
    trial.outcome = Recognition::NoSignature;
  } else if ((watch.noHeaderLine || watch.headersFound) && (!workbook || signatureMatches(watch.firstRow))) {
    trial.outcome = Recognition::Recognised;
  }
  return trial;
}

FilterChoice FilterChooser::Choose(const std::string& statement) {
  FilterChoice choice{statement, {}, {}};
  for (std::size_t i = 0; i < candidates_.size(); ++i) {
    choice.trials.push_back(Try(i, statement));
    if (choice.trials.back().outcome == Recognition::Recognised) {
      choice.filter = candidates_[i]->path;
      break;
    }
  }
  return choice;
}

std::vector<StatementFile> ChosenFiles(const std::vector<FilterChoice>& choices) {
  std::vector<StatementFile> files;
  for (const FilterChoice& choice : choices) {
    if (!choice.filter.empty()) files.push_back({choice.statement, choice.filter});
  }
  return files;
}

std::string TriedFilters(const std::vector<FilterTrial>& trials) {
  std::string tried;
  for (const FilterTrial& trial : trials) tried += (tried.empty() ? "" : ", ") + FileName(trial.filter);
  return tried;
}

std::vector<std::string> TrialNotes(const std::vector<FilterTrial>& trials) {
  std::vector<std::string> notes;
  for (const FilterTrial& trial : trials) {
    if (trial.outcome == Recognition::NoSignature) {
      notes.push_back("  " + FileName(trial.filter) +
                      " : aucun en-tête à chercher et pas de signature, il ne reconnaît aucun relevé");
    } else if (trial.outcome == Recognition::Failed) {
      notes.push_back("  " + FileName(trial.filter) + " : " + trial.reason);
    }
  }
  return notes;
}

std::vector<std::string> UnrecognisedLines(const FilterChoice& choice) {
  std::vector<std::string> lines{"Relevé \"" + choice.statement + "\" non lu : aucun filtre ne le reconnaît (essayés : " +
                                 TriedFilters(choice.trials) + ")"};
  for (std::string& note : TrialNotes(choice.trials)) lines.push_back(std::move(note));
  return lines;
}

}  // namespace quarvel::analysis

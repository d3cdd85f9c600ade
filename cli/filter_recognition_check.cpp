/*
 * Tries each sample against every filter through one FilterChooser and writes one line per
 * finding. In a folder, it first reports each filter that can recognise nothing. Each filter is
 * loaded with the study declarations of `analysis`, and the result says whether any finding was
 * written.
 */
#include "cli/filter_recognition_check.h"

#include <filesystem>
#include <ostream>

#include "analysis/filter_choice.h"
#include "cli/filter_declarations.h"

namespace quarvel::cli {

namespace {

using analysis::FilterTrial;
using analysis::Recognition;

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

void Write(std::ostream& out, const std::string& path, const std::string& message) {
  out << path << ": " << message << '\n';
}

// The findings of one sample: none recognises it, or, in a folder, several do.
bool CheckSample(analysis::FilterChooser& chooser, bool folder, const std::string& sample, std::ostream& out) {
  std::vector<FilterTrial> trials;
  std::vector<FilterTrial> recognised;
  // Every filter is tried rather than stopping at the first match, so that several recognisers can
  // be reported and the notes cover all trials.
  for (std::size_t i = 0; i < chooser.Filters().size(); ++i) {
    trials.push_back(chooser.Try(i, sample));
    if (trials.back().outcome == Recognition::Recognised) recognised.push_back(trials.back());
  }
  if (recognised.empty()) {
    Write(out, sample,
          folder ? "aucun filtre ne reconnaît ce relevé (essayés : " + analysis::TriedFilters(trials) + ")"
                 : FileName(trials.front().filter) + " ne reconnaît pas ce relevé");
    for (const std::string& note : analysis::TrialNotes(trials)) out << note << '\n';
    return true;
  }
  if (recognised.size() > 1) {
    Write(out, sample,
          "plusieurs filtres reconnaissent ce relevé (" + analysis::TriedFilters(recognised) +
              ") : seul le premier dans l'ordre des noms, " + FileName(recognised.front().filter) + ", le lit");
    return true;
  }
  return false;
}

}  // namespace

bool CheckRecognition(const std::vector<std::string>& filters, bool folder, const std::string& analysis,
                      const std::vector<std::string>& samples, const importer::FormatSettings& settings,
                      std::ostream& out) {
  // Nothing to check: no filters, or a single filter with no sample; a folder still reports its
  // filters that recognise nothing.
  if (filters.empty() || (!folder && samples.empty())) return false;
  analysis::FilterChooser chooser(filters, settings, [&analysis](importer::TImporter& importer, const std::string&) {
    DeclareForStudy(importer, analysis);
  });
  bool found = false;
  if (folder) {
    for (std::size_t i = 0; i < filters.size(); ++i) {
      if (!chooser.RecognisesNothing(i)) continue;
      Write(out, filters[i],
            "aucun en-tête à chercher et pas de signature : dans un dossier de filtres, il ne reconnaît aucun relevé");
      found = true;
    }
  }
  // `found` comes after the call so that every sample is still checked once a finding exists.
  for (const std::string& sample : samples) found = CheckSample(chooser, folder, sample, out) || found;
  return found;
}

}  // namespace quarvel::cli

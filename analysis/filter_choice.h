#pragma once
// Which filter of a folder reads each statement of a run: the first, in name order, that recognises
// it. A filter recognises a statement when every header it searches is found within `maxheader`
// lines of the statement's first tab and, when the filter has a signature (the `signature` attribute
// of its <filter> element), that pattern matches the statement's first line (text) or its first
// row's cells joined by tabs (workbooks). A filter whose columns are all fixed searches no header:
// only its signature can make it recognise a statement.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis_run.h"
#include "importer/format_settings.h"
#include "importer/importer.h"

namespace quarvel::analysis {

// What one filter made of one statement.
enum class Recognition {
  Recognised,     // its headers were found in the first tab, and its signature (if any) matched
  NotRecognised,  // a header or the signature was not found
  NoSignature,    // it searches no header and has no signature: it recognises no statement
  Failed,         // reading the statement with it raised an error (the trial's `reason`)
};

// One filter tried on one statement.
struct FilterTrial {
  std::string filter;     // the filter file
  Recognition outcome;    // what it made of the statement
  std::string reason;     // for Failed, the error's message
};

// The filter chosen for one statement.
struct FilterChoice {
  std::string statement;            // the statement file
  std::string filter;               // the filter that reads it; empty when no filter recognised it
  std::vector<FilterTrial> trials;  // the filters tried, in order, the chosen one last
};

// Declares on a new importer the levels and fields that the filter file `filter` is loaded for.
using Declarations = std::function<void(importer::TImporter& importer, const std::string& filter)>;

// The filter files of `folder`, in name order: its files whose name ends with ".filter". Raises
// EImporterException "Aucun fichier filtre (*.filter) dans le dossier "<folder>"" when it has none,
// and "Impossible de lire le dossier des filtres "<folder>" : <reason>" when it cannot be read.
std::vector<std::string> FiltersInFolder(const std::string& folder);

// Tries the filters of a run on statements; each filter is loaded once.
class FilterChooser {
 public:
  // Loads each of `filters` into an importer of its own after `declare`. A filter that does not load,
  // or whose signature is no valid pattern, raises EImporterException whose message names it.
  FilterChooser(const std::vector<std::string>& filters, const importer::FormatSettings& settings,
                const Declarations& declare);
  ~FilterChooser();
  FilterChooser(const FilterChooser&) = delete;
  FilterChooser& operator=(const FilterChooser&) = delete;

  const std::vector<std::string>& Filters() const { return filters_; }
  // Whether the filter number `filter` can recognise no statement at all: it has no signature and
  // none of its zones searches a header.
  bool RecognisesNothing(std::size_t filter) const;
  // What the filter number `filter` makes of `statement`, read afresh (nothing carried over from the
  // statements tried before).
  FilterTrial Try(std::size_t filter, const std::string& statement);
  // The first filter, in order, that recognises `statement`.
  FilterChoice Choose(const std::string& statement);

 private:
  struct Candidate;
  std::vector<std::string> filters_;
  std::vector<std::unique_ptr<Candidate>> candidates_;
};

// The statements of `choices` that a filter recognised, each with its filter, in the same order.
std::vector<StatementFile> ChosenFiles(const std::vector<FilterChoice>& choices);

// `message`, the text of a fault of the filter file `filter`, as it names the filter: unchanged when
// it does, after "Fichier filtre "<filter>" : " otherwise.
std::string NamingFilter(const std::string& filter, const std::string& message);

// The file names of the filters tried, joined by ", ".
std::string TriedFilters(const std::vector<FilterTrial>& trials);

// A line per trial that did not recognise its statement for a reason of its own (an error, no
// signature), "  <filter file name> : <why>".
std::vector<std::string> TrialNotes(const std::vector<FilterTrial>& trials);

// The lines that tell a statement no filter recognised: "Relevé "<file>" non lu : aucun filtre ne le
// reconnaît (essayés : <filters>)", then the notes of its trials. No line ends with a line break.
std::vector<std::string> UnrecognisedLines(const FilterChoice& choice);

}  // namespace quarvel::analysis

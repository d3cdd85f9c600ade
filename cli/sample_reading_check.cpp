/*
 * Loads a filter and then a sample statement into a fresh importer, and prints each reading note
 * as "sample:line: message".
 */
#include "cli/sample_reading_check.h"

#include <ostream>

#include "cli/filter_declarations.h"
#include "importer/importer.h"

namespace quarvel::cli {

bool CheckSampleReading(const std::string& filter, const std::string& analysis, const std::string& sample,
                        const importer::FormatSettings& settings, std::ostream& out) {
  importer::TImporter importer(settings);
  DeclareForStudy(importer, analysis);
  importer.LoadFilter(filter);
  importer.LoadFile(sample);
  // The notes are read only after LoadFile, because the engines record them while opening the
  // file.
  const std::vector<importer::ReadingNote> notes = importer.ReadingNotes();
  for (const importer::ReadingNote& note : notes) out << sample << ':' << note.line << ": " << note.message << '\n';
  return !notes.empty();
}

}  // namespace quarvel::cli

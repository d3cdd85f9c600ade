#pragma once
// The lint of a filter file: what the loader accepts without a word but is almost always a mistake
// (a column notation that reads as 0, a misspelt attribute, a lookup nobody uses, a helper that never
// runs...). It works on what LoadFilter saw of the file: an attribute the loader never looked up is
// one it does not know, and each finding carries the line of its element.

#include <string>
#include <string_view>
#include <vector>

#include "importer/filter_reading.h"

namespace quarvel::importer {

// A field that an analysis declares.
struct AnalysisField {
  std::string level;  // the level of the field definition
  std::string name;   // the field definition's name (lower case)
  bool required;      // the analysis gets nothing useful without it
};

// The declarations of the analysis that a filter is written for.
struct AnalysisDeclarations {
  std::string name;                   // the analysis as the command line names it ("tous-labels")
  std::vector<AnalysisField> fields;  // every field it declares
};

// One finding: where and what.
struct FilterFinding {
  int line;             // line (from 1) of the element in the filter file
  std::string message;  // what is wrong, in one sentence
};

// The findings of the filter file that LoadFilter saw as `seen`, in the order of their lines. With
// `analysis`, the fields that analysis does not declare and the required fields that no zone reads
// are findings too.
std::vector<FilterFinding> CheckFilter(const SeenElement& seen, const AnalysisDeclarations* analysis);

}  // namespace quarvel::importer

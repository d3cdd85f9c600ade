#pragma once
// Checks shared by the commands that read statement files.

#include <string>
#include <vector>

namespace quarvel::cli {

// Throws "Relevé introuvable : "<file>"" for the first statement file that does not exist, and
// "Relevé "<file>" : ce n'est pas un fichier" for one that is a directory or another non-file. The
// memory-map engine reads a missing file as an empty one; on the command line a mistyped name is far
// more likely, so it is an error.
void RequireStatementFiles(const std::vector<std::string>& files);

// Refuses, before anything is written, the files of `outputs` (empty names are none) that are one of
// the statements, the filter, or another output (tools::OutputError).
void RequireOutputsApart(const std::vector<std::string>& outputs, const std::vector<std::string>& statements,
                         const std::string& filter);

}  // namespace quarvel::cli

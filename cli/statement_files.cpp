/*
 * Checks the command line's files before a run: each statement must be an existing regular file,
 * and the named outputs must not collide with the inputs or with each other.
 */
#include "cli/statement_files.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "tools/output_file.h"

namespace quarvel::cli {

void RequireStatementFiles(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    std::error_code error;
    // With an error code, status does not throw. A path it cannot query gives a status for which
    // exists is false, so that path is reported as not found.
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status)) throw std::runtime_error("Relevé introuvable : \"" + file + "\"");
    // Directories, devices, sockets and the like fail here; symbolic links are followed.
    if (!std::filesystem::is_regular_file(status)) {
      throw std::runtime_error("Relevé \"" + file + "\" : ce n'est pas un fichier");
    }
  }
}

void RequireOutputsApart(const std::vector<std::string>& outputs, const std::vector<std::string>& statements,
                         const std::string& filter) {
  std::vector<std::string> named;
  for (const std::string& output : outputs) {
    if (!output.empty()) named.push_back(output);
  }
  std::vector<std::string> inputs = statements;
  // The filter joins the statements as an input that no output may overwrite.
  inputs.push_back(filter);
  tools::RequireOutputsApart(named, inputs);
}

}  // namespace quarvel::cli

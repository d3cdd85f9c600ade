#include "cli/statement_files.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace quarvel::cli {

void RequireStatementFiles(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status)) throw std::runtime_error("Relevé introuvable : \"" + file + "\"");
    if (!std::filesystem::is_regular_file(status)) {
      throw std::runtime_error("Relevé \"" + file + "\" : ce n'est pas un fichier");
    }
  }
}

}  // namespace quarvel::cli

#include "cli/statement_files.h"

#include <filesystem>
#include <stdexcept>

namespace quarvel::cli {

void RequireStatementFiles(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    if (!std::filesystem::is_regular_file(file)) throw std::runtime_error("Relevé introuvable : \"" + file + "\"");
  }
}

}  // namespace quarvel::cli

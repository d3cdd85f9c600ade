#include "analysis/filter_search.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "importer/importer_exception.h"

namespace quarvel::analysis {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgramFolderName = "quarvel-rights-analyzer";
constexpr const char* kWorkingDirectoryRole = "dossier de travail";

// An environment variable, empty when it is not set.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

bool HoldsFile(const fs::path& folder, std::string_view name) {
  std::error_code error;
  const fs::file_status status = fs::status(folder / name, error);
  return fs::exists(status) && !fs::is_directory(status);
}

}  // namespace

std::string InstalledFiltersFolder() {
  // QUARVEL_DATA_FROM_BIN is the data folder seen from the programs' folder ("../share" by default);
  // QUARVEL_DATADIR the data folder of the configured prefix, for a system without /proc.
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  const fs::path data = error ? fs::path(QUARVEL_DATADIR) : program.parent_path() / QUARVEL_DATA_FROM_BIN;
  return (data / kProgramFolderName / "examples").lexically_normal().string();
}

std::string UserFiltersFolder() {
  // As the desktop toolkit places the program's configuration: an XDG_CONFIG_HOME that is not
  // absolute is ignored.
  const std::string config = Environment("XDG_CONFIG_HOME");
  if (!config.empty() && fs::path(config).is_absolute()) return (fs::path(config) / kProgramFolderName).string();
  const std::string home = Environment("HOME");
  if (home.empty()) return {};
  return (fs::path(home) / ".config" / kProgramFolderName).string();
}

std::vector<FilterFolder> FilterSearchOrder(const std::string& userFolder, const std::string& chosen) {
  std::vector<FilterFolder> folders;
  if (!chosen.empty()) folders.push_back({fs::absolute(chosen).lexically_normal().string(), "dossier choisi"});
  std::error_code error;
  const fs::path workingDirectory = fs::current_path(error);
  if (!error) folders.push_back({workingDirectory.string(), kWorkingDirectoryRole});
  if (!userFolder.empty()) folders.push_back({userFolder, "dossier de l'utilisateur"});
  folders.push_back({InstalledFiltersFolder(), "filtres installés"});
  return folders;
}

const FilterFolder* FolderHolding(std::string_view name, const std::vector<FilterFolder>& folders) {
  for (const FilterFolder& folder : folders) {
    if (HoldsFile(folder.path, name)) return &folder;
  }
  return nullptr;
}

std::string FindFilter(std::string_view name, const std::vector<FilterFolder>& folders) {
  if (const FilterFolder* folder = FolderHolding(name, folders)) {
    // Found in the working directory, the filter keeps the name it has always been known by (in the
    // messages and the per-file table); elsewhere its full path says where it came from.
    if (folder->role == kWorkingDirectoryRole) return std::string(name);
    return (fs::path(folder->path) / name).string();
  }
  std::string searched;
  for (const FilterFolder& folder : folders) {
    if (!searched.empty()) searched += ", ";
    searched += folder.path + " (" + folder.role + ")";
  }
  importer::RaiseImporterError("Impossible de lire le fichier filtre \"{}\" : fichier introuvable dans {}", name,
                               searched);
}

}  // namespace quarvel::analysis

#pragma once
// Where the analyses find their filter file when no path is given: folders searched in order, the
// first that holds the file giving it. Both programs search the working directory, then the user's
// folder, then the filters installed with the program; the desktop program puts the folder the user
// chose in front of them.

#include <string>
#include <string_view>
#include <vector>

namespace quarvel::analysis {

// One folder searched for filter files.
struct FilterFolder {
  std::string path;  // the folder, absolute
  std::string role;  // what it is to the user: "dossier de travail", "filtres installés"…
};

// The folder of the filters installed with the program, found from the running program's own place
// (PREFIX/bin/quarvel → PREFIX/share/quarvel-rights-analyzer/examples), wherever it was installed.
std::string InstalledFiltersFolder();

// The user's folder of the program: $XDG_CONFIG_HOME/quarvel-rights-analyzer, or
// ~/.config/quarvel-rights-analyzer without it; empty when neither variable is set.
std::string UserFiltersFolder();

// The folders searched, in order: `chosen` (when not empty), the working directory, `userFolder`
// (when not empty), the installed filters.
std::vector<FilterFolder> FilterSearchOrder(const std::string& userFolder, const std::string& chosen = {});

// The folder of `folders` where the filter `name` is found first, or null when none holds it.
const FilterFolder* FolderHolding(std::string_view name, const std::vector<FilterFolder>& folders);

// The path of the filter `name` in the first of `folders` that holds it: `name` itself when that is
// the working directory. When none does, raises the
// engine's error naming the file and every folder searched, in order.
std::string FindFilter(std::string_view name, const std::vector<FilterFolder>& folders);

}  // namespace quarvel::analysis

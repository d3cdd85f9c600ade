#pragma once
// Where the windows find their filter files: the folder the user chose (remembered from one start to
// the next), then the working directory, the user's folder and the filters installed with the program.

#include <QString>

#include <string>
#include <vector>

#include "analysis/filter_search.h"

namespace quarvel::app {

// The folders searched, in order.
std::vector<analysis::FilterFolder> FilterFolders();

// The folder the user chose for the filters; empty when none is chosen.
QString ChosenFilterFolder();
// Remembers `folder` as the chosen folder; an empty text forgets the choice.
void SetChosenFilterFolder(const QString& folder);

// The path of the filter `name` in the first folder that holds it; raises the engine's error listing
// every folder searched when none does.
std::string FilterPath(const char* name);

}  // namespace quarvel::app

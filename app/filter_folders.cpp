/*
 * Stores the user's chosen filter folder under one settings key. It combines that folder with the
 * user's folder to build the search order that FilterPath uses to find a filter by name.
 */
#include "app/filter_folders.h"

#include <QSettings>

#include "app/user_settings.h"

namespace quarvel::app {

namespace {

const QString kChosenFolderKey = QStringLiteral("filtres/dossier");

}  // namespace

std::vector<analysis::FilterFolder> FilterFolders() {
  return analysis::FilterSearchOrder(UserFolder().toStdString(), ChosenFilterFolder().toStdString());
}

QString ChosenFilterFolder() { return UserSettings()->value(kChosenFolderKey).toString(); }

void SetChosenFilterFolder(const QString& folder) {
  const auto settings = UserSettings();
  // An empty folder removes the key, so ChosenFilterFolder reads empty afterwards.
  if (folder.isEmpty()) {
    settings->remove(kChosenFolderKey);
  } else {
    settings->setValue(kChosenFolderKey, folder);
  }
}

std::string FilterPath(const char* name) { return analysis::FindFilter(name, FilterFolders()); }

}  // namespace quarvel::app

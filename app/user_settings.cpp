/*
 * Names the application so that Qt's writable config location becomes the program's user folder,
 * and opens an INI settings file inside it; NameApplication has to run before UserFolder or
 * UserSettings for that path to be the program's own.
 */
#include "app/user_settings.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

namespace quarvel::app {

void NameApplication() {
  // No organisation: the user folder is then ~/.config/quarvel-rights-analyzer itself.
  QCoreApplication::setOrganizationName(QString());
  QCoreApplication::setApplicationName(QStringLiteral("quarvel-rights-analyzer"));
  QCoreApplication::setApplicationVersion(QStringLiteral(QUARVEL_VERSION));
}

QString UserFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation); }

std::unique_ptr<QSettings> UserSettings() {
  return std::make_unique<QSettings>(UserFolder() + QStringLiteral("/quarvel-rights-analyzer.conf"),
                                     QSettings::IniFormat);
}

}  // namespace quarvel::app

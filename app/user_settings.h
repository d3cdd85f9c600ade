#pragma once
// The program's place in the user's account: its name, which places its user folder
// (~/.config/quarvel-rights-analyzer) and the settings it keeps there from one start to the next.

#include <QString>

#include <memory>

class QSettings;

namespace quarvel::app {

// Names the application, so that its user folder and settings are its own.
void NameApplication();

// The user's folder of the program, where filter files may be put and the settings are kept.
QString UserFolder();

// The settings kept in the user's folder (the chosen folder of filters, the windows' sizes).
std::unique_ptr<QSettings> UserSettings();

}  // namespace quarvel::app

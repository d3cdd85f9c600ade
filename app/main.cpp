// Quarvel Rights Analyzer: the desktop program. It reads no arguments; the number formats come from
// the user's locale once, here, and are handed to the windows. It says on its error output where it
// reads the filters from.

#include <QApplication>
#include <QDebug>

#include <clocale>

#include "app/french_translations.h"
#include "app/main_window.h"
#include "app/user_settings.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  quarvel::app::NameApplication();
  // Ties the windows to the installed desktop entry, whose icon the desktop then shows.
  QGuiApplication::setDesktopFileName(QStringLiteral("quarvel-rights-analyzer"));
  quarvel::app::InstallFrenchTranslations(application);
  // The toolkit sets the C library's locale from the environment; the engine formats and parses
  // numbers only through the settings below, so the C library keeps the neutral number format.
  std::setlocale(LC_NUMERIC, "C");
  const auto settings = quarvel::importer::FormatSettings::FromEnvironment();

  quarvel::app::TFMain mainWindow(settings);
  mainWindow.show();
  qInfo().noquote() << mainWindow.filterFolderText();
  return QApplication::exec();
}

#pragma once
// The toolkit's own texts (file dialog, message box buttons, context menus) in French, like the rest
// of the program.

class QCoreApplication;

namespace quarvel::app {

// Installs Qt's French translations into `application` and makes French the default locale of the
// toolkit. Returns false when the translations are not installed on this system (the toolkit then
// keeps its English texts).
bool InstallFrenchTranslations(QCoreApplication& application);

}  // namespace quarvel::app

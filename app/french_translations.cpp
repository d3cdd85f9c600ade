#include "app/french_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace quarvel::app {

bool InstallFrenchTranslations(QCoreApplication& application) {
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  // "qt_fr" gathers the catalogs of every Qt module; "qtbase_fr" holds those of the widgets alone.
  auto translator = std::make_unique<QTranslator>();
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(QStringLiteral("qt_fr"), folder) && !translator->load(QStringLiteral("qtbase_fr"), folder)) {
    return false;
  }
  translator->setParent(&application);  // the application owns it from here on
  return QCoreApplication::installTranslator(translator.release());
}

}  // namespace quarvel::app

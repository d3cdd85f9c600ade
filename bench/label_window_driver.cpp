// Runs the one-label window over one statement, as a user would (the real window, shown on the
// offscreen platform, its Button1 clicked with the file chosen), and prints the rows listed and the
// time from the click to the end of the run. The filter is looked for in the working directory.
//
//   label_window_driver LABEL STATEMENT

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <clocale>
#include <cstdio>

#include "app/label_sales_window.h"
#include "app/sales_table_model.h"

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: label_window_driver LABEL STATEMENT\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  const auto settings = quarvel::importer::FormatSettings::FromEnvironment();

  quarvel::app::TFQuarvelRightsAnalyzer2 window(settings);
  window.show();
  window.findChild<QLineEdit*>("ELabel")->setText(QString::fromUtf8(argv[1]));
  const QString statement = QString::fromUtf8(argv[2]);
  window.setFileChooser([statement](QWidget*) { return QStringList{statement}; });
  int errors = 0;
  window.setMessageShower([&errors](QWidget*, quarvel::app::MessageKind, const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    ++errors;
  });

  QElapsedTimer clock;
  clock.start();
  window.Button1Click();
  const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  std::printf("rows %d result %s seconds %.3f\n", window.vventes()->saleCount(),
              qPrintable(window.findChild<QPlainTextEdit*>("m")->toPlainText()), seconds);
  return errors == 0 ? 0 : 1;
}

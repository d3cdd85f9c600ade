// Takes the README's pictures of the desktop program: each window as a user sees it after a run over
// the example statements. Run by scripts/screenshots.sh on an X server (Xvfb), with the real
// windows, fonts and style; only the file dialog is answered in advance.
//
//   window_shots OUTPUT_DIR EXAMPLES_DIR

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <clocale>
#include <cstdio>

#include "app/french_translations.h"
#include "app/label_sales_window.h"
#include "app/label_totals_window.h"
#include "app/main_window.h"
#include "app/sales_grid.h"
#include "app/sales_table_model.h"

namespace {

using quarvel::app::AnalysisWindow;

// Lets the windows lay themselves out and paint.
void Settle() {
  for (int i = 0; i < 10; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(20);
  }
}

void Save(QWidget& window, const QString& path) {
  Settle();
  if (!window.grab().save(path)) {
    std::fprintf(stderr, "window_shots: cannot write %s\n", qPrintable(path));
    std::exit(1);
  }
  std::printf("%s\n", qPrintable(path));
}

void Answer(AnalysisWindow& window, const QStringList& files) {
  window.setFileChooser([files](QWidget*) { return files; });
  window.setMessageShower([](QWidget*, quarvel::app::MessageKind, const QString& text) {
    std::printf("message: %s\n", qPrintable(text));
  });
}

// A statement of many labels in the layout of the example statement (invented names and amounts).
QString WriteManyLabels(const QDir& dir) {
  const char* const labels[] = {"Disques Nébuleuse", "Atelier Sonore",    "Label Fictif",     "Bleu Ciel",
                                "Éditions du Port",   "Nuit Blanche",      "Indé Musique",     "Les Sillons",
                                "Marée Haute",        "Vinyle & Cie",      "Écho Lointain",    "Studio Aurore",
                                "Rue des Merles",     "Onde Courte",       "Phonographe Bleu", "Chants du Nord",
                                "Le Quai",            "Disques Boréal",    "Minuit Pile",      "Sable Fin",
                                "Horizon Vert",       "Pavillon Sonore",   "Rythme Clair",     "Tambour Battant"};
  QString text = QString::fromUtf8("SOCIÉTÉ EXEMPLE\nFeuillet de répartition;Exercice 2024\n;;;;;;\n"
                                   "Label;Artiste;Album;Titre;ISRC;Quantité;Montant\n");
  int n = 0;
  for (const char* label : labels) {
    ++n;
    for (int line = 0; line < 3; ++line) {
      text += QString::fromUtf8("%1;Artiste %2;Album %2;Titre %3;FRX1224%4;%5;%6,%7\n")
                  .arg(QString::fromUtf8(label))
                  .arg(n)
                  .arg(line + 1)
                  .arg(n * 10 + line, 5, 10, QLatin1Char('0'))
                  .arg(100 * n + 7 * line)
                  .arg(37 * n * n % 900 + 11 * line + 20)
                  .arg(n * 13 % 100, 2, 10, QLatin1Char('0'));
    }
  }
  const QString path = dir.filePath(QStringLiteral("releve-labels.csv"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0) std::exit(1);
  return path;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: window_shots OUTPUT_DIR EXAMPLES_DIR\n");
    return 2;
  }
  // The windows open at their default sizes: the settings they remember (sizes, the filters'
  // folder) live in a folder of their own for the pictures, and go with it.
  const QTemporaryDir settingsDir;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsDir.path()));
  QApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  quarvel::app::InstallFrenchTranslations(application);
  const quarvel::importer::FormatSettings settings{};
  const QDir output(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
  const QDir examples(QDir(QString::fromLocal8Bit(argv[2])).absolutePath());

  // The windows read their filters from, and write their result into, the working directory: a
  // folder of the user's, as in daily use, so that the pictures show no temporary path. It is made
  // for the pictures and removed after them.
  const QDir work(QDir::home().filePath(QString::fromUtf8("Relevés")));
  if (work.exists()) {
    std::fprintf(stderr, "window_shots: %s exists already; move it away first\n", qPrintable(work.path()));
    return 1;
  }
  if (!QDir().mkpath(work.path())) return 1;
  struct RemoveAfter {
    const QDir& dir;
    ~RemoveAfter() { QDir(dir).removeRecursively(); }
  } removeAfter{work};
  for (const char* name : {"QuarvelRightsAnalyzer.filter", "QuarvelRightsAnalyzer2.filter", "releve-exemple.csv"}) {
    QFile::copy(examples.filePath(QString::fromLatin1(name)), work.filePath(QString::fromLatin1(name)));
  }
  QDir::setCurrent(work.path());
  const QString example = work.filePath(QStringLiteral("releve-exemple.csv"));
  const QString manyLabels = WriteManyLabels(work);

  quarvel::app::TFMain mainWindow(settings);
  mainWindow.show();
  Save(mainWindow, output.filePath(QStringLiteral("main-window.png")));

  {
    quarvel::app::TFQuarvelRightsAnalyzer totals(settings);
    totals.show();
    Answer(totals, {manyLabels, example});
    totals.Button1Click();
    Save(totals, output.filePath(QStringLiteral("tous-labels.png")));

    // A statement without the expected headers: the journal says which file failed and why.
    const QString bad = work.filePath(QStringLiteral("releve-sans-en-tetes.csv"));
    QFile file(bad);
    if (!file.open(QIODevice::WriteOnly) || file.write("Titre;Montant\nChanson;12,5\n") < 0) return 1;
    file.close();
    Answer(totals, {example, bad});
    totals.Button1Click();
    totals.findChild<QPushButton*>(QStringLiteral("BJournal"))->setChecked(true);
    // The journal and the trace of a line have a window of their own.
    QWidget& journal = *totals.findChild<QDialog*>(QStringLiteral("journalDialog"));
    Save(journal, output.filePath(QStringLiteral("journal.png")));

    // "Expliquer une ligne…" on the first sales line of the example statement.
    Answer(totals, {example});
    totals.setLineChooser([](QWidget*) { return 6; });
    totals.BExplainClick();
    Save(journal, output.filePath(QStringLiteral("expliquer-une-ligne.png")));
  }
  {
    quarvel::app::TFQuarvelRightsAnalyzer2 sales(settings);
    sales.show();
    sales.findChild<QLineEdit*>(QStringLiteral("ELabel"))->setText(QString::fromUtf8("Disques Nébuleuse"));
    Answer(sales, {example});
    sales.Button1Click();
    sales.vventes()->groupBy(quarvel::app::colAlbum);
    sales.cxGrid1()->setSummary(quarvel::app::colAmount, quarvel::app::SummaryKind::Sum);
    sales.cxGrid1()->setSummary(quarvel::app::colQte, quarvel::app::SummaryKind::Sum);
    Save(sales, output.filePath(QStringLiteral("un-label.png")));
  }
  return 0;
}

#include "app/analysis_window.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <string>

#include "tools/error_place.h"

namespace quarvel::app {

namespace {

// The toolkit's events are served at most this often during a run, and at every status update.
constexpr qint64 kEventsEveryMs = 50;

}  // namespace

void SetUpStatementDialog(QFileDialog& dialog) {
  dialog.setWindowTitle(QString::fromUtf8("Sélectionnez un ou plusieurs feuillets de répartition"));
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // "*" rather than "*.*": on this system a file name need not hold a dot.
  const QStringList filters{QString::fromUtf8("Feuillets droits phono (*.pho)"),
                            QString::fromUtf8("Feuillets droits généraux (*.dg)"),
                            QString::fromUtf8("Tous les fichiers (*)")};
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters.last());
  dialog.setSizeGripEnabled(true);
}

QStringList ChooseStatementFiles(QWidget* parent) {
  QFileDialog dialog(parent);
  SetUpStatementDialog(dialog);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

void ShowMessageBox(QWidget* parent, MessageKind kind, const QString& text) {
  const QString title = QStringLiteral("Quarvel Rights Analyzer");
  if (kind == MessageKind::Critical) {
    QMessageBox::critical(parent, title, text);
  } else {
    QMessageBox::information(parent, title, text);
  }
}

QString ElapsedText(qint64 milliseconds) {
  const qint64 seconds = milliseconds / 1000;
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

AnalysisWindow::AnalysisWindow(const importer::FormatSettings& settings, QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      Label1(new QLabel(this)),
      Button1(new QPushButton(QStringLiteral("Analyser des fichiers"), this)),
      LStatus(new QLabel(QStringLiteral("LStatus"), this)),
      LTime(new QLabel(QStringLiteral("LTime"), this)),
      pb(new QProgressBar(this)),
      BAbort(new QPushButton(QStringLiteral("Abort"), this)),
      m(new QPlainTextEdit(QStringLiteral("m"), this)),
      Timer1(new QTimer(this)) {
  setWindowTitle(QStringLiteral("Quarvel Rights Analyzer"));
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  setFont(font);

  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setAutoDefault(false);
  LStatus->setObjectName(QStringLiteral("LStatus"));
  LStatus->setAlignment(Qt::AlignCenter);
  // A long path must not widen the window.
  LStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  LTime->setObjectName(QStringLiteral("LTime"));
  LTime->setAlignment(Qt::AlignCenter);
  pb->setObjectName(QStringLiteral("pb"));
  pb->setRange(0, 100);
  pb->setValue(0);
  BAbort->setObjectName(QStringLiteral("BAbort"));
  BAbort->setAutoDefault(false);
  m->setObjectName(QStringLiteral("m"));
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m->setLineWrapMode(QPlainTextEdit::NoWrap);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(300);

  connect(Button1, &QPushButton::clicked, this, &AnalysisWindow::Button1Click);
  connect(BAbort, &QPushButton::clicked, this, &AnalysisWindow::BAbortClick);
  connect(Timer1, &QTimer::timeout, this, &AnalysisWindow::Timer1Timer);
}

void AnalysisWindow::Button1Click() {
  // Events are served during a run, so a click can come back here: one run at a time.
  if (running_ || !readyToRun()) return;
  std::vector<std::string> files;
  for (const QString& path : chooseFiles_(this)) files.push_back(path.toStdString());
  if (files.empty()) return;

  RunObserver observer;
  observer.fileStarting = [this](const std::string& path) {
    LStatus->setText(QStringLiteral("Lecture de ") + QString::fromStdString(path));
    processEventsNow();
  };
  observer.progress = [this](importer::TImporter& sender, importer::impProgressEventType pet) {
    ImporterProgress(sender, pet);
  };
  observer.abortRequested = &abortRequested_;

  startRun();
  try {
    runAnalysis(files, observer);
  } catch (const std::exception& error) {
    endRun();
    std::string message = error.what();
    if (const tools::ErrorPlace* place = tools::PlaceOf(error)) message += "\nà : " + tools::PlaceText(*place);
    showMessage(MessageKind::Critical, QString::fromStdString(message));
    if (closeRequested_) reject();
    return;
  }
  endRun();
  if (closeRequested_) reject();
}

void AnalysisWindow::BAbortClick() { abortRequested_ = true; }

void AnalysisWindow::Timer1Timer() {
  LTime->setText(ElapsedText(runClock_.elapsed()));
  pb->setValue(progressPosition_);
}

void AnalysisWindow::ImporterProgress(importer::TImporter& sender, importer::impProgressEventType pet) {
  switch (pet) {
    case importer::petStatusupdate:
      LStatus->setText(QString::fromStdString(sender.status_action));
      processEventsNow();
      return;
    case importer::petNewtab:
      progressPosition_ = 0;
      pb->setMaximum(std::max(0, static_cast<int>(sender.MaxLigne)));
      break;
    case importer::petNewline:
      progressPosition_ = sender.currligne;
      break;
    case importer::petHeadersFound:
    case importer::petNetworkTransfer:
      break;
  }
  if (sinceEvents_.elapsed() >= kEventsEveryMs) processEventsNow();
}

void AnalysisWindow::processEventsNow() {
  QCoreApplication::processEvents();
  sinceEvents_.restart();
}

void AnalysisWindow::startRun() {
  running_ = true;
  closeRequested_ = false;
  Button1->setEnabled(false);
  abortRequested_ = false;
  progressPosition_ = 0;
  runClock_.start();
  sinceEvents_.start();
  Timer1->start();
}

void AnalysisWindow::endRun() {
  Timer1->stop();
  Timer1Timer();  // the final time and position, also for a run shorter than one tick
  running_ = false;
  Button1->setEnabled(true);
}

void AnalysisWindow::showMessage(MessageKind kind, const QString& text) { showMessage_(this, kind, text); }

void AnalysisWindow::setLines(const std::vector<std::string>& lines) {
  QStringList texts;
  for (const std::string& line : lines) texts.push_back(QString::fromStdString(line));
  m->setPlainText(texts.join(QLatin1Char('\n')));
}

void AnalysisWindow::reject() {
  if (running_) {
    closeRequested_ = true;
    abortRequested_ = true;
    return;
  }
  QDialog::reject();
}

}  // namespace quarvel::app

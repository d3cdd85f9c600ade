#include "app/analysis_window.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMimeData>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <thread>

#include "app/line_trace_tree.h"
#include "app/window_size.h"
#include "tools/error_place.h"

namespace quarvel::app {

namespace {

// The toolkit's events are served at most this often during a run, and at every status update.
constexpr qint64 kEventsEveryMs = 50;
// The journal keeps at most this many lines of a run (a check failing on every line of a large
// statement would otherwise fill it with millions).
constexpr int kJournalMaxLines = 5000;

// The local files among the dropped URLs, in their order.
QStringList DroppedFiles(const QMimeData* data) {
  QStringList files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) files.push_back(url.toLocalFile());
  }
  return files;
}

// The window of its own, owned by `owner`, that holds `panel` (the journal and the trace of a line),
// so that the results keep their room; `toggle` shows and hides it, and is released when it closes.
QDialog* JournalWindow(QWidget& owner, QWidget& panel, QPushButton& toggle) {
  auto* window = new QDialog(&owner);
  window->setObjectName(QStringLiteral("journalDialog"));
  window->setWindowTitle(QStringLiteral("Journal"));
  window->setModal(false);
  auto* layout = new QVBoxLayout(window);
  layout->addWidget(&panel);
  KeepWindowSize(*window, QSize(720, 480));
  QObject::connect(&toggle, &QPushButton::toggled, window, &QWidget::setVisible);
  QObject::connect(window, &QDialog::finished, &toggle, [&toggle] { toggle.setChecked(false); });
  return window;
}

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

int ChooseLine(QWidget* parent) {
  bool ok = false;
  const int line = QInputDialog::getInt(parent, QString::fromUtf8("Expliquer une ligne"),
                                        QString::fromUtf8("Ligne du relevé (à partir de 1) :"), 1, 1,
                                        std::numeric_limits<int>::max(), 1, &ok);
  return ok ? line : 0;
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
      Timer1(new QTimer(this)),
      LFile(new QLabel(this)),
      BJournal(new QPushButton(QStringLiteral("Journal"), this)),
      journalPanel(new QWidget(this)),
      mJournal(new QPlainTextEdit(journalPanel)),
      BExplain(new QPushButton(QString::fromUtf8("Expliquer une ligne…"), journalPanel)),
      tExplain(new QTreeWidget(journalPanel)) {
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
  m->setReadOnly(true);
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m->setLineWrapMode(QPlainTextEdit::NoWrap);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(300);
  LFile->setObjectName(QStringLiteral("LFile"));
  LFile->setAlignment(Qt::AlignCenter);
  LFile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  BJournal->setObjectName(QStringLiteral("BJournal"));
  BJournal->setAutoDefault(false);
  BJournal->setCheckable(true);
  BJournal->setToolTip(QString::fromUtf8("Ce que le moteur a relevé pendant la dernière analyse"));
  mJournal->setObjectName(QStringLiteral("mJournal"));
  mJournal->setReadOnly(true);
  mJournal->setLineWrapMode(QPlainTextEdit::NoWrap);
  mJournal->setMaximumBlockCount(kJournalMaxLines + 10);
  BExplain->setObjectName(QStringLiteral("BExplain"));
  BExplain->setAutoDefault(false);
  BExplain->setToolTip(QString::fromUtf8("Montre comment le filtre lit une ligne d'un relevé"));
  tExplain->setObjectName(QStringLiteral("tExplain"));
  tExplain->setColumnCount(2);
  tExplain->setHeaderLabels({QString::fromUtf8("Étape"), QString::fromUtf8("Valeur")});
  tExplain->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  tExplain->hide();
  auto* explainRow = new QHBoxLayout;
  explainRow->addWidget(BExplain);
  explainRow->addStretch(1);
  auto* panelLayout = new QVBoxLayout(journalPanel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->addWidget(mJournal, 1);
  panelLayout->addLayout(explainRow);
  panelLayout->addWidget(tExplain, 2);
  journalPanel->setObjectName(QStringLiteral("journalPanel"));
  journalDialog = JournalWindow(*this, *journalPanel, *BJournal);
  setAcceptDrops(true);

  connect(Button1, &QPushButton::clicked, this, &AnalysisWindow::Button1Click);
  connect(BAbort, &QPushButton::clicked, this, &AnalysisWindow::BAbortClick);
  connect(Timer1, &QTimer::timeout, this, &AnalysisWindow::Timer1Timer);
  connect(BExplain, &QPushButton::clicked, this, &AnalysisWindow::BExplainClick);
}

void AnalysisWindow::Button1Click() {
  // Events are served during a run, so a click can come back here: one run at a time.
  if (running_ || !readyToRun()) return;
  runOnFiles(chooseFiles_(this));
}

void AnalysisWindow::runOnFiles(const QStringList& chosen) {
  if (running_) return;
  std::vector<std::string> files;
  for (const QString& path : chosen) files.push_back(path.toStdString());
  if (files.empty()) return;

  analysis::RunObserver observer;
  observer.fileStarting = [this](std::size_t index, std::size_t count, const std::string& path) {
    currentFile_ = path;
    const QString name = QString::fromStdString(path);
    LFile->setText(QString::fromUtf8("Fichier %1 / %2 : %3").arg(index).arg(count).arg(QFileInfo(name).fileName()));
    journal(QString::fromUtf8("Fichier %1 / %2 : %3").arg(index).arg(count).arg(name));
    LStatus->setText(QStringLiteral("Lecture de ") + name);
    processEventsNow();
  };
  // A file read while the window waited for another shows no progress of its own: a file that
  // ended well fills the bar.
  observer.fileEnded = [this](const std::string&, importer::impProcessResultStatus status, const std::string&) {
    if (status == importer::prsOk) progressPosition_ = pb->maximum();
  };
  observer.progress = [this](importer::TImporter& sender, importer::impProgressEventType pet) {
    ImporterProgress(sender, pet);
  };
  observer.log = [this](importer::TImporter&, const std::string& message, bool isDebug) {
    journal((isDebug ? QStringLiteral("  ") : QString()) + QString::fromStdString(message));
  };
  observer.abort = &abort_;
  // The window's thread only follows the run: a post script that never returns cannot hold it, and
  // Abort is served within a fraction of a second.
  observer.callerFollowsOnly = true;

  startRun();
  importer::impProcessResultStatus result = importer::prsOk;
  try {
    result = runAnalysis(files, observer);
  } catch (const std::exception& error) {
    endRun();
    // The status would otherwise stay on the activity of the moment ("Recherche des en-têtes"…).
    LStatus->setText(QString::fromStdString(analysis::FailureLine(importer::prsFatalError)));
    // The line that says why the run ended is kept however full the journal is.
    std::string text = error.what();
    if (const tools::ErrorPlace* place = tools::PlaceOf(error)) text += "\nà : " + tools::PlaceText(*place);
    const QString message = QString::fromStdString(text);
    mJournal->appendPlainText(currentFile_.empty() ? QString::fromUtf8("Erreur : %1").arg(message)
                                                   : QString::fromUtf8("Erreur sur le fichier %1 : %2")
                                                         .arg(QString::fromStdString(currentFile_), message));
    showMessage(MessageKind::Critical, message);
    if (closeRequested_) reject();
    return;
  }
  endRun();
  if (result != importer::prsOk) {
    mJournal->appendPlainText(
        QString::fromUtf8("Échec sur le fichier %1 : %2")
            .arg(QString::fromStdString(currentFile_), QString::fromStdString(analysis::FailureLine(result))));
  }
  runEnded(result);
  if (closeRequested_) reject();
}

void AnalysisWindow::BExplainClick() {
  // The label searched plays no part in how a line is read: no check before the choice.
  if (running_) return;
  const QStringList files = chooseFiles_(this);
  if (files.isEmpty()) return;
  const int line = chooseLine_(this);
  if (line < 1) return;
  // A trace left from an earlier choice would pass for this one's if this one fails.
  tExplain->clear();
  try {
    const analysis::LineExplanation explanation = explainLineFollowed(files.first().toStdString(), line);
    ShowLineTrace(*tExplain, explanation.events);
    if (explanation.events.empty()) {
      new QTreeWidgetItem(tExplain, {QString::fromUtf8("ligne %1").arg(line),
                                     QString::fromUtf8("rien de lu à cette ligne")});
    }
    if (explanation.status != importer::prsOk) {
      new QTreeWidgetItem(tExplain, {QString::fromUtf8("statut"),
                                     QString::fromStdString(analysis::FailureLine(explanation.status))});
    }
    tExplain->show();
  } catch (const std::exception& error) {
    std::string text = error.what();
    if (const tools::ErrorPlace* place = tools::PlaceOf(error)) text += "\nà : " + tools::PlaceText(*place);
    showMessage(MessageKind::Critical, QString::fromStdString(text));
  }
}

void AnalysisWindow::BAbortClick() { abort_.Request(); }

analysis::LineExplanation AnalysisWindow::explainLineFollowed(const std::string& file, std::int32_t line) {
  analysis::AbortRequest abort;
  std::atomic<std::int32_t> lastLine = -1;  // MaxLigne of the tab being read
  std::atomic<std::int32_t> atLine = -1;    // the line being read
  analysis::ExplainFollowing following;
  following.abort = &abort;
  following.progress = [&](importer::TImporter& sender, importer::impProgressEventType pet) {
    if (pet == importer::petNewtab) lastLine = sender.MaxLigne;
    if (pet == importer::petNewline) atLine = sender.currligne;
  };

  QProgressDialog dialog(this);
  dialog.setObjectName(QStringLiteral("explainProgress"));
  dialog.setWindowTitle(QString::fromUtf8("Expliquer une ligne"));
  dialog.setLabelText(QString::fromUtf8("Lecture de %1…").arg(QFileInfo(QString::fromStdString(file)).fileName()));
  auto* abortButton = new QPushButton(QStringLiteral("Abort"), &dialog);
  abortButton->setObjectName(QStringLiteral("BAbortExplain"));
  dialog.setCancelButton(abortButton);
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  dialog.setMinimumDuration(0);
  dialog.setRange(0, 0);
  connect(&dialog, &QProgressDialog::canceled, &dialog, [&abort] { abort.Request(); });

  std::optional<analysis::LineExplanation> explanation;
  std::exception_ptr error;
  std::atomic<bool> done = false;
  std::thread reader([&] {
    try {
      explanation = explainLine(file, line, following);
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
  });
  QEventLoop loop;
  QTimer tick;
  tick.setInterval(static_cast<int>(kEventsEveryMs));
  connect(&tick, &QTimer::timeout, &loop, [&] {
    if (lastLine >= 0) {
      dialog.setMaximum(std::max(1, lastLine.load()));
      dialog.setValue(std::clamp(atLine.load(), 0, dialog.maximum()));
    }
    if (done) loop.quit();
  });
  tick.start();
  dialog.show();
  loop.exec();
  reader.join();
  if (error) std::rethrow_exception(error);
  return std::move(*explanation);
}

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
      // A range of 0..0 would make the bar animate as "busy" forever (a file of 0 or 1 line).
      pb->setMaximum(std::max(1, static_cast<int>(sender.MaxLigne)));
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
  showJournalLines();
  QCoreApplication::processEvents();
  sinceEvents_.restart();
}

void AnalysisWindow::journal(const QString& line) {
  ++journalLines_;
  if (journalLines_ <= kJournalMaxLines) journalPending_.push_back(line);
}

void AnalysisWindow::showJournalLines() {
  if (journalPending_.isEmpty()) return;
  for (const QString& line : journalPending_) mJournal->appendPlainText(line);
  journalPending_.clear();
}

void AnalysisWindow::startRun() {
  running_ = true;
  currentFile_.clear();
  mJournal->clear();
  journalPending_.clear();
  journalLines_ = 0;
  closeRequested_ = false;
  Button1->setEnabled(false);
  abort_.Clear();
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
  if (journalLines_ > kJournalMaxLines) {
    journalPending_.push_back(
        QString::fromUtf8("… %1 lignes de plus non affichées").arg(journalLines_ - kJournalMaxLines));
  }
  showJournalLines();
}

void AnalysisWindow::showMessage(MessageKind kind, const QString& text) { showMessage_(this, kind, text); }

void AnalysisWindow::setLines(const std::vector<std::string>& lines) {
  QStringList texts;
  for (const std::string& line : lines) texts.push_back(QString::fromStdString(line));
  m->setPlainText(texts.join(QLatin1Char('\n')));
}

void AnalysisWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void AnalysisWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!running_ && !DroppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void AnalysisWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (!running_ && !DroppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

bool AnalysisWindow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched != this && (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) &&
      !DroppedFiles(static_cast<QDropEvent*>(event)->mimeData()).isEmpty()) {
    // Refused here, the drag goes up to the window, which takes it.
    event->ignore();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void AnalysisWindow::showEvent(QShowEvent* event) {
  // Every control is in place once the window shows; installing a filter again changes nothing.
  for (QWidget* child : findChildren<QWidget*>()) {
    if (!child->isWindow()) child->installEventFilter(this);
  }
  QDialog::showEvent(event);
}

void AnalysisWindow::dropEvent(QDropEvent* event) {
  const QStringList files = DroppedFiles(event->mimeData());
  if (running_ || files.isEmpty()) return;
  event->acceptProposedAction();
  // The run starts once the drop has returned, so that the file manager is not held during it.
  QTimer::singleShot(0, this, [this, files] {
    if (!running_ && readyToRun()) runOnFiles(files);
  });
}

void AnalysisWindow::reject() {
  if (running_) {
    closeRequested_ = true;
    abort_.Request();
    return;
  }
  QDialog::reject();
}

}  // namespace quarvel::app

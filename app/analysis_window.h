#pragma once
// What the two analysis windows share: the controls that start, follow and stop a run (Button1,
// LStatus, LTime, pb, BAbort, m, Timer1), the choice of statement files (by the dialog or by dropping
// them on the window), the message boxes, the line that tells which file of how many is read, the
// "Journal" of the engine's diagnostics, and the run itself: read on other threads while the
// user-interface thread follows it, shows its progress and serves the toolkit's events.

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/analysis_run.h"
#include "analysis/line_explanation.h"
#include "importer/format_settings.h"

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFileDialog;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace quarvel::app {

// How a message box looks.
enum class MessageKind {
  Information,  // the outcome of a run
  Critical,     // an error that ended a run
};

// Asks the user for statement files; an empty list when the choice is cancelled.
using FileChooser = std::function<QStringList(QWidget* parent)>;
// Asks the user for a line number (from 1); 0 when the question is cancelled.
using LineChooser = std::function<int(QWidget* parent)>;
// Shows a message box to the user.
using MessageShower = std::function<void(QWidget* parent, MessageKind kind, const QString& text)>;

// Gives `dialog` the title, file types and multiple selection of the choice of statement files.
void SetUpStatementDialog(QFileDialog& dialog);
// The real multi-selection open dialog for statement files.
QStringList ChooseStatementFiles(QWidget* parent);
// The real question for the line to explain.
int ChooseLine(QWidget* parent);
// The real message box.
void ShowMessageBox(QWidget* parent, MessageKind kind, const QString& text);
// An elapsed time as "hh:nn:ss".
QString ElapsedText(qint64 milliseconds);

class AnalysisWindow : public QDialog {
  Q_OBJECT

 public:
  AnalysisWindow(const importer::FormatSettings& settings, QWidget* parent);

  void setFileChooser(FileChooser chooser) { chooseFiles_ = std::move(chooser); }
  void setMessageShower(MessageShower shower) { showMessage_ = std::move(shower); }
  void setLineChooser(LineChooser chooser) { chooseLine_ = std::move(chooser); }
  // True from the start of a run to its end.
  bool isRunning() const { return running_; }
  // How many statement files a run may read at once (by default, the number of cores).
  void setJobs(std::size_t jobs) { jobs_ = std::max<std::size_t>(1, jobs); }
  std::size_t jobs() const { return jobs_; }
  // Runs the analysis over `files` as if they had been chosen in the dialog (what a drop does).
  void runOnFiles(const QStringList& files);

 public slots:
  void Button1Click();
  void BAbortClick();
  void Timer1Timer();
  // "Expliquer une ligne…": a statement file and a line number chosen, the trace of that line.
  void BExplainClick();

 protected:
  // The run proper over the chosen files; exceptions leave it to the caller.
  virtual importer::impProcessResultStatus runAnalysis(const std::vector<std::string>& files,
                                                       const analysis::RunObserver& observer) = 0;
  // Called once a run that raised no error has ended and its clock has stopped.
  virtual void runEnded(importer::impProcessResultStatus /*result*/) {}
  // The import of line `line` of `file` with this window's filter and declarations, traced and
  // followed by `following`. Runs on a thread of its own: it may use no widget.
  virtual analysis::LineExplanation explainLine(const std::string& file, std::int32_t line,
                                                const analysis::ExplainFollowing& following) = 0;
  // Checks made before the files are chosen; false stops the click.
  virtual bool readyToRun() { return true; }

  void showMessage(MessageKind kind, const QString& text);
  // Replaces the text of m by these lines.
  void setLines(const std::vector<std::string>& lines);
  // Lets the toolkit serve its pending events now.
  void processEventsNow();

  // Closing during a run stops the run and closes the window once it has ended.
  void reject() override;
  // Escape does not close the window: its results would be lost.
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // Statement files dragged over any control (a text box, the chart…) go to the window.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

  const importer::FormatSettings settings_;
  QLabel* Label1;
  QPushButton* Button1;
  QLabel* LStatus;
  QLabel* LTime;
  QProgressBar* pb;
  QPushButton* BAbort;
  QPlainTextEdit* m;
  QTimer* Timer1;
  QLabel* LFile;             // "Fichier 3 / 10 : <name>" during a run
  QPushButton* BJournal;     // shows or hides the journal
  QWidget* journalPanel;     // the journal and the explanation of a line
  QDialog* journalDialog;    // the window of journalPanel, hidden at first
  QPlainTextEdit* mJournal;  // the journal of the last run
  QPushButton* BExplain;     // "Expliquer une ligne…"
  QTreeWidget* tExplain;     // the trace of the line explained

 private:
  void ImporterProgress(importer::TImporter& sender, importer::impProgressEventType pet);
  // explainLine on a thread of its own, behind a modal dialog that shows how far the reading is and
  // whose Abort button stops it; its exceptions reach the caller.
  analysis::LineExplanation explainLineFollowed(const std::string& file, std::int32_t line);
  void startRun();
  void endRun();
  // Adds a line to the journal (shown at the next serving of events).
  void journal(const QString& line);
  void showJournalLines();

  FileChooser chooseFiles_ = ChooseStatementFiles;
  MessageShower showMessage_ = ShowMessageBox;
  LineChooser chooseLine_ = ChooseLine;
  bool running_ = false;
  bool closeRequested_ = false;         // a close asked for during a run, done when it ends
  analysis::AbortRequest abort_;        // what BAbort requests: stops the imports of the run
  std::size_t jobs_ = analysis::DefaultJobs();  // statements read at once
  int progressPosition_ = 0;            // the importer's current line as last reported
  QElapsedTimer runClock_;              // time since the run started
  QElapsedTimer sinceEvents_;           // time since the toolkit's events were last served
  std::string currentFile_;             // the file being read, empty before the first
  QStringList journalPending_;          // journal lines not yet shown
  int journalLines_ = 0;                // journal lines of this run, shown or pending
};

}  // namespace quarvel::app

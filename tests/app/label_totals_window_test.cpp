/*
 * Drives the all-labels totals window. A fixture writes the totals filter into a temporary working
 * directory. Each test clicks Button1 with an injected file choice, then checks the memo, the
 * status labels, the written "Analyse par label.csv" and the recorded message boxes. Single-shot
 * timers queued before the click fire inside the run, when it lets events through, and there they
 * click Abort, close the window or click again, as a user would. Other tests cover the progress
 * bar and clock, the chart, the journal window, drops on any control, the saved window size, the
 * statement dialog and the elapsed-time text.
 */
#include "app/label_totals_window.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGraphicsView>
#include <QMimeData>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/label_chart.h"
#include "app_test_support.h"

namespace quarvel::app::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class LabelTotalsWindowTest : public ::testing::Test {
 protected:
  // The filter name this window looks for in the working directory; several tests delete or
  // overwrite it.
  LabelTotalsWindowTest() { dir().Write("QuarvelRightsAnalyzer.filter", kTotalsFilter); }

  const TempDir& dir() const { return cwd_.dir(); }
  // Clicks Button1 with the file choice answering `files`.
  void RunOn(const QStringList& files) {
    Equip(window_, files, choices_, shown_);
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
  }
  QPushButton* button(const char* name) const { return window_.findChild<QPushButton*>(name); }
  QString label(const char* name) const { return window_.findChild<QLabel*>(name)->text(); }
  QString memo() const { return window_.findChild<QPlainTextEdit*>("m")->toPlainText(); }
  // The result is always written under this fixed name in the working directory; its absence shows
  // a run wrote nothing.
  bool resultWritten() const { return std::filesystem::exists(dir().Path("Analyse par label.csv")); }

  InTempDir cwd_;
  TFQuarvelRightsAnalyzer window_{kFrench};
  int choices_ = 0;
  std::vector<Shown> shown_;
};

TEST_F(LabelTotalsWindowTest, StartsWithTheTextsOfItsControls) {
  EXPECT_EQ(window_.windowTitle(), "Quarvel Rights Analyzer");
  EXPECT_EQ(label("Label1"),
            "Cliquez sur \"Analyser des fichiers\", sélectionnez-en un ou plusieurs, le logiciel va calculer le "
            "montant rattaché à chaque label.");
  EXPECT_EQ(button("Button1")->text(), "Analyser des fichiers");
  EXPECT_EQ(button("BAbort")->text(), "Abort");
  // Before any run, each status label shows its own name as text.
  EXPECT_EQ(label("LStatus"), "LStatus");
  EXPECT_EQ(label("LTime"), "LTime");
  EXPECT_EQ(memo(), "m");
  const auto* timer = window_.findChild<QTimer*>("Timer1");
  ASSERT_NE(timer, nullptr);
  // The clock ticks every 300 ms and only runs during a run.
  EXPECT_EQ(timer->interval(), 300);
  EXPECT_FALSE(timer->isActive());
}

TEST_F(LabelTotalsWindowTest, ListsAndSavesTheTotalsOfEveryFileThenSaysSo) {
  // "Bleu" and "bleu" count as one label under the spelling first seen: 1,5 + 1234 = 1235,5.
  const std::string first = dir().Write("a.pho", std::string(kHeader) + "Bleu;x;;;;1;1,5\nVert;y;;;;1;2\n");
  const std::string second = dir().Write("b.pho", std::string(kHeader) + "bleu;x;;;;1;1234\n");
  RunOn({Q(first), Q(second)});

  EXPECT_EQ(memo(), "Label;Montant\nBleu;1235,5\nVert;2");
  // The memo separates lines with \n, the file with CRLF.
  EXPECT_EQ(dir().Read("Analyse par label.csv"), "Label;Montant\r\nBleu;1235,5\r\nVert;2\r\n");
  EXPECT_THAT(shown_, ElementsAre(Shown{MessageKind::Information, "Fichier Analyse par label.csv enregistré"}));
  // The run is over: the window takes a new run and its timer is stopped.
  EXPECT_TRUE(button("Button1")->isEnabled());
  EXPECT_FALSE(window_.findChild<QTimer*>("Timer1")->isActive());
  EXPECT_FALSE(window_.isRunning());
}

TEST_F(LabelTotalsWindowTest, AFileThatFailsStopsTheRunWithItsLineAndNoFile) {
  const std::string good = dir().Write("a.pho", std::string(kHeader) + "Bleu;x;;;;1;1\n");
  const std::string bad = dir().Write("b.pho", "rien ici\n");
  // The run stops at the bad file: no file is written for the totals already read from the first
  // good file, and no box opens.
  RunOn({Q(good), Q(bad), Q(good)});

  EXPECT_EQ(memo(), "En-têtes non trouvés");
  EXPECT_FALSE(resultWritten());
  EXPECT_THAT(shown_, IsEmpty());
}

TEST_F(LabelTotalsWindowTest, CancellingTheChoiceChangesNothing) {
  RunOn({});
  // The chooser was asked once; its empty answer cancels the run, and memo, labels and file are
  // unchanged.
  EXPECT_EQ(choices_, 1);
  EXPECT_EQ(memo(), "m");
  EXPECT_EQ(label("LStatus"), "LStatus");
  EXPECT_EQ(label("LTime"), "LTime");
  EXPECT_THAT(shown_, IsEmpty());
  EXPECT_FALSE(resultWritten());
}

TEST_F(LabelTotalsWindowTest, AMissingFilterIsShownWithItsMessageAndLeavesTheMemo) {
  std::filesystem::remove(dir().Path("QuarvelRightsAnalyzer.filter"));
  RunOn({Q(dir().Write("a.pho", std::string(kHeader) + "Bleu;x;;;;1;1\n"))});

  // The message lists the working directory, the user folder and the installed filters folder, as
  // no folder was chosen.
  EXPECT_THAT(shown_, ElementsAre(Shown{MessageKind::Critical,
                                        FilterNotFound("QuarvelRightsAnalyzer.filter")}));
  EXPECT_EQ(memo(), "m");
  EXPECT_FALSE(resultWritten());
  EXPECT_TRUE(button("Button1")->isEnabled());
  EXPECT_FALSE(window_.findChild<QTimer*>("Timer1")->isActive());
}

TEST_F(LabelTotalsWindowTest, AnErrorInsideTheRunIsShownWithWhereItArose) {
  // The amount is read as text and then evaluated after reading, so "1/0" raises an error during
  // the run.
  dir().Write("QuarvelRightsAnalyzer.filter", R"(<filter-file>
  <filter type="csv" delim=";" engine="fileread"/>
  <zones>
    <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="auto" ghregex="^Label$"/>
      <field name="amount" col="auto" ghregex="^Montant$" readasstring="1"><helper type="eval" when="afterread"/></field>
      <newrec><condition type="always"/></newrec>
    </zone>
  </zones>
</filter-file>)");
  const std::string file = dir().Write("a.pho", "Label;Montant\nBleu;1/0\n");
  RunOn({Q(file)});

  EXPECT_THAT(shown_, ElementsAre(Shown{MessageKind::Critical, QString::fromStdString(
                                                                   "Floating point division by zero\nà : " + file +
                                                                   ", ligne 2, zone ventes, champ amount")}));
}

// An error ends the status as any failed run does, rather than leaving the activity of its moment.
TEST_F(LabelTotalsWindowTest, AnErrorEndsTheStatusAsAFailedRun) {
  // The label field's pattern "^(Label" leaves a group open, so the filter cannot be used and the
  // run ends with a fatal error.
  dir().Write("QuarvelRightsAnalyzer.filter", R"(<filter-file>
  <filter type="csv" delim=";" engine="fileread"/>
  <zones>
    <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="auto" ghregex="^(Label"/>
      <field name="amount" col="auto" ghregex="^Montant$"/>
      <newrec><condition type="always"/></newrec>
    </zone>
  </zones>
</filter-file>)");
  RunOn({Q(dir().Write("a.pho", std::string(kHeader) + "Bleu;x;;;;1;1\n"))});
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].kind, MessageKind::Critical);
  EXPECT_EQ(label("LStatus"), "Erreur fatale");
  EXPECT_EQ(memo(), "m");
}

TEST_F(LabelTotalsWindowTest, AbortClickedDuringTheRunEndsItAsAUserInterruption) {
  const std::string file = dir().Write("a.pho", std::string(kHeader) + "Bleu;x;;;;1;1\nVert;y;;;;1;2\n");
  // Served by the window itself, from inside the run, as a user's click would be.
  QTimer::singleShot(0, &window_, [this] { QTest::mouseClick(button("BAbort"), Qt::LeftButton); });
  RunOn({Q(file)});

  EXPECT_EQ(memo(), "Interruption utilisateur");
  EXPECT_FALSE(resultWritten());
  EXPECT_THAT(shown_, IsEmpty());
}

TEST_F(LabelTotalsWindowTest, AnAbortClickBetweenRunsDoesNotStopTheNextRun) {
  // The Abort click comes before any run; the run after it still completes and lists its totals.
  QTest::mouseClick(button("BAbort"), Qt::LeftButton);
  RunOn({Q(dir().Write("a.pho", std::string(kHeader) + "Bleu;x;;;;1;1\n"))});
  EXPECT_EQ(memo(), "Label;Montant\nBleu;1");
}

TEST_F(LabelTotalsWindowTest, ASecondClickDuringARunStartsNothing) {
  const std::string file = dir().Write("a.pho", std::string(kHeader) + "Bleu;x;;;;1;1\n");
  bool enabledDuringRun = true;
  QTimer::singleShot(0, &window_, [this, &enabledDuringRun] {
    enabledDuringRun = button("Button1")->isEnabled();
    // Called inside the run, the second click asks no files (choices_ stays 1) and adds no second
    // saved box.
    window_.Button1Click();  // even called directly, past the disabled button
  });
  RunOn({Q(file)});

  EXPECT_FALSE(enabledDuringRun);
  EXPECT_EQ(choices_, 1);
  EXPECT_EQ(memo(), "Label;Montant\nBleu;1");
  EXPECT_THAT(shown_, ElementsAre(Shown{MessageKind::Information, "Fichier Analyse par label.csv enregistré"}));
}

TEST_F(LabelTotalsWindowTest, ACloseDuringARunStopsItAndClosesOnceItHasEnded) {
  const std::string file = dir().Write("a.pho", std::string(kHeader) + "Bleu;x;;;;1;1\n");
  window_.show();
  bool visibleAfterClose = false;
  QTimer::singleShot(0, &window_, [this, &visibleAfterClose] {
    // The close is put off while the run goes on: the window is still visible right after, the run
    // stops as an interruption, and the window closes once the run has ended.
    window_.close();
    visibleAfterClose = window_.isVisible();
  });
  RunOn({Q(file)});

  EXPECT_TRUE(visibleAfterClose);
  EXPECT_EQ(memo(), "Interruption utilisateur");
  EXPECT_FALSE(window_.isVisible());
}

// A long statement: the bar and the elapsed time move while it is read, and Abort stops it at once.
TEST_F(LabelTotalsWindowTest, DuringALongRunTheProgressShowsAndAbortAnswers) {
  // Long enough for the clock's 300 ms tick to come during the run, with room to spare.
  constexpr int kLines = 8'000'000;
  // Each data line is 14 characters, so reserving kLines × 14 bytes avoids regrowing a string of
  // about 112 MB.
  std::string content(kHeader);
  content.reserve(content.size() + kLines * 14);
  for (int i = 0; i < kLines; ++i) content += "Bleu;x;;;;1;1\n";
  const std::string file = dir().Write("big.pho", content);
  auto* bar = window_.findChild<QProgressBar*>("pb");
  int barSeen = 0;
  QString timeSeen;
  QTimer sampler;
  sampler.setInterval(20);
  // Every 20 ms, waits until both the clock and the bar have moved, records them, clicks Abort
  // once and stops sampling.
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    if (label("LTime") == "LTime" || bar->value() == 0) return;
    barSeen = bar->value();
    timeSeen = label("LTime");
    QTest::mouseClick(button("BAbort"), Qt::LeftButton);
    sampler.stop();
  });
  sampler.start();
  RunOn({Q(file)});

  // The file has kLines + 1 lines with its header; as one line gives MaxLigne 0, the maximum is
  // kLines.
  EXPECT_EQ(bar->maximum(), kLines);
  EXPECT_GT(barSeen, 0);
  EXPECT_LT(barSeen, kLines);
  // The abort came before ten seconds had gone by.
  EXPECT_TRUE(timeSeen.startsWith("00:00:0")) << timeSeen.toStdString();
  EXPECT_EQ(memo(), "Interruption utilisateur");
}

// A file of one line has MaxLigne 0, an empty one -1: the bar keeps a range, or it would animate as
// "busy" forever.
TEST_F(LabelTotalsWindowTest, TheBarKeepsARangeAfterAFileOfNoneOrOneLine) {
  auto* bar = window_.findChild<QProgressBar*>("pb");
  // An empty file, then one holding only a header line.
  for (const char* content : {"", "Label;Artiste;Album;Titre;ISRC;Qte;Montant\n"}) {
    SCOPED_TRACE(std::string("file: ") + content);
    RunOn({Q(dir().Write("court.pho", content))});
    EXPECT_LT(bar->minimum(), bar->maximum());
  }
}

// A run that ends well ends with a full bar, whether its files were read in turn or several at once
// (a file read while the window waited for another shows no progress of its own).
TEST_F(LabelTotalsWindowTest, TheBarIsFullAfterARunThatEndedWell) {
  auto* bar = window_.findChild<QProgressBar*>("pb");
  QStringList files;
  for (const char* name : {"a.pho", "b.pho", "c.pho", "d.pho"}) {
    // Four files, each with three labels of amount 1, so each label totals 4.
    files.push_back(Q(dir().Write(name, std::string(kHeader) + "Bleu;x;;;;1;1\nVert;x;;;;1;1\nRose;x;;;;1;1\n")));
  }
  for (const std::size_t jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    // One job reads the files in turn; two read them several at a time.
    window_.setJobs(jobs);
    RunOn(files);
    EXPECT_EQ(memo(), "Label;Montant\nBleu;4\nVert;4\nRose;4");
    EXPECT_EQ(bar->value(), bar->maximum());
  }
}

TEST_F(LabelTotalsWindowTest, EscapeLeavesTheWindowAndItsResults) {
  window_.show();
  RunOn({Q(dir().Write("a.pho", std::string(kHeader) + "Bleu;x;;;;1;1\n"))});
  // Escape is sent to the window and to the memo; neither closes the window, and result() stays 0.
  QTest::keyClick(&window_, Qt::Key_Escape);
  QTest::keyClick(window_.findChild<QPlainTextEdit*>("m"), Qt::Key_Escape);
  EXPECT_TRUE(window_.isVisible());
  EXPECT_EQ(window_.result(), 0);
  EXPECT_EQ(memo(), "Label;Montant\nBleu;1");
}

TEST_F(LabelTotalsWindowTest, TheClockStopsBeforeTheBoxThatSaysTheFileIsSaved) {
  bool timerRunningAtBox = true;
  QString timeAtBox;
  Equip(window_, {Q(dir().Write("a.pho", std::string(kHeader) + "Bleu;x;;;;1;1\n"))}, choices_, shown_);
  // Replaces the recorder Equip set, to sample the clock and the time shown at the moment the
  // saved box opens.
  window_.setMessageShower([&](QWidget*, MessageKind, const QString&) {
    timerRunningAtBox = window_.findChild<QTimer*>("Timer1")->isActive();
    timeAtBox = label("LTime");
  });
  QTest::mouseClick(button("Button1"), Qt::LeftButton);
  EXPECT_FALSE(timerRunningAtBox);
  // A run this short shows a time of zero.
  EXPECT_EQ(timeAtBox, "00:00:00");
}

TEST_F(LabelTotalsWindowTest, LabelsOutsideTheCodePageAreWrittenInUtf8) {
  RunOn({Q(dir().Write("a.pho", std::string(kHeader) + "Ωmega Records;x;;;;1;1\nΨmega Records;x;;;;1;2\n"))});
  EXPECT_EQ(memo(), "Label;Montant\nΩmega Records;1\nΨmega Records;2");
  // Unlike the result in ListsAndSavesTheTotalsOfEveryFileThenSaysSo, this file opens with the
  // three bytes shown and holds the labels as UTF-8.
  EXPECT_EQ(dir().Read("Analyse par label.csv"),
            "\xEF\xBB\xBFLabel;Montant\r\n\xCE\xA9mega Records;1\r\n\xCE\xA8mega Records;2\r\n");
}

TEST_F(LabelTotalsWindowTest, AFilterWithFixedColumnsOnlyCountsItsRecords) {
  // Fixed columns and no header patterns: every line is a record, and 2 + 0,5 gives 2,5.
  dir().Write("QuarvelRightsAnalyzer.filter", R"(<f><filter type="csv" delim=";" engine="fileread"/><zones>
    <zone name="z" level="sales" col="1"><field name="label" col="1"/><field name="amount" col="2"/>
    <newrec><condition type="always"/></newrec></zone></zones></f>)");
  RunOn({Q(dir().Write("f.pho", "Bleu;2\nBleu;0,5\n"))});
  EXPECT_EQ(memo(), "Label;Montant\nBleu;2,5");
  EXPECT_EQ(dir().Read("Analyse par label.csv"), "Label;Montant\r\nBleu;2,5\r\n");
}

TEST_F(LabelTotalsWindowTest, TheChartShowsTheLargestTotalsAndTheWindowSaysWhereTheFileIs) {
  std::string content(kHeader);
  // Labels L1 to L25, each with an amount equal to its number.
  for (int i = 1; i <= 25; ++i) content += "L" + std::to_string(i) + ";x;;;;1;" + std::to_string(i) + "\n";
  RunOn({Q(dir().Write("a.pho", content))});

  const LabelChart* chart = window_.chart();
  // The chart keeps the 20 largest totals, from L25 down to L6 (25 − 19).
  ASSERT_EQ(chart->labels().size(), 20);
  EXPECT_EQ(chart->labels().front(), "L25");
  EXPECT_EQ(chart->labels().back(), "L6");
  EXPECT_EQ(chart->values().front(), 25.0);
  // The label shows the canonical path of the written file.
  const std::string written = std::filesystem::canonical(dir().Path("Analyse par label.csv"));
  EXPECT_EQ(label("LResultFile"), "Enregistré dans : " + Q(written));

  // A run that fails leaves no chart and no file to point at.
  RunOn({Q(dir().Write("b.pho", "rien\n"))});
  EXPECT_TRUE(chart->labels().isEmpty());
  EXPECT_EQ(label("LResultFile"), "");
}

// The amounts' axis is marked in money, with fewer marks when the window is narrower.
TEST_F(LabelTotalsWindowTest, TheChartsAmountsAxisIsMarkedInMoneyAsItsWidthAllows) {
  std::string content(kHeader);
  // Amounts run up to 20 × 2497579 = 49951580,5, large enough to need several groups of thousands.
  for (int i = 1; i <= 20; ++i) content += "Label " + std::to_string(i) + ";x;;;;1;" + std::to_string(i * 2497579) + ",5\n";
  window_.resize(1200, 700);
  window_.show();
  RunOn({Q(dir().Write("a.pho", content))});
  QCoreApplication::processEvents();
  const QStringList wide = window_.chart()->valueMarks();
  ASSERT_GE(wide.size(), 3);
  EXPECT_EQ(wide.first(), "0,00");
  // Marks are groups of three digits split by a narrow no-break space, then a comma and two
  // decimals.
  const QRegularExpression money(QString::fromUtf8("^\\d{1,3}(\u202F\\d{3})*,\\d{2}$"));
  for (const QString& mark : wide) EXPECT_TRUE(money.match(mark).hasMatch()) << mark.toStdString();
  EXPECT_EQ(window_.chart()->labels().size(), 20);

  // At a narrower width, the axis has room for fewer marks.
  window_.resize(560, 700);
  QCoreApplication::processEvents();
  const QStringList narrow = window_.chart()->valueMarks();
  EXPECT_GE(narrow.size(), 2);
  EXPECT_LT(narrow.size(), wide.size());
}

TEST_F(LabelTotalsWindowTest, TheJournalIsHiddenUntilAskedForAndSaysWhichFileFailedAndWhy) {
  window_.show();
  const std::string good = dir().Write("a.pho", std::string(kHeader) + "Bleu;x;;;;1;1\n");
  const std::string bad = dir().Write("b.pho", "rien ici\n");
  auto* journal = window_.findChild<QPlainTextEdit*>("mJournal");
  auto* toggle = button("BJournal");
  EXPECT_EQ(toggle->text(), "Journal");
  EXPECT_FALSE(journal->isVisible());

  RunOn({Q(good), Q(bad), Q(good)});
  // LFile still names the file that failed, the second of three.
  EXPECT_EQ(label("LFile"), "Fichier 2 / 3 : b.pho");
  const QString text = journal->toPlainText();
  EXPECT_TRUE(text.startsWith("Fichier 1 / 3 : " + Q(good) + "\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("Import de la zone : ventes")) << text.toStdString();
  EXPECT_TRUE(text.contains("Fichier 2 / 3 : " + Q(bad))) << text.toStdString();
  // The journal carries the importer's own detail on the missing headers.
  EXPECT_TRUE(text.contains("Some global headers not found\nNiveau sans zone : none\nNiveau sans zone : sales\n"
                            "Zone \"ventes\": ZoneGhRegex not found - label,amount"))
      << text.toStdString();
  EXPECT_TRUE(text.endsWith("Échec sur le fichier " + Q(bad) + " : En-têtes non trouvés")) << text.toStdString();
  // The third file was never begun.
  EXPECT_FALSE(text.contains("Fichier 3 / 3")) << text.toStdString();
  EXPECT_EQ(memo(), "En-têtes non trouvés");

  // The journal opens in a window of its own: the results keep their room.
  auto* results = window_.findChild<QPlainTextEdit*>("m");
  // The journal window opens outside the main window, so the results box keeps its size.
  const QSize resultsSize = results->size();
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_TRUE(journal->isVisible());
  EXPECT_NE(journal->window(), &window_);
  QCoreApplication::processEvents();
  EXPECT_EQ(results->size(), resultsSize);
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_FALSE(journal->isVisible());
  // Closing that window releases the button.
  QTest::mouseClick(toggle, Qt::LeftButton);
  // Closing the journal's window unchecks the toggle.
  journal->window()->close();
  EXPECT_FALSE(toggle->isChecked());
}

TEST_F(LabelTotalsWindowTest, TheJournalTellsTheErrorThatEndedARunAndWhere) {
  auto* journal = window_.findChild<QPlainTextEdit*>("mJournal");
  const std::string absent = dir().Path("absent.pho");
  RunOn({Q(absent)});
  ASSERT_EQ(shown_.size(), 1u);
  // The journal ends with the same text as the box, after the file's path.
  EXPECT_TRUE(journal->toPlainText().endsWith("Erreur sur le fichier " + Q(absent) + " : " + shown_[0].text))
      << journal->toPlainText().toStdString();

  std::filesystem::remove(dir().Path("QuarvelRightsAnalyzer.filter"));
  RunOn({Q(dir().Write("a.pho", std::string(kHeader)))});
  // The whole journal equals this line, so the previous run's lines are gone once the new run
  // begins.
  EXPECT_EQ(journal->toPlainText(), "Erreur : " + FilterNotFound("QuarvelRightsAnalyzer.filter"));
}

TEST_F(LabelTotalsWindowTest, StatementsDroppedOnTheWindowAreAnalysedAsIfChosen) {
  // With an empty answer, the chooser would cancel; choices_ staying 0 shows that a drop never
  // asks for files.
  Equip(window_, {}, choices_, shown_);
  const std::string first = dir().Write("a.pho", std::string(kHeader) + "Bleu;x;;;;1;1\n");
  const std::string second = dir().Write("b.pho", std::string(kHeader) + "Vert;x;;;;1;2\nBleu;x;;;;1;3\n");
  EXPECT_TRUE(DragAndDrop(window_, {QUrl::fromLocalFile(Q(first)), QUrl::fromLocalFile(Q(second))}));
  // Bleu totals 1 + 3 = 4 across the two dropped files.
  EXPECT_EQ(memo(), "Label;Montant\nBleu;4\nVert;2");
  EXPECT_THAT(shown_, ElementsAre(Shown{MessageKind::Information, "Fichier Analyse par label.csv enregistré"}));
  EXPECT_EQ(choices_, 0);

  // What is not a local file is refused.
  EXPECT_FALSE(DragAndDrop(window_, {QUrl("https://example.org/releve.pho")}));
  // A folder is a local path but not a file, and it is refused too.
  EXPECT_FALSE(DragAndDrop(window_, {QUrl::fromLocalFile(Q(dir().Path("")))}));
}

// Statements dropped on the results box or on the chart run the analysis too: the box does not take
// their paths as text, the chart does not refuse them. The results box cannot be typed into.
TEST_F(LabelTotalsWindowTest, StatementsDroppedOnAnyControlAreAnalysed) {
  Equip(window_, {}, choices_, shown_);
  window_.show();
  auto* results = window_.findChild<QPlainTextEdit*>("m");
  // Typing leaves the memo at "m": the results box cannot be typed into.
  QTest::keyClicks(results, "xyz");
  EXPECT_EQ(memo(), "m");
  const QUrl first = QUrl::fromLocalFile(Q(dir().Write("a.pho", std::string(kHeader) + "Bleu;x;;;;1;1\n")));
  const QUrl second = QUrl::fromLocalFile(Q(dir().Write("b.pho", std::string(kHeader) + "Vert;x;;;;1;2\n")));

  EXPECT_TRUE(DragAndDrop(*results->viewport(), {first}));
  EXPECT_EQ(memo(), "Label;Montant\nBleu;1");
  auto* chart = window_.findChild<QGraphicsView*>("chartView");
  ASSERT_NE(chart, nullptr);
  EXPECT_TRUE(DragAndDrop(*chart->viewport(), {second}));
  EXPECT_EQ(memo(), "Label;Montant\nVert;2");
  // One saved box for each dropped run.
  EXPECT_EQ(shown_.size(), 2u);
  EXPECT_EQ(choices_, 0);
}

// The windows open large enough for their chart and grid, as far as the screen allows, then at the
// size the user left them.
TEST(WindowSizeTest, AnAnalysisWindowOpensAtTheSizeItWasLastLeftAt) {
  // Clears the saved size so the first window opens at its default.
  UserSettings()->remove("FQuarvelRightsAnalyzer");
  {
    TFQuarvelRightsAnalyzer first(kFrench);
    // The default of 960 × 640, cut down to the screen's available size.
    EXPECT_EQ(first.size(), QSize(960, 640).boundedTo(first.screen()->availableSize()));
    first.show();
    first.resize(700, 450);
    // Closing saves the size the user left.
    first.close();
  }
  TFQuarvelRightsAnalyzer second(kFrench);
  // A new window opens at the size saved.
  EXPECT_EQ(second.size(), QSize(700, 450));
}

TEST(StatementDialogTest, OffersEveryFileByDefaultAndSeveralFilesAtOnce) {
  QFileDialog dialog;
  SetUpStatementDialog(dialog);
  EXPECT_EQ(dialog.windowTitle(), "Sélectionnez un ou plusieurs feuillets de répartition");
  EXPECT_EQ(dialog.nameFilters(), QStringList({"Feuillets droits phono (*.pho)", "Feuillets droits généraux (*.dg)",
                                               "Tous les fichiers (*)"}));
  // The last filter, every file, is selected by default; ExistingFiles lets several files be
  // picked at once.
  EXPECT_EQ(dialog.selectedNameFilter(), "Tous les fichiers (*)");
  EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
}

TEST(ElapsedTextTest, ShowsHoursMinutesAndSecondsOnTwoDigits) {
  struct Case {
    const char* name;
    qint64 milliseconds;
    const char* expected;
  };
  // Milliseconds are cut, not rounded (999 gives zero seconds); 61 500 gives 1 min 1 s; the hours
  // do not wrap at 24.
  const Case cases[] = {
      {"zero", 0, "00:00:00"},
      {"under a second", 999, "00:00:00"},
      {"minutes and seconds", 61'500, "00:01:01"},
      {"hours", 3600'000 * 12 + 59 * 60'000 + 59'000, "12:59:59"},
      {"a day and more", 3600'000LL * 25, "25:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ElapsedText(c.milliseconds), c.expected);
  }
}

}  // namespace
}  // namespace quarvel::app::testing

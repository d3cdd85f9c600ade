#include "app/label_totals_window.h"

#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_test_support.h"

namespace quarvel::app::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class LabelTotalsWindowTest : public ::testing::Test {
 protected:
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
  EXPECT_EQ(label("LStatus"), "LStatus");
  EXPECT_EQ(label("LTime"), "LTime");
  EXPECT_EQ(memo(), "m");
  const auto* timer = window_.findChild<QTimer*>("Timer1");
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 300);
  EXPECT_FALSE(timer->isActive());
}

TEST_F(LabelTotalsWindowTest, ListsAndSavesTheTotalsOfEveryFileThenSaysSo) {
  const std::string first = dir().Write("a.pho", std::string(kHeader) + "Bleu;x;;;;1;1,5\nVert;y;;;;1;2\n");
  const std::string second = dir().Write("b.pho", std::string(kHeader) + "bleu;x;;;;1;1234\n");
  RunOn({Q(first), Q(second)});

  EXPECT_EQ(memo(), "Label;Montant\nBleu;1235,5\nVert;2");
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
  RunOn({Q(good), Q(bad), Q(good)});

  EXPECT_EQ(memo(), "En-têtes non trouvés");
  EXPECT_FALSE(resultWritten());
  EXPECT_THAT(shown_, IsEmpty());
}

TEST_F(LabelTotalsWindowTest, CancellingTheChoiceChangesNothing) {
  RunOn({});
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

  EXPECT_THAT(shown_, ElementsAre(Shown{MessageKind::Critical,
                                        "Impossible de lire le fichier filtre \"QuarvelRightsAnalyzer.filter\" : "
                                        "fichier introuvable"}));
  EXPECT_EQ(memo(), "m");
  EXPECT_FALSE(resultWritten());
  EXPECT_TRUE(button("Button1")->isEnabled());
  EXPECT_FALSE(window_.findChild<QTimer*>("Timer1")->isActive());
}

TEST_F(LabelTotalsWindowTest, AnErrorInsideTheRunIsShownWithWhereItArose) {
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
  QTest::mouseClick(button("BAbort"), Qt::LeftButton);
  RunOn({Q(dir().Write("a.pho", std::string(kHeader) + "Bleu;x;;;;1;1\n"))});
  EXPECT_EQ(memo(), "Label;Montant\nBleu;1");
}

TEST_F(LabelTotalsWindowTest, ASecondClickDuringARunStartsNothing) {
  const std::string file = dir().Write("a.pho", std::string(kHeader) + "Bleu;x;;;;1;1\n");
  bool enabledDuringRun = true;
  QTimer::singleShot(0, &window_, [this, &enabledDuringRun] {
    enabledDuringRun = button("Button1")->isEnabled();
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
  std::string content(kHeader);
  for (int i = 0; i < 2'000'000; ++i) content += "Bleu;x;;;;1;1\n";
  const std::string file = dir().Write("big.pho", content);
  auto* bar = window_.findChild<QProgressBar*>("pb");
  int barSeen = 0;
  QString timeSeen;
  QTimer sampler;
  sampler.setInterval(20);
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    if (label("LTime") == "LTime" || bar->value() == 0) return;
    barSeen = bar->value();
    timeSeen = label("LTime");
    QTest::mouseClick(button("BAbort"), Qt::LeftButton);
    sampler.stop();
  });
  sampler.start();
  RunOn({Q(file)});

  EXPECT_EQ(bar->maximum(), 2'000'000);
  EXPECT_GT(barSeen, 0);
  EXPECT_LT(barSeen, 2'000'000);
  EXPECT_TRUE(timeSeen.startsWith("00:00:0")) << timeSeen.toStdString();
  EXPECT_EQ(memo(), "Interruption utilisateur");
}

TEST(StatementDialogTest, OffersEveryFileByDefaultAndSeveralFilesAtOnce) {
  QFileDialog dialog;
  SetUpStatementDialog(dialog);
  EXPECT_EQ(dialog.windowTitle(), "Sélectionnez un ou plusieurs feuillets de répartition");
  EXPECT_EQ(dialog.nameFilters(), QStringList({"Feuillets droits phono (*.pho)", "Feuillets droits généraux (*.dg)",
                                               "Tous les fichiers (*)"}));
  EXPECT_EQ(dialog.selectedNameFilter(), "Tous les fichiers (*)");
  EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
}

TEST(ElapsedTextTest, ShowsHoursMinutesAndSecondsOnTwoDigits) {
  struct Case {
    const char* name;
    qint64 milliseconds;
    const char* expected;
  };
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

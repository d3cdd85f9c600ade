// The Abort buttons stop a run whose post script loops for ever: the windows' BAbort, with one or two
// statements read at once, and the Abort of the dialog that follows "Expliquer une ligne…". The
// clicks come from timers served by the window's own event loop, as a user's would.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "../analysis/watchdog.h"
#include "app/label_sales_window.h"
#include "app/label_totals_window.h"
#include "app_test_support.h"

namespace quarvel::app::testing {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;

using analysis::testing::kLoopingAfterBFilter;
using analysis::testing::kLoopingFilter;

class WindowAbortTest : public ::testing::Test {
 protected:
  WindowAbortTest() {
    dir().Write("QuarvelRightsAnalyzer.filter", kLoopingFilter);
    dir().Write("QuarvelRightsAnalyzer2.filter", kLoopingFilter);
    file_ = dir().Write("a.pho", std::string(kHeader) + "Acme;x;;;;1;1\nAcme;y;;;;1;2\n");
  }
  const TempDir& dir() const { return cwd_.dir(); }

  InTempDir cwd_;
  std::string file_;
  int choices_ = 0;
  std::vector<Shown> shown_;
};

TEST_F(WindowAbortTest, BAbortStopsAPostScriptThatLoopsForEver) {
  struct Case {
    const char* name;
    bool sales;         // the one-label window, else the all-labels one
    std::size_t jobs;   // statements read at once
    int files;          // statements chosen
  };
  const Case cases[] = {
      {"all labels, one job, one file", false, 1, 1},
      {"all labels, one job, two files", false, 1, 2},
      {"all labels, two jobs, one file", false, 2, 1},
      {"all labels, two jobs, two files", false, 2, 2},
      {"one label, one job, one file", true, 1, 1},
      {"one label, two jobs, two files", true, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<AnalysisWindow> window;
    if (c.sales) {
      auto sales = std::make_unique<TFQuarvelRightsAnalyzer2>(kFrench);
      sales->findChild<QLineEdit*>("ELabel")->setText("Acme");
      window = std::move(sales);
    } else {
      window = std::make_unique<TFQuarvelRightsAnalyzer>(kFrench);
    }
    window->setJobs(c.jobs);
    QStringList files;
    for (int i = 0; i < c.files; ++i) files.push_back(Q(file_));
    Equip(*window, files, choices_, shown_);
    bool clicked = false;
    QTimer::singleShot(500, window.get(), [&] {
      QTest::mouseClick(window->findChild<QPushButton*>("BAbort"), Qt::LeftButton);
      clicked = true;
    });
    {
      const quarvel::testing::Watchdog watchdog(std::chrono::seconds(30), c.name);
      QTest::mouseClick(window->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    }
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(window->isRunning());
    EXPECT_EQ(window->findChild<QPlainTextEdit*>("m")->toPlainText(), "Interruption utilisateur");
    EXPECT_THAT(shown_, IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(dir().Path("Analyse par label.csv")));
  }
}

// The script loops only when the record before it, carried over from the previous statement, is B:
// only when the second statement, found to depend on the first, is read again from the state the
// first left. The window's thread must be free then too.
TEST_F(WindowAbortTest, BAbortStopsALoopingScriptInAStatementReadAgain) {
  dir().Write("QuarvelRightsAnalyzer.filter", kLoopingAfterBFilter);
  const std::string first = dir().Write("a.pho", std::string(kHeader) + "A;x;;;;1;1\nB;y;;;;1;2\n");
  const std::string second = dir().Write("b.pho", std::string(kHeader) + "C;x;;;;1;1\nD;y;;;;1;2\n");
  for (const std::size_t jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    TFQuarvelRightsAnalyzer window(kFrench);
    window.setJobs(jobs);
    Equip(window, {Q(first), Q(second)}, choices_, shown_);
    QTimer::singleShot(1000, &window,
                       [&] { QTest::mouseClick(window.findChild<QPushButton*>("BAbort"), Qt::LeftButton); });
    {
      const quarvel::testing::Watchdog watchdog(std::chrono::seconds(30), "a statement read again");
      QTest::mouseClick(window.findChild<QPushButton*>("Button1"), Qt::LeftButton);
    }
    EXPECT_EQ(window.findChild<QPlainTextEdit*>("m")->toPlainText(), "Interruption utilisateur");
    const QStringList journal = window.findChild<QPlainTextEdit*>("mJournal")->toPlainText().split('\n');
    EXPECT_THAT(journal, Contains(QString::fromStdString("Fichier 2 / 2 : " + second)));
    EXPECT_THAT(journal, Contains("Interruption utilisateur ligne 3"));
  }
}

TEST_F(WindowAbortTest, TheExplanationOfALineShowsItsProgressAndItsAbortStopsALoopingScript) {
  TFQuarvelRightsAnalyzer window(kFrench);
  Equip(window, {Q(file_)}, choices_, shown_);
  window.setLineChooser([](QWidget*) { return 3; });
  int maximumShown = -1;
  QTimer::singleShot(500, &window, [&] {
    auto* dialog = window.findChild<QProgressDialog*>("explainProgress");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->labelText(), "Lecture de a.pho…");
    maximumShown = dialog->maximum();
    QTest::mouseClick(dialog->findChild<QPushButton*>("BAbortExplain"), Qt::LeftButton);
  });
  {
    const quarvel::testing::Watchdog watchdog(std::chrono::seconds(30), "the explanation of line 3");
    QTest::mouseClick(window.findChild<QPushButton*>("BExplain"), Qt::LeftButton);
  }
  EXPECT_EQ(maximumShown, 2);  // the index of the file's last line
  const QTreeWidget* tree = window.findChild<QTreeWidget*>("tExplain");
  QStringList top;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    top.push_back(tree->topLevelItem(i)->text(0) + " | " + tree->topLevelItem(i)->text(1));
  }
  EXPECT_THAT(top, Contains("statut | Interruption utilisateur"));
  EXPECT_EQ(window.findChild<QProgressDialog*>("explainProgress"), nullptr);
  EXPECT_THAT(shown_, IsEmpty());
}

}  // namespace
}  // namespace quarvel::app::testing

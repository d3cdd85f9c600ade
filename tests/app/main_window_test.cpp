/*
 * Tests the main window: each of its two buttons opens its analysis window modally and a fresh one
 * each time, labels met by one analysis are offered to the next one-label window, and the filter
 * folder label shows where filters are read. A window preparer hook, run for each analysis window
 * the main window opens, records or drives it. A zero-delay timer defers the checks until the
 * event loop runs with the window shown, then closes it. FilterFolderTest creates the user's
 * folder and a chosen folder and afterwards removes the filter files and forgets the choice, since
 * both outlast a single window.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/filter_folders.h"
#include "app/label_sales_window.h"
#include "app/label_totals_window.h"
#include "app/sales_table_model.h"
#include "app_test_support.h"

namespace quarvel::app::testing {
namespace {

void click(TFMain& main, const char* name) { QTest::mouseClick(main.findChild<QPushButton*>(name), Qt::LeftButton); }

// Binary mode writes the filter text byte for byte, with no newline translation.
void WriteFile(const std::string& path, std::string_view content) { std::ofstream(path, std::ios::binary) << content; }

// What was seen of one analysis window while it was shown.
struct Opened {
  // QPointer clears itself when the window is destroyed, so isNull() after the click tells whether
  // closing it destroyed it.
  QPointer<AnalysisWindow> window;  // null once it is destroyed
  QString className;                // its class
  bool modal = false;               // shown as the application's modal window
  QString typedLabel;               // ELabel's text when it opened (one-label window)
};

class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() {
    // Each opened window gets one Opened entry, in the order the buttons were clicked.
    main_.setWindowPreparer([this](AnalysisWindow& window) {
      Opened& opened = opened_.emplace_back();
      opened.window = &window;
      opened.className = window.metaObject()->className();
      // The queued call runs only once control reaches the event loop, so the modal state and
      // ELabel text are read while the window is up.
      QTimer::singleShot(0, &window, [this, &window, &opened] {
        // Both must hold: the window is the application's active modal widget and is itself
        // flagged modal.
        opened.modal = QApplication::activeModalWidget() == &window && window.isModal();
        if (auto* edit = window.findChild<QLineEdit*>("ELabel")) {
          opened.typedLabel = edit->text();
          // Typing "Acme" before closing lets a later window show whether anything typed carries
          // over.
          edit->setText(typedOnClose_);
        }
        window.close();
      });
    });
    main_.show();
  }

  void click(const char* name) { testing::click(main_, name); }

  // kFrench gives the French button texts and messages the tests compare against.
  TFMain main_{kFrench};
  std::vector<Opened> opened_;
  QString typedOnClose_ = "Acme";
};

TEST_F(MainWindowTest, OffersTheTwoAnalyses) {
  EXPECT_EQ(main_.objectName(), "FMain");
  EXPECT_EQ(main_.windowTitle(), "Quarvel Rights Analyzer 1.01");
  EXPECT_EQ(main_.findChild<QPushButton*>("BAnalyseTousLabels")->text(), "Analyse tous labels");
  EXPECT_EQ(main_.findChild<QPushButton*>("BAnalyseUnLabel")->text(), "Analyse un label");
}

TEST_F(MainWindowTest, EachButtonShowsItsAnalysisModallyAndDestroysItOnClose) {
  click("BAnalyseTousLabels");
  click("BAnalyseUnLabel");
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_[0].className, "quarvel::app::TFQuarvelRightsAnalyzer");
  EXPECT_EQ(opened_[1].className, "quarvel::app::TFQuarvelRightsAnalyzer2");
  for (const Opened& opened : opened_) {
    SCOPED_TRACE(opened.className.toStdString());
    EXPECT_TRUE(opened.modal);
    EXPECT_TRUE(opened.window.isNull());
  }
}

TEST_F(MainWindowTest, OpeningAnAnalysisAgainGivesAFreshWindow) {
  click("BAnalyseUnLabel");
  click("BAnalyseUnLabel");
  ASSERT_EQ(opened_.size(), 2u);
  // Both windows open with an empty label, so the "Acme" typed into the first did not reach the
  // second.
  EXPECT_EQ(opened_[0].typedLabel, "");
  EXPECT_EQ(opened_[1].typedLabel, "");
}

// The labels that an analysis met are offered as completions in "Analyse un label", until the program
// ends.
TEST(SeenLabelsTest, TheLabelsOfOneAnalysisAreOfferedByTheNextOneLabelWindow) {
  InTempDir cwd;
  cwd.dir().Write("QuarvelRightsAnalyzer.filter", kTotalsFilter);
  // Zéphyr comes before Acme in the statement; the expected completions are in the other order.
  const std::string statement = cwd.dir().Write("a.pho", std::string(kHeader) + "Zéphyr;;;;;;1\nAcme;;;;;;2\n");
  TFMain main(kFrench);
  std::vector<Shown> shown;
  int choices = 0;
  QStringList offered;
  main.setWindowPreparer([&](AnalysisWindow& window) {
    QTimer::singleShot(0, &window, [&] {
      // Only the one-label window has ELabel: its completer's rows are collected. The all-labels
      // window is instead equipped with the statement and run, which is where the labels are met.
      if (auto* field = window.findChild<QLineEdit*>("ELabel")) {
        const auto* model = field->completer()->model();
        for (int row = 0; row < model->rowCount(); ++row) offered.push_back(model->index(row, 0).data().toString());
      } else {
        Equip(window, {Q(statement)}, choices, shown);
        window.findChild<QPushButton*>("Button1")->click();
      }
      window.close();
    });
  });
  click(main, "BAnalyseTousLabels");
  click(main, "BAnalyseUnLabel");
  // The labels met by the all-labels run appear as completions, Acme before Zéphyr, not in the
  // order of the statement's lines.
  EXPECT_EQ(offered, QStringList({"Acme", "Zéphyr"}));
}

// The filters' folder: the working directory (empty here), the user's folder and a chosen folder,
// the user's folder emptied and the choice forgotten after each test.
class FilterFolderTest : public ::testing::Test {
 protected:
  FilterFolderTest() {
    // UserFolder() may not exist yet; the chosen folder is made with Path("").
    std::filesystem::create_directories(UserFolder().toStdString());
    std::filesystem::create_directories(chosen_.Path(""));
  }
  ~FilterFolderTest() override {
    for (const char* name : {"QuarvelRightsAnalyzer.filter", "QuarvelRightsAnalyzer2.filter"}) {
      std::filesystem::remove(UserFolder().toStdString() + "/" + name);
    }
    // The chosen folder is remembered past a TFMain, as the second window in the test below shows,
    // so it is cleared here.
    SetChosenFilterFolder({});
  }

  QString shown(const TFMain& main) const { return main.findChild<QLabel*>("LFilterFolder")->text(); }
  // Clicks "Dossier des filtres…" with the choice answering `folder`.
  void choose(TFMain& main, const QString& folder) {
    main.setFolderChooser([folder](QWidget*, const QString&) { return folder; });
    QTest::mouseClick(main.findChild<QPushButton*>("BFilterFolder"), Qt::LeftButton);
  }
  // The chosen folder as a lexically normalized path, the form the label and messages are compared
  // with.
  QString chosenFolder() const { return Q(std::filesystem::path(chosen_.Path("")).lexically_normal().string()); }

  InTempDir cwd_;
  TempDir chosen_;
};

TEST_F(FilterFolderTest, TheMainWindowShowsWhereTheFiltersAreRead) {
  TFMain main(kFrench);
  // The working directory and user folder start without filters, so nothing is found.
  EXPECT_EQ(shown(main), "Filtres : aucun filtre trouvé");
  // In the user's folder only, as after a start from the desktop menu, from a folder without filters.
  WriteFile(UserFolder().toStdString() + "/QuarvelRightsAnalyzer.filter", kTotalsFilter);
  WriteFile(UserFolder().toStdString() + "/QuarvelRightsAnalyzer2.filter", kSalesFilter);
  main.showFilterFolder();
  EXPECT_EQ(shown(main), "Filtres : " + UserFolder());
  // The working directory comes first.
  cwd_.dir().Write("QuarvelRightsAnalyzer.filter", kTotalsFilter);
  main.showFilterFolder();
  // When the two filters come from different folders, each folder is tagged with the analysis it
  // serves.
  EXPECT_EQ(shown(main), "Filtres : " + Q(std::filesystem::current_path().string()) + " (tous labels), " +
                             UserFolder() + " (un label)");
}

TEST_F(FilterFolderTest, AChosenFolderIsSearchedFirstRememberedAndForgottenOnRequest) {
  chosen_.Write("QuarvelRightsAnalyzer.filter", kTotalsFilter);
  chosen_.Write("QuarvelRightsAnalyzer2.filter", kSalesFilter);
  cwd_.dir().Write("QuarvelRightsAnalyzer.filter", kTotalsFilter);
  {
    TFMain main(kFrench);
    // "By default" stays disabled while no folder is chosen.
    EXPECT_FALSE(main.findChild<QPushButton*>("BFilterFolderDefault")->isEnabled());
    // An empty answer stands for a cancelled choice and leaves the choice empty.
    choose(main, {});  // cancelled
    EXPECT_TRUE(ChosenFilterFolder().isEmpty());
    choose(main, chosenFolder());
    EXPECT_EQ(shown(main), "Filtres : " + chosenFolder());
  }
  // A new main window, built after the first is gone, still shows the chosen folder.
  TFMain again(kFrench);
  EXPECT_EQ(shown(again), "Filtres : " + chosenFolder());
  auto* byDefault = again.findChild<QPushButton*>("BFilterFolderDefault");
  ASSERT_TRUE(byDefault->isEnabled());
  QTest::mouseClick(byDefault, Qt::LeftButton);
  EXPECT_TRUE(ChosenFilterFolder().isEmpty());
  EXPECT_FALSE(byDefault->isEnabled());
  // Back to defaults, the totals filter is found in the working directory. The sales filter was
  // only in the chosen folder and the user folder is empty, so it is reported as not found.
  EXPECT_EQ(shown(again), "Filtres : " + Q(std::filesystem::current_path().string()) + " (tous labels), introuvable (un label)");
}

// A folder of the user's home is shown from "~", as a file manager does; the tooltip keeps full paths.
TEST_F(FilterFolderTest, AFolderOfTheUsersHomeIsShownFromTilde) {
  const std::filesystem::path folder = std::filesystem::path(chosen_.Path("Mes filtres")).lexically_normal();
  std::filesystem::create_directories(folder);
  chosen_.Write("Mes filtres/QuarvelRightsAnalyzer.filter", kTotalsFilter);
  chosen_.Write("Mes filtres/QuarvelRightsAnalyzer2.filter", kSalesFilter);
  // HOME is set to the folder's parent, so the chosen folder sits directly under "~".
  const analysis::testing::ScopedEnvironment home("HOME", folder.parent_path().string());
  TFMain main(kFrench);
  choose(main, Q(folder.string()));
  EXPECT_EQ(shown(main), "Filtres : ~/Mes filtres");
  EXPECT_TRUE(main.findChild<QLabel*>("LFilterFolder")->toolTip().contains(Q(folder.string()) + " (dossier choisi)"));
}

TEST_F(FilterFolderTest, TheAnalysesReadTheFiltersOfTheChosenFolderAndSayWhereTheyLookedWhenNoneHoldsThem) {
  // Only the sales filter is in the chosen folder: the one-label analysis can run, the all-labels
  // one cannot.
  chosen_.Write("QuarvelRightsAnalyzer2.filter", kSalesFilter);
  const std::string statement = cwd_.dir().Write("a.pho", std::string(kHeader) + "Acme;Ann;Un;Titre;FR1;3;1,5\n");
  TFMain main(kFrench);
  choose(main, chosenFolder());
  std::vector<Shown> shown;
  QStringList rows;
  int choices = 0;
  main.setWindowPreparer([&](AnalysisWindow& window) {
    // statement is copied into the lambda; the rest are captured by reference and outlive the
    // windows.
    QTimer::singleShot(0, &window, [&window, &shown, &rows, &choices, statement] {
      Equip(window, {Q(statement)}, choices, shown);
      if (auto* edit = window.findChild<QLineEdit*>("ELabel")) edit->setText("Acme");
      window.findChild<QPushButton*>("Button1")->click();
      // Only the one-label window has the sales table model; its first row's artist column shows
      // the line was read with the chosen folder's filter.
      if (auto* sales = qobject_cast<TFQuarvelRightsAnalyzer2*>(&window)) {
        rows.push_back(sales->vventes()->index(0, colArtiste).data().toString());
      }
      window.close();
    });
  });
  click(main, "BAnalyseUnLabel");
  EXPECT_EQ(rows, QStringList({"Ann"}));
  EXPECT_TRUE(shown.empty());

  click(main, "BAnalyseTousLabels");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, MessageKind::Critical);
  // The error names every place searched, in order: chosen folder, working directory, user's
  // folder, installed filters.
  EXPECT_EQ(shown[0].text, "Impossible de lire le fichier filtre \"QuarvelRightsAnalyzer.filter\" : fichier introuvable "
                           "dans " + chosenFolder() + " (dossier choisi), " +
                               Q(std::filesystem::current_path().string()) + " (dossier de travail), " + UserFolder() +
                               " (dossier de l'utilisateur), " + Q(analysis::InstalledFiltersFolder()) +
                               " (filtres installés)");
}

}  // namespace
}  // namespace quarvel::app::testing

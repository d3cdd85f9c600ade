#include "analysis/label_totals.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analysis_test_support.h"
#include "importer/importer_exception.h"

namespace quarvel::analysis::testing {
namespace {

using ::testing::ElementsAre;

const importer::FormatSettings kFrench{};

class LabelTotalsTest : public ::testing::Test {
 protected:
  LabelTotals Run(const std::vector<std::string>& files, const RunObserver& observer = {}) {
    return RunLabelTotals(files, filter_, dir_.Path("Analyse par label.csv"), kFrench, observer);
  }

  TempDir dir_;
  std::string filter_ = dir_.Write("totals.filter", kTotalsFilter);
};

TEST_F(LabelTotalsTest, SumsEachLabelOverEveryFileInOrderOfFirstAppearance) {
  const std::string first = dir_.Write("a.pho", std::string(kHeader) +
                                                    "Éditions Zéphyr;x;;;;1;1,5\n"
                                                    "Bleu;y;;;;1;2\n"
                                                    ";z;;;;1;0,25\n");
  const std::string second = dir_.Write("b.pho", std::string(kHeader) +
                                                     "ÉDITIONS ZÉPHYR;x;;;;1;1234\n"
                                                     "Bleu;y;;;;1;\n"
                                                     "Vert;y;;;;1;abc\n");
  const LabelTotals totals = Run({first, second});
  EXPECT_EQ(totals.lastResult, importer::prsOk);
  // Labels that differ in case add up under the first spelling; a record without label or amount
  // counts for nothing. The file is in the 8-bit code page, every line ended by CR LF.
  EXPECT_THAT(totals.lines, ElementsAre("Label;Montant", "Éditions Zéphyr;1235,5", "Bleu;2"));
  EXPECT_EQ(dir_.Read("Analyse par label.csv"), "Label;Montant\r\n\xC9" "ditions Z\xE9phyr;1235,5\r\nBleu;2\r\n");
}

TEST_F(LabelTotalsTest, AFileThatDoesNotEndWellStopsTheRunAndWritesNothing) {
  const std::string good = dir_.Write("a.pho", std::string(kHeader) + "Bleu;y;;;;1;2\n");
  const std::string noHeaders = dir_.Write("b.pho", "rien\n");
  std::vector<std::string> started;
  RunObserver observer;
  observer.fileStarting = [&](const std::string& path) { started.push_back(path); };
  const LabelTotals totals = Run({good, noHeaders, good}, observer);
  EXPECT_EQ(totals.lastResult, importer::prsHeadersNotFound);
  EXPECT_THAT(totals.lines, ElementsAre("En-têtes non trouvés"));
  EXPECT_THAT(started, ElementsAre(good, noHeaders));
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("Analyse par label.csv")));
}

TEST_F(LabelTotalsTest, AnAbortRequestEndsTheImportUnderWay) {
  const std::string file = dir_.Write("a.pho", std::string(kHeader) + "Bleu;y;;;;1;2\nVert;y;;;;1;3\n");
  std::atomic<bool> abort{true};
  RunObserver observer;
  observer.abortRequested = &abort;
  const LabelTotals totals = Run({file}, observer);
  EXPECT_EQ(totals.lastResult, importer::prsUserAbort);
  EXPECT_THAT(totals.lines, ElementsAre("Interruption utilisateur"));
}

TEST_F(LabelTotalsTest, WithoutAHeaderLineNothingIsCounted) {
  filter_ = dir_.Write("fixed.filter", R"(<f><filter type="csv" delim=";" engine="fileread"/><zones>
    <zone name="z" level="sales" col="1"><field name="label" col="1"/><field name="amount" col="2"/>
    <newrec><condition type="always"/></newrec></zone></zones></f>)");
  const std::string file = dir_.Write("a.pho", "Bleu;2\n");
  EXPECT_THAT(Run({file}).lines, ElementsAre("Label;Montant"));
  EXPECT_EQ(dir_.Read("Analyse par label.csv"), "Label;Montant\r\n");
}

TEST_F(LabelTotalsTest, AMissingFilterEndsTheRunWithItsError) {
  filter_ = dir_.Path("absent.filter");
  EXPECT_THROW(Run({dir_.Write("a.pho", "x\n")}), importer::EImporterException);
}

}  // namespace
}  // namespace quarvel::analysis::testing

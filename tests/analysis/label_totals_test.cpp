#include "analysis/label_totals.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../error_message.h"
#include "analysis_test_support.h"
#include "importer/importer_exception.h"

namespace quarvel::analysis::testing {
namespace {

using ::testing::ElementsAre;

class LabelTotalsTest : public ::testing::Test {
 protected:
  LabelTotals Run(const std::vector<std::string>& files, const RunObserver& observer = {}, std::size_t jobs = 1) {
    return RunLabelTotals(files, filter_, dir_.Path("Analyse par label.csv"), kFrench, observer, jobs);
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
  observer.fileStarting = [&](std::size_t index, std::size_t count, const std::string& path) {
    started.push_back(std::to_string(index) + "/" + std::to_string(count) + " " + path);
  };
  const LabelTotals totals = Run({good, noHeaders, good}, observer);
  EXPECT_EQ(totals.lastResult, importer::prsHeadersNotFound);
  EXPECT_THAT(totals.lines, ElementsAre("En-têtes non trouvés"));
  EXPECT_THAT(started, ElementsAre("1/3 " + good, "2/3 " + noHeaders));
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("Analyse par label.csv")));
}

TEST_F(LabelTotalsTest, AnAbortRequestEndsTheImportUnderWay) {
  const std::string file = dir_.Write("a.pho", std::string(kHeader) + "Bleu;y;;;;1;2\nVert;y;;;;1;3\n");
  AbortRequest abort;
  abort.Request();
  RunObserver observer;
  observer.abort = &abort;
  const LabelTotals totals = Run({file}, observer);
  EXPECT_EQ(totals.lastResult, importer::prsUserAbort);
  EXPECT_THAT(totals.lines, ElementsAre("Interruption utilisateur"));
}

// A filter whose columns are all fixed searches no header line: its fields are bound as each file
// starts, so its records count like any other.
TEST_F(LabelTotalsTest, AFilterWithFixedColumnsOnlyCountsItsRecords) {
  filter_ = dir_.Write("fixed.filter", R"(<f><filter type="csv" delim=";" engine="fileread"/><zones>
    <zone name="z" level="sales" col="1"><field name="label" col="1"/><field name="amount" col="2"/>
    <newrec><condition type="always"/></newrec></zone></zones></f>)");
  const std::string first = dir_.Write("a.pho", "Bleu;2\nVert;1,5\n");
  const std::string second = dir_.Write("b.pho", "Bleu;3\n");
  EXPECT_THAT(Run({first, second}).lines, ElementsAre("Label;Montant", "Bleu;5", "Vert;1,5"));
  EXPECT_EQ(dir_.Read("Analyse par label.csv"), "Label;Montant\r\nBleu;5\r\nVert;1,5\r\n");
}

// Labels that the 8-bit code page cannot hold must not turn into "?" (two labels would then read
// alike): the whole file is then written in UTF-8 after a byte-order mark.
TEST(ResultFileBytesTest, KeepsTheCodePageWhenEveryLabelFitsAndFallsBackToUtf8) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string codePage;
    std::string expected;
  };
  const Case cases[] = {
      {"ascii", {"Label;Montant", "Bleu;2"}, "windows-1252", "Label;Montant\r\nBleu;2\r\n"},
      {"accents and euro fit windows-1252", {"Label;Montant", "Zoé €;2"}, "windows-1252",
       "Label;Montant\r\nZo\xE9 \x80;2\r\n"},
      {"a question mark stays one", {"Label;Montant", "Quoi?;1"}, "windows-1252", "Label;Montant\r\nQuoi?;1\r\n"},
      {"greek letter", {"Label;Montant", "Ωmega Records;1", "Zoé;2"}, "windows-1252",
       "\xEF\xBB\xBFLabel;Montant\r\n\xCE\xA9mega Records;1\r\nZo\xC3\xA9;2\r\n"},
      {"emoji", {"Label;Montant", "Fox \xF0\x9F\xA6\x8A;1"}, "windows-1252",
       "\xEF\xBB\xBFLabel;Montant\r\nFox \xF0\x9F\xA6\x8A;1\r\n"},
      {"euro does not fit latin-1", {"Label;Montant", "€;1"}, "iso-8859-1",
       "\xEF\xBB\xBFLabel;Montant\r\n\xE2\x82\xAC;1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ResultFileBytes(c.lines, c.codePage), c.expected);
  }
}

TEST_F(LabelTotalsTest, LabelsOutsideTheCodePageStayDistinctInTheFile) {
  const std::string file = dir_.Write("a.pho", std::string(kHeader) +
                                                   "\xCE\xA9mega Records;x;;;;1;1\n"
                                                   "\xCE\xA8mega Records;x;;;;1;2\n");
  EXPECT_THAT(Run({file}).lines, ElementsAre("Label;Montant", "Ωmega Records;1", "Ψmega Records;2"));
  EXPECT_EQ(dir_.Read("Analyse par label.csv"),
            "\xEF\xBB\xBFLabel;Montant\r\n\xCE\xA9mega Records;1\r\n\xCE\xA8mega Records;2\r\n");
}

TEST(TopLabelsTest, KeepsTheLargestSumsLargestFirstAndTiesInTheOrderMet) {
  const std::vector<LabelSum> sums{{"a", 1}, {"b", 5}, {"c", -2}, {"d", 5}, {"e", 3}};
  const auto labels = [](const std::vector<LabelSum>& top) {
    std::vector<std::string> names;
    for (const LabelSum& entry : top) names.push_back(entry.label);
    return names;
  };
  EXPECT_THAT(labels(TopLabels(sums, 3)), ElementsAre("b", "d", "e"));
  EXPECT_THAT(labels(TopLabels(sums, 20)), ElementsAre("b", "d", "e", "a", "c"));
  EXPECT_TRUE(TopLabels({}, 20).empty());
}

// Each amount is added to its label's sum one by one, in the order of the files and of their
// lines, however many files are read at once: 10^16 + 1 rounds back to 10^16, so a file's own sum
// added at once (10^16 + 300) would show.
TEST_F(LabelTotalsTest, FilesReadAtOnceAddTheAmountsOneByOneInFileOrder) {
  std::string ones;
  for (int i = 0; i < 100; ++i) ones += "Bleu;y;;;;1;1\n";
  const std::string large = dir_.Write("a.pho", std::string(kHeader) + "Vert;y;;;;1;3\nbleu;y;;;;1;10000000000000000\n");
  const std::string small = dir_.Write("b.pho", std::string(kHeader) + ones);
  const std::vector<std::string> files{large, small, small, small};
  const LabelTotals inTurn = Run(files, {}, 1);
  const std::string fileInTurn = dir_.Read("Analyse par label.csv");
  for (const std::size_t jobs : {2, 4}) {
    SCOPED_TRACE(jobs);
    const LabelTotals atOnce = Run(files, {}, jobs);
    EXPECT_EQ(atOnce.lastResult, importer::prsOk);
    EXPECT_THAT(atOnce.lines, ElementsAre("Label;Montant", "Vert;3", "bleu;1E16"));
    ASSERT_EQ(atOnce.sums.size(), 2U);
    EXPECT_EQ(atOnce.sums[1].sum, 1e16);
    EXPECT_EQ(atOnce.lines, inTurn.lines);
    EXPECT_EQ(dir_.Read("Analyse par label.csv"), fileInTurn);
  }
}

TEST_F(LabelTotalsTest, FilesReadAtOnceStopAtAnAbortRequest) {
  const std::string file = dir_.Write("a.pho", std::string(kHeader) + "Bleu;y;;;;1;2\nVert;y;;;;1;3\n");
  AbortRequest abort;
  abort.Request();
  RunObserver observer;
  observer.abort = &abort;
  const LabelTotals totals = Run({file, file, file}, observer, 2);
  EXPECT_EQ(totals.lastResult, importer::prsUserAbort);
  EXPECT_THAT(totals.lines, ElementsAre("Interruption utilisateur"));
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("Analyse par label.csv")));
}

TEST_F(LabelTotalsTest, AMissingFilterEndsTheRunWithItsError) {
  filter_ = dir_.Path("absent.filter");
  EXPECT_EQ(MessageOf<importer::EImporterException>([&] { Run({dir_.Write("a.pho", "x\n")}); }),
            "Impossible de lire le fichier filtre \"" + filter_ + "\" : fichier introuvable");
}

// A sales line whose amount cell holds a text that is no number counts for nothing, as before; the
// file's account counts such lines with the first one's line and text, and the journal gets one line
// per file, after the file's own lines and in file order however many files are read at once. An
// empty amount and a line without label but with an amount that reads are not counted.
TEST_F(LabelTotalsTest, SalesLinesWhoseAmountIsNoNumberAreCountedAndLoggedOncePerFile) {
  const std::string first = dir_.Write("a.pho", std::string(kHeader) +
                                                    "Bleu;y;;;;1;2\n"
                                                    "Bleu;y;;;;1;1 234,56\n"
                                                    "Vert;y;;;;1;\n"
                                                    "Vert;y;;;;1;(12,00)\n"
                                                    ";y;;;;1;4\n");
  const std::string clean = dir_.Write("b.pho", std::string(kHeader) + "Bleu;y;;;;1;3\n");
  const std::string last = dir_.Write("c.pho", std::string(kHeader) + "Orage;y;;;;1;12,50\xC2\xA0\xE2\x82\xAC\n");
  for (const std::size_t jobs : {1, 3}) {
    SCOPED_TRACE(jobs);
    std::vector<std::string> journal;
    RunObserver observer;
    observer.fileStarting = [&](std::size_t index, std::size_t, const std::string&) {
      journal.push_back("fichier " + std::to_string(index));
    };
    observer.log = [&](importer::TImporter&, const std::string& message, bool isDebug) {
      if (!isDebug) journal.push_back(message);
    };
    const LabelTotals totals = Run({first, clean, last}, observer, jobs);
    EXPECT_THAT(totals.lines, ElementsAre("Label;Montant", "Bleu;5"));
    EXPECT_THAT(journal,
                ElementsAre("fichier 1", "Import de la zone : ventes", "Import terminé",
                            "2 lignes de ventes sans montant : le texte du champ amount n'est pas un nombre "
                            "(première : ligne 3, texte \"1 234,56\")",
                            "fichier 2", "Import de la zone : ventes", "Import terminé", "fichier 3",
                            "Import de la zone : ventes", "Import terminé",
                            "1 ligne de ventes sans montant : le texte du champ amount n'est pas un nombre "
                            "(ligne 2, texte \"12,50\xC2\xA0\xE2\x82\xAC\")"));
    ASSERT_EQ(totals.files.size(), 3U);
    const auto account = [](const FileAccount& a) {
      return a.path + " " + std::to_string(a.unreadAmounts) + " " + std::to_string(a.firstUnreadLine) + " " +
             a.firstUnreadText;
    };
    EXPECT_EQ(account(totals.files[0]), first + " 2 3 1 234,56");
    EXPECT_EQ(account(totals.files[1]), clean + " 0 0 ");
    EXPECT_EQ(account(totals.files[2]), last + " 1 2 12,50\xC2\xA0\xE2\x82\xAC");
  }
}

}  // namespace
}  // namespace quarvel::analysis::testing

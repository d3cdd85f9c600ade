// `quarvel tous-labels` and `quarvel un-label`, run in a directory of their own as the working
// directory, where the default filter files are looked for and the result file is written.
#include <gtest/gtest.h>

#include <filesystem>

#include "../analysis/analysis_test_support.h"
#include "run_quarvel.h"

namespace quarvel::cli {
namespace {

using app::testing::kHeader;
using app::testing::kSalesFilter;
using app::testing::kTotalsFilter;
using app::testing::TempDir;
using testing::RunQuarvel;
using testing::RunResult;

// Makes `dir` the working directory for the life of the object.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~WorkingDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

class AnalysisCommandsTest : public ::testing::Test {
 protected:
  AnalysisCommandsTest() {
    dir_.Write("QuarvelRightsAnalyzer.filter", kTotalsFilter);
    dir_.Write("QuarvelRightsAnalyzer2.filter", kSalesFilter);
  }
  TempDir dir_;
  std::string statement_ = dir_.Write("releve.pho", std::string(kHeader) +
                                                        "Acme;Ann;Un;\"Nuit; jour\";FR1;3;1,5\n"
                                                        "Autre;Bob;Deux;Titre;FR2;1;9\n"
                                                        "acme;Cid;\"Trois \"\"live\"\"\";T3;FR3;2;2,25\n");
  WorkingDirectory cwd_{dir_.Path("")};
};

TEST_F(AnalysisCommandsTest, TousLabelsWritesAndPrintsTheTotals) {
  const RunResult result = RunQuarvel({"--decimal-separator", ",", "tous-labels", statement_});
  EXPECT_EQ(result.status, kExitOk);
  EXPECT_EQ(result.out, "Label;Montant\nAcme;3,75\nAutre;9\n");
  EXPECT_EQ(result.err, "Fichier Analyse par label.csv enregistré\n");
  EXPECT_EQ(dir_.Read("Analyse par label.csv"), "Label;Montant\r\nAcme;3,75\r\nAutre;9\r\n");
}

TEST_F(AnalysisCommandsTest, TousLabelsReportsARunThatDidNotEndWell) {
  const std::string empty = dir_.Write("vide.pho", "rien\n");
  const RunResult result = RunQuarvel({"tous-labels", empty});
  EXPECT_EQ(result.status, kExitRunFailed);
  EXPECT_EQ(result.out, "En-têtes non trouvés\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("Analyse par label.csv")));
}

TEST_F(AnalysisCommandsTest, UnLabelPrintsTheRowsTheLastFoundFirst) {
  const RunResult result = RunQuarvel({"--decimal-separator", ".", "un-label", "Acme", statement_});
  EXPECT_EQ(result.status, kExitOk);
  // Only the exact name matches; a text holding the separator is quoted.
  EXPECT_EQ(result.out, "artiste;album;piste;isrc;qte;amount\nAnn;Un;\"Nuit; jour\";FR1;3;1.5\nOk\n");
}

TEST_F(AnalysisCommandsTest, UnLabelQuotesQuotes) {
  const RunResult result = RunQuarvel({"--decimal-separator", ".", "un-label", "acme", statement_});
  EXPECT_EQ(result.out, "artiste;album;piste;isrc;qte;amount\nCid;\"Trois \"\"live\"\"\";T3;FR3;2;2.25\nOk\n");
}

TEST_F(AnalysisCommandsTest, ErrorsSayWhatIsWrong) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {"empty label", {"un-label", "", "releve.pho"}, "erreur : Veuillez choisir un label\n"},
      {"missing statement", {"tous-labels", "absent.pho"}, "erreur : Relevé introuvable : \"absent.pho\"\n"},
      {"a directory as statement", {"tous-labels", "."}, "erreur : Relevé \".\" : ce n'est pas un fichier\n"},
      {"missing filter", {"un-label", "Acme", "--filter", "absent.filter", "releve.pho"},
       "erreur : Impossible de lire le fichier filtre \"absent.filter\" : fichier introuvable\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = RunQuarvel(c.arguments);
    EXPECT_EQ(result.status, kExitError);
    EXPECT_EQ(result.err, c.err);
  }
}

}  // namespace
}  // namespace quarvel::cli

// `quarvel tous-labels` and `quarvel un-label`, run in a directory of their own as the working
// directory, where the default filter files are looked for and the result file is written.
#include <gtest/gtest.h>

#include <filesystem>

#include "../analysis/analysis_test_support.h"
#include "analysis/filter_search.h"
#include "run_quarvel.h"

namespace quarvel::cli {
namespace {

using analysis::testing::kHeader;
using analysis::testing::kSalesFilter;
using analysis::testing::kTotalsFilter;
using analysis::testing::TempDir;
using testing::RunQuarvel;
using testing::RunResult;
using testing::WorkingDirectory;

// Each test gets a fresh temporary directory. It holds both default filter files and one
// statement, and it is the working directory for the whole test, so RunQuarvel finds the filters
// there and writes "Analyse par label.csv" into it.
class AnalysisCommandsTest : public ::testing::Test {
 protected:
  // The tests below show which filter each analysis reads: un-label reads
  // QuarvelRightsAnalyzer2.filter (named in the missing-filter error) and tous-labels reads
  // QuarvelRightsAnalyzer.filter (a broken copy of it makes tous-labels fail).
  AnalysisCommandsTest() {
    dir_.Write("QuarvelRightsAnalyzer.filter", kTotalsFilter);
    dir_.Write("QuarvelRightsAnalyzer2.filter", kSalesFilter);
  }
  TempDir dir_;
  // There are three sales lines under kHeader. "Acme" and "acme" differ only in case, one field
  // holds the separator inside quotes, and another holds doubled quotes, so both quoting rules of
  // the reader are exercised.
  std::string statement_ = dir_.Write("releve.pho", std::string(kHeader) +
                                                        "Acme;Ann;Un;\"Nuit; jour\";FR1;3;1,5\n"
                                                        "Autre;Bob;Deux;Titre;FR2;1;9\n"
                                                        "acme;Cid;\"Trois \"\"live\"\"\";T3;FR3;2;2,25\n");
  // Members are built in declaration order, so the directory and its files exist before it becomes
  // the working directory. cwd_ is destroyed first, before dir_.
  WorkingDirectory cwd_{dir_.Path("")};
};

// The totals go to stdout with '\n' and to the file with "\r\n". Acme is 1,5 + 2,25 = 3,75 because
// the "acme" line is summed under the first spelling, and Autre's 9 is written without a decimal
// part.
TEST_F(AnalysisCommandsTest, TousLabelsWritesAndPrintsTheTotals) {
  const RunResult result = RunQuarvel({"--decimal-separator", ",", "tous-labels", statement_});
  EXPECT_EQ(result.status, kExitOk);
  EXPECT_EQ(result.out, "Label;Montant\nAcme;3,75\nAutre;9\n");
  EXPECT_EQ(result.err, "Fichier Analyse par label.csv enregistré\n");
  EXPECT_EQ(dir_.Read("Analyse par label.csv"), "Label;Montant\r\nAcme;3,75\r\nAutre;9\r\n");
}

TEST_F(AnalysisCommandsTest, TousLabelsWritesAmountsWithAnyOneCharacterAsSeparator) {
  // The separator is one character even though UTF-8 writes it as two bytes, and the option has to
  // accept it as a single character.
  const RunResult result = RunQuarvel({"--decimal-separator", "\xC3\xA9", "tous-labels", statement_});
  EXPECT_EQ(result.status, kExitOk);
  // The literal is split after the escape because a hex escape keeps reading hex digits, and "75"
  // would otherwise become part of it.
  EXPECT_EQ(result.out, "Label;Montant\nAcme;3\xC3\xA9" "75\nAutre;9\n");
  // "é" has its place in windows-1252: one byte there.
  EXPECT_EQ(dir_.Read("Analyse par label.csv"), "Label;Montant\r\nAcme;3\xE9" "75\r\nAutre;9\r\n");
}

// The run stops at the statement without headers, so no result file is written even though the
// statement before it was good. stdout names the failing file and says the result was not written.
TEST_F(AnalysisCommandsTest, AFailedRunNamesItsFileAndSaysNoResultWasWritten) {
  // "rien" has no header line, which gives "En-têtes non trouvés".
  const std::string empty = dir_.Write("vide.pho", "rien\n");
  const std::string notWritten = "\"Analyse par label.csv\" n'a pas été écrit cette fois";
  const RunResult first = RunQuarvel({"tous-labels", statement_, empty, statement_});
  EXPECT_EQ(first.status, kExitRunFailed);
  EXPECT_EQ(first.out, "En-têtes non trouvés\n  à : " + empty + "\n" + notWritten + "\n");
  // No earlier result exists here, so the note ends right after "cette fois".
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("Analyse par label.csv")));

  // The result of an earlier run stays, but is said not to be this one's.
  ASSERT_EQ(RunQuarvel({"tous-labels", statement_}).status, kExitOk);
  // This file is now known to be a good run's result. The failed run below must leave it byte for
  // byte as it is.
  const std::string earlier = dir_.Read("Analyse par label.csv");
  const RunResult again = RunQuarvel({"tous-labels", statement_, empty});
  EXPECT_EQ(again.status, kExitRunFailed);
  // When a file of that name already exists, the note adds that it comes from an earlier analysis,
  // so it is not mistaken for this run's result.
  EXPECT_EQ(again.out, "En-têtes non trouvés\n  à : " + empty + "\n" + notWritten +
                           " : le fichier de ce nom dans le dossier vient d'une analyse précédente\n");
  EXPECT_EQ(dir_.Read("Analyse par label.csv"), earlier);

  // un-label prints its header line before the statements are read, so on failure that line comes
  // first. Its output carries no note about a result file.
  const RunResult sales = RunQuarvel({"un-label", "Acme", empty, statement_});
  EXPECT_EQ(sales.status, kExitRunFailed);
  EXPECT_EQ(sales.out, "artiste;album;piste;isrc;qte;amount\nEn-têtes non trouvés\n  à : " + empty + "\n");
}

TEST_F(AnalysisCommandsTest, TousLabelsWritesInUtf8WhenALabelDoesNotFitTheCodePage) {
  // These labels are outside the code page used at 377, so the whole file is expected in UTF-8.
  // The expected file starts with bytes that the code-page results above lack.
  const std::string file = dir_.Write("grec.pho", std::string(kHeader) +
                                                      "\xCE\xA9mega Records;x;;;;1;1\n"
                                                      "\xCE\xA8mega Records;x;;;;1;2\n");
  const RunResult result = RunQuarvel({"--decimal-separator", ",", "tous-labels", file});
  EXPECT_EQ(result.status, kExitOk);
  EXPECT_EQ(dir_.Read("Analyse par label.csv"),
            "\xEF\xBB\xBFLabel;Montant\r\n\xCE\xA9mega Records;1\r\n\xCE\xA8mega Records;2\r\n");
}

TEST_F(AnalysisCommandsTest, TousLabelsCountsTheRecordsOfAFilterWithFixedColumnsOnly) {
  // This replaces the constructor's totals filter with one that has fixed columns and no header
  // search. Each line becomes a record, so the file below needs no kHeader.
  dir_.Write("QuarvelRightsAnalyzer.filter", R"(<f><filter type="csv" delim=";" engine="fileread"/><zones>
    <zone name="z" level="sales" col="1"><field name="label" col="1"/><field name="amount" col="2"/>
    <newrec><condition type="always"/></newrec></zone></zones></f>)");
  const std::string file = dir_.Write("f.pho", "Bleu;2\nBleu;0,5\n");
  const RunResult result = RunQuarvel({"--decimal-separator", ",", "tous-labels", file});
  EXPECT_EQ(result.status, kExitOk);
  // Both lines fall under label Bleu: 2 + 0,5 = 2,5.
  EXPECT_EQ(result.out, "Label;Montant\nBleu;2,5\n");
  EXPECT_EQ(dir_.Read("Analyse par label.csv"), "Label;Montant\r\nBleu;2,5\r\n");
}

TEST_F(AnalysisCommandsTest, UnLabelPrintsTheRowsTheLastFoundFirst) {
  // With "." as separator, the amount of the "Acme" line is written as 1.5. The "acme" line is
  // left out, and the run ends with "Ok".
  const RunResult result = RunQuarvel({"--decimal-separator", ".", "un-label", "Acme", statement_});
  EXPECT_EQ(result.status, kExitOk);
  // Only the exact name matches; a text holding the separator is quoted.
  EXPECT_EQ(result.out, "artiste;album;piste;isrc;qte;amount\nAnn;Un;\"Nuit; jour\";FR1;3;1.5\nOk\n");
}

TEST_F(AnalysisCommandsTest, UnLabelQuotesQuotes) {
  // The lower-case name selects only the third line. Its piste is written back quoted, with each
  // inner quote doubled.
  const RunResult result = RunQuarvel({"--decimal-separator", ".", "un-label", "acme", statement_});
  EXPECT_EQ(result.out, "artiste;album;piste;isrc;qte;amount\nCid;\"Trois \"\"live\"\"\";T3;FR3;2;2.25\nOk\n");
}

// A sales line whose amount is a text that is no number counts for nothing, as before, but not in
// silence: each statement that has such lines is named on stderr with their count and the first one,
// by both analyses, also when the run stops at a later statement.
TEST_F(AnalysisCommandsTest, BothAnalysesNameTheStatementsWhoseAmountsAreNoNumbers) {
  const std::string french = dir_.Write("fr.pho", std::string(kHeader) +
                                                      "Acme;Ann;Un;T1;FR1;3;1 234,56\n"
                                                      "Autre;Bob;Deux;T2;FR2;1;12,50 EUR\n");
  const std::string notice = french + " : 2 lignes de ventes sans montant : le texte du champ amount n'est pas un "
                                      "nombre (première : ligne 2, texte \"1 234,56\")\n";
  // The totals equal those of statement_ alone, because the two lines without amount add nothing.
  const RunResult totals = RunQuarvel({"--decimal-separator", ",", "tous-labels", statement_, french});
  EXPECT_EQ(totals.status, kExitOk);
  EXPECT_EQ(totals.out, "Label;Montant\nAcme;3,75\nAutre;9\n");
  EXPECT_EQ(totals.err, notice + "Fichier Analyse par label.csv enregistré\n");

  // The statement listed later has its row printed above the earlier one's, and the row without
  // amount has an empty last field.
  const RunResult sales = RunQuarvel({"--decimal-separator", ".", "un-label", "Acme", french, statement_});
  EXPECT_EQ(sales.status, kExitOk);
  EXPECT_EQ(sales.out, "artiste;album;piste;isrc;qte;amount\nAnn;Un;\"Nuit; jour\";FR1;3;1.5\nAnn;Un;T1;FR1;3;\nOk\n");
  EXPECT_EQ(sales.err, notice);

  // The notice for fr.pho is still written although the run fails at the next statement.
  const RunResult failed = RunQuarvel({"tous-labels", french, dir_.Write("vide.pho", "rien\n")});
  EXPECT_EQ(failed.status, kExitRunFailed);
  EXPECT_EQ(failed.err, notice);
}

TEST_F(AnalysisCommandsTest, UnLabelListsTheRecordsOfAFilterWithFixedColumnsOnly) {
  dir_.Write("QuarvelRightsAnalyzer2.filter", analysis::testing::kFixedColumnsSalesFilter);
  const std::string first = dir_.Write("r1.txt", analysis::testing::kFixedColumnsReport1);
  const std::string second = dir_.Write("r2.txt", analysis::testing::kFixedColumnsReport2);
  // With one job and with two, the output must match line for line, so the row order does not
  // depend on how many statements are read at once.
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(jobs);
    const RunResult result =
        RunQuarvel({"--decimal-separator", ",", "un-label", "PUB_3", "--jobs", jobs, first, second});
    EXPECT_EQ(result.status, kExitOk);
    EXPECT_EQ(result.out,
              "artiste;album;piste;isrc;qte;amount\n"
              "Artiste Deux;;Deuxième titre;FR0000000002;;0,75\n"
              "Artiste Deux;;Deuxième titre;FR0000000002;;1,25\n"
              "Artiste Un;;Premier titre;FR0000000001;;12,5\n"
              "Ok\n");
  }
}

// Without --filter, the filter is looked for in the working directory, then in the user's folder
// (XDG_CONFIG_HOME/quarvel-rights-analyzer), then among the installed filters.
TEST(AnalysisCommandsFilterSearchTest, FindsTheFilterInTheUsersFolderAndListsEveryFolderWhenNoneHoldsIt) {
  TempDir dir;
  const std::string statement = dir.Write("releve.pho", std::string(kHeader) + "Acme;Ann;Un;Titre;FR1;3;1,5\n");
  std::filesystem::create_directories(dir.Path("vide"));
  std::filesystem::create_directories(dir.Path("config/quarvel-rights-analyzer"));
  // The user's folder is the quarvel-rights-analyzer folder under this XDG_CONFIG_HOME. The
  // working directory "vide" starts empty, so no folder holds the filter yet.
  const analysis::testing::ScopedEnvironment config("XDG_CONFIG_HOME", dir.Path("config"));
  const WorkingDirectory cwd(dir.Path("vide"));

  const RunResult missing = RunQuarvel({"un-label", "Acme", statement});
  EXPECT_EQ(missing.status, kExitError);
  // The error lists every folder in the order they are searched, each followed by its role.
  EXPECT_EQ(missing.err, "erreur : Impossible de lire le fichier filtre \"QuarvelRightsAnalyzer2.filter\" : "
                         "fichier introuvable dans " + dir.Path("vide") + " (dossier de travail), " +
                             dir.Path("config/quarvel-rights-analyzer") + " (dossier de l'utilisateur), " +
                             analysis::InstalledFiltersFolder() + " (filtres installés)\n");

  // Once both filters are in the user's folder, both analyses succeed without any --filter.
  dir.Write("config/quarvel-rights-analyzer/QuarvelRightsAnalyzer2.filter", kSalesFilter);
  dir.Write("config/quarvel-rights-analyzer/QuarvelRightsAnalyzer.filter", kTotalsFilter);
  const RunResult sales = RunQuarvel({"--decimal-separator", ",", "un-label", "Acme", statement});
  EXPECT_EQ(sales.status, kExitOk);
  EXPECT_EQ(sales.out, "artiste;album;piste;isrc;qte;amount\nAnn;Un;Titre;FR1;3;1,5\nOk\n");
  const RunResult totals = RunQuarvel({"--decimal-separator", ",", "tous-labels", statement});
  EXPECT_EQ(totals.out, "Label;Montant\nAcme;1,5\n");
  // The working directory comes first.
  dir.Write("vide/QuarvelRightsAnalyzer.filter", "<pas un filtre");
  // The unreadable filter in the working directory is taken before the valid one in the user's
  // folder, so the run fails.
  EXPECT_EQ(RunQuarvel({"tous-labels", statement}).status, kExitError);
}

TEST_F(AnalysisCommandsTest, ErrorsSayWhatIsWrong) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string err;
  };
  // The relative paths resolve against dir_, the working directory. "releve.pho" exists there, so
  // the empty-label case fails on the label and not on the file.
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
    // Every argument error gives kExitError and a single line on stderr that starts with "erreur :
    // ".
    EXPECT_EQ(result.status, kExitError);
    EXPECT_EQ(result.err, c.err);
  }
}

}  // namespace
}  // namespace quarvel::cli

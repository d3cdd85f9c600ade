// --rejects FILE.csv on import, tous-labels and un-label: one row per failed check, exactly the lines
// that a check ignored or failed, and the closing line of tous-labels.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../analysis/analysis_test_support.h"
#include "run_quarvel.h"

namespace quarvel::cli {
namespace {

using analysis::testing::TempDir;
using testing::RunQuarvel;
using testing::RunResult;
using testing::WorkingDirectory;

// Totals lines are dropped (ignorerec); an amount that is no number is nulled; a quantity that is
// not a number ends the run with a message, and one of "0" is kept empty. The label "Omis" is read on
// a line whose record is being ignored and so is the line after it.
constexpr std::string_view kRejectsFilter = R"(<f>
  <filter type="csv" delim=";" engine="fileread"/>
  <zones>
    <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="1" checktype="regex" checkregex="!^TOTAL" onfail="ignorerec"/>
      <field name="amount" col="3" readasstring="1" checktype="regex" checkregex="^-?[0-9]+(,[0-9]+)?$"/>
      <field name="qte" col="2" readasstring="1" checktype="regex" checkregex="^[0-9]*$" onfail="fatalerror"
             onfailmessage="quantité ; illisible : &quot;%s&quot;"/>
      <newrec><condition type="regex" field="label" regex="\S"/></newrec>
    </zone>
  </zones>
</f>)";

// kRejectsFilter without its quantity, which the all-labels analysis does not declare.
std::string TotalsFilter() {
  std::string filter(kRejectsFilter);
  const std::size_t qte = filter.find("      <field name=\"qte\"");
  return filter.erase(qte, filter.find("/>", qte) + 3 - qte);
}

class RejectsTest : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string filter_ = dir_.Write("f.filter", kRejectsFilter);
  std::string totalsFilter_ = dir_.Write("QuarvelRightsAnalyzer.filter", TotalsFilter());
  WorkingDirectory cwd_{dir_.Path("")};
};

// The line numbers (third column) of the rows of a report, header left out.
std::vector<int> ReportedLines(const std::string& report) {
  std::vector<int> lines;
  std::size_t start = report.find('\n') + 1;
  while (start < report.size()) {
    const std::size_t end = report.find('\n', start);
    const std::string row = report.substr(start, end - start);
    const std::size_t a = row.find(';', row.find(';') + 1) + 1;
    lines.push_back(std::stoi(row.substr(a, row.find(';', a) - a)));
    start = end + 1;
  }
  return lines;
}

TEST_F(RejectsTest, ImportWritesOneRowPerFailedCheck) {
  const std::string statement = dir_.Write("r.csv",
                                           "Label;Qte;Montant\n"
                                           "Acme;2;1,5\n"
                                           "Acme;1;abc\n"
                                           "TOTAL;3;1,5\n"
                                           "Bis;4;2\n"
                                           "Bis;x;2\n");
  const RunResult result =
      RunQuarvel({"import", "--filter", filter_, "--field", "sales:label:string", "--field", "sales:amount:float",
                  "--field", "sales:qte:integer", "--level", "sales", "--rejects", "rej.csv", statement});
  EXPECT_EQ(result.status, kExitRunFailed);  // the fatal error
  EXPECT_EQ(dir_.Read("rej.csv"),
            "fichier;onglet;ligne;zone;champ;texte;contrôle;action;message\n" +
                statement + ";;3;ventes;amount;abc;regex:^-?[0-9]+(,[0-9]+)?$;null;\n" +
                statement + ";;4;ventes;label;TOTAL;regex:!^TOTAL;ignorerec;\n" +
                statement + ";;6;ventes;qte;x;regex:^[0-9]*$;fatalerror;\"quantité ; illisible : \"\"x\"\"\"\n");
}

TEST_F(RejectsTest, TheReportListsExactlyTheLinesWhoseRecordsWereNotPosted) {
  // Every record is one line; the lines missing from the output are the ones a check dropped.
  std::string content = "Label;Qte;Montant\n";
  std::set<int> dropped;
  for (int line = 2; line <= 40; ++line) {
    const bool total = line % 7 == 3;
    if (total) dropped.insert(line);
    content += (total ? "TOTAL " : "L") + std::to_string(line) + ";1;" + std::to_string(line) + "\n";
  }
  const std::string statement = dir_.Write("r.csv", content);
  const RunResult result = RunQuarvel({"--decimal-separator", ",", "import", "--filter", filter_, "--field",
                                       "sales:label:string", "--field", "sales:amount:float", "--level", "sales",
                                       "--field", "sales:qte:integer", "--rejects", "rej.csv", statement});
  ASSERT_EQ(result.status, kExitOk) << result.err;
  std::set<int> posted;
  for (std::size_t at = result.out.find("\"label\":\"L"); at != std::string::npos;
       at = result.out.find("\"label\":\"L", at + 1)) {
    posted.insert(std::stoi(result.out.substr(at + 10)));
  }
  const std::vector<int> reported = ReportedLines(dir_.Read("rej.csv"));
  EXPECT_EQ(std::set<int>(reported.begin(), reported.end()), dropped);
  EXPECT_EQ(reported.size(), dropped.size());
  for (int line = 2; line <= 40; ++line) EXPECT_NE(posted.count(line), dropped.count(line)) << "line " << line;
}

TEST_F(RejectsTest, ListeningChangesNothingInTheRun) {
  // Helpers of both phases, a failed check that leaves a value to a beforepost helper, a dropped
  // record: the records are the same with and without the report.
  const std::string filter = dir_.Write("h.filter", R"x(<f>
  <filter type="csv" delim=";" engine="fileread"/>
  <zones>
    <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="1" checktype="regex" checkregex="!^TOTAL" onfail="ignorerec">
        <helper type="uppercase" when="afterread"/>
        <helper type="regex" find="^(.)" replace="[$1]" when="beforepost"/>
      </field>
      <field name="amount" col="3" checktype="regex" checkregex="^[0-9]" onfail="empty">
        <helper type="round2" when="afterread"/>
      </field>
      <newrec><condition type="change" field="label"/></newrec>
    </zone>
  </zones>
</f>)x");
  const std::string statement = dir_.Write(
      "r.csv", "Label;Qte;Montant\nacme;1;1,555\nacme;1;2\nTOTAL;1;9\nbis;2;-3\nbis;2;4,5\nTOTAL;0;1\n");
  const std::vector<std::string> run{"--decimal-separator", ".", "import", "--filter", filter, "--level", "sales",
                                     "--field", "sales:label:string", "--field", "sales:amount:float"};
  std::vector<std::string> listened = run;
  listened.insert(listened.end(), {std::string("--rejects"), std::string("rej.csv"), statement});
  std::vector<std::string> plain = run;
  plain.push_back(statement);
  const RunResult withReport = RunQuarvel(listened);
  const RunResult without = RunQuarvel(plain);
  ASSERT_EQ(without.status, kExitOk) << without.err;
  EXPECT_EQ(without.out,
            "{\"zone\":\"ventes\",\"level\":\"sales\",\"values\":{\"label\":\"[A]CME\",\"amount\":2.0}}\n"
            "{\"zone\":\"ventes\",\"level\":\"sales\",\"values\":{\"label\":\"[B]IS\",\"amount\":4.5}}\n"
            "{\"file\":\"" + statement + "\",\"status\":\"prsOk\",\"status_action\":\"Import terminé\"}\n");
  EXPECT_EQ(withReport.out, without.out);
  EXPECT_EQ(withReport.status, without.status);
  EXPECT_EQ(ReportedLines(dir_.Read("rej.csv")), (std::vector<int>{4, 5, 7}));
}

TEST_F(RejectsTest, TousLabelsEndsWithTheCountOfIgnoredLines) {
  const std::string statement = dir_.Write("r.csv", "Label;Qte;Montant\nAcme;1;1,5\nTOTAL;1;1,5\nAcme;1;x\nAcme;1;2\n");
  const RunResult result = RunQuarvel({"--decimal-separator", ",", "tous-labels", "--rejects", "rej.csv", statement});
  EXPECT_EQ(result.status, kExitOk);
  EXPECT_EQ(result.out, "Label;Montant\nAcme;3,5\n");
  EXPECT_EQ(result.err, "Fichier Analyse par label.csv enregistré\n2 lignes ignorées (voir rej.csv)\n");
  EXPECT_EQ(ReportedLines(dir_.Read("rej.csv")), (std::vector<int>{3, 4}));
}

TEST_F(RejectsTest, NoIgnoredLineNoClosingLine) {
  const std::string statement = dir_.Write("r.csv", "Label;Qte;Montant\nAcme;1;1,5\n");
  const RunResult result = RunQuarvel({"tous-labels", "--rejects", "rej.csv", statement});
  EXPECT_EQ(result.err, "Fichier Analyse par label.csv enregistré\n");
  EXPECT_EQ(dir_.Read("rej.csv"), "fichier;onglet;ligne;zone;champ;texte;contrôle;action;message\n");
}

TEST_F(RejectsTest, UnLabelWritesTheReportToo) {
  dir_.Write("QuarvelRightsAnalyzer2.filter", kRejectsFilter);
  const std::string statement = dir_.Write("r.csv", "Label;Qte;Montant\nAcme;1;1,5\nTOTAL;1;1,5\n");
  const RunResult result = RunQuarvel({"un-label", "Acme", "--rejects", "rej.csv", statement});
  EXPECT_EQ(result.status, kExitOk);
  EXPECT_EQ(ReportedLines(dir_.Read("rej.csv")), (std::vector<int>{3}));
}

// The sales records posted without amount because their amount cell held a text that is no number:
// one row each, at the line of that cell, in all three commands; tous-labels counts them as it names
// them. An empty amount and an amount that a check refused are not such records.
TEST_F(RejectsTest, SalesLinesWhoseAmountIsNoNumberAreListedAsTheAnalysesCountThem) {
  const std::string totals = dir_.Write("totals.filter", analysis::testing::kTotalsFilter);
  const std::string sales = dir_.Write("sales.filter", analysis::testing::kSalesFilter);
  const std::string statement = dir_.Write("r.pho", std::string(analysis::testing::kHeader) +
                                                        "Acme;;;;;1;1,5\n"
                                                        "Acme;;;;;1;1 234,56\n"
                                                        "Bleu;;;;;1;\n"
                                                        "Bleu;;;;;1;\"12;50\"\n");
  const std::string rows =
      "fichier;onglet;ligne;zone;champ;texte;contrôle;action;message\n" + statement +
      ";;3;ventes;amount;1 234,56;nombre;null;ligne de ventes sans montant : le texte n'est pas un nombre\n" +
      statement +
      ";;5;ventes;amount;\"12;50\";nombre;null;ligne de ventes sans montant : le texte n'est pas un nombre\n";
  const std::vector<std::vector<std::string>> commands{
      {"tous-labels", "--filter", totals},
      {"un-label", "Acme", "--filter", sales},
      {"import", "--filter", sales},
  };
  for (std::vector<std::string> command : commands) {
    SCOPED_TRACE(command[0]);
    command.insert(command.end(), {"--rejects", "rej.csv", statement});
    const RunResult result = RunQuarvel(command);
    EXPECT_EQ(result.status, kExitOk) << result.err;
    EXPECT_EQ(dir_.Read("rej.csv"), rows);
    if (command[0] == "tous-labels") {
      EXPECT_EQ(result.err, statement +
                                " : 2 lignes de ventes sans montant : le texte du champ amount n'est pas un nombre "
                                "(première : ligne 3, texte \"1 234,56\")\n"
                                "Fichier Analyse par label.csv enregistré\n2 lignes ignorées (voir rej.csv)\n");
    }
  }
}

TEST_F(RejectsTest, AReportThatCannotBeWrittenIsAnError) {
  const std::string statement = dir_.Write("r.csv", "Acme;1;1,5\n");
  const RunResult result = RunQuarvel({"tous-labels", "--rejects", dir_.Path("absent/rej.csv"), statement});
  EXPECT_EQ(result.status, kExitError);
  EXPECT_EQ(result.err,
            "erreur : Impossible d'écrire le fichier \"" + dir_.Path("absent/rej.csv") + "\" : dossier inexistant\n");
}

}  // namespace
}  // namespace quarvel::cli

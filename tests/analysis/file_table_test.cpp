#include "analysis/file_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "analysis_test_support.h"
#include "importer/value.h"

namespace quarvel::analysis::testing {
namespace {

// The all-labels filter of the tests, with a TOTAL line refused by a check and a record that the
// post script drops when its label is ANNULE.
constexpr std::string_view kCheckedFilter = R"(<filter-file>
  <filter type="csv" delim=";" engine="fileread"/>
  <zones>
    <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="auto" ghregex="^Label$" checktype="regex" checkregex="!^TOTAL" onfail="ignorerec"/>
      <field name="amount" col="auto" ghregex="^Montant$"/>
      <newrec><condition type="always"/></newrec>
      <onpost><![CDATA[begin if GetString('label') = 'ANNULE' then abortzone; end.]]></onpost>
    </zone>
  </zones>
</filter-file>)";

constexpr std::string_view kHeaderLine =
    "Fichier;Lignes lues;Enregistrements;Lignes ignorées;Montants non lus;Somme;Filtre;Remarque\n";

class FileTableTest : public ::testing::Test {
 protected:
  // Runs the analysis and returns the table's text.
  std::string TableOf(const std::vector<std::string>& files, std::size_t jobs = 1) {
    const LabelTotals totals = RunLabelTotals(files, filter_, dir_.Path("Analyse par label.csv"), kFrench, {}, jobs);
    return FileTableText(MakeFileTable(totals, files), kFrench);
  }

  // The cell `column` of the last line of the table `text`.
  static std::string TotalCell(const std::string& text, std::size_t column) {
    std::string last = text.substr(0, text.size() - 1);
    last = last.substr(last.rfind('\n') + 1);
    std::stringstream cells(last);
    std::string cell;
    for (std::size_t i = 0; i <= column; ++i) std::getline(cells, cell, ';');
    return cell;
  }

  // What a reader of "Analyse par label.csv" finds by adding up its column of totals, in its order.
  std::string SumOfPrintedTotals() const {
    std::stringstream lines(dir_.Read("Analyse par label.csv"));
    std::string line;
    std::getline(lines, line);  // the header
    double sum = 0;
    while (std::getline(lines, line)) {
      std::string number = line.substr(line.rfind(';') + 1);
      if (number.ends_with('\r')) number.pop_back();
      for (char& c : number) c = c == ',' ? '.' : c;
      sum += std::strtod(number.c_str(), nullptr);
    }
    return importer::FloatToStandardText(sum, kFrench);
  }

  TempDir dir_;
  std::string filter_ = dir_.Write("totals.filter", kCheckedFilter);
};

// Every statement has its row: the lines read after the headers (a blank line too), the records
// handed over, the lines refused, the amounts that were no number and the sum of those counted; the
// remark says what keeps its records from adding up to its lines. The same with files read at once.
TEST_F(FileTableTest, EachStatementHasItsCountsSumAndRemarkAndTheTotalAddsThemUp) {
  const std::string mixed = dir_.Write("relevé;1.pho", std::string(kHeader) +
                                                           "Bleu;y;;;;1;2\n"
                                                           "Vert;y;;;;1;1 234,56\n"
                                                           "TOTAL;y;;;;1;9\n"
                                                           ";y;;;;1;4\n"
                                                           "\n");
  const std::string clean = dir_.Write("b.pho", std::string(kHeader) + "Bleu;y;;;;1;3\n");
  const std::string dropped = dir_.Write("c.pho", std::string(kHeader) + "Rouge;y;;;;1;5\nANNULE;y;;;;1;7\n");
  const std::vector<std::string> files{mixed, clean, dropped};
  const std::string expected =
      std::string(kHeaderLine) + "\"" + mixed + "\";5;3;1;1;2;" + filter_ +
      ";1 ligne ignorée ou refusée par un contrôle, 1 montant qui n'est pas un nombre, 1 enregistrement sans label "
      "ou sans montant\n" +
      clean + ";1;1;0;0;3;" + filter_ + ";\n" + dropped + ";2;1;0;0;5;" + filter_ +
      ";1 enregistrement abandonné par le script\n"
      "Total;8;5;1;1;10;;\n";
  for (const std::size_t jobs : {1, 3}) {
    SCOPED_TRACE(jobs);
    EXPECT_EQ(TableOf(files, jobs), expected);
  }
}

// The total row's sum is the sum of the label totals as "Analyse par label.csv" prints them, added
// in its order: neither the amounts added in the order of the files nor the rows' sums, which float
// rounding sets apart at this size.
TEST_F(FileTableTest, TheTotalIsTheSumOfTheLabelTotalsAsPrinted) {
  struct Case {
    const char* name;
    std::string first, second;  // the sales lines of two statements
    std::string total;          // the total row's sum
  };
  const Case cases[] = {
      // Labels A 0, B 1,1, C 0,2: 1,3. In file order the 1 and 0,1 vanish into 10^16 (0,3), and the
      // rows' sums read 1E16 and -1E16 (0).
      {"label order, not file order", "A;y;;;;1;10000000000000000\nB;y;;;;1;1\n",
       "A;y;;;;1;-10000000000000000\nB;y;;;;1;0,1\nC;y;;;;1;0,2\n", "1,3"},
      // D is 10^16 + 2, printed 1E16 with its 15 digits; E is -1E16: the printed totals add up to 0.
      {"totals as printed", "D;y;;;;1;10000000000000002\n", "E;y;;;;1;-10000000000000000\n", "0"},
  };
  filter_ = dir_.Write("plain.filter", kTotalsFilter);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = dir_.Write("a.pho", std::string(kHeader) + c.first);
    const std::string second = dir_.Write("b.pho", std::string(kHeader) + c.second);
    for (const std::size_t jobs : {1, 2}) {
      const std::string table = TableOf({first, second}, jobs);
      EXPECT_EQ(TotalCell(table, 5), c.total) << table;
      EXPECT_EQ(TotalCell(table, 5), SumOfPrintedTotals());
    }
  }
}

// A statement that does not end well is named with its result; those after it were not read and say
// so; the total has no sum, since the run gives no label totals.
TEST_F(FileTableTest, AStatementThatDoesNotEndWellAndThoseAfterItAreNamed) {
  const std::string good = dir_.Write("a.pho", std::string(kHeader) + "Bleu;y;;;;1;2\n");
  const std::string noHeaders = dir_.Write("b.pho", "rien\n");
  for (const std::size_t jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    EXPECT_EQ(TableOf({good, noHeaders, good}, jobs),
              std::string(kHeaderLine) + good + ";1;1;0;0;2;" + filter_ + ";\n" + noHeaders + ";0;0;0;0;0;" + filter_ +
                  ";En-têtes non trouvés\n" + good + ";;;;;;;non lu\n" + "Total;1;1;0;0;;;En-têtes non trouvés\n");
  }
}

// With a folder of filters, each statement shows the filter that read it; a statement that no filter
// recognised has no account: the run went on without it, and its row says so.
TEST(MakeFileTableTest, EachStatementShowsItsFilterOrNone) {
  FileAccount society;
  society.path = "societe.csv";
  society.filter = "filtres/societe.filter";
  society.linesRead = 2;
  society.recordsPosted = 2;
  society.recordsCounted = 2;
  society.sum = 3;
  FileAccount report = society;
  report.path = "ventes.tsv";
  report.filter = "filtres/dsr.filter";
  report.sum = 0.5;
  const LabelTotals totals{importer::prsOk, {}, {{"Bleu", 3.5}}, {society, report}};
  EXPECT_EQ(FileTableText(MakeFileTable(totals, {"societe.csv", "inconnu.txt", "ventes.tsv"}), kFrench),
            std::string(kHeaderLine) +
                "societe.csv;2;2;0;0;3;filtres/societe.filter;\n"
                "inconnu.txt;;;;;;aucun;non lu : aucun filtre ne le reconnaît\n"
                "ventes.tsv;2;2;0;0;0,5;filtres/dsr.filter;\n"
                "Total;4;4;0;0;3,5;;\n");
}

}  // namespace
}  // namespace quarvel::analysis::testing

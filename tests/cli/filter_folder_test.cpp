// `--filter FOLDER`: a run over a mixed set of statements (a society's CSV, a workbook, the
// flat-file sales reports of two profiles, and a file no filter knows), each read with the filter of
// the folder that recognises it; and `quarvel check` on a folder, with samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../analysis/analysis_test_support.h"
#include "../importer/xlsx_fixture_support.h"
#include "run_quarvel.h"

namespace quarvel::cli {
namespace {

using analysis::testing::TempDir;
using importer::testing::XlsxFile;
using testing::Lines;
using testing::RunQuarvel;
using testing::RunResult;
using testing::WorkingDirectory;

namespace fs = std::filesystem;

// Shipped statements used as fixtures, and two levels up from the fixtures folder, the shipped
// example filters that the fixture copies.
const fs::path kDsr = fs::path(QUARVEL_FIXTURES_DIR) / "dsr";
const fs::path kShipped = fs::path(QUARVEL_FIXTURES_DIR) / ".." / ".." / "examples" / "filters";
// The two parts of one statement are read by dsr-licences.filter, and the third file is read by
// dsr-sr08.filter.
const std::string kRights1 = (kDsr / "DSR_Ondalys_Quarvel_RoyaltyReporting_2026-Q1_FR_1of2_20260410T090000.tsv").string();
const std::string kRights2 = (kDsr / "DSR_Ondalys_Quarvel_RoyaltyReporting_2026-Q1_FR_2of2_20260410T090000.tsv").string();
const std::string kSales = (kDsr / "DSR_Ondalys_Quarvel_SR_2026-Q1_FR_1of1_20260412T143000.tsv").string();

// A society's ';'-delimited statement, its columns found by their headers.
constexpr std::string_view kCsvFilter = R"(<f><filter type="csv" delim=";" maxheader="5"/><zones>
  <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
    <field name="label" col="auto" ghregex="^Label$"/><field name="amount" col="auto" ghregex="^Montant$"/>
    <newrec><condition type="always"/></newrec></zone></zones></f>)";

// The same with the artist, for un-label.
constexpr std::string_view kCsvSalesFilter = R"(<f><filter type="csv" delim=";" maxheader="5"/><zones>
  <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
    <field name="label" col="auto" ghregex="^Label$"/><field name="artist" col="auto" ghregex="^Artiste$"/>
    <field name="amount" col="auto" ghregex="^Montant$"/>
    <newrec><condition type="always"/></newrec></zone></zones></f>)";

// Another society's workbook, its headers "Libellé" and "Somme".
constexpr std::string_view kSheetFilter = R"(<f><filter type="xls"/><zones>
  <zone name="ventes" level="sales" col="auto" ghregex="^Libellé$">
    <field name="label" col="auto" ghregex="^Libellé$"/><field name="amount" col="auto" ghregex="^Somme$"/>
    <newrec><condition type="always"/></newrec></zone></zones></f>)";

// Its headers "Libellé" and "Somme" are found only by kSheetFilter, so in a folder only
// societe-xlsx.filter can recognise it.
XlsxFile SocietyWorkbook() {
  return XlsxFile([](lxw_workbook* book) {
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Répartition");
    worksheet_write_string(sheet, 0, 0, "Libellé", nullptr);
    worksheet_write_string(sheet, 0, 1, "Somme", nullptr);
    worksheet_write_string(sheet, 1, 0, "Rouge", nullptr);
    worksheet_write_number(sheet, 1, 1, 3.5, nullptr);
    worksheet_write_string(sheet, 2, 0, "Atelier Sonore", nullptr);
    worksheet_write_number(sheet, 2, 1, 10, nullptr);
  });
}

// A label and its total as tous-labels prints them.
struct LabelTotal {
  // Everything before the last ';' of an output line.
  std::string label;
  // The total with its decimal comma turned into a point.
  double sum;
};

// Skips the first output line and splits each later line at its last ';', so a label keeps any
// earlier ';'. For example, "Bleu;1,75" gives "Bleu" and 1.75. A line with no ';' gives the whole
// line as label and, through strtod, usually 0.
std::vector<LabelTotal> Totals(const std::string& out) {
  std::vector<LabelTotal> totals;
  const std::vector<std::string> lines = Lines(out);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t cut = lines[i].rfind(';');
    std::string sum = lines[i].substr(cut + 1);
    std::replace(sum.begin(), sum.end(), ',', '.');
    totals.push_back({lines[i].substr(0, cut), std::strtod(sum.c_str(), nullptr)});
  }
  return totals;
}

class FilterFolderTest : public ::testing::Test {
 protected:
  // "tous" and "un" each get a societe-csv filter, with "un" also reading the artist, plus the
  // same sheet filter and the shipped dsr filters of their own analysis.
  FilterFolderTest() {
    fs::create_directories(dir_.Path("tous"));
    fs::create_directories(dir_.Path("un"));
    dir_.Write("tous/societe-csv.filter", kCsvFilter);
    dir_.Write("un/societe-csv.filter", kCsvSalesFilter);
    for (const char* folder : {"tous", "un"}) dir_.Write(std::string(folder) + "/societe-xlsx.filter", kSheetFilter);
    for (const char* name : {"dsr-licences.filter", "dsr-sr08.filter"}) {
      fs::copy_file(kShipped / "tous-labels" / name, dir_.Path("tous/") + name);
      fs::copy_file(kShipped / "un-label" / name, dir_.Path("un/") + name);
    }
  }

  // The arguments of a run of `command` over every statement, with `filter`.
  std::vector<std::string> Run(std::vector<std::string> command, const std::string& filter, const char* jobs) const {
    command.insert(command.end(), {"--filter", filter, "--jobs", jobs});
    command.insert(command.end(), statements_.begin(), statements_.end());
    return command;
  }

  TempDir dir_;
  // Built from dir_'s path, so it must be declared after dir_. It is also where the last test
  // checks that no "Analyse par label.csv" was written.
  WorkingDirectory cwd_{dir_.Path("")};
  XlsxFile workbook_ = SocietyWorkbook();
  // A title line comes before the headers, which maxheader="5" lets the search reach. "Bleu"
  // appears twice, with 1,5 and 0,25.
  std::string csv_ = dir_.Write("releve.csv", "Feuillet 2026\nLabel;Artiste;Montant\nBleu;Ann;1,5\nVert;Bob;2\nBleu;Cid;0,25\n");
  std::string unknown_ = dir_.Write("notes.txt", "rien à lire\n");
  // The unrecognised file sits between recognised ones, so dropping it must leave the files around
  // it as they are.
  std::vector<std::string> statements_{csv_, workbook_.path(), kRights1, unknown_, kRights2, kSales};
};

TEST_F(FilterFolderTest, TousLabelsReadsEachStatementWithTheFilterThatRecognisesIt) {
  ASSERT_EQ(workbook_.closed, LXW_NO_ERROR);
  // What each family gives with its own filter, merged in the order of the files.
  std::vector<LabelTotal> expected;
  // Runs one family with its own filter and merges its totals by label. A new label is appended
  // and a known one is summed, keeping first-seen order. ASSERT is allowed here because the lambda
  // returns void.
  const auto add = [&](const std::vector<std::string>& arguments) {
    const RunResult single = RunQuarvel(arguments);
    ASSERT_EQ(single.status, kExitOk) << single.err;
    for (const LabelTotal& total : Totals(single.out)) {
      const auto known = std::find_if(expected.begin(), expected.end(), [&](const LabelTotal& t) { return t.label == total.label; });
      if (known == expected.end()) {
        expected.push_back(total);
      } else {
        known->sum += total.sum;
      }
    }
  };
  add({"tous-labels", "--filter", dir_.Path("tous/societe-csv.filter"), csv_});
  add({"tous-labels", "--filter", dir_.Path("tous/societe-xlsx.filter"), workbook_.path()});
  add({"tous-labels", "--filter", dir_.Path("tous/dsr-licences.filter"), kRights1, kRights2});
  add({"tous-labels", "--filter", dir_.Path("tous/dsr-sr08.filter"), kSales});

  // Holds the first run, so the two-job run must print exactly what the one-job run printed.
  RunResult first;
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(jobs);
    const RunResult result = RunQuarvel(Run({"--decimal-separator", ",", "tous-labels"}, dir_.Path("tous"), jobs));
    // The file no filter recognises is told, left out, and makes the exit status 1.
    EXPECT_EQ(result.status, kExitRunFailed);
    // The filters tried are listed in name order, and the saved-file line follows the notice.
    EXPECT_EQ(result.err, "Relevé \"" + unknown_ +
                              "\" non lu : aucun filtre ne le reconnaît (essayés : dsr-licences.filter, "
                              "dsr-sr08.filter, societe-csv.filter, societe-xlsx.filter)\n"
                              "Fichier Analyse par label.csv enregistré\n");
    const std::vector<LabelTotal> totals = Totals(result.out);
    ASSERT_EQ(totals.size(), expected.size());
    for (std::size_t i = 0; i < totals.size(); ++i) {
      EXPECT_EQ(totals[i].label, expected[i].label);
      // Sums gathered in another order may differ in their last bits, so the tolerance is relative
      // for totals above 1.
      EXPECT_NEAR(totals[i].sum, expected[i].sum, 1e-9 * std::max(1.0, expected[i].sum));
    }
    if (first.out.empty()) first = result;
    EXPECT_EQ(result.out, first.out);
  }
  // The CSV comes first and gives Bleu then Vert, so the workbook's Rouge lands third.
  EXPECT_EQ(expected.front().label, "Bleu");
  EXPECT_EQ(expected[2].label, "Rouge");
}

TEST_F(FilterFolderTest, UnLabelListsTheSalesOfEveryStatementTheLastFoundFirst) {
  ASSERT_EQ(workbook_.closed, LXW_NO_ERROR);
  // "Atelier Sonore" sells in the workbook and in both flat-file profiles.
  const auto rows = [](const std::vector<std::string>& arguments) {
    const RunResult single = RunQuarvel(arguments);
    EXPECT_EQ(single.status, kExitOk) << single.err;
    std::vector<std::string> lines = Lines(single.out);
    return std::vector<std::string>(lines.begin() + 1, lines.end() - 1);
  };
  std::vector<std::string> expected{"artiste;album;piste;isrc;qte;amount"};
  // Families are merged from the last statement back to the first: sales report, then rights, then
  // workbook. A family without a row for the artist fails the ASSERT below.
  for (const auto& part : {rows({"un-label", "Atelier Sonore", "--filter", dir_.Path("un/dsr-sr08.filter"), kSales}),
                           rows({"un-label", "Atelier Sonore", "--filter", dir_.Path("un/dsr-licences.filter"),
                                 kRights1, kRights2}),
                           rows({"un-label", "Atelier Sonore", "--filter", dir_.Path("un/societe-xlsx.filter"),
                                 workbook_.path()})}) {
    ASSERT_FALSE(part.empty());
    expected.insert(expected.end(), part.begin(), part.end());
  }
  expected.push_back("Ok");
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(jobs);
    const RunResult result = RunQuarvel(Run({"un-label", "Atelier Sonore"}, dir_.Path("un"), jobs));
    EXPECT_EQ(result.status, kExitRunFailed);
    EXPECT_EQ(Lines(result.out), expected);
  }
}

TEST_F(FilterFolderTest, ImportReadsEachStatementWithItsFilterToo) {
  ASSERT_EQ(workbook_.closed, LXW_NO_ERROR);
  // Folder "un" reads the CSV with its artist field. The unknown file gets a notice on stderr and
  // no status line, and the workbook follows.
  const RunResult result =
      RunQuarvel({"--decimal-separator", ".", "import", "--filter", dir_.Path("un"), csv_, unknown_, workbook_.path()});
  EXPECT_EQ(result.status, kExitRunFailed);
  EXPECT_EQ(result.out,
            R"({"zone":"ventes","level":"sales","values":{"label":"Bleu","artist":"Ann","amount":1.5}}
{"zone":"ventes","level":"sales","values":{"label":"Vert","artist":"Bob","amount":2.0}}
{"zone":"ventes","level":"sales","values":{"label":"Bleu","artist":"Cid","amount":0.25}}
{"file":")" + csv_ + R"(","status":"prsOk","status_action":"Import terminé"}
{"zone":"ventes","level":"sales","values":{"label":"Rouge","amount":3.5}}
{"zone":"ventes","level":"sales","values":{"label":"Atelier Sonore","amount":10.0}}
{"file":")" + workbook_.path() + R"(","status":"prsOk","status_action":"Import terminé"}
)");
  EXPECT_EQ(result.err, "Relevé \"" + unknown_ +
                            "\" non lu : aucun filtre ne le reconnaît (essayés : dsr-licences.filter, "
                            "dsr-sr08.filter, societe-csv.filter, societe-xlsx.filter)\n");
}

TEST_F(FilterFolderTest, CheckOnAFolderTriesItsFiltersOnTheSamples) {
  ASSERT_EQ(workbook_.closed, LXW_NO_ERROR);
  // kRights1 is left out of the samples. The clean run must print nothing and exit kExitOk.
  const std::vector<std::string> clean{"check", dir_.Path("tous"), "--for", "tous-labels", "--sample", csv_,
                                       "--sample", workbook_.path(), "--sample", kRights2, "--sample", kSales};
  const RunResult result = RunQuarvel(clean);
  EXPECT_EQ(result.status, kExitOk);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");

  struct Case {
    const char* name;
    std::string file;    // a filter added to the folder
    std::string filter;  // its content
    std::string sample;
    std::string out;
  };
  // Each added filter is written before its run and removed after it, so the cases do not see one
  // another's filters.
  const Case cases[] = {
      {"two filters recognise a sample", "zz-copie.filter", std::string(kCsvFilter), csv_,
       csv_ + ": plusieurs filtres reconnaissent ce relevé (societe-csv.filter, zz-copie.filter) : seul le premier "
              "dans l'ordre des noms, societe-csv.filter, le lit\n"},
      {"a filter that can recognise nothing", "fixe.filter", R"(<f><filter type="csv" delim=";"/><zones>
  <zone name="z" level="sales" col="1"><field name="label" col="1"/><field name="amount" col="2"/>
  <newrec><condition type="always"/></newrec></zone></zones></f>)",
       csv_,
       dir_.Path("tous/fixe.filter") +
           ": aucun en-tête à chercher et pas de signature : dans un dossier de filtres, il ne reconnaît aucun relevé\n"},
      {"a sample no filter recognises", "", "", unknown_,
       unknown_ + ": aucun filtre ne reconnaît ce relevé (essayés : dsr-licences.filter, dsr-sr08.filter, "
                  "societe-csv.filter, societe-xlsx.filter)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.file.empty()) dir_.Write("tous/" + c.file, c.filter);
    const RunResult found = RunQuarvel({"check", dir_.Path("tous"), "--for", "tous-labels", "--sample", c.sample});
    EXPECT_EQ(found.status, kExitRunFailed);
    EXPECT_EQ(found.out, c.out);
    if (!c.file.empty()) fs::remove(dir_.Path("tous/" + c.file));
  }
}

TEST_F(FilterFolderTest, CheckOfOneFilterWithASampleSaysWhetherItRecognisesIt) {
  const std::string filter = dir_.Path("tous/societe-csv.filter");
  // Checking one filter against a sample it recognises exits kExitOk.
  EXPECT_EQ(RunQuarvel({"check", filter, "--sample", csv_}).status, kExitOk);
  const RunResult result = RunQuarvel({"check", filter, "--sample", unknown_});
  EXPECT_EQ(result.status, kExitRunFailed);
  // The filter's file name, not its path, appears in the message.
  EXPECT_EQ(result.out, unknown_ + ": societe-csv.filter ne reconnaît pas ce relevé\n");
}

TEST_F(FilterFolderTest, AFolderThatCannotServeIsAnError) {
  fs::create_directories(dir_.Path("vide"));
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {"a filter of the other analysis", {"tous-labels", "--filter", dir_.Path("un"), csv_},
       "erreur : Fichier filtre \"" + dir_.Path("un/dsr-licences.filter") + "\" : Champ artist inconnu (zone blocs)\n"},
      {"no filter in the folder", {"tous-labels", "--filter", dir_.Path("vide"), csv_},
       "erreur : Aucun fichier filtre (*.filter) dans le dossier \"" + dir_.Path("vide") + "\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = RunQuarvel(c.arguments);
    EXPECT_EQ(result.status, kExitError);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    // Neither error may leave the output file in the working directory.
    EXPECT_FALSE(fs::exists(dir_.Path("Analyse par label.csv")));
  }
}

}  // namespace
}  // namespace quarvel::cli

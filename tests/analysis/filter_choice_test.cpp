// The choice of a filter for each statement: the filters of a folder in name order, what makes a
// filter recognise a statement (its headers in the first tab within maxheader lines, its signature
// on the first line or first row), the first that recognises it chosen, and what is said when none
// does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/filter_choice.h"
#include "analysis/label_totals.h"
#include "analysis_test_support.h"
#include "importer/importer_exception.h"
#include "../importer/xlsx_fixture_support.h"

namespace quarvel::analysis {
namespace {

using importer::testing::XlsxFile;
using testing::TempDir;

// Every chooser in these tests gets this callback, which ignores its string argument and declares
// the label-totals fields; that is why a filter using a field such as artist is refused at
// construction.
const Declarations kTotalsDeclarations = [](importer::TImporter& importer, const std::string&) {
  DeclareLabelTotalsFields(importer);
};

// A filter of ';'-delimited text whose zone is found by the header "Label", within 3 lines.
constexpr std::string_view kHeaderFilter = R"(<f><filter type="csv" delim=";" maxheader="3"/><zones>
  <zone name="z" level="sales" col="auto" ghregex="^Label$">
    <field name="label" col="auto" ghregex="^Label$"/><field name="amount" col="+1"/>
    <newrec><condition type="always"/></newrec></zone></zones></f>)";

// A filter of fixed columns of tab-separated text; SIGNATURE stands for its signature attribute.
std::string FixedFilter(const std::string& signature) {
  // The signature text is spliced in raw just before "/>", so callers pass a whole attribute and
  // "" yields a filter with no signature at all; the zone has fixed columns and no header search,
  // so without a signature nothing can recognise a statement.
  return R"(<f><filter type="csv" delim="tab" )" + signature + R"(/><zones>
  <zone name="z" level="sales" col="1" isactivecol="1" isactiveregex="^LI01">
    <field name="label" col="2"/><field name="amount" col="3"/>
    <newrec><condition type="always"/></newrec></zone></zones></f>)";
}

// A filter whose header search evaluates each cell as an expression: a text cell fails.
constexpr std::string_view kEvalFilter = R"(<f><filter type="csv" delim=";"/><zones>
  <zone name="z" level="sales" col="1">
    <field name="label" col="auto" ghregex="^9$"><helper type="eval" when="afterheaderread"/></field>
    <newrec><condition type="always"/></newrec></zone></zones></f>)";

// What one filter makes of one statement.
Recognition Outcome(const TempDir& dir, std::string_view filter, std::string_view statement) {
  // Both files have fixed names in `dir`, so each call overwrites the last; Try(0, ...) tries the
  // chooser's only filter and keeps just its outcome.
  FilterChooser chooser({dir.Write("f.filter", filter)}, {}, kTotalsDeclarations);
  return chooser.Try(0, dir.Write("releve.txt", statement)).outcome;
}

TEST(FilterRecognition, TextStatements) {
  struct Case {
    const char* name;
    std::string filter;
    std::string statement;
    Recognition expected;
  };
  const std::string both = R"(<f><filter type="csv" delim=";" signature="^Relevé"/><zones>
  <zone name="z" level="sales" col="1" ghregex="^Label$"><field name="label" col="1"/><field name="amount" col="2"/>
    <newrec><condition type="always"/></newrec></zone></zones></f>)";
  const Case cases[] = {
      {"headers within maxheader", std::string(kHeaderFilter), "titre\n\nLabel;Montant\nA;1\n", Recognition::Recognised},
      {"headers anywhere in the line", std::string(kHeaderFilter), "x;y;Label;Montant\n", Recognition::Recognised},
      {"headers beyond maxheader", std::string(kHeaderFilter), "titre\n\n\nLabel;Montant\nA;1\n",
       Recognition::NotRecognised},
      {"headers that do not match", std::string(kHeaderFilter), "label;Montant\n", Recognition::NotRecognised},
      {"fixed columns without signature", FixedFilter(""), "LI01\tA\t1\n", Recognition::NoSignature},
      {"fixed columns, signature of the first line", FixedFilter(R"(signature="^HEAD\t")"), "HEAD\tx\nLI01\tA\t1\n",
       Recognition::Recognised},
      {"fixed columns, signature not on the first line", FixedFilter(R"(signature="^LI01")"), "HEAD\tx\nLI01\tA\t1\n",
       Recognition::NotRecognised},
      {"byte-order mark and CR LF are not part of the line", FixedFilter(R"(signature="^HEAD\tx$")"),
       "\xEF\xBB\xBFHEAD\tx\r\nLI01\tA\t1\r\n", Recognition::Recognised},
      {"a line in windows-1252", FixedFilter(R"(signature="^Relevé$")"), "Relev\xE9\nLI01\tA\t1\n",
       Recognition::Recognised},
      {"a line in UTF-16", FixedFilter(R"(signature="^HEAD$")"), std::string("\xFF\xFEH\0E\0A\0D\0\n\0", 12),
       Recognition::Recognised},
      {"signature and headers both found", both, "Relevé 2026\nLabel;Montant\n", Recognition::Recognised},
      {"signature without the headers", both, "Relevé 2026\nLibellé;Montant\n", Recognition::NotRecognised},
      {"headers without the signature", both, "Feuillet 2026\nLabel;Montant\n", Recognition::NotRecognised},
      {"a workbook filter on text", R"(<f><filter type="xls"/><zones>
  <zone name="z" level="sales" col="1" ghregex="^Label$"><field name="label" col="1"/>
    <newrec><condition type="always"/></newrec></zone></zones></f>)",
       "Label;Montant\n", Recognition::NotRecognised},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory per case keeps one case's filter and statement from being read by the
    // next.
    TempDir dir;
    EXPECT_EQ(Outcome(dir, c.filter, c.statement), c.expected);
  }
}

TEST(FilterRecognition, WorkbookSignatureIsTheFirstRowsCellsJoinedByTabs) {
  // The first row holds A1 and C1 with B1 left empty, so joining the row's cells by tabs gives an
  // empty field between them.
  const XlsxFile workbook([](lxw_workbook* book) {
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Relevé");
    worksheet_write_string(sheet, 0, 0, "Feuillet", nullptr);
    worksheet_write_number(sheet, 0, 2, 2026, nullptr);  // B1 has no cell
    worksheet_write_string(sheet, 1, 0, "LI01", nullptr);
  });
  // Without a written workbook the path below would name no readable file and every expectation
  // would fail for that reason instead.
  ASSERT_EQ(workbook.closed, LXW_NO_ERROR);
  const auto filter = [](const std::string& signature) {
    return R"(<f><filter type="xls" signature=")" + signature + R"("/><zones>
  <zone name="z" level="sales" col="1"><field name="label" col="1"/><newrec><condition type="always"/></newrec>
  </zone></zones></f>)";
  };
  TempDir dir;
  // Try's first argument indexes this list in the order given: 0 is the filter expecting two tabs
  // (the empty B1 kept), 1 the one expecting a single tab.
  FilterChooser chooser({dir.Write("a.filter", filter("^Feuillet\\t\\t2026$")), dir.Write("b.filter", filter("^Feuillet\\t2026"))},
                        {}, kTotalsDeclarations);
  // 2026 has to come out as "2026", not with decimals, for the anchored pattern ending in 2026$ to
  // match.
  EXPECT_EQ(chooser.Try(0, workbook.path()).outcome, Recognition::Recognised);
  EXPECT_EQ(chooser.Try(1, workbook.path()).outcome, Recognition::NotRecognised);
}

TEST(FilterRecognition, OnlyTheFirstTabOfAWorkbookCounts) {
  // The same "Label" cell is put on the first or on the second tab, with "Notes" on the other, so
  // only the tab that holds it differs.
  const auto workbook = [](bool headersFirst) {
    return XlsxFile([headersFirst](lxw_workbook* book) {
      lxw_worksheet* first = workbook_add_worksheet(book, "Un");
      lxw_worksheet* second = workbook_add_worksheet(book, "Deux");
      worksheet_write_string(headersFirst ? first : second, 0, 0, "Label", nullptr);
      worksheet_write_string(headersFirst ? second : first, 0, 0, "Notes", nullptr);
    });
  };
  TempDir dir;
  FilterChooser chooser({dir.Write("f.filter", R"(<f><filter type="xls"/><zones>
  <zone name="z" level="sales" col="auto" ghregex="^Label$"><field name="label" col="auto" ghregex="^Label$"/>
    <newrec><condition type="always"/></newrec></zone></zones></f>)")},
                        {}, kTotalsDeclarations);
  // Each call builds a temporary workbook whose path stays valid until the end of the full
  // expression, which covers the Try call.
  EXPECT_EQ(chooser.Try(0, workbook(true).path()).outcome, Recognition::Recognised);
  EXPECT_EQ(chooser.Try(0, workbook(false).path()).outcome, Recognition::NotRecognised);
}

TEST(FilterRecognition, EachTrialStartsAfresh) {
  // A zone found at column 3 of one statement does not keep the next trial to that column.
  TempDir dir;
  // One chooser is reused: the first trial finds the zone at column 3, and the second passes only
  // if nothing found there is carried over.
  FilterChooser chooser({dir.Write("f.filter", kHeaderFilter)}, {}, kTotalsDeclarations);
  EXPECT_EQ(chooser.Try(0, dir.Write("a.txt", "x;y;Label;Montant\n")).outcome, Recognition::Recognised);
  EXPECT_EQ(chooser.Try(0, dir.Write("b.txt", "Label;Montant\n")).outcome, Recognition::Recognised);
}

TEST(FilterRecognition, AnErrorWhileReadingIsAFailedTrialThatSaysWhy) {
  TempDir dir;
  // The eval helper evaluates the header cell "Label" as an expression, so reading throws; Try
  // turns that into a Failed trial carrying the message rather than letting it propagate.
  FilterChooser chooser({dir.Write("f.filter", kEvalFilter)},
                        {}, kTotalsDeclarations);
  const FilterTrial trial = chooser.Try(0, dir.Write("r.txt", "Label;Montant\n"));
  EXPECT_EQ(trial.outcome, Recognition::Failed);
  EXPECT_EQ(trial.reason, "Undefined identifier \"Label\"");
}

TEST(FilterChoice, TheFirstFilterThatRecognisesTheStatementReadsIt) {
  TempDir dir;
  const std::string first = dir.Write("a.filter", FixedFilter(R"(signature="^SRHE")"));
  const std::string second = dir.Write("b.filter", kHeaderFilter);
  const std::string third = dir.Write("c.filter", kHeaderFilter);
  // The first filter's signature ^SRHE does not match "Label;Montant", the second recognises the
  // statement, and the third is never tried, so Choose stops at the first recognition and records
  // two trials.
  FilterChooser chooser({first, second, third}, {}, kTotalsDeclarations);
  const std::string statement = dir.Write("r.txt", "Label;Montant\nA;1\n");
  const FilterChoice choice = chooser.Choose(statement);
  EXPECT_EQ(choice.statement, statement);
  EXPECT_EQ(choice.filter, second);
  ASSERT_EQ(choice.trials.size(), 2u);
  EXPECT_EQ(choice.trials[0].filter, first);
  EXPECT_EQ(choice.trials[0].outcome, Recognition::NotRecognised);
  EXPECT_EQ(choice.trials[1].outcome, Recognition::Recognised);
  // ChosenFiles keeps the filter chosen for each statement.
  EXPECT_EQ(ChosenFiles({choice}).at(0).filter, second);
}

TEST(FilterChoice, AStatementNoFilterRecognisesIsToldWithTheFiltersTried) {
  TempDir dir;
  // The three filters give the three non-recognising outcomes on the PDF: a has no signature, b
  // finds no "Label", and c's eval helper fails on the first cell.
  FilterChooser chooser({dir.Write("a.filter", FixedFilter("")), dir.Write("b.filter", kHeaderFilter),
                         dir.Write("c.filter", kEvalFilter)},
                        {}, kTotalsDeclarations);
  // With no filter recognising the statement, choice.filter stays empty and ChosenFiles leaves the
  // statement out.
  const FilterChoice choice = chooser.Choose(dir.Write("x.pdf", "%PDF-1.4\n"));
  EXPECT_EQ(choice.filter, "");
  EXPECT_TRUE(ChosenFiles({choice}).empty());
  // Filters are listed by file name only; a detail line follows only for trials with a reason (no
  // signature, failure), so b.filter, merely not recognised, has none.
  EXPECT_EQ(UnrecognisedLines(choice),
            (std::vector<std::string>{
                "Relevé \"" + dir.Path("x.pdf") + "\" non lu : aucun filtre ne le reconnaît (essayés : a.filter, b.filter, c.filter)",
                "  a.filter : aucun en-tête à chercher et pas de signature, il ne reconnaît aucun relevé",
                "  c.filter : Value expected",
            }));
}

TEST(FilterChoice, FiltersThatCannotServeAreRefusedByName) {
  struct Case {
    const char* name;
    std::string filter;
    std::string message;  // after the filter's path
  };
  // Filters are checked when the chooser is built: an undeclared field and a signature that is not
  // a valid pattern both throw, with the filter's path ahead of the message.
  const Case cases[] = {
      {"a field the analysis does not declare", R"(<f><filter type="csv" delim=";"/><zones>
  <zone name="z" level="sales" col="1"><field name="artist" col="1"/><newrec><condition type="always"/></newrec>
  </zone></zones></f>)",
       " : Champ artist inconnu (zone z)"},
      {"a signature that is no pattern", FixedFilter(R"(signature="(")"),
       " : Expression régulière incorrecte \"(\" : parenthèse fermante manquante (position 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string filter = dir.Write("f.filter", c.filter);
    try {
      FilterChooser chooser({filter}, {}, kTotalsDeclarations);
      // Reached only when construction did not throw.
      ADD_FAILURE() << "no error";
    } catch (const importer::EImporterException& e) {
      EXPECT_EQ(std::string(e.what()), "Fichier filtre \"" + filter + "\"" + c.message);
    }
  }
}

TEST(FiltersInFolder, TheFilterFilesInNameOrder) {
  TempDir dir;
  // Only regular files ending in .filter in any case count: notes.txt, a.filter.bak and the folder
  // d.filter are left out. The expected order puts C.FILTER first, as byte order sorts capitals
  // before lower case.
  dir.Write("b.filter", "");
  dir.Write("a.filter", "");
  dir.Write("C.FILTER", "");
  dir.Write("notes.txt", "");
  dir.Write("a.filter.bak", "");
  std::filesystem::create_directory(dir.Path("d.filter"));
  EXPECT_EQ(FiltersInFolder(dir.Path("")),
            (std::vector<std::string>{dir.Path("C.FILTER"), dir.Path("a.filter"), dir.Path("b.filter")}));
}

TEST(FiltersInFolder, AFolderWithoutFiltersIsAnError) {
  TempDir dir;
  dir.Write("notes.txt", "");
  struct Case {
    const char* name;
    std::string folder;
    std::string message;
  };
  // A readable folder without filters and a folder that does not exist are told apart, each with
  // its own message naming the folder.
  const Case cases[] = {
      {"no filter file", dir.Path(""), "Aucun fichier filtre (*.filter) dans le dossier \"" + dir.Path("") + "\""},
      {"no folder", dir.Path("absent"),
       "Impossible de lire le dossier des filtres \"" + dir.Path("absent") + "\" : dossier introuvable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // The result is discarded; only the exception matters here.
      FiltersInFolder(c.folder);
      ADD_FAILURE() << "no error";
    } catch (const importer::EImporterException& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace quarvel::analysis

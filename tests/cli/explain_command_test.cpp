// `quarvel explain`: golden text and JSON traces of a small delimited statement and of a small xlsx
// workbook, the choice of lines and tabs, and the errors of its options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../analysis/analysis_test_support.h"
#include "../importer/xlsx_fixture_support.h"
#include "run_quarvel.h"

namespace quarvel::cli {
namespace {

using analysis::testing::TempDir;
using importer::testing::XlsxFile;
using testing::RunQuarvel;
using testing::RunResult;

// A zone found by its header, a check that drops totals, a helper, an optional field whose header is
// missing, and a second zone of the same level whose header is missing too.
constexpr std::string_view kFilter = R"(<f>
  <filter type="csv" delim=";" engine="fileread"/>
  <zones>
    <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="auto" ghregex="^Label$" checktype="regex" checkregex="!^TOTAL" onfail="ignorerec"/>
      <field name="amount" col="auto" ghregex="^Montant$"><helper type="round2" when="afterread"/></field>
      <field name="isrc" col="auto" ghregex="^ISRC$" optional="1"/>
      <newrec><condition type="regex" field="label" regex="\S"/></newrec>
    </zone>
    <zone name="autre" level="sales" col="auto" ghregex="^Autre$">
      <field name="piste" col="+1"/>
      <newrec><condition type="always"/></newrec>
    </zone>
  </zones>
</f>)";

constexpr std::string_view kStatement = "Relevé test\nLabel;Montant\nAcme;1,234\nTOTAL;9\n";

// Members are initialised in declaration order, so dir_ must stay above filter_ and statement_:
// both are written into it while the fixture is built, and the test then passes their paths to the
// command.
class ExplainTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // Zone "autre" waits for a header matching ^Autre$, which kStatement never has. So every trace
  // of this filter reports that zone as removed once the headers are complete.
  std::string filter_ = dir_.Write("f.filter", kFilter);
  std::string statement_ = dir_.Write("r.csv", kStatement);
};

TEST_F(ExplainTest, TextTraceOfADelimitedStatement) {
  // Without --json the trace is the aligned French text. Without --lines every line of this short
  // statement is shown.
  const RunResult result = RunQuarvel({"explain", "--filter", filter_, statement_});
  EXPECT_EQ(result.status, kExitOk);
  EXPECT_EQ(result.err, "");
  // No decimal separator is given, so "1,234" reads as 1.234 and round2 turns it into 1.23. "9"
  // reads as 9.0 and stays 9.0 after round2, but nothing is stored because the record is ignored.
  EXPECT_EQ(result.out, "fichier " + statement_ + R"(
onglet N/A : 4 lignes
ligne 1   en-têtes  1="Relevé test"
ligne 2   en-têtes  1="Label" 2="Montant"
          zone ventes           colonne 1  "Label" ~ ^Label$
          champ ventes.label    colonne 1  "Label" ~ ^Label$
          champ ventes.amount   colonne 2  "Montant" ~ ^Montant$
zone retirée : autre (en-tête de zone non trouvé)
champ optionnel non lu : ventes.isrc (en-tête non trouvé : ^ISRC$)
en-têtes complets à la ligne 2
ligne 3   données   1="Acme" 2="1,234"
          newrec ventes         regex label \S : vrai
          champ label           col 1     "Acme"
                                lu                    "Acme"
                                contrôle              regex:!^TOTAL : réussi
                                → enregistré "Acme"
          champ amount          col 2     "1,234"
                                lu                    1.234
                                round2 afterread      1.23
                                → enregistré 1.23
ligne 4   données   1="TOTAL" 2="9"
          newrec ventes         regex label \S : vrai
          posté ventes          label="Acme" amount=1.23
          champ label           col 1     "TOTAL"
                                lu                    "TOTAL"
                                contrôle              regex:!^TOTAL : échec, ignorerec
                                → rien d'enregistré (enregistrement ignoré)
          champ amount          col 2     "9"
                                lu                    9.0
                                round2 afterread      9.0
                                → rien d'enregistré (enregistrement ignoré)
statut prsOk : Import terminé
résumé
  lignes lues         4 (2 d'en-têtes, 2 de données)
  postés              ventes : 1
  contrôles en échec  ventes.label regex:!^TOTAL ignorerec : 1
)");
}

// This trace holds the same events as the text trace, one JSON object per line, each tagged with
// its line number.
TEST_F(ExplainTest, JsonTraceOfADelimitedStatement) {
  const RunResult result = RunQuarvel({"explain", "--json", "--filter", filter_, statement_});
  EXPECT_EQ(result.status, kExitOk);
  // The raw string holds the pattern \S with its backslash escaped as JSON requires, which is why
  // it shows as "\\S". The absent optional field gives an optional_field_off event and no error.
  EXPECT_EQ(result.out, R"({"event":"file","path":")" + statement_ + R"("}
{"event":"tab","tab":"N/A","lines":4,"from_line":1}
{"event":"header_line","line":1,"cells":{"1":"Relevé test"}}
{"event":"header_line","line":2,"cells":{"1":"Label","2":"Montant"}}
{"event":"zone_header","line":2,"zone":"ventes","column":1,"text":"Label","pattern":"^Label$"}
{"event":"field_header","line":2,"zone":"ventes","field":"label","column":1,"text":"Label","pattern":"^Label$"}
{"event":"field_header","line":2,"zone":"ventes","field":"amount","column":2,"text":"Montant","pattern":"^Montant$"}
{"event":"zone_removed","line":2,"zone":"autre","reason":"zone_header_not_found"}
{"event":"optional_field_off","line":2,"zone":"ventes","field":"isrc","pattern":"^ISRC$"}
{"event":"headers_complete","line":2}
{"event":"line","line":3,"cells":{"1":"Acme","2":"1,234"}}
{"event":"newrec","line":3,"zone":"ventes","condition":"regex","field":"label","pattern":"\\S","holds":true}
{"event":"field","line":3,"zone":"ventes","field":"label","column":1,"text":"Acme","read":"Acme","helpers":[],"check":"regex:!^TOTAL","check_failed":false,"value":"Acme","outcome":"stored"}
{"event":"field","line":3,"zone":"ventes","field":"amount","column":2,"text":"1,234","read":1.234,"helpers":[{"type":"round2","phase":"afterread","value":1.23}],"value":1.23,"outcome":"stored"}
{"event":"line","line":4,"cells":{"1":"TOTAL","2":"9"}}
{"event":"newrec","line":4,"zone":"ventes","condition":"regex","field":"label","pattern":"\\S","holds":true}
{"event":"posted","line":4,"zone":"ventes","level":"sales","values":{"label":"Acme","amount":1.23}}
{"event":"field","line":4,"zone":"ventes","field":"label","column":1,"text":"TOTAL","read":"TOTAL","helpers":[],"check":"regex:!^TOTAL","check_failed":true,"action":"ignorerec","value":"TOTAL","outcome":"record_ignored"}
{"event":"field","line":4,"zone":"ventes","field":"amount","column":2,"text":"9","read":9.0,"helpers":[{"type":"round2","phase":"afterread","value":9.0}],"value":9.0,"outcome":"record_ignored"}
{"event":"status","status":"prsOk","status_action":"Import terminé"}
{"event":"summary","lines_read":4,"header_lines":2,"data_lines":2,"posted":{"ventes":1},"ignored":{"ventes.label regex:!^TOTAL ignorerec":1}}
)");
}

// --lines filters the events that are printed but not the reading itself, so the summary still
// counts all four lines.
TEST_F(ExplainTest, LinesChooseWhatIsShownButNotWhatIsCounted) {
  const RunResult lines = RunQuarvel({"explain", "--json", "--lines", "4-4", "--filter", filter_, statement_});
  EXPECT_EQ(lines.out.find("\"line\":3"), std::string::npos);
  EXPECT_NE(lines.out.find("{\"event\":\"line\",\"line\":4,"), std::string::npos);
  // The trailing comma keeps a count such as 40 from matching.
  EXPECT_NE(lines.out.find("\"lines_read\":4,"), std::string::npos);
}

TEST_F(ExplainTest, TheDefaultShowsTwentyDataLinesOfEachTab) {
  std::string content = "Label;Montant\n";
  // Each line reads "Ln;1" and passes the filter, because its label is not TOTAL and is not empty.
  for (int i = 1; i <= 25; ++i) content += "L" + std::to_string(i) + ";1\n";
  const RunResult result =
      RunQuarvel({"explain", "--json", "--filter", filter_, dir_.Write("long.csv", content)});
  EXPECT_NE(result.out.find("{\"event\":\"line\",\"line\":21,"), std::string::npos);
  EXPECT_EQ(result.out.find("{\"event\":\"line\",\"line\":22,"), std::string::npos);
  EXPECT_NE(result.out.find("\"data_lines\":25,"), std::string::npos);
}

// Each case must fail before anything is read: exit status kExitError, nothing on stdout, and one
// "erreur : " line on stderr.
TEST_F(ExplainTest, OptionErrors) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string err;
  };
  // "0-3" and "5--3" get the same form message as letters do, because lines are counted from 1.
  // Only a well-formed range with its bounds reversed gets its own message.
  const Case cases[] = {
      {"lines backwards", {"--lines", "5-3"}, "--lines \"5-3\" : la première ligne (5) ne doit pas dépasser la dernière (3)"},
      {"lines not numbers", {"--lines", "a-b"}, "--lines \"a-b\" : forme attendue A-B (lignes comptées à partir de 1)"},
      {"lines from 0", {"--lines", "0-3"}, "--lines \"0-3\" : forme attendue A-B (lignes comptées à partir de 1)"},
      {"a negative last line", {"--lines", "5--3"}, "--lines \"5--3\" : forme attendue A-B (lignes comptées à partir de 1)"},
      {"a tab that a text file lacks", {"--tab", "nope"},
       "--tab \"nope\" : le relevé \"" + statement_ + "\" n'a pas d'onglet de ce nom ; ses onglets : \"N/A\""},
      {"missing statement", {"absent.csv"}, "Relevé introuvable : \"absent.csv\""},
  };
  // SCOPED_TRACE adds the case name to any failure inside this iteration.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments{"explain", "--filter", filter_};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // A case of two arguments is an option with its value and still needs the statement. The
    // missing-statement case has one argument, and that argument is itself the statement path.
    if (c.arguments.size() == 2) arguments.push_back(statement_);
    const RunResult result = RunQuarvel(arguments);
    EXPECT_EQ(result.status, kExitError);
    EXPECT_EQ(result.out, "");
    // The case strings hold only the message; the prefix and the newline are added here.
    EXPECT_EQ(result.err, "erreur : " + c.err + "\n");
  }
}

// A workbook: the sheet "Notes" has no header and is skipped; on "Ventes" the amount is a number cell.
constexpr std::string_view kWorkbookFilter = R"(<f>
  <filter type="xls"/>
  <zones>
    <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="auto" ghregex="^Label$"/>
      <field name="amount" col="B" ghregex="^Montant$" checktype="regex" checkregex="^[0-9.]+$" onfail="fatalerror"
             onfailmessage="montant illisible : %s"/>
      <newrec><condition type="always"/></newrec>
    </zone>
  </zones>
</f>)";

// The workbook of kWorkbookFilter, written by libxlsxwriter.
XlsxFile SalesWorkbook() {
  return XlsxFile([](lxw_workbook* book) {
    // "Notes" holds no cell matching ^Label$, so the run skips that tab with headers_not_found.
    // Its one line still counts in the summary.
    lxw_worksheet* notes = workbook_add_worksheet(book, "Notes");
    worksheet_write_string(notes, 0, 0, "rien", nullptr);
    lxw_worksheet* sales = workbook_add_worksheet(book, "Ventes");
    worksheet_write_string(sales, 0, 0, "Label", nullptr);
    worksheet_write_string(sales, 0, 1, "Montant", nullptr);
    worksheet_write_string(sales, 1, 0, "Acme", nullptr);
    // A number cell, which the trace shows as the text "2.5" and reads as 2.5. It passes the check
    // ^[0-9.]+$.
    worksheet_write_number(sales, 1, 1, 2.5, nullptr);
    worksheet_write_string(sales, 2, 0, "Bis", nullptr);
    // A text cell in the amount column, which gives a null read and makes the fatalerror check
    // fail.
    worksheet_write_string(sales, 2, 1, "n/a", nullptr);
  });
}

// The text cell "n/a" gives no number: the check fails and ends the run, and the record of that
// line is still posted at the end of the tab.
TEST(ExplainWorkbook, JsonTraceOfAnXlsxWorkbook) {
  const XlsxFile workbook = SalesWorkbook();
  // If the workbook did not close with LXW_NO_ERROR, the test stops here instead of comparing
  // traces of a broken file.
  ASSERT_EQ(workbook.closed, LXW_NO_ERROR);
  TempDir dir;
  const std::string filter = dir.Write("f.filter", kWorkbookFilter);
  // --decimal-separator is a global option and comes before the subcommand.
  const RunResult result =
      RunQuarvel({"--decimal-separator", ".", "explain", "--json", "--filter", filter, workbook.path()});
  // The fatalerror check ends the run with kExitRunFailed. The Bis record is still posted with its
  // label only, because the null amount is not stored. The "%s" of the message is filled with
  // nothing.
  EXPECT_EQ(result.status, kExitRunFailed);
  // Summary arithmetic: 1 line of Notes plus 3 of Ventes gives lines_read 4. Each tab has one
  // header line, and only Ventes has data lines, hence 2 and 2.
  EXPECT_EQ(result.out, R"({"event":"file","path":")" + workbook.path() + R"("}
{"event":"tab","tab":"Notes","lines":1,"from_line":1}
{"event":"header_line","line":1,"cells":{"1":"rien"}}
{"event":"tab_skipped","line":1,"tab":"Notes","reason":"headers_not_found"}
{"event":"tab","tab":"Ventes","lines":3,"from_line":1}
{"event":"header_line","line":1,"cells":{"1":"Label","2":"Montant"}}
{"event":"zone_header","line":1,"zone":"ventes","column":1,"text":"Label","pattern":"^Label$"}
{"event":"field_header","line":1,"zone":"ventes","field":"label","column":1,"text":"Label","pattern":"^Label$"}
{"event":"field_header","line":1,"zone":"ventes","field":"amount","column":2,"text":"Montant","pattern":"^Montant$"}
{"event":"headers_complete","line":1}
{"event":"line","line":2,"cells":{"1":"Acme","2":"2.5"}}
{"event":"newrec","line":2,"zone":"ventes","condition":"always","holds":true}
{"event":"field","line":2,"zone":"ventes","field":"label","column":1,"text":"Acme","read":"Acme","helpers":[],"value":"Acme","outcome":"stored"}
{"event":"field","line":2,"zone":"ventes","field":"amount","column":2,"text":"2.5","read":2.5,"helpers":[],"check":"regex:^[0-9.]+$","check_failed":false,"value":2.5,"outcome":"stored"}
{"event":"line","line":3,"cells":{"1":"Bis","2":"n/a"}}
{"event":"newrec","line":3,"zone":"ventes","condition":"always","holds":true}
{"event":"posted","line":3,"zone":"ventes","level":"sales","values":{"label":"Acme","amount":2.5}}
{"event":"field","line":3,"zone":"ventes","field":"label","column":1,"text":"Bis","read":"Bis","helpers":[],"value":"Bis","outcome":"stored"}
{"event":"field","line":3,"zone":"ventes","field":"amount","column":2,"text":"n/a","read":null,"helpers":[],"check":"regex:^[0-9.]+$","check_failed":true,"action":"fatalerror","message":"montant illisible : ","value":null,"outcome":"nothing_stored"}
{"event":"posted","line":3,"zone":"ventes","level":"sales","values":{"label":"Bis"}}
{"event":"status","status":"prsFatalError","status_action":"Erreur fatale"}
{"event":"summary","lines_read":4,"header_lines":2,"data_lines":2,"posted":{"ventes":2},"ignored":{"ventes.amount regex:^[0-9.]+$ fatalerror":1}}
)");
}

// --tab Ventes hides the Notes tab from the trace, but the summary still counts its line: 4 lines
// read, 2 of them header lines.
TEST(ExplainWorkbook, TextTraceOfAnXlsxWorkbook) {
  const XlsxFile workbook = SalesWorkbook();
  ASSERT_EQ(workbook.closed, LXW_NO_ERROR);
  TempDir dir;
  const std::string filter = dir.Write("f.filter", kWorkbookFilter);
  const RunResult result =
      RunQuarvel({"--decimal-separator", ".", "explain", "--tab", "Ventes", "--filter", filter, workbook.path()});
  EXPECT_EQ(result.out, "fichier " + workbook.path() + R"(
onglet Ventes : 3 lignes
ligne 1   en-têtes  1="Label" 2="Montant"
          zone ventes           colonne 1  "Label" ~ ^Label$
          champ ventes.label    colonne 1  "Label" ~ ^Label$
          champ ventes.amount   colonne 2  "Montant" ~ ^Montant$
en-têtes complets à la ligne 1
ligne 2   données   1="Acme" 2="2.5"
          newrec ventes         always : vrai
          champ label           col 1     "Acme"
                                lu                    "Acme"
                                → enregistré "Acme"
          champ amount          col 2     "2.5"
                                lu                    2.5
                                contrôle              regex:^[0-9.]+$ : réussi
                                → enregistré 2.5
ligne 3   données   1="Bis" 2="n/a"
          newrec ventes         always : vrai
          posté ventes          label="Acme" amount=2.5
          champ label           col 1     "Bis"
                                lu                    "Bis"
                                → enregistré "Bis"
          champ amount          col 2     "n/a"
                                lu                    null
                                contrôle              regex:^[0-9.]+$ : échec, fatalerror : montant illisible : 
                                → rien d'enregistré (valeur vide)
          posté ventes          label="Bis"
statut prsFatalError : Erreur fatale
résumé
  lignes lues         4 (2 d'en-têtes, 2 de données)
  postés              ventes : 2
  contrôles en échec  ventes.amount regex:^[0-9.]+$ fatalerror : 1
)");
}

TEST(ExplainWorkbook, ATabTheWorkbookLacksIsRefusedWithTheTabsItHas) {
  const XlsxFile workbook = SalesWorkbook();
  ASSERT_EQ(workbook.closed, LXW_NO_ERROR);
  TempDir dir;
  const std::string filter = dir.Write("f.filter", kWorkbookFilter);
  // Tab names are matched exactly, so "ventes" is refused even though "Ventes" exists. The message
  // lists the tabs in workbook order.
  const RunResult result = RunQuarvel({"explain", "--tab", "ventes", "--filter", filter, workbook.path()});
  EXPECT_EQ(result.status, kExitError);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "erreur : --tab \"ventes\" : le relevé \"" + workbook.path() +
                            "\" n'a pas d'onglet de ce nom ; ses onglets : \"Notes\", \"Ventes\"\n");
}

// Fixed-width text: the whole line is its one cell; a zone active only on "D" lines skips the others.
TEST(ExplainFixedWidth, TextTraceShowsTheLinesAZoneDoesNotRead) {
  TempDir dir;
  // The zone reads only lines whose column 1 matches ^D$. The field ranges are inclusive positions
  // that the trace prints as start and width: 5-14 gives "5,10" and 15-21 gives "15,7".
  const std::string filter = dir.Write("f.filter", R"(<f><filter type="fix"/><zones>
<zone name="z" level="sales" col="1" isactivecol="1-1" isactiveregex="^D$">
<field name="label" col="5-14"/><field name="amount" col="15-21"/>
<newrec><condition type="always"/></newrec></zone></zones></f>)");
  const std::string statement = dir.Write("r.txt", "HDR LABEL     MONTANT\nD   Acme      0012,50\n");
  const RunResult result = RunQuarvel({"explain", "--filter", filter, statement});
  EXPECT_EQ(result.status, kExitOk);
  // "Acme      " is read trimmed to "Acme", and "0012,50" reads as 12.5 with the comma as decimal
  // mark. With no later newrec, the record is posted at the end of the file.
  EXPECT_EQ(result.out, "fichier " + statement + R"(
onglet N/A : 2 lignes
en-têtes complets avant la première ligne
ligne 1   données   1="HDR LABEL     MONTANT"
          zone z                inactive (colonne 1 ~ ^D$)
ligne 2   données   1="D   Acme      0012,50"
          newrec z              always : vrai
          champ label           col 5,10  "Acme      "
                                lu                    "Acme"
                                → enregistré "Acme"
          champ amount          col 15,7  "0012,50"
                                lu                    12.5
                                → enregistré 12.5
          posté z               label="Acme" amount=12.5
statut prsOk : Import terminé
résumé
  lignes lues         2 (0 d'en-têtes, 2 de données)
  postés              z : 1
)");
}

}  // namespace
}  // namespace quarvel::cli

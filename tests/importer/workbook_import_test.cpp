// Importing workbook statements (xlsx and xls) through the whole engine: a filter of type "xls",
// header search on the sheets, records read with each engine's readers, a workbook loaded with a text
// engine, and the errors of LoadFile.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "import_run_support.h"
#include "xlsx_fixture_support.h"

namespace quarvel::importer::testing {
namespace {

using ::testing::ElementsAre;

std::string XlsFilter(std::string_view engine) {
  return fmt::format(R"(<filterfile><filter type="xls" engine="{}"/><zones>{}</zones></filterfile>)", engine,
                     kSalesZone);
}

// A statement on two sheets: a title, a header row from column B and rows of sales (a percentage, a
// fractional quantity, a formula).
void FillStatement(lxw_workbook* workbook) {
  lxw_format* percent = workbook_add_format(workbook);
  format_set_num_format_index(percent, 9);
  lxw_worksheet* first = workbook_add_worksheet(workbook, "Janvier");
  worksheet_write_string(first, 0, 0, "Relevé de droits", nullptr);
  const char* headers[] = {"Label", "Artiste", "Montant", "Qte"};
  for (int c = 0; c < 4; ++c) worksheet_write_string(first, 2, static_cast<lxw_col_t>(c + 1), headers[c], nullptr);
  worksheet_write_string(first, 3, 1, "Alpha", nullptr);
  worksheet_write_string(first, 3, 2, "Ann", nullptr);
  worksheet_write_number(first, 3, 3, 1.5, nullptr);
  worksheet_write_number(first, 3, 4, 2, nullptr);
  worksheet_write_string(first, 4, 1, "Beta", nullptr);
  worksheet_write_string(first, 4, 2, "Bob", nullptr);
  worksheet_write_number(first, 4, 3, 0.25, percent);
  worksheet_write_number(first, 4, 4, 3.9, nullptr);

  lxw_worksheet* second = workbook_add_worksheet(workbook, "Février");
  // The header search keeps the columns it found on the first sheet: the same layout here.
  for (int c = 0; c < 4; ++c) worksheet_write_string(second, 0, static_cast<lxw_col_t>(c + 1), headers[c], nullptr);
  worksheet_write_string(second, 1, 1, "Gamma", nullptr);
  worksheet_write_string(second, 1, 2, "Cid", nullptr);
  worksheet_write_formula_num(second, 1, 3, "=2*2", nullptr, 4);
  worksheet_write_number(second, 1, 4, 1, nullptr);
}

// Loads `path` into the fixture's importer and runs the import, collecting the records and the log.
RunOutcome RunFile(ImportFixture& fixture, const std::string& path) {
  fixture.importer().LoadFile(path);
  RunOutcome outcome;
  outcome.status = fixture.importer().DoImport(
      false,
      [&](TImporter&, const std::string& message, bool isDebug) {
        if (!isDebug) outcome.log.push_back(message);
      },
      {}, [&](TImporter&, const TImpZone& zone) { outcome.records.push_back(RecordText(zone)); });
  outcome.statusAction = fixture.importer().status_action;
  return outcome;
}

TEST(XlsxImport, FindsTheHeadersAndPostsTheRowsOfEverySheetWithEitherWorkbookEngine) {
  const XlsxFile statement(FillStatement);
  ASSERT_EQ(statement.closed, LXW_NO_ERROR);
  for (const char* engine : {"cx", "xlsrw"}) {
    SCOPED_TRACE(engine);
    ImportFixture fixture(XlsFilter(engine));
    const RunOutcome outcome = RunFile(fixture, statement.path());
    EXPECT_EQ(outcome.status, prsOk);
    EXPECT_EQ(outcome.statusAction, "Import terminé");
    EXPECT_THAT(outcome.records, ElementsAre("ventes: label=Alpha artist=Ann amount=1,5 qte=2",
                                             "ventes: label=Beta artist=Bob amount=25 qte=3",
                                             "ventes: label=Gamma artist=Cid amount=4 qte=1"));
  }
}

// The sheet "Relevé" of the xls fixtures: a label and an amount on each line under the headers.
constexpr std::string_view kLabelAmountZone = R"(
  <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
    <field name="label" col="auto" ghregex="^Label$"/>
    <field name="amount" col="auto" ghregex="^Montant$"/>
    <newrec><condition type="always"/></newrec>
  </zone>)";

TEST(XlsImport, ReadsTheStatementsOfBothXlsWritersWithEitherEngine) {
  // The first amount is formatted as a currency: the second engine leaves such a cell unread.
  struct Case {
    const char* engine;
    std::vector<std::string> records;
  };
  const Case cases[] = {
      {"xlsrw",
       {"ventes: label=Disques Azur amount=1234,56", "ventes: label=Éditions Ökö amount=-2,7",
        "ventes: label=espaces amount=0,1", "ventes: label=Ελληνικά 中文 😀 amount=12,5"}},
      {"cx",
       {"ventes: label=Disques Azur", "ventes: label=Éditions Ökö amount=-2,7",
        "ventes: label=espaces amount=0,1", "ventes: label=Ελληνικά 中文 😀 amount=12,5"}},
  };
  for (const char* writer : {"gnumeric", "libreoffice"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(writer) + " " + c.engine);
      ImportFixture fixture(fmt::format(R"(<filterfile><filter type="xls" engine="{}"/><zones>{}</zones></filterfile>)",
                                        c.engine, kLabelAmountZone));
      const RunOutcome outcome =
          RunFile(fixture, std::string(QUARVEL_FIXTURES_DIR) + "/xls/cells-" + writer + ".xls");
      EXPECT_EQ(outcome.records, c.records);
    }
  }
}

TEST(WorkbookImport, ATextEngineReadsNoCellAndSaysSo) {
  // A filter without <filter> reads with the default source: a workbook with the text engine
  // fileread. Its sheets are walked, no cell is read, and the log says why no header is found.
  const XlsxFile statement(FillStatement);
  ImportFixture fixture(fmt::format("<filterfile><zones>{}</zones></filterfile>", kSalesZone));
  const RunOutcome outcome = RunFile(fixture, statement.path());
  EXPECT_EQ(outcome.status, prsHeadersNotFound);
  EXPECT_TRUE(outcome.records.empty());
  ASSERT_FALSE(outcome.log.empty());
  EXPECT_EQ(outcome.log.front(), "Le moteur fileread ne lit pas les classeurs : \"" + statement.path() + "\"");
}

TEST(XlsxImport, LoadFileRaisesTheReasonAnUnreadableWorkbookGives) {
  ImportFixture fixture(XlsFilter("cx"));
  const TempFile notAWorkbook("Label;Montant\n", ".xlsx");
  try {
    fixture.importer().LoadFile(notAWorkbook.path());
    FAIL() << "no exception";
  } catch (const EImporterException& e) {
    EXPECT_EQ(std::string(e.what()), "Classeur illisible \"" + notAWorkbook.path() +
                                         "\" : ce n'est pas une archive zip (fichier tronqué ou d'un autre format)");
  }
}

}  // namespace
}  // namespace quarvel::importer::testing

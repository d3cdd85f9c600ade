// Importing xlsx statements through the whole engine: a filter of type "xls", header search on the
// sheets, records read with the workbook readers, and the errors of LoadFile.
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

// Loads `path` into the fixture's importer and runs the import, collecting the records.
RunOutcome RunFile(ImportFixture& fixture, const std::string& path) {
  fixture.importer().LoadFile(path);
  RunOutcome outcome;
  outcome.status = fixture.importer().DoImport(
      false, {}, {}, [&](TImporter&, const TImpZone& zone) { outcome.records.push_back(RecordText(zone)); });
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

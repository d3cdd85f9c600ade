// What a run leaves to the next one: another importer with the same filter, started from that state,
// reads a later file as the first importer would after the files before it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "import_run_support.h"
#include "xlsx_fixture_support.h"

namespace quarvel::importer::testing {
namespace {

using ::testing::ElementsAre;

constexpr std::string_view kHeaderInColumn3 = "Relevé\n;;Label;Artiste;Montant;Qte\n;;Acme;Ann;1;2\n";

// A workbook whose first sheet has no header and whose second has it from column C.
void FillTwoSheets(lxw_workbook* workbook) {
  worksheet_write_string(workbook_add_worksheet(workbook, "Résumé"), 0, 0, "Relevé du trimestre", nullptr);
  lxw_worksheet* sales = workbook_add_worksheet(workbook, "Ventes");
  const char* headers[] = {"Label", "Artiste", "Montant", "Qte"};
  for (int c = 0; c < 4; ++c) worksheet_write_string(sales, 1, static_cast<lxw_col_t>(c + 2), headers[c], nullptr);
  worksheet_write_string(sales, 2, 2, "Acme", nullptr);
  worksheet_write_number(sales, 2, 4, 1.5, nullptr);
}

TEST(CarriedState, TheHeaderSearchAloneLeavesTheZoneStartsOfAWholeRun) {
  const TempFile csvWithHeader(kHeaderInColumn3, ".csv");
  const TempFile csvWithoutHeader("rien\nencore rien\n", ".csv");
  const XlsxFile workbook(FillTwoSheets);
  struct Case {
    const char* name;
    std::string filter;
    std::string statement;
    std::int32_t expectedStart;
  };
  const Case cases[] = {
      {"header under a title, in column 3", CsvFilter(kSalesZone), csvWithHeader.path(), 3},
      {"no header at all", CsvFilter(kSalesZone), csvWithoutHeader.path(), -1},
      {"header on the second sheet, in column C",
       fmt::format(R"(<filterfile><filter type="xls" engine="cx"/><zones>{}</zones></filterfile>)", kSalesZone),
       workbook.path(), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeclaredImporter searched;
    LoadXml(searched.importer, c.filter);
    searched.importer.LoadFile(c.statement);
    searched.importer.SearchHeadersOnly(false);

    DeclaredImporter run;
    LoadXml(run.importer, c.filter);
    run.importer.LoadFile(c.statement);
    run.importer.DoImport(false, {}, {}, {});

    EXPECT_THAT(searched.importer.CarriedState().zoneStarts, ElementsAre(c.expectedStart));
    EXPECT_EQ(searched.importer.CarriedState().zoneStarts, run.importer.CarriedState().zoneStarts);
  }
}

// The zone's column, found in the first file, is the only one tried in the next.
TEST(CarriedState, AnotherImporterStartsWhereTheFirstLeftOff) {
  const TempFile first("Label;Artiste;Montant;Qte\nAcme;Ann;1;2\n", ".csv");
  const TempFile second(kHeaderInColumn3, ".csv");
  ImportFixture reader(CsvFilter(kSalesZone));
  reader.importer().LoadFile(first.path());
  ASSERT_EQ(reader.importer().DoImport(false, {}, {}, {}), prsOk);
  const TCarriedState afterFirst = reader.importer().CarriedState();
  EXPECT_EQ(reader.Run(kHeaderInColumn3).status, prsHeadersNotFound);

  ImportFixture fresh(CsvFilter(kSalesZone));
  EXPECT_EQ(fresh.Run(kHeaderInColumn3).status, prsOk);

  ImportFixture following(CsvFilter(kSalesZone));
  following.importer().SetCarriedState(afterFirst);
  EXPECT_EQ(following.Run(kHeaderInColumn3).status, prsHeadersNotFound);
}

// A post script that reads the last non-empty label reads, at the first record of a file, the one
// the previous file left.
TEST(CarriedState, AScriptThatReadsAValueOfAnEarlierRunSaysSo) {
  const std::string filter = CsvFilter(R"(
    <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="auto" ghregex="^Label$"/>
      <field name="artist" col="auto" ghregex="^Artiste$"/>
      <newrec><condition type="always"/></newrec>
      <onpost>begin PutString('artist', GetString('label.lastnonempty')); end.</onpost>
    </zone>)");
  const std::string header = "Label;Artiste\n";
  ImportFixture reader(filter);
  ASSERT_EQ(reader.Run(header + "Acme;x\nBleu;y\n").status, prsOk);
  const TCarriedState afterFirst = reader.importer().CarriedState();
  const RunOutcome inTurn = reader.Run(header + "Vert;z\n");
  EXPECT_THAT(inTurn.records, ElementsAre("ventes: label=Vert artist=Bleu"));
  EXPECT_TRUE(reader.importer().CarriedValueRead());

  ImportFixture following(filter);
  following.importer().SetCarriedState(afterFirst);
  EXPECT_EQ(following.Run(header + "Vert;z\n").records, inTurn.records);
  EXPECT_TRUE(following.importer().CarriedValueRead());

  // A file without records leaves the values it started from; one with records, its own.
  ImportFixture empty(filter);
  empty.Run(header);
  EXPECT_FALSE(empty.importer().CarriedValueRead());
  EXPECT_EQ(empty.importer().LeftState().After(afterFirst), afterFirst);
  const TLeftState leftByInTurn = reader.importer().LeftState();
  EXPECT_NE(leftByInTurn.After(afterFirst), afterFirst);
  EXPECT_EQ(leftByInTurn.After(afterFirst), reader.importer().CarriedState());
}

}  // namespace
}  // namespace quarvel::importer::testing

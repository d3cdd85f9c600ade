// What a run counts of the lines and records it went through: the lines read as data, the lines
// that a check refused or that belonged to an ignored record, and the records a post script dropped.

#include <gtest/gtest.h>

#include "import_run_support.h"

namespace quarvel::importer::testing {
namespace {

// A zone found by its headers Label, Artiste and Montant, with extra attributes for the label and
// artist fields, its newrec conditions and its post script.
std::string CountedFilter(std::string_view labelExtras, std::string_view artistExtras, std::string_view newrec,
                          std::string_view script) {
  const std::string onpost = script.empty() ? std::string() : fmt::format("<onpost><![CDATA[{}]]></onpost>", script);
  return CsvFilter(fmt::format(R"(
    <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="auto" ghregex="^Label$" {}/>
      <field name="artist" col="auto" ghregex="^Artiste$" {}/>
      <field name="amount" col="auto" ghregex="^Montant$"/>
      <newrec>{}</newrec>
      {}
    </zone>)",
                               labelExtras, artistExtras, newrec, onpost));
}

// Watches nothing: the run then reads every field through its traced path.
class SilentObserver final : public ImportObserver {};

TEST(RunCounts, CountDataLinesRefusedLinesAndRecordsDroppedByAScript) {
  struct Case {
    const char* name;
    std::string filter;
    std::string_view statement;
    std::int64_t dataLines, refusedLines, scriptDropped;
  };
  const std::string always = R"(<condition type="always"/>)";
  const std::string labelStarts = R"(<condition type="regex" field="label" regex="[^\s]"/>)";
  const std::string_view statement = "Relevé\nLabel;Artiste;Montant\nA;Ann;1\n;;\nTOTAL;x;9\nB;Bob;2\n";
  const Case cases[] = {
      {"every line after the headers is read, blank ones too", CountedFilter("", "", always, ""), statement, 4, 0, 0},
      {"a line is refused once however many of its fields fail",
       CountedFilter(R"(checktype="regex" checkregex="!^TOTAL" onfail="null")",
                     R"(checktype="regex" checkregex="!^x$" onfail="null")", always, ""),
       statement, 4, 1, 0},
      {"the lines of an ignored record are refused with it",
       CountedFilter(R"(checktype="regex" checkregex="!^TOTAL" onfail="ignorerec")", "", labelStarts, ""),
       "Label;Artiste;Montant\nA;Ann;1\nTOTAL;x;9\n;suite;1\nB;Bob;2\n", 4, 2, 0},
      {"a record that the post script closes is dropped",
       CountedFilter("", "", always, "begin if GetString('label') = 'TOTAL' then abortzone; end."), statement, 4, 0,
       1},
      {"a tab without its headers reads no data line", CountedFilter("", "", always, ""), "A;Ann;1\nB;Bob;2\n", 0, 0,
       0},
  };
  for (const Case& c : cases) {
    for (const bool observed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (observed ? ", observed" : ""));
      ImportFixture fixture(c.filter);
      SilentObserver observer;
      if (observed) fixture.importer().SetObserver(&observer);
      // A second run counts afresh.
      for (int run = 0; run < 2; ++run) {
        fixture.Run(c.statement);
        const TRunCounts& counts = fixture.importer().RunCounts();
        EXPECT_EQ(counts.dataLines, c.dataLines);
        EXPECT_EQ(counts.refusedLines, c.refusedLines);
        EXPECT_EQ(counts.scriptDropped, c.scriptDropped);
      }
    }
  }
}

}  // namespace
}  // namespace quarvel::importer::testing

// Header search and zone activation: columns found by header patterns, fixed and relative columns,
// optional fields, zone validity and removal, activity tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "import_run_support.h"

namespace quarvel::importer::testing {
namespace {

using ::testing::ElementsAre;

TEST(HeaderSearch, PatternsAreCaseSensitiveAndUnanchored) {
  ImportFixture fixture(CsvFilter(R"(
    <zone name="z" level="sales" col="auto" ghregex="Label">
      <field name="label" col="auto" ghregex="Label"/>
      <newrec><condition type="always"/></newrec>
    </zone>)"));
  // Lowercase "label" does not match "Label", so the search fails. In the second run the
  // unanchored pattern matches "Nom du Label" in column 2, and the value comes from column 2 of
  // the next line.
  EXPECT_EQ(fixture.Run("label\nA\n").status, prsHeadersNotFound);
  const RunOutcome found = fixture.Run("x;Nom du Label\n;A\n");
  EXPECT_EQ(found.status, prsOk);
  EXPECT_THAT(found.records, ElementsAre("z: label=A"));
}

TEST(HeaderSearch, RelativeFieldsFollowTheZoneStartFoundOnTheSameLine) {
  ImportFixture fixture(CsvFilter(R"(
    <zone name="z" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="+0"/>
      <field name="artist" col="+1"/>
      <field name="qte" col="+3"/>
      <newrec><condition type="always"/></newrec>
    </zone>)"));
  // The zone start is found in column 2, so +0, +1 and +3 read columns 2, 3 and 5 ("A", "Ann",
  // "7"). The header line itself gives no record.
  const RunOutcome outcome = fixture.Run("#;Label;Artiste;x;Qte\n;A;Ann;;7\n");
  EXPECT_THAT(outcome.records, ElementsAre("z: label=A artist=Ann qte=7"));
}

TEST(HeaderSearch, ARelativeFieldWithoutHeaderPhaseIsNeverRead) {
  ImportFixture fixture(CsvFilter(R"(
    <zone name="z" level="sales" col="1">
      <field name="label" col="1"/>
      <field name="artist" col="+1"/>
      <newrec><condition type="always"/></newrec>
    </zone>)"));
  // Without a ghregex the zone has no header phase, so the +1 field stays unread even though "Ann"
  // sits in column 2.
  EXPECT_THAT(fixture.Run("A;Ann\n").records, ElementsAre("z: label=A"));
}

TEST(HeaderSearch, AFixedColumnWithAHeaderIsTestedThereOnly) {
  const std::string filter = CsvFilter(R"(
    <zone name="z" level="sales" col="1">
      <field name="label" col="1"/>
      <field name="qte" col="2" ghregex="^Qte$" OPTIONAL/>
      <newrec><condition type="always"/></newrec>
    </zone>)");
  // The eight characters of the OPTIONAL placeholder are replaced by an attribute or by nothing,
  // so one filter text yields both variants.
  const auto withOptional = [&](const char* optional) {
    std::string xml = filter;
    xml.replace(xml.find("OPTIONAL"), 8, optional);
    return xml;
  };
  ImportFixture required(withOptional(""));
  // The fixed column 2 holds "x". "Qte" in column 3 is not looked for, so the required header
  // counts as not found.
  EXPECT_EQ(required.Run("Label;x;Qte\nA;9;3\n").status, prsHeadersNotFound);
  // The required header sits exactly in column 2, so the search succeeds and only the data line
  // becomes a record.
  EXPECT_THAT(required.Run("Label;Qte\nA;3\n").records, ElementsAre("z: label=A qte=3"));

  ImportFixture optional(withOptional(R"(optional="1")"));
  // Made optional, the unmatched qte is dropped instead of failing the run. The header line itself
  // then yields a record, "Label".
  EXPECT_THAT(optional.Run("Label;x;Qte\nA;9;3\n").records, ElementsAre("z: label=Label", "z: label=A"));
}

TEST(HeaderSearch, AnOptionalAutoFieldWithoutHeaderIsNotRead) {
  ImportFixture fixture(CsvFilter(R"(
    <zone name="z" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="auto" ghregex="^Label$"/>
      <field name="artist" col="auto" ghregex="^Artiste$" optional="1"/>
      <newrec><condition type="always"/></newrec>
    </zone>)"));
  // "Interprète" does not match "^Artiste$". Being optional, artist is dropped and label alone is
  // read.
  EXPECT_THAT(fixture.Run("Label;Interprète\nA;Ann\n").records, ElementsAre("z: label=A"));
}

TEST(HeaderSearch, AZoneFoundOnceIsSearchedAtThatColumnOnly) {
  ImportFixture fixture(CsvFilter(R"(
    <zone name="z" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="+0"/>
      <newrec><condition type="always"/></newrec>
    </zone>)"));
  // The column found in the first run (2) is kept by the fixture. The second run fails because
  // "Label" now sits in column 1. The third run succeeds again at column 2.
  EXPECT_THAT(fixture.Run(";Label\n;A\n").records, ElementsAre("z: label=A"));
  EXPECT_EQ(fixture.Run("Label\nB\n").status, prsHeadersNotFound);
  EXPECT_THAT(fixture.Run("x;Label\n;C\n").records, ElementsAre("z: label=C"));
}

TEST(HeaderSearch, RemovalLogsEachRemovedZoneAndItsChildren) {
  ImportFixture fixture(CsvFilter(R"(
    <zone name="bonne" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="+0"/>
      <newrec><condition type="always"/></newrec>
    </zone>
    <zone name="autre" level="other" col="1">
      <field name="remark" col="2"/>
      <newrec><condition type="always"/></newrec>
    </zone>
    <zone name="absente" level="sales" col="auto" ghregex="^Montant$">
      <field name="amount" col="+0"/>
      <newrec><condition type="always"/></newrec>
    </zone>
    <zone name="enfant" level="sales" col="auto" ghregex="^Qte$" parent="absente">
      <field name="qte" col="+0"/>
      <newrec><condition type="always"/></newrec>
    </zone>
    <zone name="enfant-valide" level="other" col="2" parent="absente">
      <field name="remark" col="2"/>
      <newrec><condition type="always"/></newrec>
    </zone>)"));
  // Only "Label" and "x" appear, so "absente" never finds "^Montant$" and is removed with its
  // children. "enfant-valide" goes too, although its own columns are fixed.
  const RunOutcome outcome = fixture.Run("Label;x\nA;y\n");
  EXPECT_EQ(outcome.status, prsOk);
  // "enfant" is logged twice: once for its own missing "^Qte$", and again among the children of
  // "absente".
  EXPECT_THAT(LinesStartingWith(outcome.log, "debug: removing"),
              ElementsAre("debug: removing zone enfant", "debug: removing zone absente",
                          "debug: removing zone enfant", "debug: removing zone enfant-valide"));
  // Both surviving zones read only the data line; "autre" takes "y" from column 2.
  EXPECT_THAT(outcome.records, ElementsAre("bonne: label=A", "autre: remark=y"));
}

TEST(HeaderSearch, HeaderHelpersRunBeforeThePatternTest) {
  ImportFixture fixture(CsvFilter(R"(
    <zone name="z" level="sales" col="1">
      <field name="amount" col="auto" ghregex="^montant$">
        <helper type="lowercase" when="afterheaderread"/>
      </field>
      <newrec><condition type="always"/></newrec>
    </zone>)"));
  // The afterheaderread helper lowercases "MONTANT" before the "^montant$" test; without it the
  // header would not match.
  EXPECT_THAT(fixture.Run("MONTANT\n2,5\n").records, ElementsAre("z: amount=2,5"));
}

TEST(HeaderSearch, DebugLinesTellWhatWasFoundAndWhatWasNot) {
  ImportFixture fixture(CsvFilter(R"(
    <zone name="z" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="+0"/>
      <field name="qte" col="auto" ghregex="^Qte$"/>
      <newrec><condition type="always"/></newrec>
    </zone>)"));
  // There is only a header line, so no record is read. The log alone is checked.
  const RunOutcome outcome = fixture.Run("Label;Quantité;Qte\n");
  // qte is tested column by column, and each miss is logged with the text found. Column numbers in
  // the log start at 1, so "Qte" is reported at column 3.
  EXPECT_THAT(LinesStartingWith(outcome.log, "debug:"),
              ElementsAre("debug: Processing file", "debug:   ghregex found, zone z",
                          "debug:   field z.qte header NOT found : expecting \"^Qte$\", found \"Label\"",
                          "debug:   field z.qte header NOT found : expecting \"^Qte$\", found \"Quantité\"",
                          "debug:   field z.qte header found @col 3"));
}

TEST(ZoneActivity, AnInactiveLineIsSkippedByTheZone) {
  ImportFixture fixture(CsvFilter(R"(
    <zone name="z" level="sales" col="1" isactivecol="1" isactiveregex="!^#">
      <field name="label" col="1"/>
      <newrec><condition type="always"/></newrec>
    </zone>)"));
  // The leading "!" inverts the activity pattern. Lines whose column 1 starts with "#" are
  // skipped, and the others yield records.
  EXPECT_THAT(fixture.Run("A\n# commentaire\nB\n").records, ElementsAre("z: label=A", "z: label=B"));
}

TEST(ZoneActivity, AFieldIsReadOnlyWhereItsActivityCellMatches) {
  ImportFixture fixture(CsvFilter(R"(
    <zone name="z" level="sales" col="1">
      <field name="label" col="1"/>
      <field name="amount" col="3" isactivecol="2" isactiveregex="^eur$">
        <helper type="lowercase" when="beforecheckactive"/>
      </field>
      <newrec><condition type="always"/></newrec>
    </zone>)"));
  // The beforecheckactive helper lowercases "EUR" so it matches "^eur$", and amount is read. "usd"
  // fails, so the second record keeps only its label.
  EXPECT_THAT(fixture.Run("A;EUR;5\nB;USD;6\n").records, ElementsAre("z: label=A amount=5", "z: label=B"));
}

}  // namespace
}  // namespace quarvel::importer::testing

// Record assembly and posting: newrec conditions, checks and fail actions, sticky fields, helpers of
// each phase, parent and child records, sheet switches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "import_run_support.h"

namespace quarvel::importer::testing {
namespace {

using ::testing::ElementsAre;

// One zone of the level "sales" reading label, artist and qte from fixed columns.
std::string SalesZone(std::string_view newrec, std::string_view fieldExtras = "", std::string_view zoneExtras = "") {
  // The format arguments fill, in order, the zone tag, the label field's tag and the zone's body.
  // Check or sticky attributes passed as fieldExtras therefore always land on the label, and the
  // newrec block comes after the three fields.
  return CsvFilter(fmt::format(R"(
    <zone name="z" level="sales" col="1" {}>
      <field name="label" col="1" {}/>
      <field name="artist" col="2"/>
      <field name="qte" col="3"/>
      {}
    </zone>)",
                               zoneExtras, fieldExtras, newrec));
}

// The four lines are chosen so the conditions disagree: the second has no artist, the third has
// only an artist, and only the last has a qte of 4 and a new label. An empty cell stores nothing,
// so within a record a field keeps what an earlier line gave it.
constexpr std::string_view kLines =
    "A;Ann;1\n"
    "A;;2\n"
    ";Bob;\n"
    "B;Cid;4\n";

TEST(NewrecConditions, DecideWhereRecordsStart) {
  struct Case {
    const char* name;
    const char* newrec;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"always: one record per line",
       R"(<newrec><condition type="always"/></newrec>)",
       {"z: label=A artist=Ann qte=1", "z: label=A qte=2", "z: artist=Bob", "z: label=B artist=Cid qte=4"}},
      {"never: values accumulate into one record",
       R"(<newrec><condition type="never"/></newrec>)",
       {"z: label=B artist=Cid qte=4"}},
      {"change of label; an empty label starts nothing",
       R"(<newrec><condition type="change" field="label"/></newrec>)",
       {"z: label=A artist=Bob qte=2", "z: label=B artist=Cid qte=4"}},
      {"empty artist",
       R"(<newrec><condition type="empty" field="artist"/></newrec>)",
       {"z: label=A artist=Ann qte=1", "z: label=B artist=Cid qte=4"}},
      {"regex on the label",
       R"(<newrec><condition type="regex" field="label" regex="^[A-Z]$"/></newrec>)",
       {"z: label=A artist=Ann qte=1", "z: label=A artist=Bob qte=2", "z: label=B artist=Cid qte=4"}},
      {"and: both must hold",
       R"(<newrec operator="and"><condition type="regex" field="label" regex="."/><condition type="regex" field="artist" regex="."/></newrec>)",
       {"z: label=A artist=Bob qte=2", "z: label=B artist=Cid qte=4"}},
      {"or: either may hold",
       R"(<newrec operator="or"><condition type="empty" field="label"/><condition type="regex" field="qte" regex="4"/></newrec>)",
       {"z: label=A artist=Ann qte=2", "z: artist=Bob", "z: label=B artist=Cid qte=4"}},
  };
  // Each case builds a fresh fixture, so no open record or previous value carries over from one
  // condition to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportFixture fixture(SalesZone(c.newrec));
    EXPECT_EQ(fixture.Run(kLines).records, c.expected);
  }
}

// The switch zone's change condition reads day, and 2015-02-30 is no valid date, so reading it
// raises. The run logs the zone, the field and the error, takes the condition as false and goes
// on. Both sales lines are still posted, and exactly one exception line is expected.
TEST(NewrecConditions, AChangeConditionThatFailsToReadIsLoggedAndFalse) {
  ImportFixture fixture(CsvFilter(R"(
    <zone name="bascule" level="none" type="sheetswitch" col="1">
      <field name="day" col="2"/>
      <newrec><condition type="change" field="day"/></newrec>
    </zone>
    <zone name="z" level="sales" col="1">
      <field name="label" col="1"/>
      <newrec><condition type="always"/></newrec>
    </zone>)"));
  const RunOutcome outcome = fixture.Run("A;2015-02-30\nB;x\n");
  EXPECT_THAT(outcome.records, ElementsAre("z: label=A", "z: label=B"));
  EXPECT_THAT(LinesStartingWith(outcome.log, "log: Exception"),
              ElementsAre("log: Exception: zone bascule, condition field day, error Argument incorrect pour "
                          "l'encodage de date"));
}

TEST(FailActions, DecideWhatAFailedCheckDoes) {
  struct Case {
    const char* name;
    const char* check;
    std::vector<std::string> records;
    impProcessResultStatus status;
  };
  const std::string_view lines = "A;Ann;1\nx;Bob;2\nB;Cid;3\n";
  const Case cases[] = {
      {"null keeps nothing", R"(checktype="regex" checkregex="^[A-Z]$" onfail="null")",
       {"z: label=A artist=Ann qte=1", "z: artist=Bob qte=2", "z: label=B artist=Cid qte=3"}, prsOk},
      {"empty stores nothing either", R"(checktype="regex" checkregex="^[A-Z]$" onfail="empty")",
       {"z: label=A artist=Ann qte=1", "z: artist=Bob qte=2", "z: label=B artist=Cid qte=3"}, prsOk},
      {"negated check", R"(checktype="regex" checkregex="!^x$" onfail="null")",
       {"z: label=A artist=Ann qte=1", "z: artist=Bob qte=2", "z: label=B artist=Cid qte=3"}, prsOk},
      {"ignorerec drops the line", R"(checktype="regex" checkregex="^[A-Z]$" onfail="ignorerec")",
       {"z: label=A artist=Ann qte=1", "z: label=B artist=Cid qte=3"}, prsOk},
      {"ignoretab ends the pass after the line", R"(checktype="regex" checkregex="^[A-Z]$" onfail="ignoretab")",
       {"z: label=A artist=Ann qte=1", "z: label=x artist=Bob qte=2"}, prsOk},
      {"fatalerror ends the run", R"(checktype="regex" checkregex="^[A-Z]$" onfail="fatalerror")",
       {"z: label=A artist=Ann qte=1", "z: label=x artist=Bob qte=2"}, prsFatalError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The check attributes reach the label field through SalesZone's fieldExtras.
    ImportFixture fixture(SalesZone(R"(<newrec><condition type="always"/></newrec>)", c.check));
    const RunOutcome outcome = fixture.Run(lines);
    EXPECT_EQ(outcome.records, c.records);
    EXPECT_EQ(outcome.status, c.status);
  }
}

// The %s in onfailmessage receives the refused value x; the log line names the line counted from 1
// and the field before the message.
TEST(FailActions, AFatalErrorWritesItsMessage) {
  ImportFixture fixture(SalesZone(R"(<newrec><condition type="always"/></newrec>)",
                                  R"(checktype="regex" checkregex="^[A-Z]$" onfail="fatalerror" onfailmessage="label %s refusé")"));
  const RunOutcome outcome = fixture.Run("A;Ann;1\nx;Bob;2\n");
  EXPECT_EQ(outcome.statusAction, "Erreur fatale");
  EXPECT_THAT(LinesStartingWith(outcome.log, "log: Ligne"), ElementsAre("log: Ligne 2: Échec sur le champ label : label x refusé"));
}

// Worked on the value xy: %-4s pads it on the right to four characters, %0:s takes argument 0
// again, %0:.1s keeps its first character, and %% gives one percent sign.
TEST(FailActions, TheFailureMessageIsFormattedLikeEveryMessage) {
  ImportFixture fixture(SalesZone(
      R"(<newrec><condition type="always"/></newrec>)",
      R"(checktype="regex" checkregex="^[A-Z]$" onfail="fatalerror" onfailmessage="[%-4s] [%0:s] [%0:.1s] 100%%")"));
  EXPECT_THAT(LinesStartingWith(fixture.Run("xy;Bob;2\n").log, "log: Ligne"),
              ElementsAre("log: Ligne 1: Échec sur le champ label : [xy  ] [xy] [x] 100%"));
}

// %d wants a number but the only argument is the text value, so formatting raises EConvertError,
// which propagates out of Run.
TEST(FailActions, AFailureMessageThatCannotBeFilledEndsTheRun) {
  ImportFixture fixture(SalesZone(R"(<newrec><condition type="always"/></newrec>)",
                                  R"(checktype="regex" checkregex="^[A-Z]$" onfail="fatalerror" onfailmessage="n° %d")"));
  try {
    fixture.Run("A;Ann;1\nx;Bob;2\n");
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Format 'n° %d' invalid or incompatible with argument");
  }
}

TEST(FailActions, IgnoreRecOnAnOpenRecordDropsItButKeepsItsValues) {
  // On line 3 the qte and the artist open a record before the label check fails: the record is
  // dropped, nothing is stored until the next record starts, and the artist it had stays for it.
  ImportFixture fixture(CsvFilter(R"(
    <zone name="z" level="sales" col="1">
      <field name="qte" col="3"/>
      <field name="artist" col="2"/>
      <field name="label" col="1" checktype="regex" checkregex="^[A-Z]?$" onfail="ignorerec"/>
      <newrec><condition type="regex" field="qte" regex="."/></newrec>
    </zone>)"));
  const RunOutcome outcome = fixture.Run("A;Ann;1\n;Zed;\nx;Bob;2\n;Zoe;\nB;;3\n");
  EXPECT_THAT(outcome.records, ElementsAre("z: qte=1 artist=Zed label=A", "z: qte=3 artist=Bob label=B"));
}

TEST(FieldChecks, AChangeCheckComparesWithThePreviousRecord) {
  ImportFixture fixture(SalesZone(R"(<newrec><condition type="always"/></newrec>)", R"(checktype="change" onfail="null")"));
  EXPECT_THAT(fixture.Run("A;x;1\nA;y;2\nB;z;3\n").records,
              ElementsAre("z: label=A artist=x qte=1", "z: artist=y qte=2", "z: label=B artist=z qte=3"));
}

TEST(StickyFields, AnEmptyStickyFieldTakesThePreviousRecordsValue) {
  ImportFixture fixture(SalesZone(R"(<newrec><condition type="always"/></newrec>)", R"(sticky="1")"));
  EXPECT_THAT(fixture.Run("A;x;1\n;y;2\nB;z;3\n").records,
              ElementsAre("z: label=A artist=x qte=1", "z: label=A artist=y qte=2", "z: label=B artist=z qte=3"));
}

TEST(FieldValues, ForcedDefaultAndReadAsStringValues) {
  ImportFixture fixture(CsvFilter(R"(
    <zone name="z" level="sales" col="1">
      <field name="label" col="1" forcedvalue="Forcé"/>
      <field name="artist" col="2"/>
      <field name="qte" col="3" readasstring="1">
        <helper type="regex" find=" pcs$" replace="" when="afterread"/>
      </field>
      <field name="amount" col="4" defaultvalue="0,5"/>
      <newrec><condition type="always"/></newrec>
    </zone>)"));
  EXPECT_THAT(fixture.Run("A;  Ann  ;12 pcs;abc\nB;;3;\n").records,
              ElementsAre("z: label=Forcé artist=Ann qte=12 amount=0,5", "z: label=Forcé qte=3 amount=0,5"));
}

TEST(FieldValues, HelpersOfEachPhaseAndBeforePostCanFillAnEmptyValue) {
  ImportFixture fixture(CsvFilter(R"(
    <zone name="z" level="sales" col="1">
      <field name="label" col="1">
        <helper type="uppercase" when="afterread"/>
        <helper type="regexelse" find="." replace="$&amp;" else="SANS LABEL" when="beforepost"/>
      </field>
      <field name="amount" col="2">
        <helper type="round2" when="beforepost"/>
      </field>
      <newrec><condition type="always"/></newrec>
    </zone>)"));
  EXPECT_THAT(fixture.Run("abc;0,125\n;0,375\n").records,
              ElementsAre("z: label=$& amount=0,12", "z: label=SANS LABEL amount=0,38"));
}

// Reading the first cell raises EImporterException naming zone z and field nothing, because the
// field's type is Null, and the exception leaves the run.
TEST(FieldValues, AFieldOfTypeNullCannotBeRead) {
  ImportFixture fixture(CsvFilter(R"(
    <zone name="z" level="sales" col="1">
      <field name="nothing" col="1"/>
      <newrec><condition type="always"/></newrec>
    </zone>)"));
  try {
    fixture.Run("A\n");
    FAIL() << "no error";
  } catch (const EImporterException& e) {
    EXPECT_STREQ(e.what(), "ValueForZoneField: Type de champ Null non géré z.nothing");
  }
}

// Bascule fires on a line reading FIN, and after each switch the sales zone finds its columns
// again from the Label and Qte headers. Its isactiveregex !^FIN$ on column 1 keeps FIN lines from
// being read as data.
TEST(SheetSwitch, AFiringSwitchZoneRestartsThePassOnTheNextLine) {
  ImportFixture fixture(CsvFilter(R"(
    <zone name="bascule" level="none" type="sheetswitch" col="1">
      <field name="remark" col="1"/>
      <newrec><condition type="regex" field="remark" regex="^FIN$"/></newrec>
    </zone>
    <zone name="z" level="sales" col="auto" ghregex="^Label$" isactivecol="1" isactiveregex="!^FIN$">
      <field name="label" col="+0"/>
      <field name="qte" col="auto" ghregex="^Qte$"/>
      <newrec><condition type="always"/></newrec>
    </zone>)"));
  std::vector<int> tabs;
  // The progress callback records currligne at each new-tab event.
  const RunOutcome outcome = fixture.Run("Label;Qte\nA;1\nFIN\nLabel;Qte\nB;2\nFIN\n", false,
                                         [&](TImporter& importer, impProgressEventType pet) {
                                           if (pet == petNewtab) tabs.push_back(importer.currligne);
                                         });
  EXPECT_EQ(outcome.status, prsOk);
  EXPECT_THAT(outcome.records, ElementsAre("z: label=A qte=1", "z: label=B qte=2"));
  // -1 is the first pass, reported before any line is read. 2 and 5 are the zero-based indexes of
  // the two FIN lines, so the last FIN also opens a pass although no line follows it.
  EXPECT_THAT(tabs, ElementsAre(-1, 2, 5));
}

// Albums hold tracks: the track level's parent is the album level, the track zone's parent the
// album zone.
class ParentChildTest : public ::testing::Test {
 protected:
  // The last argument of AddFieldDef cuts stored values: 3 cuts titles to Alb and 0 leaves track
  // names whole. The filter then names albums as the parent zone of pistes.
  ParentChildTest() {
    TImpLevel* album = importer.AddLevel(nullptr, "album");
    TImpLevel* track = importer.AddLevel(album, "track");
    importer.AddFieldDef(album, "title", iftString, nullptr, 3);
    importer.AddFieldDef(track, "track", iftString, nullptr, 0);
    LoadXml(importer, CsvFilter(R"(
      <zone name="albums" level="album" col="1">
        <field name="title" col="1"/>
        <newrec><condition type="regex" field="title" regex="."/></newrec>
      </zone>
      <zone name="pistes" level="track" col="2" parent="albums">
        <field name="track" col="2"/>
        <newrec><condition type="regex" field="track" regex="."/></newrec>
      </zone>)"));
  }
  TImporter importer;
};

TEST_F(ParentChildTest, ChildRecordsArePostedBeforeTheirParent) {
  // Traced: each non-empty track cell starts a track record, so T2 posts T1. Album2 starts an
  // album record, which posts the open T2 first and then Album1. At the end T3 is posted before
  // Album2.
  const TempFile file("Album1;\n;T1\n;T2\nAlbum2;\n;T3\n", ".csv");
  importer.LoadFile(file.path());
  std::vector<std::string> records;
  EXPECT_EQ(importer.DoImport(false, {}, {}, [&](TImporter&, const TImpZone& zone) { records.push_back(RecordText(zone)); }),
            prsOk);
  EXPECT_THAT(records, ElementsAre("pistes: track=T1", "pistes: track=T2", "albums: title=Alb", "pistes: track=T3",
                                   "albums: title=Alb"));
  // The levels at indexes 1 and 2 end with Serial 2 and 3, matching the two albums and three
  // tracks posted.
  EXPECT_EQ(importer.GetLevels()[1]->Serial, 2);
  EXPECT_EQ(importer.GetLevels()[2]->Serial, 3);
}

TEST_F(ParentChildTest, AChildWithoutAnOpenParentIsNeitherPostedNorClosed) {
  // T0 comes before any album is open. It is posted neither then nor when Album1 or T1 opens a new
  // record, so only T1 and Album1 appear.
  const TempFile file(";T0\nAlbum1;\n;T1\n", ".csv");
  importer.LoadFile(file.path());
  std::vector<std::string> records;
  importer.DoImport(false, {}, {}, [&](TImporter&, const TImpZone& zone) { records.push_back(RecordText(zone)); });
  EXPECT_THAT(records, ElementsAre("pistes: track=T1", "albums: title=Alb"));
}

}  // namespace
}  // namespace quarvel::importer::testing

namespace quarvel::importer::testing {
namespace {

TEST(NewrecConditions, AChangeConditionComparesTheUncutValueWithTheCutOne) {
  TImporter importer;
  TImpLevel* sales = importer.AddLevel(nullptr, "sales");
  importer.AddFieldDef(sales, "label", iftString, nullptr, 3);
  importer.AddFieldDef(sales, "qte", iftInteger, nullptr, 0);
  LoadXml(importer, CsvFilter(R"(
    <zone name="z" level="sales" col="1">
      <field name="label" col="1"/>
      <field name="qte" col="2"/>
      <newrec><condition type="change" field="label"/></newrec>
    </zone>)"));
  const TempFile file("Abc;1\nAbc;2\nAbcd;3\nAbcd;4\n", ".csv");
  importer.LoadFile(file.path());
  std::vector<std::string> records;
  importer.DoImport(false, {}, {}, [&](TImporter&, const TImpZone& zone) { records.push_back(RecordText(zone)); });
  EXPECT_THAT(records, ElementsAre("z: label=Abc qte=2", "z: label=Abc qte=3", "z: label=Abc qte=4"));
}

TEST(NewrecConditions, ANewRecordInOneZonePostsEveryZoneOfTheLevel) {
  ImportFixture fixture(CsvFilter(R"(
    <zone name="gauche" level="sales" col="1">
      <field name="label" col="1"/>
      <newrec><condition type="regex" field="label" regex="^N"/></newrec>
    </zone>
    <zone name="droite" level="sales" col="2">
      <field name="artist" col="2"/>
      <newrec><condition type="never"/></newrec>
    </zone>)"));
  EXPECT_THAT(fixture.Run("N1;a\nx;b\nN2;c\n").records,
              ElementsAre("gauche: label=x", "droite: artist=b", "gauche: label=N2", "droite: artist=c"));
}

// Plain string and float fields whose value is null are read straight into it when nothing observes
// the run, and by the general reading when an observer does: trimmed, cut to their length, nothing
// stored for an empty text or a text that is no number, and the same records either way.
TEST(FieldValues, PlainFieldsStoreTheSameWhetherObservedOrNot) {
  struct Case {
    const char* name;
    const char* newrec;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"always: every value is read into a null field",
       R"(<newrec><condition type="always"/></newrec>)",
       {"z: label=Abc amount=12,5", "z: label=B", "z: label=C amount=7"}},
      {"never: later values replace earlier ones",
       R"(<newrec><condition type="never"/></newrec>)",
       {"z: label=C amount=7"}},
  };
  const std::string statement = " Abcdef\t;12,5\n;x\n\tB ;\nC;7\n";
  struct Silent : ImportObserver {};
  for (const Case& c : cases) {
    // The filter runs with both reading engines, each with and without an observer, and all four
    // runs must give the same records.
    for (const char* engine : {"fileread", "memorymap"}) {
      for (const bool observed : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + ", " + engine + (observed ? ", observed" : ""));
        TImporter importer;
        TImpLevel* sales = importer.AddLevel(nullptr, "sales");
        importer.AddFieldDef(sales, "label", iftString, nullptr, 3);
        importer.AddFieldDef(sales, "amount", iftFloat, nullptr, 0);
        LoadXml(importer, CsvFilter(fmt::format(R"(
          <zone name="z" level="sales" col="1">
            <field name="label" col="1"/>
            <field name="amount" col="2"/>
            {}
          </zone>)",
                                                c.newrec),
                                    engine));
        Silent silent;
        if (observed) importer.SetObserver(&silent);
        const TempFile file(statement, ".csv");
        importer.LoadFile(file.path());
        std::vector<std::string> records;
        importer.DoImport(false, {}, {}, [&](TImporter&, const TImpZone& zone) { records.push_back(RecordText(zone)); });
        EXPECT_EQ(records, c.expected);
      }
    }
  }
}

// A field that asks for it keeps, per record, the first cell text whose reading stored nothing while
// its check passed, with its line: a text that is no number in a float field, or that helpers and the
// conversion of a field read as text leave without a value. Empty cells and failed checks keep nothing.
TEST(NullText, TheFirstTextThatReadAsNoValueIsKeptPerRecord) {
  struct Case {
    const char* name;
    const char* amount;   // the amount field of the zone
    const char* newrec;   // the zone's newrec condition
    const char* statement;
    std::vector<std::string> expected;  // per record: label, amount, and the text kept with its line
  };
  const Case cases[] = {
      {"a float field: texts that are no number, not an empty cell", R"(<field name="amount" col="2"/>)",
       R"(<condition type="always"/>)", "A;1 234,56\nB;\nC;7\nD; abc \n",
       {"A - \"1 234,56\"@0", "B -", "C 7 -", "D - \"abc\"@3"}},
      {"read as text: the cell's text, not what the helpers made of it",
       R"(<field name="amount" col="2" readasstring="1"><helper type="regex" find=" " replace="" when="afterread"/></field>)",
       R"(<condition type="always"/>)", "A;1 234,56\nB;12,50 €\nC;\n",
       {"A 1234.56 -", "B - \"12,50 €\"@1", "C -"}},
      {"a failed check is no text read as no value",
       R"(<field name="amount" col="2" readasstring="1" checktype="regex" checkregex="^[0-9]" onfail="null"/>)",
       R"(<condition type="always"/>)", "A;abc\nB;1 234\n", {"A -", "B - \"1 234\"@1"}},
      {"the first of a record's lines, forgotten when the record closes", R"(<field name="amount" col="2"/>)",
       R"(<condition type="regex" field="label" regex="."/>)", "A;x\n;y\n;3\nB;z\nC;4\n",
       {"A 3 - \"x\"@0", "B - \"z\"@3", "C 4 -"}},
  };
  const std::string filter = R"(
    <zone name="z" level="sales" col="1">
      <field name="label" col="1"/>
      {}
      <newrec>{}</newrec>
    </zone>)";
  struct Silent : ImportObserver {};
  for (const Case& c : cases) {
    for (const char* engine : {"fileread", "memorymap"}) {
      for (const bool observed : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + ", " + engine + (observed ? ", observed" : ""));
        // With . as decimal separator, a text such as 1 234,56 is no number in a float field.
        TImporter importer(FormatSettings{.decimalSeparator = "."});
        TImpLevel* sales = importer.AddLevel(nullptr, "sales");
        importer.AddFieldDef(sales, "label", iftString, nullptr, 0);
        importer.AddFieldDef(sales, "amount", iftFloat, nullptr, 0);
        LoadXml(importer, CsvFilter(fmt::format(fmt::runtime(filter), c.amount, c.newrec), engine));
        // Amount is the last field of the filter, so ZoneFields.back() is its zone field.
        // KeepNullText is set after loading and before the run.
        TImpZoneField& amount = *importer.ZoneFields.back();
        amount.KeepNullText = true;
        Silent silent;
        if (observed) importer.SetObserver(&silent);
        const TempFile file(c.statement, ".csv");
        importer.LoadFile(file.path());
        std::vector<std::string> records;
        importer.DoImport(false, {}, {}, [&](TImporter&, const TImpZone& zone) {
          std::string record = ValueToText(zone.fFields[0]->Value, importer.GetFormatSettings());
          if (!IsNull(amount.Value)) record += " " + ValueToText(amount.Value, importer.GetFormatSettings());
          // A NullTextLine below zero means nothing was kept; otherwise the kept text and its
          // zero-based line are shown.
          record += amount.NullTextLine < 0 ? std::string(" -")
                                            : fmt::format(" - \"{}\"@{}", amount.NullText, amount.NullTextLine);
          records.push_back(record);
        });
        EXPECT_EQ(records, c.expected);
      }
    }
  }
}

// Without KeepNullText, abc still reads as no value in the float field, but the line stays -1 and
// the text stays empty.
TEST(NullText, NothingIsKeptUnlessTheFieldAsks) {
  ImportFixture fixture(CsvFilter(R"(
    <zone name="z" level="sales" col="1">
      <field name="Label" col="1"/>
      <field name="amount" col="2"/>
      <newrec><condition type="always"/></newrec>
    </zone>)"));
  const TImpZoneField& amount = *fixture.importer().ZoneFields.back();
  std::vector<std::int32_t> lines;
  const TempFile file("A;abc\n", ".csv");
  fixture.importer().LoadFile(file.path());
  fixture.importer().DoImport(false, {}, {}, [&](TImporter&, const TImpZone&) { lines.push_back(amount.NullTextLine); });
  EXPECT_THAT(lines, ElementsAre(-1));
  EXPECT_EQ(amount.NullText, "");
}

}  // namespace
}  // namespace quarvel::importer::testing

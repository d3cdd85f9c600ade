// Post scripts through real filter files and statements: compile reports, the values scripts read
// with their qualifiers, the values they set, logging, ending a record or the whole file, run-time
// failures, and a runaway script stopped by the user's abort.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

#include "import_run_support.h"
#include "importer/post_script.h"

namespace quarvel::importer::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// One zone "z" of the level "sales" reading label, artist, amount, qte and paid (a boolean: false when
// its cell is missing) from fixed columns, one record per line, with `script` as its onpost (in character data, so that < and & need no escape).
std::string ScriptFilter(std::string_view script, std::string_view fieldExtras = "") {
  // fieldExtras goes in as attributes of the artist field only, as sticky="1" does below. The
  // script goes into the CDATA of onpost. The two fmt placeholders take them in that order.
  return CsvFilter(fmt::format(R"(
    <zone name="z" level="sales" col="1">
      <field name="label" col="1"/>
      <field name="artist" col="2" {}/>
      <field name="amount" col="3"/>
      <field name="qte" col="4"/>
      <field name="paid" col="5"/>
      <newrec><condition type="always"/></newrec>
      <onpost><![CDATA[{}]]></onpost>
    </zone>)",
                               fieldExtras, script));
}

// The lines a run logged that are not the run's own ("Processing file", the final status...).
std::vector<std::string> ScriptLines(const RunOutcome& outcome) {
  // Lines are kept as "kind: message". The user-abort line carries a line number after its fixed
  // words, so it is matched by its prefix.
  std::vector<std::string> lines;
  for (const std::string& line : outcome.log) {
    if (line != "debug: Processing file" && line != "log: Import terminé" && line != "log: Erreur fatale" &&
        !line.starts_with("log: Interruption utilisateur")) {
      lines.push_back(line);
    }
  }
  return lines;
}

// The second line leaves artist and amount empty. paid reads "oui" as true and "non" as false, as
// the records below show.
constexpr std::string_view kTwoSales =
    "EMI;Ann;1,5;2;oui\n"
    "Sony;;;3;non\n";

// ---- names ---------------------------------------------------------------------------------------

TEST(SplitQualifiedName, CutsAtTheFirstFullStop) {
  struct Case {
    std::string_view text, name, qualifier;
  };
  // Only the first full stop cuts, so "a.b.c" keeps "b.c" as its qualifier. A stop at either end
  // leaves that side empty.
  const Case cases[] = {
      {"label", "label", ""},          {"label.old", "label", "old"}, {".old", "", "old"},
      {"label.", "label", ""},         {"", "", ""},                  {"a.b.c", "a", "b.c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QualifiedName split = SplitQualifiedName(c.text);
    EXPECT_EQ(split.name, c.name);
    EXPECT_EQ(split.qualifier, c.qualifier);
  }
}

// ---- compiling -----------------------------------------------------------------------------------

TEST(CompileReport, GivesRowMessageAndTheLineAtThatRow) {
  // Each compiler message is a row, a column and a text. The report shows the row, the text and
  // the script line at that row; it drops the column and ends every entry with CR LF.
  const std::string script = "begin\r\n  x := 1;\n  y := 2\n";
  const std::vector<pascalscript::CompilerMessage> messages{
      {2, 3, "Identificateur inconnu : 'x'"}, {3, 9, "';' attendu"}, {4, 1, "'end' attendu"}};
  // The line break that ends the text starts no fourth line; a CR before a line break is not shown.
  EXPECT_EQ(CompileReport(script, messages),
            "2: Identificateur inconnu : 'x' :   x := 1;\r\n"
            "3: ';' attendu :   y := 2\r\n"
            "4: 'end' attendu\r\n");
  // With no script text there is no line to show, so the entry holds only the row and the text.
  EXPECT_EQ(CompileReport("", {{1, 1, "'begin' attendu"}}), "1: 'begin' attendu\r\n");
}

// A call to an undeclared routine fails the compile, and that failure becomes the load's error.
TEST(CompilePostScript, AFaultyScriptFailsTheLoadWithTheReport) {
  const std::string script = "begin\n  log('a');\n  nosuchroutine('b');\nend.";
  DeclaredImporter d;
  const std::string message = LoadFailure(d.importer, ScriptFilter(script));

  const std::string head = "Erreur de compilation pour la zone z\r\n";
  ASSERT_TRUE(message.starts_with(head)) << message;
  // The load error begins with the zone's name, and the compiler report follows that head.
  const std::string report = message.substr(head.size());
  // One line per compiler message, each ended by CR LF; the first names the third line.
  ASSERT_TRUE(report.ends_with("\r\n")) << report;
  const std::string first = report.substr(0, report.find("\r\n"));
  // nosuchroutine stands on the third script line. The first report entry therefore starts with
  // row 3 and ends with that line as written, indentation included.
  EXPECT_THAT(first, MatchesRegex("3: .+ :   nosuchroutine\\('b'\\);")) << first;
}

// Scripts compile while the filter is read, before the zone's checks. So a compile error wins over
// a missing newrec condition, and a zone that never posts still gets its script compiled.
TEST(CompilePostScript, ScriptsCompileWhenTheFilterLoadsBeforeTheZoneIsChecked) {
  struct Case {
    const char* name;
    std::string zones;
    std::string message;
  };
  const Case cases[] = {
      {"a script is compiled even for a zone that never posts",
       R"(<zone name="z" level="sales" col="1"><field name="label" col="1"/>
          <newrec><condition type="never"/></newrec><onpost>begin x end.</onpost></zone>)",
       "Erreur de compilation pour la zone z\r\n"},
      {"a zone with only a script compiles it, then misses its newrec condition",
       R"(<zone name="z" level="sales"><onpost>begin log('x'); end.</onpost></zone>)",
       "Il manque une newrec condition pour la zone z"},
      {"the compile error comes before the missing newrec condition",
       R"(<zone name="z" level="sales"><onpost>begin log('x') log('y') end.</onpost></zone>)",
       "Erreur de compilation pour la zone z\r\n"},
      {"the host routines are declared to the script, in any letter case",
       R"(<zone name="z" level="sales" col="1"><newrec><condition type="always"/></newrec><onpost>
          var s: String; i: Integer; f: Double;
          begin
            s := GETSTRING('a'); i := GetInteger('a'); f := GetFloat('a'); PutString('a', 'b'); PutInteger('a', 1);
            PutFloat('a', 1.5); Debug('a'); AbortThisLine; AbortWholeFile('a'); AbortZone; Log('a');
          end.</onpost></zone>)",
       "(no error)"},
      {"a host routine called with the wrong arguments does not compile",
       R"(<zone name="z" level="sales" col="1"><newrec><condition type="always"/></newrec>
          <onpost>begin PutInteger('a', 'b'); end.</onpost></zone>)",
       "Erreur de compilation pour la zone z\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeclaredImporter d;
    const std::string message = LoadFailure(d.importer, CsvFilter(c.zones));
    // Compile failures are checked by their head, and a report must follow that head. The other
    // messages, "(no error)" included, must match whole.
    if (c.message.ends_with("\r\n")) {
      EXPECT_TRUE(message.starts_with(c.message) && message.size() > c.message.size()) << message;
    } else {
      EXPECT_EQ(message, c.message);
    }
  }
}

TEST(CompilePostScript, AnEmptyScriptDoesNothingAndTheLastOnpostCounts) {
  // A self-closing onpost, blanks, and a lone comment each leave a program in Prog. That program
  // runs once per record and logs nothing.
  for (const std::string_view onposts : {"<onpost/>", "<onpost>  </onpost>", "<onpost>{ nothing }</onpost>"}) {
    SCOPED_TRACE(onposts);
    ImportFixture f(CsvFilter(std::string(R"(<zone name="z" level="sales" col="1"><field name="label" col="1"/>
        <newrec><condition type="always"/></newrec>)") + std::string(onposts) + "</zone>"));
    ASSERT_NE(f.importer().GetZones()[0]->Prog, nullptr);
    const RunOutcome outcome = f.Run("EMI\nSony\n");
    EXPECT_EQ(outcome.status, prsOk);
    EXPECT_THAT(outcome.records, ElementsAre("z: label=EMI", "z: label=Sony"));
    EXPECT_THAT(ScriptLines(outcome), IsEmpty());
  }

  ImportFixture f(CsvFilter(R"(<zone name="z" level="sales" col="1"><field name="label" col="1"/>
      <newrec><condition type="always"/></newrec>
      <onpost>begin log('first'); end.</onpost><onpost>begin log('second'); end.</onpost></zone>)"));
  // With two onpost elements only the second one's output appears.
  EXPECT_THAT(ScriptLines(f.Run("EMI\n")), ElementsAre("log: second"));
}

// ---- reading values ------------------------------------------------------------------------------

TEST(ScriptGetters, ReadTheRecordAndEarlierRecordsByNameTypeAndQualifier) {
  struct Case {
    const char* name;
    const char* expression;  // a String logged for each record
    std::vector<std::string> expected;
  };
  // A worked lastnonempty case. On EMI, artist Ann is current but lastnonempty is still empty. On
  // Sony, the empty artist gives way to Ann. qte, a number, reads its current value, 2 then 3.
  const Case cases[] = {
      {"the name is not case-sensitive; old is the previous record",
       "GetString('label') + '|' + GetString('LABEL') + '|' + GetString('Label.old')",
       {"log: EMI|EMI|", "log: Sony|Sony|EMI"}},
      {"lastnonempty: the last non-empty value of a string field, the current value of a number",
       "GetString('artist.lastnonempty') + '|' + IntToStr(GetInteger('qte.lastnonempty'))",
       {"log: |2", "log: Ann|3"}},
      {"lastline: the value after the previous data line (the record's own line here: a record posts "
       "when the next line begins, the last one after the last line)",
       "GetString('label.lastline') + '|' + IntToStr(GetInteger('qte.lastline'))",
       {"log: EMI|2", "log: Sony|3"}},
      {"an unknown qualifier reads the current value",
       "GetString('label.whatever') + '|' + GetString('label.old.x')",
       {"log: EMI|EMI", "log: Sony|Sony"}},
      {"numbers, and a null floating value reads as 0",
       "IntToStr(GetInteger('qte')) + '|' + IntToStr(Round(GetFloat('amount') * 10))",
       {"log: 2|15", "log: 3|0"}},
      {"each getter sees only fields of its type; boolean fields and unknown names read as nothing",
       "IntToStr(GetInteger('label')) + '|' + GetString('amount') + '|' + IntToStr(Round(GetFloat('qte'))) + '|' + "
       "GetString('paid') + '|' + IntToStr(Round(GetFloat('nosuchfield'))) + '|' + GetString('')",
       {"log: 0||0||0|", "log: 0||0||0|"}},
      {"a name with a full stop only", "GetString('.') + '|' + GetString('.old')", {"log: |", "log: |"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each expression is logged once per record, and both records must still post.
    ImportFixture f(ScriptFilter(fmt::format("begin log({}); end.", c.expression)));
    const RunOutcome outcome = f.Run(kTwoSales);
    EXPECT_EQ(outcome.status, prsOk);
    EXPECT_THAT(ScriptLines(outcome), ElementsAreArray(c.expected));
    EXPECT_EQ(outcome.records.size(), 2u);
  }
}

// The loop builds 300 names: label followed by 0 to 4 letters of ".old", plus 300 unknown f names.
// That is more names than stay resolved, and label and label.old must still read right afterwards.
TEST(ScriptGetters, NamesBuiltAsTheScriptGoesStillResolve) {
  // More distinct names than the routines keep resolved: the oldest are forgotten, none goes wrong.
  ImportFixture f(ScriptFilter(R"(
    var i: Integer; s: String;
    begin
      s := '';
      for i := 1 to 300 do
        s := s + GetString('label' + Copy('.old', 1, i mod 5)) + GetString('f' + IntToStr(i));
      PutString('artist', IntToStr(Length(s)));
      log(GetString('label') + '|' + GetString('LABEL.old'));
    end.)"));
  // Worked lengths. The first record gets 240 reads of EMI at 3 bytes each, 720, plus 60 empty old
  // labels. The second gets 240 reads of Sony, 960, plus 60 reads of EMI, 180, which makes 1140.
  const RunOutcome outcome = f.Run(kTwoSales);
  EXPECT_THAT(ScriptLines(outcome), ElementsAre("log: EMI|", "log: Sony|EMI"));
  // 60 of the 300 names are "label.old" (i mod 5 = 4); the others read the current label ("label",
  // "label.", and the unknown qualifiers "o" and "ol"); the f names match nothing.
  EXPECT_EQ(outcome.records[0], "z: label=EMI artist=720 amount=1,5 qte=2 paid=true");    // 240 x EMI
  EXPECT_EQ(outcome.records[1], "z: label=Sony artist=1140 qte=3 paid=false");            // 240 x Sony, 60 x EMI
}

TEST(ScriptGetters, AConstantNameStillReadsItsFieldAfterTheNamesKeptStartAgain) {
  // The same places read label, amount and set artist on both passes; between them the script names
  // more fields than the routines keep resolved, so what those places found must be found again.
  ImportFixture f(ScriptFilter(R"(
    var i, pass: Integer; s: String;
    begin
      for pass := 1 to 2 do begin
        log(GetString('label') + ' ' + FloatToStr(GetFloat('amount')));
        PutString('artist', GetString('label') + IntToStr(pass));
        for i := 1 to 70 do begin
          s := GetString('f' + IntToStr(i));
          s := FloatToStr(GetFloat('g' + IntToStr(i)));
          PutString('h' + IntToStr(i), s);
        end;
      end;
    end.)"));
  // Each record logs once per pass, both times with the same values. Sony's missing amount reads
  // as 0. artist ends with the second pass's text, EMI2 or Sony2, and the h names set nothing.
  const RunOutcome outcome = f.Run(kTwoSales);
  EXPECT_THAT(ScriptLines(outcome), ElementsAre("log: EMI 1,5", "log: EMI 1,5", "log: Sony 0", "log: Sony 0"));
  EXPECT_EQ(outcome.records[0], "z: label=EMI artist=EMI2 amount=1,5 qte=2 paid=true");
  EXPECT_EQ(outcome.records[1], "z: label=Sony artist=Sony2 qte=3 paid=false");
}

TEST(ScriptGetters, SeeTheStickyValueFilledBeforeTheScriptRuns) {
  ImportFixture f(ScriptFilter("begin log(GetString('artist')); end.", R"(sticky="1")"));
  const RunOutcome outcome = f.Run(kTwoSales);
  // The script logs Ann on both records, so the sticky value is already in place when onpost runs.
  EXPECT_THAT(ScriptLines(outcome), ElementsAre("log: Ann", "log: Ann"));
  // Sony's record keeps artist=Ann, its empty cell having been filled from the earlier record.
  EXPECT_EQ(outcome.records[1], "z: label=Sony artist=Ann qte=3 paid=false");
}

TEST(ScriptGetters, NumbersReadAsTextInTheSystemFormat) {
  // The eval helper leaves a number in the string field artist: GetString gives its standard text.
  ImportFixture f(CsvFilter(R"(
    <zone name="z" level="sales" col="1">
      <field name="label" col="1"/>
      <field name="artist" col="2"><helper type="eval" when="afterread"/></field>
      <field name="amount" col="3"/>
      <newrec><condition type="always"/></newrec>
      <onpost>begin log(GetString('artist') + ' ' + FloatToStr(GetFloat('amount'))); end.</onpost>
    </zone>)"));
  // The eval helper turns 10/4 into 2,5 and 1+2 into 3, which GetString reads back with the comma
  // as separator; -1 reads as a plain float.
  EXPECT_THAT(ScriptLines(f.Run("EMI;10/4;2,25\nSony;1+2;-1\n")), ElementsAre("log: 2,5 2,25", "log: 3 -1"));
}

// ---- two zones -------------------------------------------------------------------------------------

// Zones a and b of the level sales both read amount; only a has a script.
std::string TwoZonesFilter(std::string_view script) {
  // Zone b's newrec condition is never. It reads artist and amount from columns 3 and 4 of the
  // same line as a.
  return CsvFilter(fmt::format(R"(
    <zone name="a" level="sales" col="1">
      <field name="label" col="1"/>
      <field name="amount" col="2"/>
      <newrec><condition type="always"/></newrec>
      <onpost><![CDATA[{}]]></onpost>
    </zone>
    <zone name="b" level="sales" col="1">
      <field name="artist" col="3"/>
      <field name="amount" col="4"/>
      <newrec><condition type="never"/></newrec>
    </zone>)",
                               script));
}

TEST(ScriptTwoZones, GettersReadTheLaterZoneAndSettersReachEveryZone) {
  // GetFloat('amount') reads b's 7, which gives 70. PutFloat, with the name in capitals, sets 9,5
  // in both zones.
  ImportFixture f(TwoZonesFilter("begin log(IntToStr(Round(GetFloat('amount') * 10))); PutFloat('AMOUNT', 9.5); end."));
  const RunOutcome outcome = f.Run("EMI;1,5;Ann;7\n");
  // Both post at the end of the pass, a first, while b still holds its record.
  EXPECT_THAT(ScriptLines(outcome), ElementsAre("log: 70"));
  EXPECT_THAT(outcome.records, ElementsAre("a: label=EMI amount=9,5", "b: artist=Ann amount=9,5"));
}

// Loading a second filter into the same importer adds zone b. The names the script resolved before
// must be found again to reach b's label.
TEST(ScriptTwoZones, AFilterLoadedLaterAddsFieldsThatNamesThenReach) {
  DeclaredImporter d;
  LoadXml(d.importer, CsvFilter(R"(
    <zone name="a" level="sales" col="1">
      <field name="label" col="1"/>
      <newrec><condition type="always"/></newrec>
      <onpost>begin log(GetString('label')); PutString('label', 'changed'); end.</onpost>
    </zone>)"));
  const TempFile statement("EMI;Sony\n", ".csv");
  std::vector<std::string> lines;
  std::vector<std::string> records;
  // Each run reloads the statement and clears what the last run gathered. Debug lines are left
  // out, so only log lines and the final status remain.
  const auto run = [&] {
    lines.clear();
    records.clear();
    d.importer.LoadFile(statement.path());
    d.importer.DoImport(
        false,
        [&](TImporter&, const std::string& message, bool isDebug) {
          if (!isDebug) lines.push_back(message);
        },
        {},
        [&](TImporter&, const TImpZone& zone) { records.push_back(RecordText(zone)); });
  };
  run();
  // Before the second filter, only a reads label, from column 1, so the script logs EMI.
  EXPECT_THAT(lines, ElementsAre("EMI", "Import terminé"));

  // The second filter's zone reads label too, from column 2: the names resolve again.
  LoadXml(d.importer, ZonesDocument(R"(
    <zone name="b" level="sales" col="1">
      <field name="label" col="2"/>
      <newrec><condition type="never"/></newrec>
    </zone>)"));
  run();
  // After the second filter, GetString reads b's label from column 2, Sony, and PutString reaches
  // both zones.
  EXPECT_THAT(lines, ElementsAre("Sony", "Import terminé"));
  EXPECT_THAT(records, ElementsAre("a: label=changed", "b: label=changed"));
}

// ---- setting values ------------------------------------------------------------------------------

TEST(ScriptSetters, SetEveryMatchingFieldOfTheirTypeAndNothingElse) {
  struct Case {
    const char* name;
    const char* statements;
    std::vector<std::string> expected;
  };
  // Sony's empty artist and amount are left out of its record text.
  const std::string unchanged0 = "z: label=EMI artist=Ann amount=1,5 qte=2 paid=true";
  const std::string unchanged1 = "z: label=Sony qte=3 paid=false";
  const Case cases[] = {
      {"PutInteger", "PutInteger('qte', 5);",
       {"z: label=EMI artist=Ann amount=1,5 qte=5 paid=true", "z: label=Sony qte=5 paid=false"}},
      {"PutString, name in any letter case", "PutString('LaBeL', 'Warner');",
       {"z: label=Warner artist=Ann amount=1,5 qte=2 paid=true", "z: label=Warner qte=3 paid=false"}},
      {"PutFloat gives a value also to a field that had none", "PutFloat('amount', -0.25);",
       {"z: label=EMI artist=Ann amount=-0,25 qte=2 paid=true", "z: label=Sony amount=-0,25 qte=3 paid=false"}},
      {"an empty text is a value", "PutString('artist', '');",
       {"z: label=EMI artist= amount=1,5 qte=2 paid=true", "z: label=Sony artist= qte=3 paid=false"}},
      {"PutString of an integer field changes nothing", "PutString('qte', '9');", {unchanged0, unchanged1}},
      {"a qualified name matches no field", "PutString('label.old', 'x'); PutInteger('qte.old', 1);",
       {unchanged0, unchanged1}},
      {"unknown names, fields of no zone and boolean fields are left alone",
       "PutString('nosuch', 'x'); PutString('remark', 'x'); PutString('paid', 'x');", {unchanged0, unchanged1}},
      {"getters see what setters did", "PutInteger('qte', 5); PutInteger('qte', GetInteger('qte') * 2);",
       {"z: label=EMI artist=Ann amount=1,5 qte=10 paid=true", "z: label=Sony qte=10 paid=false"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportFixture f(ScriptFilter(std::string("begin ") + c.statements + " end."));
    const RunOutcome outcome = f.Run(kTwoSales);
    EXPECT_EQ(outcome.status, prsOk);
    EXPECT_THAT(outcome.records, ElementsAreArray(c.expected));
    EXPECT_THAT(ScriptLines(outcome), IsEmpty());
  }
}

// ---- logging and control ---------------------------------------------------------------------------

TEST(ScriptLogging, DebugAndLogReachTheLogCallbackAsTheirKind) {
  ImportFixture f(ScriptFilter("begin debug('d ' + GetString('label')); log('l ' + GetString('label')); AbortThisLine; end."));
  const RunOutcome outcome = f.Run(kTwoSales);
  // Both kinds come out for each record in script order, each under its own prefix.
  EXPECT_THAT(ScriptLines(outcome), ElementsAre("debug: d EMI", "log: l EMI", "debug: d Sony", "log: l Sony"));
  // AbortThisLine does nothing: both records are posted.
  EXPECT_EQ(outcome.records.size(), 2u);
}

TEST(ScriptControl, AbortZoneDropsTheRecordAndClosesIt) {
  ImportFixture f(ScriptFilter(R"(
    begin
      log(GetString('label') + ' old=' + GetString('label.old') + ' lastnonempty=' +
          GetString('label.lastnonempty') + ' qte.old=' + IntToStr(GetInteger('qte.old')));
      if GetString('label') = 'TOTAL' then abortzone;
    end.)"));
  // On TOTAL, old and lastnonempty both give EMI, and qte.old gives 1. On Sony, old is empty and
  // qte.old is 0 because the dropped record closed the zone, yet lastnonempty gives TOTAL.
  const RunOutcome outcome = f.Run("EMI;Ann;1;1\nTOTAL;;9;9\nSony;Bob;2;2\n");
  EXPECT_EQ(outcome.status, prsOk);
  EXPECT_THAT(outcome.records, ElementsAre("z: label=EMI artist=Ann amount=1 qte=1 paid=false",
                                           "z: label=Sony artist=Bob amount=2 qte=2 paid=false"));
  // After the aborted record the zone's old values are gone, its last non-empty values stay.
  EXPECT_THAT(ScriptLines(outcome), ElementsAre("log: EMI old= lastnonempty= qte.old=0",
                                                "log: TOTAL old=EMI lastnonempty=EMI qte.old=1",
                                                "log: Sony old= lastnonempty=TOTAL qte.old=0"));
}

TEST(ScriptControl, AbortWholeFileLogsOnceFinishesTheScriptAndEndsTheRunAsFatal) {
  ImportFixture f(ScriptFilter(R"(
    begin
      if GetString('label') = 'STOP' then
      begin
        AbortWholeFile('arrêt demandé');
        PutString('artist', 'after');
      end;
    end.)"));
  // The script goes on after AbortWholeFile, so STOP's record still gets artist=after.
  const RunOutcome outcome = f.Run("EMI\nSTOP\nSony\nLater\n");
  EXPECT_EQ(outcome.status, prsFatalError);
  EXPECT_EQ(outcome.statusAction, "Erreur fatale");
  // Only the single call logs a line; the run's own fatal line is filtered out by ScriptLines.
  EXPECT_THAT(ScriptLines(outcome), ElementsAre("log: arrêt demandé"));
  // STOP posts when Sony's line begins; the pass ends after that line and posts Sony; Later is not read.
  EXPECT_THAT(outcome.records, ElementsAre("z: label=EMI paid=false", "z: label=STOP artist=after paid=false",
                                               "z: label=Sony paid=false"));
}

TEST(ScriptControl, WithoutALogCallbackAbortWholeFileStillEndsTheRun) {
  DeclaredImporter d;
  LoadXml(d.importer, ScriptFilter("begin log('x'); debug('y'); AbortWholeFile('stop'); end."));
  const TempFile statement("EMI\nSony\n", ".csv");
  d.importer.LoadFile(statement.path());
  int posted = 0;
  // With no log callback the run still ends as fatal. EMI posts when Sony's line begins, and Sony
  // posts once that line ends the pass, which makes two.
  EXPECT_EQ(d.importer.DoImport(false, {}, {}, [&](TImporter&, const TImpZone&) { ++posted; }), prsFatalError);
  EXPECT_EQ(posted, 2);
}

// ---- run-time failures -----------------------------------------------------------------------------

TEST(ScriptFailures, AreLoggedWithRoutineAndPositionAndTheRecordIsPosted) {
  struct Case {
    const char* name;
    const char* script;
    const char* logged;  // pattern of the logged failure
  };
  // In "at N.M", N is 0 for the main program and 2 for B, as the patterns require. The record
  // posts with label changed and artist untouched, since the statements after the failure do not
  // run.
  const Case cases[] = {
      {"in the main program, after a change",
       "var i: Integer; begin PutString('label', 'changed'); i := 0; i := 10 div i; PutString('artist', 'never'); end.",
       "log: Division par zéro at 0\\.[0-9]+"},
      {"in the second declared routine",
       "procedure A; begin end;\n"
       "procedure B; var i: Integer; begin i := 0; i := 10 div i; end;\n"
       "begin PutString('label', 'changed'); A; B; PutString('artist', 'never'); end.",
       "log: .+ at 2\\.[0-9]+"},
      {"raised by the script",
       "begin PutString('label', 'changed'); raise Exception.Create('refusé'); PutString('artist', 'never'); end.",
       "log: .*refusé.* at 0\\.[0-9]+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportFixture f(ScriptFilter(c.script));
    const RunOutcome outcome = f.Run("EMI;Ann\n");
    // A failing script does not end the run: the status stays prsOk.
    EXPECT_EQ(outcome.status, prsOk);
    EXPECT_THAT(outcome.records, ElementsAre("z: label=changed artist=Ann paid=false"));
    const std::vector<std::string> lines = ScriptLines(outcome);
    // Exactly one line is logged, the failure, since these scripts log nothing else.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], MatchesRegex(c.logged));
  }
}

// A log callback that throws is handled like a failure of the script itself.
TEST(ScriptFailures, ALogCallbackThatThrowsEndsOnlyTheScript) {
  DeclaredImporter d;
  LoadXml(d.importer, ScriptFilter("begin log('boom'); PutString('artist', 'never'); end."));
  const TempFile statement("EMI\n", ".csv");
  d.importer.LoadFile(statement.path());
  std::vector<std::string> lines;
  std::vector<std::string> records;
  const impProcessResultStatus status = d.importer.DoImport(
      false,
      [&](TImporter&, const std::string& message, bool isDebug) {
        // Only "boom" throws. The failure the importer then logs through the same callback is
        // kept.
        if (message == "boom") throw std::runtime_error("journal plein");
        if (!isDebug) lines.push_back(message);
      },
      {}, [&](TImporter&, const TImpZone& zone) { records.push_back(RecordText(zone)); });
  // The throw ends the script before PutString, yet the record posts and the run ends well.
  EXPECT_EQ(status, prsOk);
  EXPECT_THAT(records, ElementsAre("z: label=EMI paid=false"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], MatchesRegex("journal plein at 0\\.[0-9]+"));
  EXPECT_EQ(lines[1], "Import terminé");
}

// A script that never ends is stopped by UserAbort, set from another thread.
TEST(ScriptFailures, ARunawayScriptStopsWhenTheUserAborts) {
  DeclaredImporter d;
  LoadXml(d.importer, ScriptFilter("var i: Integer; begin log('looping'); i := 0; while True do i := i + 1; end."));
  const TempFile statement("EMI\nSony\nLater\n", ".csv");
  d.importer.LoadFile(statement.path());

  // Set from the log callback once the script has logged "looping". The user thread waits on it
  // and then waits 20 ms more, so UserAbort is set while the loop runs.
  std::atomic<bool> looping = false;
  std::thread user([&] {
    while (!looping) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    d.importer.UserAbort = true;
  });
  std::vector<std::string> lines;
  std::vector<std::string> records;
  const impProcessResultStatus status = d.importer.DoImport(
      false,
      [&](TImporter&, const std::string& message, bool) {
        lines.push_back(message);
        if (message == "looping") looping = true;
      },
      {}, [&](TImporter&, const TImpZone& zone) { records.push_back(RecordText(zone)); });
  // Joined before the checks, so the thread has ended by the time results are read.
  user.join();

  // The abort gives prsUserAbort rather than a fatal status.
  EXPECT_EQ(status, prsUserAbort);
  // EMI posts when Sony's line begins: its script is stopped and the record still posts. The abort
  // then keeps Sony's fields from being read, and the pass ends after that line.
  EXPECT_THAT(records, ElementsAre("z: label=EMI paid=false"));
  // Every message is kept here, debug included. So "Processing file" comes first, then the
  // script's line, then its stop with a position, then the abort with its line number.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Processing file");
  EXPECT_EQ(lines[1], "looping");
  EXPECT_THAT(lines[2], MatchesRegex(".+ at 0\\.[0-9]+"));
  EXPECT_EQ(lines[3], "Interruption utilisateur ligne 2");
}

}  // namespace
}  // namespace quarvel::importer::testing

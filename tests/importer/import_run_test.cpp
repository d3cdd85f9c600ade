// The run protocol: statuses, progress events, diagnostics, aborts, check-only runs, several runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "expreval/errors.h"
#include "../error_message.h"
#include "import_run_support.h"

namespace quarvel::importer::testing {
namespace {

using ::testing::ElementsAre;
using namespace std::string_literals;

// The header is the third line (index 2), after two title lines, and three data lines follow, so
// the last line index is 5; amounts use a decimal comma.
constexpr std::string_view kStatement =
    "Relevé de droits\n"
    "Période;2015\n"
    "Label;Artiste;Montant;Qte\n"
    "Alpha;Ann;1,50;2\n"
    "Alpha;Bob;2,25;1\n"
    "Beta;Cid;3;4\n";

// "1,50" comes back as "1,5", so the amount is read as a number and written back by ValueToText
// with a decimal comma.
const std::vector<std::string> kStatementRecords{
    "ventes: label=Alpha artist=Ann amount=1,5 qte=2",
    "ventes: label=Alpha artist=Bob amount=2,25 qte=1",
    "ventes: label=Beta artist=Cid amount=3 qte=4",
};

TEST(DoImport, PostsTheRecordsBelowTheHeaderLineWithEitherTextEngine) {
  // Both text engines must give the same records and the same two log lines; debug lines are left
  // out of the comparison.
  for (const char* engine : {"fileread", "memorymap"}) {
    SCOPED_TRACE(engine);
    ImportFixture fixture(CsvFilter(kSalesZone, engine));
    const RunOutcome outcome = fixture.Run(kStatement);
    EXPECT_EQ(outcome.status, prsOk);
    EXPECT_EQ(outcome.statusAction, "Import terminé");
    EXPECT_EQ(outcome.records, kStatementRecords);
    EXPECT_THAT(LinesStartingWith(outcome.log, "log: "),
                ElementsAre("log: Import de la zone : ventes", "log: Import terminé"));
  }
}

TEST(DoImport, SendsProgressEventsInOrder) {
  ImportFixture fixture(CsvFilter(kSalesZone));
  std::vector<std::string> seen;
  const RunOutcome outcome = fixture.Run(kStatement, false, [&](TImporter& importer, impProgressEventType pet) {
    // Records the line index and status text at each new line and at the header match, and the tab
    // name and last line index when the tab opens.
    if (pet == petNewline || pet == petHeadersFound) {
      seen.push_back(fmt::format("{}@{}:{}", static_cast<int>(pet), importer.currligne, importer.status_action));
    }
    if (pet == petNewtab) seen.push_back(fmt::format("tab {} max {}", importer.status_tabname, importer.MaxLigne));
  });
  EXPECT_EQ(outcome.events.front(), petStatusupdate);
  EXPECT_EQ(outcome.events.back(), petStatusupdate);
  EXPECT_THAT(seen, ElementsAre("tab N/A max 5", "2@0:Recherche des en-têtes", "2@1:Recherche des en-têtes",
                                "2@2:Recherche des en-têtes", "3@2:Lecture des données", "2@3:Lecture des données",
                                "2@4:Lecture des données", "2@5:Lecture des données"));
}

TEST(DoImport, ExplainsWhyHeadersWereNotFound) {
  // The second zone's header "Remarque" never appears, and the statement has no "Montant" column,
  // so neither zone completes its headers.
  ImportFixture fixture(CsvFilter(std::string(kSalesZone) + R"(
    <zone name="sans-entete" level="other">
      <field name="remark" col="auto" ghregex="^Remarque$"/>
      <newrec><condition type="always"/></newrec>
    </zone>)"));
  const RunOutcome outcome = fixture.Run("Label;Artiste;Qte\nAlpha;Ann;2\n");
  EXPECT_EQ(outcome.status, prsHeadersNotFound);
  EXPECT_EQ(outcome.statusAction, "En-têtes non trouvés");
  EXPECT_TRUE(outcome.records.empty());
  // Expected diagnostics, in order: a summary line, every level left without a complete zone, the
  // missing fields of each zone (ZoneStart=0 where the zone start was never found), an empty line,
  // then the final status.
  EXPECT_THAT(LinesStartingWith(outcome.log, "log: "),
              ElementsAre("log: Some global headers not found", "log: Niveau sans zone : none",
                          "log: Niveau sans zone : sales", "log: Niveau sans zone : other",
                          "log: Zone \"ventes\": amount", "log: Zone \"sans-entete\": ZoneStart=0 - remark",
                          "log: ", "log: En-têtes non trouvés"));
}

TEST(DoImport, SearchesHeadersOnTheFirstMaxHeaderLinesOnly) {
  struct Case {
    const char* name;
    const char* maxheader;
    int blankLinesAbove;
    impProcessResultStatus expected;
  };
  const Case cases[] = {
      {"header on the last searched line", "3", 2, prsOk},
      {"header one line too far", "3", 3, prsHeadersNotFound},
      {"default limit of 20 reached", nullptr, 20, prsHeadersNotFound},
      {"default limit not reached", nullptr, 19, prsOk},
      {"zero sets no limit", "0", 40, prsOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a value the attribute is left out entirely, so the filter's default applies.
    const std::string maxheader = c.maxheader ? fmt::format(R"( maxheader="{}")", c.maxheader) : "";
    ImportFixture fixture(fmt::format(R"(<f><filter type="csv" delim=";" engine="fileread"{}/><zones>{}</zones></f>)",
                                      maxheader, kSalesZone));
    std::string statement;
    for (int i = 0; i < c.blankLinesAbove; ++i) statement += "titre\n";
    statement += "Label;Artiste;Montant;Qte\nAlpha;Ann;1;2\n";
    EXPECT_EQ(fixture.Run(statement).status, c.expected);
  }
}

TEST(DoImport, UserAbortDuringADataLineStillPostsTheOpenRecords) {
  ImportFixture fixture(CsvFilter(kSalesZone));
  const RunOutcome outcome = fixture.Run(kStatement, false, [](TImporter& importer, impProgressEventType pet) {
    if (pet == petNewline && importer.currligne == 4) importer.UserAbort = true;
  });
  EXPECT_EQ(outcome.status, prsUserAbort);
  EXPECT_EQ(outcome.statusAction, "Interruption utilisateur ligne 5");
  EXPECT_EQ(outcome.records, std::vector<std::string>{kStatementRecords[0]});
}

TEST(DoImport, CheckOnlyStopsOnTheHeaderLine) {
  ImportFixture fixture(CsvFilter(kSalesZone));
  const RunOutcome outcome = fixture.Run(kStatement, true);
  EXPECT_EQ(outcome.status, prsOk);
  EXPECT_TRUE(outcome.records.empty());
  EXPECT_EQ(std::count(outcome.events.begin(), outcome.events.end(), petNewline), 3);
}

TEST(DoImport, CheckOnlyWithHeadersCompleteBeforeTheFirstLinePostsThatLine) {
  ImportFixture fixture(CsvFilter(R"(
    <zone name="fixe" level="sales" col="1">
      <field name="label" col="1"/>
      <field name="qte" col="2"/>
      <newrec><condition type="always"/></newrec>
    </zone>)"));
  const RunOutcome outcome = fixture.Run("A;1\nB;2\n", true);
  EXPECT_EQ(outcome.status, prsOk);
  EXPECT_THAT(outcome.records, ElementsAre("fixe: label=A qte=1"));
  EXPECT_EQ(std::count(outcome.events.begin(), outcome.events.end(), petHeadersFound), 0);
}

// Each run depends only on the file loaded just before it: the second run carries no records over
// from the first, and the third gives the first run's records again.
TEST(DoImport, TwoRunsOfOneImporterDependOnTheirOwnFile) {
  ImportFixture fixture(CsvFilter(kSalesZone));
  EXPECT_EQ(fixture.Run(kStatement).status, prsOk);
  const RunOutcome second = fixture.Run("Rien;ici\n");
  EXPECT_EQ(second.status, prsHeadersNotFound);
  EXPECT_TRUE(second.records.empty());
  EXPECT_EQ(fixture.Run(kStatement).records, kStatementRecords);
}

TEST(DoImport, AnEmptyFileHasOnePassWithoutLines) {
  ImportFixture fixture(CsvFilter(kSalesZone));
  const RunOutcome outcome = fixture.Run("");
  EXPECT_EQ(outcome.status, prsHeadersNotFound);
  // With no lines there is one tab, and no petNewline comes between the opening and closing status
  // updates.
  EXPECT_THAT(outcome.events, ElementsAre(petStatusupdate, petNewtab, petStatusupdate));
}

TEST(DoImport, AMemoryMappedFileIsReleasedAfterItsRun) {
  ImportFixture fixture(CsvFilter(kSalesZone, "memorymap"));
  EXPECT_EQ(fixture.Run(kStatement).status, prsOk);
  // Once the mapped file is released, calling DoImport again without LoadFile finds no lines;
  // empty callbacks are accepted.
  EXPECT_EQ(fixture.importer().DoImport(false, {}, {}, {}), prsHeadersNotFound);
}

TEST(DoImport, AnExceptionEndsTheRunAfterTheFinalStatusAndLog) {
  ImportFixture fixture(CsvFilter(R"(
    <zone name="ventes" level="sales" col="1">
      <field name="day" col="1"/>
      <newrec><condition type="always"/></newrec>
    </zone>)"));
  std::vector<std::string> log;
  std::vector<impProgressEventType> events;
  // Loaded and run directly rather than through Run, whose outcome would be lost when the
  // exception leaves it.
  const TempFile file("2015-01-31\n2015-02-30\n", ".csv");
  fixture.importer().LoadFile(file.path());
  try {
    fixture.importer().DoImport(
        false, [&](TImporter&, const std::string& message, bool) { log.push_back(message); },
        [&](TImporter&, impProgressEventType pet) { events.push_back(pet); }, {});
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    // "2015-02-30" on the second line is not a valid date.
    EXPECT_STREQ(e.what(), "Argument incorrect pour l'encodage de date");
  }
  // Even when a run ends in an exception, it has sent its final status update and its last log
  // line before the error reaches the caller.
  EXPECT_EQ(events.back(), petStatusupdate);
  EXPECT_EQ(log.back(), "Analyse du fichier");
}

}  // namespace
}  // namespace quarvel::importer::testing

namespace quarvel::importer::testing {
namespace {

// Fixed-width statements: positions count characters with the file-read engine and bytes with the
// memory-map engine.
TEST(DoImport, ReadsFixedWidthStatementsWithEitherEngine) {
  struct Case {
    const char* engine;
    std::vector<std::string> expected;
  };
  // Traced with "ÉditionsZoé 12": counted in characters, 1-8 is "Éditions", "9,4" takes four
  // characters from 9 ("Zoé ") and 13-14 is "12". Counted in bytes, É takes two, so 1-8 ends at
  // "Édition", 9,4 covers "sZo" plus the first byte of é, and qte gets no value.
  const Case cases[] = {
      {"fileread", {"z: label=Éditions artist=Zoé qte=12", "z: label=Bleu artist=Ann qte=7"}},
      // É and é take two bytes: the cuts fall elsewhere, one inside é (read as U+FFFD).
      {"memorymap", {"z: label=Édition artist=sZo\uFFFD", "z: label=Bleu artist=Ann qte=7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine);
    ImportFixture fixture(fmt::format(R"(<f><filter type="fix" engine="{}"/><zones>
      <zone name="z" level="sales" col="1">
        <field name="label" col="1-8"/>
        <field name="artist" col="9,4"/>
        <field name="qte" col="13-14"/>
        <newrec><condition type="always"/></newrec>
      </zone></zones></f>)",
                                      c.engine));
    EXPECT_EQ(fixture.Run("ÉditionsZoé 12\nBleu    Ann 7\n").records, c.expected);
  }
}

// The zone header sees an empty cell, so "^Nom" never matches and the run ends without headers;
// with "^$" it matches, the label header finds "Nom ", and "Acme" is posted.
TEST(DoImport, AFixedWidthZoneHeaderIsTestedOnAnEmptyCell) {
  const auto filter = [](const char* zoneHeader) {
    return fmt::format(R"(<f><filter type="fix" engine="fileread"/><zones>
      <zone name="z" level="sales" col="auto" ghregex="{}">
        <field name="label" col="1-4" ghregex="^Nom"/>
        <newrec><condition type="always"/></newrec>
      </zone></zones></f>)",
                       zoneHeader);
  };
  ImportFixture never(filter("^Nom"));
  EXPECT_EQ(never.Run("Nom \nAcme\n").status, prsHeadersNotFound);
  ImportFixture empty(filter("^$"));
  EXPECT_THAT(empty.Run("Nom \nAcme\n").records, ElementsAre("z: label=Acme"));
}

}  // namespace
}  // namespace quarvel::importer::testing

namespace quarvel::importer::testing {
namespace {

TEST(DoImport, ANulIsACharacterOfItsFieldAndTheRunSaysWhereTheFirstIs) {
  // The literal is split after \xA9 because b is a hex digit and would join the escape; the s
  // suffix keeps the embedded NULs, which a plain char pointer would cut off.
  const std::string statement = "Label;Artiste;Montant;Qte\nDis\0ques N\xC3\xA9" "buleuse;Ann;1,5;2\nBeta;B\0b;3;4\n"s;
  for (const char* engine : {"fileread", "memorymap"}) {
    SCOPED_TRACE(engine);
    ImportFixture fixture(CsvFilter(kSalesZone, engine));
    const RunOutcome outcome = fixture.Run(statement);
    EXPECT_EQ(outcome.status, prsOk);
    EXPECT_THAT(outcome.records,
                ElementsAre("ventes: label=Dis\0ques Nébuleuse artist=Ann amount=1,5 qte=2"s,
                            "ventes: label=Beta artist=B\0b amount=3 qte=4"s));
    const std::vector<std::string> nulLines = LinesStartingWith(outcome.log, "log: Le fichier");
    ASSERT_EQ(nulLines.size(), 1u);
    EXPECT_THAT(nulLines[0], ::testing::EndsWith("\" contient des caractères NUL, lus comme des caractères "
                                                 "(premier à la ligne 2)"));
  }
}

TEST(DoImport, NulPaddedFixedWidthFieldsReadClean) {
  for (const char* engine : {"fileread", "memorymap"}) {
    SCOPED_TRACE(engine);
    ImportFixture fixture(fmt::format(R"(<f><filter type="fix" engine="{}"/><zones>
      <zone name="z" level="sales" col="1">
        <field name="label" col="1-8"/>
        <field name="artist" col="9-12"/>
        <newrec><condition type="always"/></newrec>
      </zone></zones></f>)",
                                      engine));
    // NUL bytes pad the fields and are dropped like padding on either side: "\0Ann" and "Zoe\0"
    // read as Ann and Zoe.
    EXPECT_THAT(fixture.Run("Acme\0\0\0\0\0Ann\nBleu    Zoe\0\n"s).records,
                ElementsAre("z: label=Acme artist=Ann", "z: label=Bleu artist=Zoe"));
  }
}

TEST(DoImport, AWindows1252StatementReadsTheSameWithEitherTextEngine) {
  for (const char* engine : {"fileread", "memorymap"}) {
    SCOPED_TRACE(engine);
    ImportFixture fixture(CsvFilter(kSalesZone, engine));
    // Bytes E9, F6 and 80 are read as Windows-1252 é, ö and €; the empty artist on the last line
    // is null and is left out of its record.
    EXPECT_THAT(fixture.Run("Label;Artiste;Montant;Qte\nN\xE9" "buleuse;Z\xF6" "e;1,5;1\n\x80" "dition;;2;3\n").records,
                ElementsAre("ventes: label=Nébuleuse artist=Zöe amount=1,5 qte=1",
                            "ventes: label=€dition amount=2 qte=3"));
  }
}

// A quoted field may take several lines of the file; the log, the failed checks and the status of an
// abort count the lines of the file as an editor shows them.
TEST(DoImport, MessagesCountPhysicalLines) {
  // On a failed label check, the log line carries onfailmessage with the field value in place of
  // %s.
  const std::string zone = R"(
    <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="auto" ghregex="^Label$" checktype="regex" checkregex="^[A-Z]" onfail="fatalerror"
             onfailmessage="refusé : %s"/>
      <field name="artist" col="auto" ghregex="^Artiste$"/>
      <field name="amount" col="auto" ghregex="^Montant$"/>
      <newrec><condition type="always"/></newrec>
    </zone>)";
  // Physical lines: header 1, Alpha 2 to 3, Beta 4 to 6 because of the CR LF pair and the empty
  // line inside its quotes, Gamma 7.
  const std::string statement =
      "Label;Artiste;Montant\nAlpha;\"Ann\net Bob\";1,5\nBeta;\"Dan\r\n\r\nEve\";3\nGamma;Fay;4\n";
  for (const char* engine : {"fileread", "memorymap"}) {
    SCOPED_TRACE(engine);
    ImportFixture fixture(CsvFilter(zone, engine));
    const RunOutcome outcome = fixture.Run(statement);
    EXPECT_THAT(outcome.records, ElementsAre("ventes: label=Alpha artist=Ann\net Bob amount=1,5",
                                             "ventes: label=Beta artist=Dan\r\n\r\nEve amount=3",
                                             "ventes: label=Gamma artist=Fay amount=4"));
    const std::vector<std::string> notes = LinesStartingWith(outcome.log, "log: Fichier \"");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_THAT(notes[0], ::testing::EndsWith(".csv\", ligne 2 : champ entre guillemets sur plusieurs lignes : "
                                              "les lignes 2 à 3 sont lues comme une seule (2 cas dans le fichier, le "
                                              "plus long des lignes 4 à 6)"));

    // currligne counts logical lines (header 0, Alpha 1, Beta 2, Gamma 3), but the status reports
    // Gamma's physical line, 7.
    const RunOutcome aborted = fixture.Run(statement, false, [](TImporter& importer, impProgressEventType pet) {
      if (pet == petNewline && importer.currligne == 3) importer.UserAbort = true;
    });
    EXPECT_EQ(aborted.statusAction, "Interruption utilisateur ligne 7");

    const RunOutcome failed = fixture.Run("Label;Artiste;Montant\nAlpha;\"Ann\net Bob\";1,5\nx;Cid;2\n");
    EXPECT_THAT(LinesStartingWith(failed.log, "log: Ligne"),
                ElementsAre("log: Ligne 4: Échec sur le champ label : refusé : x"));
  }
}

// The message and the place of the error that ended a run, the file left out of the place.
struct RunError {
  std::string message;
  // PlaceText of the error's place with the statement file cleared; "no place" if the error has
  // none, or "file ..." if the place names another file.
  std::string place;
};

// `message` with the temporary name of the filter file, after "; filtre ", written <filtre>.
std::string WithoutFilterName(std::string message) {
  // Example: "... ; filtre \"a.xml\", ligne 1" becomes "... ; filtre \"<filtre>\", ligne 1".
  // Without a closing quote, find gives npos and replace clamps the count to the end of the
  // string.
  const std::size_t start = message.find(" ; filtre \"");
  if (start == std::string::npos) return message;
  const std::size_t name = start + std::string_view(" ; filtre \"").size();
  return message.replace(name, message.find('"', name) - name, "<filtre>");
}

RunError ErrorOfRun(std::string_view filterXml, std::string_view statement) {
  ImportFixture fixture(filterXml);
  // Catches any std::exception so that a case can check the message and the place whatever the
  // error's class.
  try {
    fixture.Run(statement);
  } catch (const std::exception& e) {
    const std::string message = WithoutFilterName(e.what());
    const tools::ErrorPlace* place = tools::PlaceOf(e);
    if (place == nullptr) return {message, "no place"};
    tools::ErrorPlace rest = *place;
    // A place that names a file other than the temporary .csv is reported whole, so a wrong file
    // shows up in the comparison.
    if (!rest.file.ends_with(".csv")) return {message, "file " + rest.file};
    rest.file.clear();
    return {message, tools::PlaceText(rest)};
  }
  // Reached only when the run ends without an exception.
  return {"no error", ""};
}

TEST(RunErrors, AnErrorThatEndsTheRunKeepsItsMessageAndSaysWhere) {
  struct Case {
    const char* name;
    std::string zone;
    std::string statement;
    std::string message;
    std::string place;
  };
  const Case cases[] = {
      {"a failing eval helper",
       R"(<zone name="z" level="sales" col="1"><field name="label" col="1"/>
            <field name="amount" col="2" readasstring="1"><helper type="eval" when="afterread"/></field>
            <newrec><condition type="always"/></newrec></zone>)",
       "A;2/4\nB;1/0\n", "Floating point division by zero", "ligne 2, zone z, champ amount"},
      {"a field header pattern that does not compile",
       R"(<zone name="z" level="sales" col="auto" ghregex="^Label$"><field name="label" col="auto" ghregex="(Label"/>
            <newrec><condition type="always"/></newrec></zone>)",
       "Titre\nLabel\n",
       "Expression régulière incorrecte \"(Label\" : parenthèse fermante manquante (position 7) ; filtre \"<filtre>\", "
       "ligne 1, <field name=\"label\">, attribut ghregex",
       "ligne 1, zone z, champ label"},
      {"a zone header pattern that does not compile",
       R"(<zone name="z" level="sales" col="auto" ghregex="[Label"><field name="label" col="1"/>
            <newrec><condition type="always"/></newrec></zone>)",
       "Label\n",
       "Expression régulière incorrecte \"[Label\" : crochet fermant ] manquant pour la classe de caractères (position 7) ; filtre "
       "\"<filtre>\", ligne 1, <zone name=\"z\">, attribut ghregex",
       "ligne 1, zone z"},
      {"a check beyond the limits of the matcher",
       R"(<zone name="z" level="sales" col="1"><field name="label" col="1" checktype="regex" checkregex="^(a+)+$"/>
            <newrec><condition type="always"/></newrec></zone>)",
       "aaa\n" + std::string(40, 'a') + "b\n",
       "Échec de l'expression régulière \"^(a+)+$\" : limite du nombre d'étapes de la recherche dépassée ; filtre \"<filtre>\", ligne 1, "
       "<field name=\"label\">, attribut checkregex",
       "ligne 2, zone z, champ label"},
      {"after a quoted field across lines, the line counts physical lines",
       R"(<zone name="z" level="sales" col="1"><field name="label" col="1"/>
            <field name="amount" col="2" readasstring="1"><helper type="eval" when="afterread"/></field>
            <newrec><condition type="always"/></newrec></zone>)",
       "\"A\nB\";2/4\nC;1/0\n", "Floating point division by zero", "ligne 3, zone z, champ amount"},
      {"a newrec condition of another zone's field",
       R"(<zone name="z" level="sales" col="1"><field name="label" col="1"/>
            <newrec><condition type="regex" field="label" regex="(x"/></newrec></zone>)",
       "A\n",
       "Expression régulière incorrecte \"(x\" : parenthèse fermante manquante (position 3) ; filtre \"<filtre>\", "
       "ligne 2, <condition type=\"regex\">, attribut regex",
       "ligne 1, zone z, champ label"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunError error = ErrorOfRun(CsvFilter(c.zone), c.statement);
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.place, c.place);
  }
}

TEST(RunErrors, TheErrorKeepsItsClass) {
  ImportFixture fixture(CsvFilter(R"(<zone name="z" level="sales" col="1">
      <field name="amount" col="1" readasstring="1"><helper type="eval" when="afterread"/></field>
      <newrec><condition type="always"/></newrec></zone>)"));
  // The expression error reaches the caller still catchable as EssExpressionError.
  EXPECT_EQ(MessageOf<expreval::EssExpressionError>([&] { fixture.Run("1/0\n"); }),
            "Floating point division by zero");
}

TEST(ErrorPlace, TextHoldsThePartsThatApply) {
  // Empty names and a zero line are left out, and a sheet name is written after "onglet".
  EXPECT_EQ(tools::PlaceText({"r.xlsx", "Ventes", 12, "z", "amount"}), "r.xlsx, onglet Ventes, ligne 12, zone z, champ amount");
  EXPECT_EQ(tools::PlaceText({"r.csv", "", 3, "", ""}), "r.csv, ligne 3");
  tools::PlacedError error;
  // The first place added keeps its zone and field; the later one only fills what the first left
  // empty, here the file and the line.
  error.AddPlace({"", "", 0, "inner", "f"});
  error.AddPlace({"r.csv", "", 4, "outer", "g"});
  EXPECT_EQ(tools::PlaceText(*error.Place()), "r.csv, ligne 4, zone inner, champ f");
}

TEST(LoadFile, AFileThatCannotBeOpenedLeavesASourceWithoutLines) {
  ImportFixture fixture(CsvFilter(kSalesZone, "fileread"));
  EXPECT_EQ(fixture.Run(kStatement).status, prsOk);
  // A file that cannot be opened raises EImporterException with the system's reason. The importer
  // then keeps a source without lines instead of the previous file, so the next run finds no
  // headers.
  EXPECT_EQ(MessageOf<EImporterException>([&] { fixture.importer().LoadFile("/nonexistent/releve.csv"); }),
            "Impossible d'ouvrir le fichier \"/nonexistent/releve.csv\". No such file or directory");
  EXPECT_EQ(fixture.importer().DoImport(false, {}, {}, {}), prsHeadersNotFound);
}

}  // namespace
}  // namespace quarvel::importer::testing

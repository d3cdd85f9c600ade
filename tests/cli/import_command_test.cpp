/*
 * Runs the `import` command end to end through RunQuarvel, with filter and statement files written
 * into a temporary directory, and checks its exit status, standard output and standard error.
 * Standard output is read as JSON lines: one object per posted record (zone, level, values), then
 * one status object per statement file read. JsonLines parses these lines, and Record and Status
 * build the expected objects with the same key order, so a whole output compares in one step.
 * Standard error carries the French usage and engine errors, and the lines prefixed "log: " or
 * "debug: ". The cases cover value kinds, default declarations, level parents, error exits, runs
 * over several files, --check-only, the decimal separator, the shipped examples and post scripts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "../analysis/analysis_test_support.h"
#include "cli/cli_app.h"
#include "run_quarvel.h"

namespace quarvel::cli {
namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

using analysis::testing::TempDir;
using testing::ExamplePath;
using testing::RunQuarvel;
using testing::RunResult;

// The JSON objects of the output, one per line; the output must end with a line break.
std::vector<ordered_json> JsonLines(const std::string& out) {
  std::vector<ordered_json> lines;
  // A last line without a break would still be parsed by getline below, so the ending is checked
  // on its own; EXPECT rather than ASSERT lets the lines still be returned and compared.
  EXPECT_TRUE(out.empty() || out.back() == '\n') << out;
  std::istringstream stream(out);
  // ordered_json::parse throws on a line that is not JSON, and the test then fails with that
  // exception rather than with a comparison.
  for (std::string line; std::getline(stream, line);) lines.push_back(ordered_json::parse(line));
  return lines;
}

// Builds one record line in the printed key order zone, level, values; `values` is JSON text so
// that expected values can be written as literals.
ordered_json Record(std::string_view zone, std::string_view level, std::string_view values) {
  ordered_json record = ordered_json::object();
  record["zone"] = zone;
  record["level"] = level;
  // Parsing keeps the literal's key order, which the comparison with the output checks; a
  // malformed literal throws.
  record["values"] = ordered_json::parse(values);
  return record;
}

// `file` is the path exactly as it was passed on the command line, which is the string that
// dir.Write returned.
ordered_json Status(const std::string& file, std::string_view status, std::string_view action) {
  ordered_json line = ordered_json::object();
  line["file"] = file;
  line["status"] = status;
  line["status_action"] = action;
  return line;
}

// A delimited-text filter whose one zone "lignes" of level `level` holds `fields`; the headers are
// complete from the first line, so every line is a data line and a record.
std::string FixedColumnsFilter(std::string_view fields, std::string_view level = "sales") {
  // The level is spliced into the zone's attribute and the fields go just before the "always"
  // new-record condition, so each line starts a record that the next line posts.
  return R"(<filterfile><filter type="csv" delim=";"/><zones><zone name="lignes" level=")" + std::string(level) +
         R"(" col="1">)" + std::string(fields) +
         R"(<newrec><condition type="always"/></newrec></zone></zones></filterfile>)";
}

// A filter whose zone "z" starts at column 1 and reads the label under the header "Label".
constexpr std::string_view kLabelHeaderFilter =
    R"(<filterfile><filter type="csv" delim=";"/><zones>)"
    R"(<zone name="z" level="sales" col="1"><field name="label" col="auto" ghregex="^Label$"/>)"
    R"(<newrec><condition type="always"/></newrec></zone></zones></filterfile>)";

TEST(ImportCommand, PrintsEachRecordByTheKindOfItsValuesThenTheFileStatus) {
  const TempDir dir;
  // The formula field is read as text, then evaluated after reading by the "eval" helper.
  const std::string filter = dir.Write("typed.filter", FixedColumnsFilter(R"(
      <field name="label" col="1"/><field name="qte" col="2"/><field name="amount" col="3"/>
      <field name="paid" col="4"/><field name="day" col="5"/>
      <field name="formula" col="6"><helper type="eval" when="afterread"/></field>)"));
  // Amounts use a decimal comma. The dates come in two layouts, day/month/year and ISO, and both
  // print as ISO. Solo leaves every cell but the label and the formula empty.
  const std::string statement = dir.Write("typed.csv",
                                          "Acme;12;1,5;oui;31/01/2024;1+2\n"
                                          "Zen;-3;0,30000000000000004;non;2024-02-29;10/4\n"
                                          "Solo;;;;;7\n");

  // label:string:3 cuts "Acme" to "Acm". The formulas evaluate 1+2 to 3.0 and 10/4 to 2.5.
  const RunResult result = RunQuarvel({"import", "--filter", filter, "--level", "sales", "--field",
                                       "sales:label:string:3", "--field", "sales:qte:integer", "--field",
                                       "sales:amount:float", "--field", "sales:paid:boolean", "--field",
                                       "sales:day:date", "--field", "sales:formula:string", statement});

  EXPECT_EQ(result.status, kExitOk);
  EXPECT_EQ(result.err, "");
  const std::vector<ordered_json> lines = JsonLines(result.out);
  // Objects compare key order too; null values (the empty cells of Solo) are left out.
  const std::vector<ordered_json> expected{
      Record("lignes", "sales",
             R"({"label":"Acm","qte":12,"amount":1.5,"paid":true,"day":"2024-01-31","formula":3.0})"),
      Record("lignes", "sales",
             R"({"label":"Zen","qte":-3,"amount":0.30000000000000004,"paid":false,"day":"2024-02-29",
                 "formula":2.5})"),
      Record("lignes", "sales", R"({"label":"Sol","paid":false,"formula":7.0})"),
      Status(statement, "prsOk", "Import terminé"),
  };
  // ASSERT, so that the indexing into lines[0] and lines[1] below only runs when the three records
  // and the status are all there.
  ASSERT_EQ(lines, expected);

  // JSON equality takes 12 and 12.0 for the same number: the kinds are checked one by one. An
  // integer stays an integer, and a string field holding the float that "eval" made writes a number.
  const ordered_json& first = lines[0]["values"];
  // Solo's empty boolean cell still prints false, while its empty integer, float and date cells
  // are left out.
  EXPECT_TRUE(first["qte"].is_number_integer());
  EXPECT_TRUE(first["amount"].is_number_float());
  EXPECT_TRUE(first["formula"].is_number_float());
  EXPECT_TRUE(first["paid"].is_boolean());
  EXPECT_EQ(lines[1]["values"]["amount"].get<double>(), 0.30000000000000004);  // every digit kept
}

// Without any --level or --field, the command declares the level and fields itself.
TEST(ImportCommand, WithoutDeclarationsTheOneLabelFieldsAreDeclared) {
  const TempDir dir;
  const std::string filter = dir.Write("default.filter", FixedColumnsFilter(R"(
      <field name="label" col="1"/><field name="amount" col="2"/><field name="artist" col="3"/>
      <field name="album" col="4"/><field name="piste" col="5"/><field name="isrc" col="6"/>
      <field name="qte" col="7"/>)"));
  // 120 characters, longer than the 100 the label is declared with, so the cut shows.
  const std::string longLabel(120, 'L');
  // The ISRC cell is longer than the 20 characters declared for isrc; only its first 20 are kept.
  const std::string statement =
      dir.Write("default.csv", longLabel + ";2,5;Artiste;Album;Piste;FRX12240000100000000000AB;7\n");

  // Neither --level nor --field is given, so the default declarations apply.
  const RunResult result = RunQuarvel({"import", "--filter", filter, statement});

  ASSERT_EQ(result.status, kExitOk) << result.err;
  const std::vector<ordered_json> lines = JsonLines(result.out);
  // One record and the status line of the single statement.
  ASSERT_EQ(lines.size(), 2u);
  // label and isrc are cut to their declared lengths (100 and 20), qte is an integer field.
  const ordered_json expectedValues = {{"label", std::string(100, 'L')}, {"amount", 2.5},       {"artist", "Artiste"},
                                       {"album", "Album"},               {"piste", "Piste"},     {"isrc", "FRX12240000100000000"},
                                       {"qte", 7}};
  // The initializer list keeps its order in an ordered_json, and dump() turns it back into the
  // text that Record parses.
  EXPECT_EQ(lines[0], Record("lignes", "sales", expectedValues.dump()));
  EXPECT_TRUE(lines[0]["values"]["qte"].is_number_integer());
  EXPECT_TRUE(lines[0]["values"]["amount"].is_number_float());
}

TEST(ImportCommand, LevelsAreDeclaredInOrderWithTheirParent) {
  // A detail zone that never starts a record of its own: its record is posted when its parent level
  // posts, and otherwise only at the end of the file.
  const TempDir dir;
  const std::string filter = dir.Write("levels.filter", R"(<filterfile><filter type="csv" delim=";"/><zones>
      <zone name="ventes" level="sales" col="1"><field name="s" col="1"/>
        <newrec><condition type="regex" field="s" regex="\S"/></newrec></zone>
      <zone name="details" level="detail" col="2"><field name="d" col="2"/>
        <newrec><condition type="never"/></newrec></zone>
      </zones></filterfile>)");
  const std::string statement = dir.Write("levels.csv", "a;1\n;2\nb;3\n");

  struct Case {
    const char* name;
    // The value of the second --level: a detail level with or without "sales" as its parent.
    std::string detailLevel;
    std::vector<ordered_json> records;
  };
  const Case cases[] = {
      {"detail under sales: posted with each sales record, before it",
       "detail:sales",
       {Record("details", "detail", R"({"d":2})"), Record("ventes", "sales", R"({"s":"a"})"),
        Record("details", "detail", R"({"d":3})"), Record("ventes", "sales", R"({"s":"b"})")}},
      {"detail without parent: posted once at the end",
       "detail",
       {Record("ventes", "sales", R"({"s":"a"})"), Record("ventes", "sales", R"({"s":"b"})"),
        Record("details", "detail", R"({"d":3})")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // sales is declared before detail, so "detail:sales" finds its parent.
    const RunResult result = RunQuarvel({"import", "--filter", filter, "--level", "sales", "--level", c.detailLevel,
                                         "--field", "sales:s:string", "--field", "detail:d:integer", statement});
    ASSERT_EQ(result.status, kExitOk) << result.err;
    std::vector<ordered_json> expected = c.records;
    expected.push_back(Status(statement, "prsOk", "Import terminé"));
    EXPECT_EQ(JsonLines(result.out), expected);
  }
}

// Each case must fail before any file is read, print nothing on standard output, and end its
// message with the pointer to --help.
TEST(ImportCommand, UsageErrorsExitWith2AndSayWhatIsWrong) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;  // after "import --filter f.filter"
    std::string message;
  };
  const Case cases[] = {
      {"unknown type", {"--level", "sales", "--field", "sales:label:text", "x.csv"},
       "--field \"sales:label:text\" : type \"text\" inconnu (string, integer, float, boolean ou date)"},
      {"type in capitals", {"--level", "sales", "--field", "sales:qte:Integer", "x.csv"},
       "--field \"sales:qte:Integer\" : type \"Integer\" inconnu (string, integer, float, boolean ou date)"},
      {"unknown parent", {"--level", "detail:sales", "x.csv"},
       "--level \"detail:sales\" : niveau parent \"sales\" inconnu (il doit être déclaré avant)"},
      {"parent declared after", {"--level", "detail:sales", "--level", "sales", "x.csv"},
       "--level \"detail:sales\" : niveau parent \"sales\" inconnu (il doit être déclaré avant)"},
      {"level without name", {"--level", ":none", "x.csv"}, "--level \":none\" : forme attendue NOM[:PARENT]"},
      {"level with three parts", {"--level", "a:b:c", "x.csv"}, "--level \"a:b:c\" : forme attendue NOM[:PARENT]"},
      {"field of an undeclared level", {"--field", "sales:label:string", "x.csv"},
       "--field \"sales:label:string\" : niveau \"sales\" inconnu"},
      {"field without type", {"--level", "sales", "--field", "sales:label", "x.csv"},
       "--field \"sales:label\" : forme attendue NIVEAU:NOM:TYPE[:LONGUEUR]"},
      {"field with five parts", {"--level", "sales", "--field", "sales:label:string:10:2", "x.csv"},
       "--field \"sales:label:string:10:2\" : forme attendue NIVEAU:NOM:TYPE[:LONGUEUR]"},
      {"negative length", {"--level", "sales", "--field", "sales:label:string:-1", "x.csv"},
       "--field \"sales:label:string:-1\" : longueur maximale \"-1\" incorrecte (entier positif ou nul)"},
      {"length that is no number", {"--level", "sales", "--field", "sales:label:string:1O", "x.csv"},
       "--field \"sales:label:string:1O\" : longueur maximale \"1O\" incorrecte (entier positif ou nul)"},
      {"log and debug together", {"--log", "--debug", "x.csv"}, "--log exclut --debug"},
      {"no statement", {}, "STATEMENT est obligatoire"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The usage check fails before either file is opened, so neither "f.filter" nor "x.csv" needs
    // to exist.
    std::vector<std::string> arguments{"import", "--filter", "f.filter"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult result = RunQuarvel(arguments);
    EXPECT_EQ(result.status, kExitError);
    EXPECT_EQ(result.out, "");
    // The first case shows that type names are matched exactly: "Integer" in capitals is refused,
    // like "text".
    EXPECT_EQ(result.err, "erreur : " + c.message + "\nLancez avec --help pour en savoir plus.\n");
  }

  // Kept out of the table, since every case there starts with --filter.
  const RunResult noFilter = RunQuarvel({"import", "x.csv"});
  EXPECT_EQ(noFilter.status, kExitError);
  EXPECT_EQ(noFilter.err, "erreur : --filter est obligatoire\nLancez avec --help pour en savoir plus.\n");
}

// Errors raised once the engine runs share exit code 2 with usage errors, but their message
// carries no pointer to --help.
TEST(ImportCommand, EngineErrorsExitWith2AndTheirMessage) {
  const TempDir dir;
  const std::string filter = dir.Write("label.filter", FixedColumnsFilter(R"(<field name="label" col="1"/>)"));
  const std::string statement = dir.Write("label.csv", "Acme\n");
  // Only the path is built; no file is written there.
  const std::string missing = dir.Path("absent.filter");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {"missing filter file", {"import", "--filter", missing, statement},
       "Impossible de lire le fichier filtre \"" + missing + "\" : fichier introuvable"},
      {"level declared twice", {"import", "--filter", filter, "--level", "sales", "--level", "sales", statement},
       "Le niveau \"sales\" existe déjà"},
      {"field declared twice",
       {"import", "--filter", filter, "--level", "sales", "--field", "sales:label:string", "--field",
        "sales:Label:integer", statement},
       "Champ label dupliqué"},
      // A --level alone declares no field: the default declarations are not made.
      {"levels without fields", {"import", "--filter", filter, "--level", "sales", statement},
       "Champ label inconnu (zone lignes)"},
      {"missing statement file", {"import", "--filter", filter, dir.Path("absent.csv")},
       "Relevé introuvable : \"" + dir.Path("absent.csv") + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = RunQuarvel(c.arguments);
    EXPECT_EQ(result.status, kExitError);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "erreur : " + c.message + "\n");
  }
}

// The date of the second line, 2015-02-30, is no valid day.
TEST(ImportCommand, AnErrorDuringTheRunKeepsTheRecordsPrintedAndWritesNoStatus) {
  const TempDir dir;
  const std::string filter =
      dir.Write("dates.filter", FixedColumnsFilter(R"(<field name="label" col="1"/><field name="day" col="2"/>)"));
  const std::string statement = dir.Write("dates.csv", "Acme;2015-02-27\nZen;2015-02-30\nSolo;2015-03-01\n");

  const RunResult result = RunQuarvel({"import", "--filter", filter, "--level", "sales", "--field",
                                       "sales:label:string", "--field", "sales:day:date", statement});

  EXPECT_EQ(result.status, kExitError);
  // The engine's message is followed by where it happened: the file, the line, the zone and the
  // field.
  EXPECT_EQ(result.err, "erreur : Argument incorrect pour l'encodage de date\n"
                        "  à : " + statement + ", ligne 2, zone lignes, champ day\n");
  // The first record was posted when the second line began; the second never completed.
  EXPECT_EQ(JsonLines(result.out),
            std::vector<ordered_json>{Record("lignes", "sales", R"({"label":"Acme","day":"2015-02-27"})")});
}

TEST(ImportCommand, LogAndDebugLinesGoToStandardError) {
  const TempDir dir;
  const std::string filter = dir.Write("header.filter", kLabelHeaderFilter);
  const std::string statement = dir.Write("header.csv", "Label\nAcme\n");
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string err;
  };
  const Case cases[] = {
      {"silent by default", {}, ""},
      {"log", {"--log"}, "log: Import de la zone : z\nlog: Import terminé\n"},
      {"debug",
       {"--debug"},
       "debug: Processing file\n"
       "debug:   field z.label header found @col 1\n"
       "log: Import de la zone : z\n"
       "log: Import terminé\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments{"import", "--filter", filter};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(statement);
    const RunResult result = RunQuarvel(arguments);
    EXPECT_EQ(result.status, kExitOk);
    EXPECT_EQ(result.err, c.err);
    // Whatever goes to standard error, the records and the status on standard output do not
    // change.
    EXPECT_EQ(JsonLines(result.out), (std::vector<ordered_json>{Record("z", "sales", R"({"label":"Acme"})"),
                                                                Status(statement, "prsOk", "Import terminé")}));
  }
}

TEST(ImportCommand, TheRunStopsAtTheFirstFileThatDoesNotEndWell) {
  const TempDir dir;
  const std::string filter = dir.Write("header.filter", kLabelHeaderFilter);
  const std::string first = dir.Write("first.csv", "Label\nAcme\n");
  const std::string noHeaders = dir.Write("no-headers.csv", "Titre\nZen\n");
  const std::string last = dir.Write("last.csv", "Label\nSolo\n");

  // --log shows why the second file fails. The third file is never read, so it gets neither a
  // record nor a status line.
  const RunResult result = RunQuarvel({"import", "--filter", filter, "--log", first, noHeaders, last});

  // Exit code for a run that went through but whose last file did not end with prsOk, unlike the
  // kExitError of an error.
  EXPECT_EQ(result.status, kExitRunFailed);
  EXPECT_EQ(JsonLines(result.out), (std::vector<ordered_json>{
                                       Record("z", "sales", R"({"label":"Acme"})"),
                                       Status(first, "prsOk", "Import terminé"),
                                       Status(noHeaders, "prsHeadersNotFound", "En-têtes non trouvés"),
                                   }));
  // After the failure, the log names the zones and fields whose headers were not found.
  EXPECT_EQ(result.err,
            "log: Import de la zone : z\n"
            "log: Import terminé\n"
            "log: Some global headers not found\n"
            "log: Niveau sans zone : none\n"
            "log: Niveau sans zone : sales\n"
            "log: Zone \"z\": label\n"
            "log: \n"
            "log: En-têtes non trouvés\n");
}

TEST(ImportCommand, OneImporterServesEveryFile) {
  // A zone found by its header keeps its column for the files that follow: a second file whose
  // header sits in another column has no headers for that importer, though it has them alone.
  const TempDir dir;
  const std::string filter = dir.Write("auto.filter", R"(<filterfile><filter type="csv" delim=";"/><zones>
      <zone name="z" level="sales" col="auto" ghregex="^Label$"><field name="label" col="auto" ghregex="^Label$"/>
      <newrec><condition type="always"/></newrec></zone></zones></filterfile>)");
  // The header "Label" sits in column 2 here.
  const std::string second = dir.Write("second.csv", "x;Label\n;Acme\n");
  // Here it sits in column 1, and this is the column kept when first.csv is read before
  // second.csv.
  const std::string first = dir.Write("first.csv", "Label\nZen\n");

  const RunResult alone = RunQuarvel({"import", "--filter", filter, second});
  EXPECT_EQ(alone.status, kExitOk);
  EXPECT_EQ(JsonLines(alone.out), (std::vector<ordered_json>{Record("z", "sales", R"({"label":"Acme"})"),
                                                             Status(second, "prsOk", "Import terminé")}));

  // first.csv fixes the zone at column 1, so second.csv, whose label is in column 2, reports
  // prsHeadersNotFound.
  const RunResult both = RunQuarvel({"import", "--filter", filter, first, second});
  EXPECT_EQ(both.status, kExitRunFailed);
  EXPECT_EQ(JsonLines(both.out), (std::vector<ordered_json>{
                                     Record("z", "sales", R"({"label":"Zen"})"),
                                     Status(first, "prsOk", "Import terminé"),
                                     Status(second, "prsHeadersNotFound", "En-têtes non trouvés"),
                                 }));
}

TEST(ImportCommand, CheckOnlyFindsTheHeadersAndPostsNothing) {
  const TempDir dir;
  const std::string filter = dir.Write("header.filter", kLabelHeaderFilter);
  const std::string statement = dir.Write("header.csv", "Label\nAcme\nZen\n");
  const std::string noHeaders = dir.Write("no-headers.csv", "Titre\nAcme\n");

  const RunResult found = RunQuarvel({"import", "--check-only", "--filter", filter, statement});
  EXPECT_EQ(found.status, kExitOk);
  // Only the status line is printed: neither "Acme" nor "Zen" is posted.
  EXPECT_EQ(JsonLines(found.out), std::vector<ordered_json>{Status(statement, "prsOk", "Import terminé")});

  const RunResult notFound = RunQuarvel({"import", "--check-only", "--filter", filter, noHeaders});
  // --check-only still reports a statement without its headers as a failed run.
  EXPECT_EQ(notFound.status, kExitRunFailed);
  EXPECT_EQ(JsonLines(notFound.out),
            std::vector<ordered_json>{Status(noHeaders, "prsHeadersNotFound", "En-têtes non trouvés")});
}

TEST(ImportCommand, TheDecimalSeparatorReachesTheEngine) {
  // "eval" reads a floating value through its standard text, written with the system separator:
  // 2.5 evaluates, 2,5 is an incomplete expression.
  const TempDir dir;
  const std::string filter = dir.Write("eval.filter", FixedColumnsFilter(R"(
      <field name="amount" col="1"><helper type="eval" when="afterread"/></field>)"));
  const std::string statement = dir.Write("eval.csv", "2,5\n");
  const std::vector<std::string> import{"import", "--filter", filter, statement};

  // --decimal-separator is an option of the program, so it comes before "import".
  std::vector<std::string> point{"--decimal-separator", "."};
  point.insert(point.end(), import.begin(), import.end());
  const RunResult withPoint = RunQuarvel(point);
  EXPECT_EQ(withPoint.status, kExitOk) << withPoint.err;
  EXPECT_EQ(JsonLines(withPoint.out), (std::vector<ordered_json>{Record("lignes", "sales", R"({"amount":2.5})"),
                                                                 Status(statement, "prsOk", "Import terminé")}));

  std::vector<std::string> comma{"--decimal-separator", ","};
  comma.insert(comma.end(), import.begin(), import.end());
  const RunResult withComma = RunQuarvel(comma);
  // With "," as the separator, the 2.5 read from the cell is written as "2,5" for "eval", which
  // then fails with the location of the cell.
  EXPECT_EQ(withComma.status, kExitError);
  EXPECT_EQ(withComma.err, "erreur : incomplete expression\n  à : " + statement + ", ligne 1, zone lignes, champ amount\n");
}

// ---- the shipped example -------------------------------------------------------------------------

TEST(ImportCommand, TheExampleStatementImportsWithBothExampleFilters) {
  // The statement that ships with the program, located by ExamplePath; the two filters below read
  // it.
  const std::string statement = ExamplePath("releve-exemple.csv");

  const RunResult oneLabel =
      RunQuarvel({"import", "--filter", ExamplePath("QuarvelRightsAnalyzer2.filter"), statement});
  ASSERT_EQ(oneLabel.status, kExitOk) << oneLabel.err;
  std::vector<ordered_json> lines = JsonLines(oneLabel.out);
  ASSERT_EQ(lines.size(), 21u);  // twenty sales lines; the TOTAL line is dropped
  EXPECT_EQ(lines.back(), Status(statement, "prsOk", "Import terminé"));
  lines.pop_back();

  EXPECT_EQ(lines.front(), Record("ventes", "sales", R"({"label":"Disques Nébuleuse","artist":"Les Ondes Claires",
      "album":"Marées","piste":"Le Phare","isrc":"FRX122400001","qte":1520,"amount":48.6412})"));
  std::set<std::string> labels;
  // Summed over every record, to match the quantity of the TOTAL line that the filter drops.
  std::int64_t quantity = 0;
  for (const ordered_json& record : lines) {
    const ordered_json& values = record["values"];
    labels.insert(values["label"].get<std::string>());
    quantity += values["qte"].get<std::int64_t>();
    // Each record of this filter has all seven default fields, so none of its cells is empty.
    EXPECT_EQ(values.size(), 7u) << record;
    if (values["piste"] == "Ressac") {
      EXPECT_EQ(values["isrc"], "FRX122400004");  // written fr-x12-24-00004
    }
  }
  EXPECT_EQ(labels, (std::set<std::string>{"Atelier Sonore", "Disques Nébuleuse", "Label Fictif"}));
  EXPECT_EQ(quantity, 28612);  // the quantity of the statement's TOTAL line
  // The fifth record's title holds the ';' delimiter inside quotes, and it comes out whole.
  EXPECT_EQ(lines[4]["values"]["piste"], "Nuit; jour");  // a quoted field holding the delimiter

  // This filter is given its declarations explicitly: only label and amount, so each record holds
  // just these two values.
  const RunResult allLabels =
      RunQuarvel({"import", "--filter", ExamplePath("QuarvelRightsAnalyzer.filter"), "--level", "sales", "--field",
                  "sales:label:string:100", "--field", "sales:amount:float", statement});
  ASSERT_EQ(allLabels.status, kExitOk) << allLabels.err;
  lines = JsonLines(allLabels.out);
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines.front(), Record("ventes", "sales", R"({"label":"Disques Nébuleuse","amount":48.6412})"));
  // Index 19 is the last of the twenty records, since the status line comes after it.
  EXPECT_EQ(lines[19], Record("ventes", "sales", R"({"label":"Disques Nébuleuse","amount":30.0818})"));
}

// ---- post scripts ----------------------------------------------------------------------------------

TEST(ImportCommand, ScriptLinesAndScriptFailuresGoToTheLog) {
  const TempDir dir;
  // The post script runs for each record: it calls debug and log with the label, and for "Zen" it
  // divides by zero.
  const std::string filter = dir.Write("script.filter", FixedColumnsFilter(R"(<field name="label" col="1"/>
      <onpost><![CDATA[var i: Integer;
      begin
        debug('d ' + GetString('label'));
        log('l ' + GetString('label'));
        i := 0;
        if GetString('label') = 'Zen' then i := 1 div i;
      end.]]></onpost>)"));
  const std::string statement = dir.Write("script.csv", "Acme\nZen\n");
  const std::vector<ordered_json> records{Record("lignes", "sales", R"({"label":"Acme"})"),
                                          Record("lignes", "sales", R"({"label":"Zen"})"),
                                          Status(statement, "prsOk", "Import terminé")};

  // Without --log or --debug, the script's lines are not shown, and its failure on "Zen" does not
  // stop the import.
  const RunResult silent = RunQuarvel({"import", "--filter", filter, statement});
  EXPECT_EQ(silent.status, kExitOk);
  EXPECT_EQ(silent.err, "");
  EXPECT_EQ(JsonLines(silent.out), records);

  const RunResult log = RunQuarvel({"import", "--log", "--filter", filter, statement});
  EXPECT_EQ(log.status, kExitOk);
  EXPECT_EQ(JsonLines(log.out), records);
  // The failure of the script is logged as one line ending "at 0." and digits, and the status is
  // still prsOk.
  EXPECT_THAT(log.err, ::testing::MatchesRegex("log: l Acme\nlog: l Zen\nlog: [^\n]+ at 0\\.[0-9]+\nlog: Import terminé\n"));

  const RunResult debug = RunQuarvel({"import", "--debug", "--filter", filter, statement});
  // --debug shows the debug lines and also every log line, in the order they were written.
  EXPECT_THAT(debug.err, ::testing::MatchesRegex("debug: Processing file\ndebug: d Acme\nlog: l Acme\ndebug: d Zen\n"
                                                 "log: l Zen\nlog: [^\n]+ at 0\\.[0-9]+\nlog: Import terminé\n"));
}

TEST(ImportCommand, AScriptThatDoesNotCompileExitsWith2AndTheWholeReport) {
  const TempDir dir;
  // The third line of the script lacks a ';' between the two calls, so it does not compile.
  const std::string filter = dir.Write("broken.filter", FixedColumnsFilter(R"(<field name="label" col="1"/>
      <onpost>begin
  log('a');
  log('b') log('c');
end.</onpost>)"));
  const std::string statement = dir.Write("broken.csv", "Acme\n");

  const RunResult result = RunQuarvel({"import", "--filter", filter, statement});
  EXPECT_EQ(result.status, kExitError);
  // A compile failure stops the command before any record is posted.
  EXPECT_EQ(result.out, "");
  // The first message names the third line; the compiler may add more.
  EXPECT_THAT(result.err, ::testing::MatchesRegex("erreur : Erreur de compilation pour la zone lignes\r\n"
                                                  "3: [^\r\n]+ :   log\\('b'\\) log\\('c'\\);\r\n(.*\r\n)?\n"));
}

TEST(ImportCommand, TheExamplePostScriptCorrectsLabelsBuildsPathsAndDropsTheTotal) {
  const std::string statement = ExamplePath("releve-script.csv");
  const RunResult result = RunQuarvel(
      {"--decimal-separator", ",", "import", "--log", "--filter", ExamplePath("script-exemple.filter"), statement});
  ASSERT_EQ(result.status, kExitOk) << result.err;
  std::vector<ordered_json> lines = JsonLines(result.out);
  // Nine records and one status; the script skips the TOTAL line and logs it.
  ASSERT_EQ(lines.size(), 10u);  // nine sales lines; the TOTAL line is dropped
  EXPECT_EQ(lines.back(), Status(statement, "prsOk", "Import terminé"));
  lines.pop_back();

  // The script rebuilds piste as artist/album/title.flac and writes the corrected spelling of the
  // label.
  EXPECT_EQ(lines[1], Record("ventes", "sales", R"({"label":"Disques Nébuleuse","artist":"Les Ondes Claires",
      "album":"Marées","piste":"Les Ondes Claires/Marées/Houle.flac","isrc":"FRX122400002","qte":1275,
      "amount":40.8011})"));
  std::set<std::string> labels;
  for (const ordered_json& record : lines) labels.insert(record["values"]["label"].get<std::string>());
  EXPECT_EQ(labels, (std::set<std::string>{"Atelier Sonore", "Disques Nébuleuse", "Label Fictif"}));
  // Each label that the script corrects is logged, with its spelling before and after.
  EXPECT_EQ(result.err,
            "log: Import de la zone : ventes\n"
            "log: Label corrigé : \"disques nebuleuse\" devient \"Disques Nébuleuse\"\n"
            "log: Label corrigé : \"Atelier Sonor\" devient \"Atelier Sonore\"\n"
            "log: Label corrigé : \"ATELIER SONORE\" devient \"Atelier Sonore\"\n"
            "log: Ligne TOTAL ignorée : 16992 ventes, montant 543,7552\n"
            "log: Import terminé\n");
}

}  // namespace
}  // namespace quarvel::cli

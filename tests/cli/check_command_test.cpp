// `quarvel check`: one golden case per kind of finding, each a small filter and the exact lines it
// gives; a clean filter, analyses' declarations, and a filter that does not load.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../analysis/analysis_test_support.h"
#include "run_quarvel.h"

namespace quarvel::cli {
namespace {

using analysis::testing::TempDir;
using testing::RunQuarvel;
using testing::RunResult;

// A filter whose zone "ventes" (level sales) holds `fields`, after the lines of `head`.
std::string Filter(const std::string& fields, const std::string& head = "<filter type=\"csv\" delim=\";\"/>") {
  return "<f>\n" + head + "\n<zones>\n<zone name=\"ventes\" level=\"sales\" col=\"1\">\n" + fields +
         "\n<newrec><condition type=\"always\"/></newrec>\n</zone>\n</zones>\n</f>\n";
}

// This is the smallest field a sales zone can hold: the label read from column 1.
const std::string kLabel = "<field name=\"label\" col=\"1\"/>";

TEST(CheckCommand, EachKindOfFindingIsOneLineWithItsElementsLine) {
  struct Case {
    const char* name;
    std::string filter;
    std::vector<std::string> arguments;  // after the filter path
    std::string lines;                   // the output, each line after "<path>:"
  };
  const Case cases[] = {
      {"letters beyond two", Filter("<field name=\"label\" col=\"ZZZ\"/>"), {},
       "5: champ ventes.label : col=\"ZZZ\" se lit comme la colonne 0, aucune colonne n'est lue\n"},
      {"length that is no number", Filter("<field name=\"label\" col=\"11,abc\"/>"), {},
       "5: champ ventes.label : col=\"11,abc\" se lit avec la longueur 0\n"},
      {"dash read first", Filter("<field name=\"label\" col=\"11,-5\"/>"), {},
       "5: champ ventes.label : col=\"11,-5\" se lit comme la colonne 0, aucune colonne n'est lue\n"},
      {"zone col reads as 0", "<f><filter type=\"csv\" delim=\";\"/><zones>\n<zone name=\"z\" level=\"sales\" col=\"5,4\">" +
                                  kLabel + "<newrec><condition type=\"always\"/></newrec></zone></zones></f>",
       {}, "2: zone z : col=\"5,4\" se lit comme la colonne 0, aucune colonne n'est lue\n"},
      {"isactivecol of a letter and a digit", Filter("<field name=\"label\" col=\"1\" isactivecol=\"Q1\" isactiveregex=\"a\"/>"), {},
       "5: champ ventes.label : isactivecol=\"Q1\" se lit comme la colonne 0, aucune colonne n'est lue\n"},
      {"empty isactivecol", Filter("<field name=\"label\" col=\"1\" isactivecol=\"\" isactiveregex=\"a\"/>"), {},
       "5: champ ventes.label : isactivecol=\"\" se lit comme la colonne 0, aucune colonne n'est lue\n"},
      {"zone without field", Filter(""), {}, "4: zone ventes : aucun champ\n"},
      {"misspelt attribute", Filter("<field name=\"label\" col=\"auto\" ghregex=\"L\" ghregexp=\"^Label$\"/>"), {},
       "5: attribut inconnu ghregexp sur <field>, ignoré (ghregex ?)\n"},
      {"unknown attribute without a close name", Filter(kLabel, "<filter type=\"csv\" delim=\";\" colour=\"red\"/>"),
       {}, "2: attribut inconnu colour sur <filter>, ignoré\n"},
      {"unknown element in a zone", Filter(kLabel + "\n<feild name=\"amount\" col=\"2\"/>"), {},
       "6: élément inconnu <feild> dans <zone>, ignoré\n"},
      {"helper put in the zone", Filter(kLabel + "\n<helper type=\"lowercase\" when=\"afterread\"/>"), {},
       "6: élément <helper> à une place où il n'est pas lu (dans <zone>), ignoré\n"},
      {"lookup never used",
       Filter(kLabel, "<lookups>\n<lookup name=\"pays\" valuetype=\"string\"/>\n</lookups>\n<filter type=\"csv\" "
                      "delim=\";\"/>"),
       {}, "3: le lookup pays n'est utilisé par aucun helper\n"},
      {"helper of no phase",
       Filter("<field name=\"label\" col=\"1\">\n<helper type=\"lowercase\" when=\"never\"/>\n</field>"), {},
       "6: champ ventes.label : helper lowercase when=\"never\" n'est pas une phase connue, il ne s'appliquera "
       "jamais\n"},
      {"helper of the phase the run never asks for",
       Filter("<field name=\"label\" col=\"1\">\n<helper type=\"uppercase\" when=\"userdefined\"/>\n</field>"), {},
       "6: champ ventes.label : helper uppercase when=\"userdefined\" : l'import ne demande jamais cette phase, il "
       "ne s'appliquera jamais\n"},
      {"maxheader not a number", Filter(kLabel, "<filter type=\"csv\" delim=\";\" maxheader=\"dix\"/>"), {},
       "2: maxheader=\"dix\" n'est pas un nombre : il se lit 0, la recherche des en-têtes n'a plus de limite\n"},
      {"no filter element", Filter(kLabel, ""), {},
       "1: aucun élément <filter> : le type de fichier reste xls, le type par défaut\n"},
      {"no zone", "<f>\n<filter type=\"csv\" delim=\";\"/>\n<zones/>\n</f>\n", {},
       "3: aucune zone : aucun enregistrement ne sera produit\n"},
      {"zone without col", "<f><filter type=\"fix\"/><zones>\n<zone name=\"z\" level=\"sales\">" + kLabel +
                               "<newrec><condition type=\"always\"/></newrec></zone></zones></f>",
       {}, "2: zone z : pas de col, la zone ne sera jamais valide\n"},
      {"message of an action that writes none",
       Filter("<field name=\"label\" col=\"1\" checktype=\"regex\" checkregex=\"x\" onfail=\"ignorerec\" "
              "onfailmessage=\"%s\"/>"),
       {}, "5: champ ventes.label : onfailmessage n'est écrit qu'avec onfail=\"fatalerror\", ignoré\n"},
      {"field the analysis does not declare",
       Filter(kLabel + "\n<field name=\"amount\" col=\"2\"/>\n<field name=\"artist\" col=\"3\"/>"),
       {"--for", "tous-labels"},
       "7: champ ventes.artist : tous-labels ne déclare pas le champ artist, l'analyse refusera ce filtre\n"},
      {"field the analysis needs", Filter(kLabel), {"--for", "tous-labels"},
       "3: aucune zone de niveau sales ne lit le champ amount, dont tous-labels a besoin\n"},
  };
  // Each case uses a fresh directory, so no filter carries over from an earlier case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.Write("f.filter", c.filter);
    std::vector<std::string> arguments{"check", path};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult result = RunQuarvel(arguments);
    std::string expected;
    // Each expected line gets "<path>:" in front. This relies on every entry of `lines` ending
    // with '\n'.
    for (std::size_t start = 0; start < c.lines.size();) {
      const std::size_t end = c.lines.find('\n', start) + 1;
      expected += path + ":" + c.lines.substr(start, end - start);
      start = end;
    }
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
    // A filter that loads but has findings gives kExitRunFailed, and it writes nothing to stderr.
    EXPECT_EQ(result.status, kExitRunFailed);
  }
}

TEST(CheckCommand, FindingsComeInTheOrderOfTheirLines) {
  TempDir dir;
  const std::string path =
      dir.Write("f.filter", Filter("<field name=\"label\" col=\"ZZZ\"/>", "<filter type=\"csv\" delim=\";\" x=\"1\"/>"));
  const RunResult result = RunQuarvel({"check", path});
  EXPECT_EQ(result.out, path + ":2: attribut inconnu x sur <filter>, ignoré\n" + path +
                            ":5: champ ventes.label : col=\"ZZZ\" se lit comme la colonne 0, aucune colonne n'est lue\n");
}

TEST(CheckCommand, ACleanFilterPrintsNothing) {
  TempDir dir;
  // This filter uses each checked feature correctly: its lookup is used by a helper, onfailmessage
  // goes with onfail="fatalerror", and label and amount are read in a sales zone. So it is clean
  // both with and without --for tous-labels.
  const std::string filter = Filter(
      "<field name=\"label\" col=\"auto\" ghregex=\"^Label$\" checktype=\"regex\" checkregex=\"\\S\" "
      "onfail=\"fatalerror\" onfailmessage=\"vide : %s\">\n<helper type=\"lookup\" lookup=\"l\" when=\"afterread\"/>\n"
      "</field>\n<field name=\"amount\" col=\"7\"/>",
      "<lookups><lookup name=\"l\" valuetype=\"string\"/></lookups><filter type=\"csv\" delim=\";\"/>");
  const std::string path = dir.Write("f.filter", filter);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"check", path}, {"check", path, "--for", "tous-labels"}}) {
    const RunResult result = RunQuarvel(arguments);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, kExitOk);
  }
}

TEST(CheckCommand, TheExampleFiltersAreCleanForTheirAnalyses) {
  // The example filters are found two folders above the fixtures directory given when building,
  // and each one is checked against the analysis that reads it.
  const std::string examples = (std::filesystem::path(QUARVEL_FIXTURES_DIR) / "../../examples/").string();
  EXPECT_EQ(RunQuarvel({"check", examples + "QuarvelRightsAnalyzer.filter", "--for", "tous-labels"}).status, kExitOk);
  EXPECT_EQ(RunQuarvel({"check", examples + "QuarvelRightsAnalyzer2.filter", "--for", "un-label"}).status, kExitOk);
}

TEST(CheckCommand, AFilterThatDoesNotLoadGivesTheLoadersMessage) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string filter;
    std::vector<std::string> more;
    std::string err;
  };
  // All cases write to the same f.filter, each overwriting the one before.
  const Case cases[] = {
      {"loader error", "<f><filter type=\"csv\"/></f>", {}, "erreur : Pas de délimiteur indiqué pour un import CSV\n"},
      {"zone of a level the analysis does not declare",
       "<f><filter type=\"csv\" delim=\";\"/><zones><zone name=\"z\" level=\"ventes\" col=\"1\">" + kLabel +
           "<newrec><condition type=\"always\"/></newrec></zone></zones></f>",
       {"--for", "tous-labels"}, "erreur : Niveau incorrect pour la zone z : ventes\n"},
      {"typed forced value of the analysis",
       Filter(kLabel + "<field name=\"amount\" col=\"2\"/><field name=\"qte\" col=\"3\" forcedvalue=\"x\"/>"),
       {"--for", "un-label"}, "erreur : 'x' n'est pas une valeur entière correcte\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments{"check", dir.Write("f.filter", c.filter)};
    arguments.insert(arguments.end(), c.more.begin(), c.more.end());
    const RunResult result = RunQuarvel(arguments);
    // A filter that does not load gives kExitError and the loader's own message on stderr, with
    // nothing on stdout. The level and the forced value are only rejected under --for, which
    // checks them against that analysis's declarations.
    EXPECT_EQ(result.status, kExitError);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace quarvel::cli

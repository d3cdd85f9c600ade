// Patterns the regular-expression engine refuses: `check` reports each with its element's line, and a
// run stops where the pattern is first used with a message that names the filter's element too.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "../analysis/analysis_test_support.h"
#include "../error_message.h"
#include "importer/importer_exception.h"
#include "importer/regex.h"
#include "run_quarvel.h"

namespace quarvel::cli {
namespace {

using analysis::testing::TempDir;
using testing::RunQuarvel;
using testing::RunResult;

// The engine's own message for `pattern`, which the messages quote whole.
std::string EngineMessage(std::string_view pattern) {
  importer::RegexEngine engine;
  return MessageOf<importer::EImporterException>([&] { engine.Search(pattern, ""); });
}

// A filter with the zone "ventes" on line 4, its field "label" on line 5, a line for a helper of
// that field (6), and its newrec condition on line 9.
std::string Filter(std::string_view zone, std::string_view label, std::string_view helper,
                   std::string_view condition = R"(type="always")") {
  return std::string("<f>\n<filter type=\"csv\" delim=\";\" engine=\"fileread\"/>\n<zones>\n") +
         "<zone name=\"ventes\" level=\"sales\" " + std::string(zone) + ">\n" + "<field name=\"label\" " +
         std::string(label) + ">\n" + std::string(helper) + "\n</field>\n<field name=\"amount\" col=\"2\"/>\n" +
         "<newrec><condition " + std::string(condition) + "/></newrec>\n</zone>\n</zones>\n</f>\n";
}

// One pattern of each kind the run uses, each in its element.
struct PatternCase {
  const char* name;
  std::string filter;
  int line;             // of the element in the filter
  std::string element;  // the element as messages name it
  std::string attribute;
  std::string expression;  // what the engine is given: the pattern without a negating "!"
  std::string check;       // the finding of `check`, after "<filter>:<line>: "
  std::string place;       // where the run stops, after "<statement>, "
};

std::vector<PatternCase> Cases() {
  return {
      {"zone header", Filter(R"(col="auto" ghregex="!(")", R"(col="1")", ""), 4, "<zone name=\"ventes\">", "ghregex",
       "(", "zone ventes, ghregex", "ligne 1, zone ventes"},
      {"zone activity", Filter(R"(col="1" isactivecol="2" isactiveregex="[a")", R"(col="1")", ""), 4,
       "<zone name=\"ventes\">", "isactiveregex", "[a", "zone ventes, isactiveregex", "ligne 1, zone ventes"},
      {"field header", Filter(R"(col="1")", R"x(col="auto" ghregex="a)")x", ""), 5, "<field name=\"label\">", "ghregex",
       "a)", "champ ventes.label, ghregex", "ligne 1, zone ventes, champ label"},
      {"field activity", Filter(R"(col="1")", R"(col="1" isactivecol="2" isactiveregex="(?<n")", ""), 5,
       "<field name=\"label\">", "isactiveregex", "(?<n", "champ ventes.label, isactiveregex",
       "ligne 1, zone ventes, champ label"},
      {"check", Filter(R"(col="1")", R"(col="1" checktype="regex" checkregex="!*x")", ""), 5, "<field name=\"label\">",
       "checkregex", "*x", "champ ventes.label, checkregex", "ligne 1, zone ventes, champ label"},
      {"regex helper", Filter(R"(col="1")", R"(col="1")", R"(<helper type="regex" find="+" replace="" when="afterread"/>)"),
       6, "<helper type=\"regex\">", "find", "+", "champ ventes.label, helper regex find",
       "ligne 1, zone ventes, champ label"},
      {"regexelse helper",
       Filter(R"(col="1")", R"(col="1")", R"(<helper type="regexelse" find="a\" replace="x" else="y" when="afterread"/>)"),
       6, "<helper type=\"regexelse\">", "find", "a\\", "champ ventes.label, helper regexelse find",
       "ligne 1, zone ventes, champ label"},
      {"newrec condition", Filter(R"(col="1")", R"(col="1")", "", R"(type="regex" field="label" regex="(?P")"), 9,
       "<condition type=\"regex\">", "regex", "(?P", "zone ventes, condition regex", "ligne 1, zone ventes, champ label"},
  };
}

TEST(PatternErrors, CheckReportsEachPatternTheEngineRefusesWithItsElementsLine) {
  for (const PatternCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string filter = dir.Write("f.filter", c.filter);
    const RunResult result = RunQuarvel({"check", filter});
    EXPECT_EQ(result.status, kExitRunFailed);
    EXPECT_EQ(result.out, filter + ":" + std::to_string(c.line) + ": " + c.check + " : " + EngineMessage(c.expression) + "\n");
    EXPECT_EQ(result.err, "");
  }
}

TEST(PatternErrors, TheRunStopsWhereThePatternIsFirstUsedAndNamesItsElement) {
  for (const PatternCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string filter = dir.Write("f.filter", c.filter);
    const std::string statement = dir.Write("r.csv", "Label;Montant\nAcme;1\n");
    const RunResult result = RunQuarvel({"import", "--filter", filter, statement});
    EXPECT_EQ(result.status, kExitError);
    EXPECT_EQ(result.err, "erreur : " + EngineMessage(c.expression) + " ; filtre \"" + filter + "\", ligne " +
                              std::to_string(c.line) + ", " + c.element + ", attribut " + c.attribute + "\n  à : " +
                              statement + ", " + c.place + "\n");
  }
}

TEST(FlagValues, CheckSaysOfAFlagThatIsNoIntegerThatItReadsAsFalse) {
  struct Case {
    std::string attributes;  // of the field label (line 5)
    std::string finding;     // after "<filter>:5: champ ventes.label : "; empty for none
  };
  const Case cases[] = {
      {R"(readasstring="true")", R"(readasstring="true" vaut faux : écrire 1)"},
      {R"(sticky="Oui")", R"(sticky="Oui" vaut faux : écrire 1)"},
      {R"(optional="non")", R"(optional="non" vaut faux : écrire 0)"},
      {R"(optional="peut-être")", R"(optional="peut-être" vaut faux : écrire 1 (vrai) ou 0 (faux))"},
      {R"(readasstring="")", R"(readasstring="" vaut faux : écrire 1 (vrai) ou 0 (faux))"},
      {R"(readasstring="1" sticky="0" optional="-1")", ""},
      {R"(readasstring="+2" sticky=" 1")", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    TempDir dir;
    const std::string filter = dir.Write("f.filter", Filter(R"(col="1")", "col=\"1\" " + c.attributes, ""));
    const RunResult result = RunQuarvel({"check", filter});
    EXPECT_EQ(result.out, c.finding.empty() ? "" : filter + ":5: champ ventes.label : " + c.finding + "\n");
    EXPECT_EQ(result.status, c.finding.empty() ? kExitOk : kExitRunFailed);
  }
}

TEST(FlagValues, CheckSaysOfASplitCountThatIsNoNumberThatItReadsAsZero) {
  TempDir dir;
  const std::string filter = dir.Write(
      "f.filter", Filter(R"(col="1")", R"(col="1")", R"(<helper type="split" splitchars="/" count="deux" when="afterread"/>)"));
  EXPECT_EQ(RunQuarvel({"check", filter}).out,
            filter + ":6: champ ventes.label : helper split count=\"deux\" n'est pas un nombre : il se lit 0, le helper "
                     "donne toujours un texte vide\n");
}

}  // namespace
}  // namespace quarvel::cli

// The lint over what the loader saw: attributes the loader never looks up are unknown, whatever
// element they stand on, while those of its grammar that other attributes make useless get their own
// finding or none; children it skips; the semantic checks of fields and helpers. One table of small
// filters, each with the exact findings it gives.
#include <gtest/gtest.h>

#include <string>

#include "filter_test_support.h"
#include "importer/filter_check.h"

namespace quarvel::importer {
namespace {

using testing::TempFile;

// The findings of `xml`, loaded with every undeclared name declared, one "line: message" a line.
std::string Findings(const std::string& xml, const AnalysisDeclarations* analysis = nullptr) {
  TImporter importer;
  importer.SetUndeclaredNames(UndeclaredNames::DeclareLevelsAndFields);
  const TempFile file(xml);
  const SeenElement seen = importer.LoadFilter(file.path());
  std::string text;
  for (const FilterFinding& finding : CheckFilter(seen, analysis)) {
    text += std::to_string(finding.line) + ": " + finding.message + "\n";
  }
  return text;
}

// A filter whose one zone "z" (level sales, column 1) holds `fields` on its line 4, after `head` on line 2.
std::string Filter(const std::string& fields, const std::string& head = "<filter type=\"csv\" delim=\";\"/>") {
  return "<f>\n" + head + "\n<zones><zone name=\"z\" level=\"sales\" col=\"1\">\n" + fields +
         "\n<newrec><condition type=\"always\"/></newrec></zone></zones>\n</f>\n";
}

const std::string kLabel = "<field name=\"label\" col=\"1\"/>";

TEST(FilterCheck, EachFilterGivesExactlyItsFindings) {
  struct Case {
    const char* name;
    std::string filter;
    std::string findings;
  };
  const Case cases[] = {
      {"clean", Filter(kLabel), ""},
      // Attributes of the grammar that the other attributes make useless are known all the same.
      {"delim of a workbook filter", Filter(kLabel, "<filter type=\"xls\" delim=\";\"/>"), ""},
      {"type of a zone of a level other than none",
       "<f><filter type=\"csv\" delim=\";\"/><zones>\n<zone name=\"z\" level=\"sales\" col=\"1\" type=\"x\">" +
           kLabel + "<newrec><condition type=\"always\"/></newrec></zone></zones></f>",
       ""},
      {"find of a helper that needs none",
       Filter("<field name=\"label\" col=\"1\"><helper type=\"lowercase\" find=\"a\" replace=\"b\" else=\"c\" "
              "udname=\"u\" lookup=\"l\" splitchars=\",\" count=\"1\" when=\"afterread\"/></field>"),
       ""},
      {"regex and field of an always condition",
       "<f><filter type=\"csv\" delim=\";\"/><zones><zone name=\"z\" level=\"sales\" col=\"1\">" + kLabel +
           "\n<newrec><condition type=\"always\" regex=\"x\" field=\"label\"/></newrec></zone></zones></f>",
       ""},
      // Attributes the loader never looks up, on each kind of element, with the closest known name.
      {"on a lookup and its entry",
       Filter("<field name=\"label\" col=\"1\"><helper type=\"lookup\" lookup=\"l\" when=\"afterread\"/></field>",
              "<lookups><lookup name=\"l\" valutype=\"x\" valuetype=\"string\">\n<entry key=\"a\" vlaue=\"b\" "
              "value=\"b\"/></lookup></lookups><filter type=\"csv\" delim=\";\"/>"),
       "2: attribut inconnu valutype sur <lookup>, ignoré (valuetype ?)\n"
       "3: attribut inconnu vlaue sur <entry>, ignoré (value ?)\n"},
      {"on a zone", "<f><filter type=\"csv\" delim=\";\"/><zones>\n<zone name=\"z\" level=\"sales\" col=\"1\" "
                    "parnet=\"y\">" + kLabel + "<newrec><condition type=\"always\"/></newrec></zone></zones></f>",
       "2: attribut inconnu parnet sur <zone>, ignoré (parent ?)\n"},
      {"on a helper",
       Filter("<field name=\"label\" col=\"1\"><helper type=\"lowercase\" when=\"afterread\" wehn=\"x\"/></field>"),
       "4: attribut inconnu wehn sur <helper>, ignoré (when ?)\n"},
      {"on a newrec and a condition",
       "<f><filter type=\"csv\" delim=\";\"/><zones><zone name=\"z\" level=\"sales\" col=\"1\">" + kLabel +
           "\n<newrec operater=\"or\"><condition type=\"always\" feld=\"label\"/></newrec></zone></zones></f>",
       "2: attribut inconnu operater sur <newrec>, ignoré (operator ?)\n"
       "2: attribut inconnu feld sur <condition>, ignoré (field ?)\n"},
      {"on an onpost, which has none",
       Filter(kLabel + "<onpost language=\"pascal\">begin end.</onpost>"),
       "4: attribut inconnu language sur <onpost>, ignoré\n"},
      // Children the loader skips.
      {"unknown element in a field and in an entry",
       Filter("<field name=\"label\" col=\"1\">\n<note/></field>",
              "<lookups><lookup name=\"l\" valuetype=\"string\"><entry key=\"a\" value=\"b\">\n<x/></entry>"
              "</lookup></lookups><filter type=\"csv\" delim=\";\"/>"),
       "2: le lookup l n'est utilisé par aucun helper\n"
       "3: élément inconnu <x> dans <entry>, ignoré\n"
       "6: élément inconnu <note> dans <field>, ignoré\n"},
      {"known element misplaced at the root, unknown one allowed there",
       "<f>\n<filter type=\"csv\" delim=\";\"/>\n<zone name=\"lost\"/>\n<notes><zone/></notes>\n<zones><zone name=\"z\" "
       "level=\"sales\" col=\"1\">" + kLabel + "<newrec><condition type=\"always\"/></newrec></zone></zones></f>",
       "3: élément <zone> à une place où il n'est pas lu (dans <f>), ignoré\n"},
      {"nothing is said inside an element that is not read",
       Filter(kLabel + "\n<extra><field bogus=\"1\"/><helper/></extra>"),
       "5: élément inconnu <extra> dans <zone>, ignoré\n"},
      // The field's attributes that count only together with another one.
      {"isactiveregex without isactivecol", Filter("<field name=\"label\" col=\"1\" isactiveregex=\"a\"/>"),
       "4: champ z.label : isactiveregex sans isactivecol, ignoré\n"},
      {"checkregex of a change check", Filter("<field name=\"label\" col=\"1\" checktype=\"change\" checkregex=\"a\"/>"),
       "4: champ z.label : checkregex sans checktype=\"regex\", ignoré\n"},
      {"check type neither regex nor change", Filter("<field name=\"label\" col=\"1\" checktype=\"rgx\"/>"),
       "4: champ z.label : checktype=\"rgx\" n'est ni regex ni change, aucun contrôle n'est fait\n"},
      {"onfail without checktype", Filter("<field name=\"label\" col=\"1\" onfail=\"null\"/>"),
       "4: champ z.label : onfail sans checktype, ignoré\n"},
      {"codetype without keytype", Filter("<field name=\"label\" col=\"1\" codetype=\"x\"/>"),
       "4: champ z.label : codetype sans keytype, ignoré\n"},
      {"flags written as words", Filter("<field name=\"label\" col=\"1\" sticky=\"oui\" optional=\"false\" readasstring=\"x\"/>"),
       "4: champ z.label : readasstring=\"x\" vaut faux : écrire 1 (vrai) ou 0 (faux)\n"
       "4: champ z.label : sticky=\"oui\" vaut faux : écrire 1\n"
       "4: champ z.label : optional=\"false\" vaut faux : écrire 0\n"},
      {"pattern the engine refuses", Filter("<field name=\"label\" col=\"1\" checktype=\"regex\" checkregex=\"a(\"/>"),
       "4: champ z.label, checkregex : Expression régulière incorrecte \"a(\" : parenthèse fermante manquante "
       "(position 3)\n"},
      {"split count that is no number",
       Filter("<field name=\"label\" col=\"1\"><helper type=\"split\" splitchars=\",\" count=\"deux\" "
              "when=\"afterread\"/></field>"),
       "4: champ z.label : helper split count=\"deux\" n'est pas un nombre : il se lit 0, le helper donne toujours "
       "un texte vide\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Findings(c.filter), c.findings);
  }
}

TEST(FilterCheck, AnAnalysisAddsItsUndeclaredAndMissingFields) {
  const AnalysisDeclarations totals{"tous-labels", {{"sales", "label", true}, {"sales", "amount", true}}};
  EXPECT_EQ(Findings(Filter(kLabel + "\n<field name=\"artist\" col=\"2\"/>"), &totals),
            "3: aucune zone de niveau sales ne lit le champ amount, dont tous-labels a besoin\n"
            "5: champ z.artist : tous-labels ne déclare pas le champ artist, l'analyse refusera ce filtre\n");
}

// The loader's option of declaring what the filter names: fields met in a sheet switch zone ahead of
// the zone that reads them take that zone's level; with only the analysis's levels, a zone of
// another level fails as it would in the analysis.
TEST(FilterCheck, UndeclaredNamesAreDeclaredAsTheLoaderMeetsThem) {
  const std::string filter =
      "<f><filter type=\"csv\" delim=\";\"/><zones>"
      "<zone name=\"switch\" level=\"none\" type=\"sheetswitch\" col=\"1\"><field name=\"Label\" col=\"1\"/>"
      "<newrec><condition type=\"always\"/></newrec></zone>"
      "<zone name=\"z\" level=\"sales\" col=\"1\"><field name=\"label\" col=\"1\"/><field name=\"note\" col=\"2\"/>"
      "<newrec><condition type=\"always\"/></newrec></zone></zones></f>";
  TImporter all;
  all.SetUndeclaredNames(UndeclaredNames::DeclareLevelsAndFields);
  testing::LoadXml(all, filter);
  ASSERT_EQ(all.GetFieldDefs().size(), 2U);
  for (const auto& def : all.GetFieldDefs()) {
    EXPECT_EQ(def->flevel->fname, "sales");
    EXPECT_EQ(def->ftype, iftString);
  }

  TImporter fieldsOnly;
  fieldsOnly.SetUndeclaredNames(UndeclaredNames::DeclareFields);
  EXPECT_EQ(testing::LoadFailure(fieldsOnly, filter), "Niveau incorrect pour la zone z : sales");

  TImporter refusing;
  EXPECT_EQ(testing::LoadFailure(refusing, filter), "Champ label inconnu (zone switch)");
}

}  // namespace
}  // namespace quarvel::importer

// The zones section of a filter file: zones, fields, helpers, newrec conditions and post scripts.

#include <gtest/gtest.h>

#include <string>

#include "filter_test_support.h"
#include "importer/importer.h"
#include "importer/value.h"

namespace quarvel::importer {
namespace {

using testing::DeclaredImporter;
using testing::kNewrec;
using testing::LoadFailure;
using testing::LoadXml;
using testing::TempFile;
using testing::ZonesDocument;

// A zone of level sales named Z holding `children` and the newrec every zone needs.
std::string SalesZone(const std::string& children, const std::string& attributes = "") {
  // The attributes go after the level, with a space before them. The newrec comes after the
  // children, so any field among the children is declared before the conditions that could name
  // it.
  return "<zone name=\"Z\" level=\"sales\" " + attributes + ">" + children + std::string(kNewrec) + "</zone>";
}

struct FailureCase {
  std::string name;
  std::string zones;  // content of the zones element
  std::string message;
};

// Each case gets a fresh DeclaredImporter and has its zones text wrapped by ZonesDocument, so no
// case sees the zones or fields of another.
void ExpectFailures(const FailureCase* begin, const FailureCase* end) {
  for (const FailureCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    DeclaredImporter d;
    EXPECT_EQ(LoadFailure(d.importer, ZonesDocument(c->zones)), c->message);
  }
}

// Deduces N from the array, so a test passes its case table whole.
template <std::size_t N>
void ExpectFailures(const FailureCase (&cases)[N]) {
  ExpectFailures(cases, cases + N);
}

// ---- zones -------------------------------------------------------------------------------------

TEST(Zones, AZoneIsBoundToItsLevelWithItsColumnsAndParent) {
  DeclaredImporter d;
  // The head zone shows the column forms: col C reads as start 3, and isactivecol 2,3 as start 2
  // with length 3. The second zone has no name and col auto; its own ghregex serves the auto
  // column, which gives start -1. Its parent head resolves to the first zone.
  LoadXml(d.importer, ZonesDocument(std::string(R"(
      <zone name="head" level="sales" col="C" ghregex="^Label$" isactivecol="2,3" isactiveregex="^X">)") +
                                    std::string(kNewrec) + R"(</zone>
      <zone level="sales" col="auto" ghregex="Artiste" parent="head">)" +
                                    std::string(kNewrec) + "</zone>"));
  const auto& zones = d.importer.GetZones();
  ASSERT_EQ(zones.size(), 2u);
  const TImpZone& head = *zones[0];
  EXPECT_EQ(head.fname, "head");
  EXPECT_EQ(head.fLevel, d.sales);
  EXPECT_EQ(head.fCol, "C");
  EXPECT_EQ(head.fStart, 3);
  EXPECT_EQ(head.fghregex, "^Label$");
  EXPECT_EQ(head.fIsActiveCol, "2,3");
  EXPECT_EQ(head.fIsActiveStart, 2);
  EXPECT_EQ(head.fIsActiveLength, 3);
  EXPECT_EQ(head.fIsActiveRegex, "^X");
  EXPECT_EQ(head.fParent, nullptr);
  // The head zone has no type attribute and a level other than none, yet its zone type reads as
  // ztSheetSwitch.
  EXPECT_EQ(head.fZoneType, ztSheetSwitch);
  EXPECT_TRUE(head.fHelpers.empty());
  EXPECT_EQ(head.Prog, nullptr);
  const TImpZone& second = *zones[1];
  EXPECT_EQ(second.fname, "*noname*");
  EXPECT_EQ(second.fStart, -1);
  EXPECT_EQ(second.fParent, &head);
  // Only a level that owns a zone is flagged. sales is flagged; the other declared level is not,
  // and neither is the first level, which a zone of level none takes in a later test.
  EXPECT_TRUE(d.sales->AtLeastOneZoneForThisLevel);
  EXPECT_FALSE(d.other->AtLeastOneZoneForThisLevel);
  EXPECT_FALSE(d.importer.GetLevels()[0]->AtLeastOneZoneForThisLevel);
}

TEST(Zones, ZoneAttributesThatAreNotReadOrEmptyLeaveTheDefaults) {
  DeclaredImporter d;
  // Empty col and isactivecol leave start 0. isactiveregexx is an attribute the loader does not
  // know, and the load passes over it.
  LoadXml(d.importer, ZonesDocument(R"(<zone name="Z" level="sales" type="whatever" col="" isactivecol=""
      isactiveregex="" isactiveregexx="1">)" +
                                    std::string(kNewrec) + R"(</zone>
      <zone name="Y" level="sales" isactiveregex="^A" col="5,4">)" +
                                    std::string(kNewrec) + "</zone>"));
  const TImpZone& z = *d.importer.GetZones()[0];
  EXPECT_EQ(z.fStart, 0);
  EXPECT_EQ(z.fCol, "");
  EXPECT_EQ(z.fIsActiveStart, 0);
  EXPECT_EQ(z.fIsActiveRegex, "");
  const TImpZone& y = *d.importer.GetZones()[1];
  EXPECT_EQ(y.fIsActiveRegex, "") << "isactiveregex without isactivecol is not read";
  EXPECT_EQ(y.fStart, 0) << "a,n is not a form of a zone's col";
  // The text 5,4 is still kept in fCol, though it gives no start.
  EXPECT_EQ(y.fCol, "5,4");
}

TEST(Zones, ZonesOfTheLevelNoneSwitchSheetsAndMayHoldFieldsOfAnyLevel) {
  DeclaredImporter d;
  // A zone of level none holds label of level sales and REMARK of another level. The same REMARK
  // in a sales zone fails with a wrong-level fault in the field faults below. Names are kept in
  // lower case.
  LoadXml(d.importer, ZonesDocument(R"(<zone name="S" level="none" type="sheetswitch">
      <field name="label" col="A"/><field name="REMARK" col="B"/>)" +
                                    std::string(kNewrec) + "</zone>"));
  const TImpZone& zone = *d.importer.GetZones()[0];
  // Level none is the first entry of the importer's levels.
  EXPECT_EQ(zone.fLevel, d.importer.GetLevels()[0].get());
  EXPECT_EQ(zone.fZoneType, ztSheetSwitch);
  ASSERT_EQ(zone.fFields.size(), 2u);
  EXPECT_EQ(zone.fFields[1]->fFieldDef->fname, "remark");
  EXPECT_TRUE(d.importer.GetLevels()[0]->AtLeastOneZoneForThisLevel);
}

TEST(Zones, AParentIsTheFirstEarlierZoneOfThatName) {
  DeclaredImporter d;
  // The second Z names its own name: the earlier Z is its parent, never itself.
  LoadXml(d.importer,
          ZonesDocument(SalesZone("") + SalesZone("", "parent=\"Z\"") +
                        "<zone name=\"W\" level=\"sales\" parent=\"Z\">" + std::string(kNewrec) + "</zone>"));
  const auto& zones = d.importer.GetZones();
  ASSERT_EQ(zones.size(), 3u);
  EXPECT_EQ(zones[1]->fParent, zones[0].get());
  // W names Z too and gets the first Z, not the second, which is the last earlier zone of that
  // name.
  EXPECT_EQ(zones[2]->fParent, zones[0].get());
}

TEST(Zones, FaultsAreReportedInTheOrderOfTheChecks) {
  const std::string nr(kNewrec);
  // Several rows carry a second fault that a later check would catch, such as col=-1 with no
  // level, or parent=nowhere with a bad isactivecol. The message shows which check runs first:
  // level present, level known with its case, type for level none, col, isactivecol,
  // isactiveregex, parent, and the newrec condition last. The dash and comma faults of isactivecol
  // share the wording of col's.
  const FailureCase cases[] = {
      {"no level", R"(<zone name="Z" col="-1"/>)", "Zone sans attribut \"level\" : Z"},
      {"no level and no name", R"(<zone/>)", "Zone sans attribut \"level\" : *noname*"},
      {"unknown level, compared with case", R"(<zone name="Z" level="Sales" col="-1"/>)",
       "Niveau incorrect pour la zone Z : Sales"},
      {"level none without type", R"(<zone name="S" level="none" col="-1"/>)", "Manque le \"type\" pour la zone 0 S"},
      {"level none with a type in other case", R"(<zone name="S" level="none" type="SheetSwitch" col="-1"/>)",
       "Type de zone \"SheetSwitch\" inconnu, zone S"},
      {"auto col without ghregex", R"(<zone name="Z" level="sales" col="auto" isactivecol="auto"/>)",
       "\"ghregex\" obligatoire pour col=\"auto\", zone Z"},
      {"col with a leading dash", R"(<zone name="Z" level="sales" col="-3"/>)",
       "\"col\" ne peut pas commencer par un tiret \"-\", zone Z"},
      {"col with a plus", R"(<zone name="Z" level="sales" col="+2" isactivecol="auto"/>)",
       "Une zone ne peut pas avoir un \"col\" commençant par \"+\" (zone Z)"},
      {"isactivecol auto", R"(<zone name="Z" level="sales" ghregex="x" isactivecol="auto" isactiveregex="x"/>)",
       "IsActiveCol ne peut pas être \"auto\", zone Z"},
      {"isactivecol with a leading dash", R"(<zone name="Z" level="sales" isactivecol="-1" isactiveregex="x"/>)",
       "\"col\" ne peut pas commencer par un tiret \"-\", zone Z"},
      {"isactivecol with a leading comma", R"(<zone name="Z" level="sales" isactivecol=",1" isactiveregex="x"/>)",
       "\"col\" ne peut pas commencer par une virgule, zone Z"},
      {"isactivecol with a plus", R"(<zone name="Z" level="sales" isactivecol="+1" parent="nowhere"/>)",
       "IsActiveCol ne peut pas commencer par un \"+\", zone Z"},
      {"isactivecol without isactiveregex", R"(<zone name="Z" level="sales" isactivecol="3" parent="nowhere"/>)",
       "Il manque isactiveregex=\"\" pour la zone Z"},
      {"empty isactivecol still needs isactiveregex", R"(<zone name="Z" level="sales" isactivecol=""/>)",
       "Il manque isactiveregex=\"\" pour la zone Z"},
      {"parent declared later",
       R"(<zone name="A" level="sales" parent="B">)" + nr + R"(</zone><zone name="B" level="sales">)" + nr + "</zone>",
       "parent non trouvée pour la zone A"},
      {"parent naming the zone itself", R"(<zone name="A" level="sales" parent="A"><field/></zone>)",
       "cycle de zones parentes : A → A"},
      {"two zones naming each other",
       R"(<zone name="A" level="sales" parent="B">)" + nr + R"(</zone><zone name="B" level="sales" parent="A">)" + nr +
           "</zone>",
       "cycle de zones parentes : A → B → A"},
      {"parents that run into a cycle further on, in another zones element",
       R"(<zone name="A" level="sales" parent="B">)" + nr + R"(</zone><zone name="B" level="sales" parent="C">)" +
           nr + R"(</zone></zones><zones><zone name="C" level="sales" parent="B">)" + nr + "</zone>",
       "cycle de zones parentes : B → C → B"},
      {"a parent named later that leads to an earlier zone is not a cycle",
       R"(<zone name="R" level="sales">)" + nr + R"(</zone><zone name="A" level="sales" parent="B">)" + nr +
           R"(</zone><zone name="B" level="sales" parent="R">)" + nr + "</zone>",
       "parent non trouvée pour la zone A"},
      {"no newrec condition", R"(<zone name="Z" level="sales"><field name="label" col="1"/><newrec/></zone>)",
       "Il manque une newrec condition pour la zone Z"},
      {"no newrec condition in a zone of level none", R"(<zone name="S" level="none" type="sheetswitch"/>)",
       "Il manque une newrec condition pour la zone S"},
  };
  // In the parent rows, a chain of parent names that loops is a cycle even when the names come
  // later or sit in another zones element. The message lists the loop from the zone where it
  // starts, B → C → B rather than from A. A chain with no loop still fails when a zone names a
  // parent declared after it. The self-parent row also holds a nameless field, and the cycle is
  // reported first.
  ExpectFailures(cases);
}

TEST(Zones, AFailedLoadKeepsWhatWasAppendedBeforeTheFault) {
  DeclaredImporter d;
  EXPECT_EQ(LoadFailure(d.importer, ZonesDocument(SalesZone(R"(<field name="label" col="A"/>)") +
                                                  R"(<zone name="bad" level="sales"><field name="qte" col="B"/>
                                                     <field name="amount"/></zone>)")),
            "Il manque \"col=...\" zone bad, champ amount");
  // The second zone and both its fields were appended before the missing col of amount ended the
  // load. So the importer holds two zones and three zone fields, and the last zone field is the
  // same object as that zone's second field.
  const auto& zones = d.importer.GetZones();
  ASSERT_EQ(zones.size(), 2u);
  ASSERT_EQ(zones[1]->fFields.size(), 2u);
  ASSERT_EQ(d.importer.ZoneFields.size(), 3u);
  EXPECT_EQ(d.importer.ZoneFields[2].get(), zones[1]->fFields[1]);
  EXPECT_EQ(zones[1]->fFields[1]->fFieldDef->fname, "amount");
}

TEST(Zones, ASecondLoadAppendsToTheFirst) {
  DeclaredImporter d;
  LoadXml(d.importer, ZonesDocument(SalesZone(R"(<field name="label" col="A"/>)")));
  LoadXml(d.importer, "<f><lookups><lookup name=\"t\" valuetype=\"string\"/></lookups><zones>" +
                          SalesZone(R"(<field name="qte" col="B"/>)") + "</zones></f>");
  // A second LoadFilter appends zones, zone fields and lookup tables to those of the first rather
  // than starting over.
  EXPECT_EQ(d.importer.GetZones().size(), 2u);
  EXPECT_EQ(d.importer.ZoneFields.size(), 2u);
  EXPECT_EQ(d.importer.GetLookupTables().size(), 1u);
}

// ---- fields ------------------------------------------------------------------------------------

TEST(Fields, AFieldIsBoundToItsDefinitionAndListedInItsZoneAndTheImporter) {
  DeclaredImporter d;
  // Label binds to the first definition, label, whatever its case. The range 5-9 gives start 5 and
  // length 5, both ends counted. A col starting with + keeps its text and leaves start 0.
  // ZoneFields lists the fields of both zones in document order.
  LoadXml(d.importer, ZonesDocument(SalesZone(R"(<field name="Label" col="C"/><field name="amount" col="5-9"/>)") +
                                    SalesZone(R"(<field name="qte" col="+2"/>)")));
  const auto& zones = d.importer.GetZones();
  ASSERT_EQ(d.importer.ZoneFields.size(), 3u);
  ASSERT_EQ(zones[0]->fFields.size(), 2u);
  const TImpZoneField& label = *zones[0]->fFields[0];
  EXPECT_EQ(&label, d.importer.ZoneFields[0].get());
  EXPECT_EQ(label.fFieldDef, d.importer.GetFieldDefs()[0].get());
  EXPECT_EQ(label.fZone, zones[0].get());
  EXPECT_EQ(label.fOriginalStart, 3);
  const TImpZoneField& amount = *zones[0]->fFields[1];
  EXPECT_EQ(amount.fOriginalStart, 5);
  EXPECT_EQ(amount.fLength, 5);
  EXPECT_EQ(amount.fCol, "5-9");
  const TImpZoneField& qte = *d.importer.ZoneFields[2];
  EXPECT_EQ(qte.fZone, zones[1].get());
  EXPECT_EQ(qte.fOriginalStart, 0);
  EXPECT_EQ(qte.fCol, "+2");
}

TEST(Fields, AMinimalFieldHasTheDefaults) {
  DeclaredImporter d;
  LoadXml(d.importer, ZonesDocument(SalesZone(R"(<field name="qte" col=""/>)")));
  // An empty col is accepted and reads as start 0, while a missing col is a fault in the field
  // faults below. Every other absent attribute leaves its default.
  const TImpZoneField& f = *d.importer.ZoneFields[0];
  EXPECT_EQ(f.fOriginalStart, 0);
  EXPECT_EQ(f.fLength, 0);
  EXPECT_EQ(f.fCol, "");
  EXPECT_EQ(f.fghregex, "");
  EXPECT_TRUE(IsNull(f.forcedvalue));
  EXPECT_TRUE(IsNull(f.defaultvalue));
  EXPECT_EQ(f.fOnFail, faNull);
  EXPECT_EQ(f.fCheckType, ctNone);
  EXPECT_FALSE(f.fIsSticky);
  EXPECT_FALSE(f.Optional);
  EXPECT_FALSE(f.ReadAsString);
  EXPECT_EQ(f.fIsActiveStart, 0);
  EXPECT_EQ(f.fIsActiveRegex, "");
  EXPECT_TRUE(f.fHelpers.empty());
}

TEST(Fields, ActivityCellsAndAutoColumnsNeedTheFieldsOwnGhregex) {
  DeclaredImporter d;
  // Here ghregex is on the field itself. col auto and isactivecol auto both read as start -1, and
  // isactivecol 1-4 as start 1 with length 4.
  LoadXml(d.importer, ZonesDocument(SalesZone(
                          R"(<field name="label" col="auto" ghregex="^Label" isactivecol="auto" isactiveregex="."/>
                             <field name="artist" col="D" isactivecol="1-4" isactiveregex="^ART"/>)")));
  const TImpZoneField& label = *d.importer.ZoneFields[0];
  EXPECT_EQ(label.fghregex, "^Label");
  EXPECT_EQ(label.fOriginalStart, -1);
  EXPECT_EQ(label.fIsActiveStart, -1);
  EXPECT_EQ(label.fIsActiveRegex, ".");
  const TImpZoneField& artist = *d.importer.ZoneFields[1];
  EXPECT_EQ(artist.fIsActiveCol, "1-4");
  EXPECT_EQ(artist.fIsActiveStart, 1);
  EXPECT_EQ(artist.fIsActiveLength, 4);
  EXPECT_EQ(artist.fIsActiveRegex, "^ART");
  // The zone's ghregex does not serve a field.
  DeclaredImporter other;
  EXPECT_EQ(
      LoadFailure(other.importer, ZonesDocument(SalesZone(R"(<field name="label" col="auto"/>)", "ghregex=\"x\""))),
      "\"ghregex\" obligatoire pour col=\"auto\", zone Z.label");
}

TEST(Fields, FlagsAreTrueForAnIntegerAboveZero) {
  struct Case {
    std::string text;
    bool expected;
  };
  // A flag is true when its text reads as an integer above zero. A leading space and a $ prefix
  // are accepted, a trailing space is not, and a word such as true reads as false.
  const Case cases[] = {{"1", true},   {"2", true},     {" 3", true}, {"$1", true}, {"0", false},
                        {"-1", false}, {"true", false}, {"", false},  {"1 ", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DeclaredImporter d;
    // The same text is given to all three flags, so each row checks them together.
    LoadXml(d.importer, ZonesDocument(SalesZone("<field name=\"label\" col=\"A\" readasstring=\"" + c.text +
                                                "\" sticky=\"" + c.text + "\" optional=\"" + c.text + "\"/>")));
    const TImpZoneField& f = *d.importer.ZoneFields[0];
    EXPECT_EQ(f.ReadAsString, c.expected);
    EXPECT_EQ(f.fIsSticky, c.expected);
    EXPECT_EQ(f.Optional, c.expected);
  }
}

TEST(Fields, ForcedAndDefaultValuesTakeTheFieldsType) {
  struct Case {
    std::string name;
    std::string field;
    TypedValue forced;
    TypedValue byDefault;
  };
  // As the expected values show, each value is converted by the type of its field's definition:
  // label is a string, qte an integer, amount a float, paid a boolean, day a date, and nothing has
  // type null. An empty string stays an empty string, not null. readasstring keeps qte's values as
  // text. An unreadable float or a date in an unknown layout gives null without ending the load.
  // oui reads as true and 1 as false, as in the boolean lookups.
  const Case cases[] = {
      {"string", R"(name="label" forcedvalue="Sony" defaultvalue="")", std::string("Sony"), std::string("")},
      {"integer", R"(name="qte" forcedvalue="12" defaultvalue="-3")", std::int64_t{12}, std::int64_t{-3}},
      {"integer read as string stays text", R"(name="qte" readasstring="1" forcedvalue="12" defaultvalue="abc")",
       std::string("12"), std::string("abc")},
      {"float with a decimal comma, unreadable float", R"(name="amount" forcedvalue="1,5" defaultvalue="x")", 1.5,
       TypedValue{}},
      {"boolean", R"(name="paid" forcedvalue="oui" defaultvalue="1")", true, false},
      {"date converted like lookup entries", R"(name="day" forcedvalue="2015-01-31" defaultvalue="20150201")",
       EncodeDate(2015, 1, 31), EncodeDate(2015, 2, 1)},
      {"date in no layout", R"(name="day" forcedvalue="31.01.2015")", TypedValue{}, TypedValue{}},
      {"a field of type null holds no value", R"(name="nothing" forcedvalue="1" defaultvalue="x")", TypedValue{},
       TypedValue{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeclaredImporter d;
    // No name attribute is written here; each row supplies the name together with its values.
    LoadXml(d.importer, ZonesDocument(SalesZone("<field col=\"A\" " + c.field + "/>")));
    const TImpZoneField& f = *d.importer.ZoneFields[0];
    EXPECT_EQ(f.forcedvalue, c.forced);
    EXPECT_EQ(f.defaultvalue, c.byDefault);
  }
}

TEST(Fields, ValuesThatCannotBeConvertedEndTheLoadWithTheConversionError) {
  struct Case {
    std::string name;
    std::string field;
    std::string message;
  };
  // Integer text with letters or a decimal point, and an impossible date, end the load. The error
  // escapes as EConvertError, as with lookup entries.
  const Case cases[] = {
      {"integer forced value", R"(name="qte" forcedvalue="abc")", "'abc' n'est pas une valeur entière correcte"},
      {"integer default value", R"(name="qte" defaultvalue="1.5")", "'1.5' n'est pas une valeur entière correcte"},
      {"impossible date", R"(name="day" defaultvalue="2015-02-30")", "Argument incorrect pour l'encodage de date"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeclaredImporter d;
    const TempFile file(ZonesDocument(SalesZone("<field col=\"A\" " + c.field + "/>")));
    try {
      d.importer.LoadFilter(file.path());
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(Fields, KeyTypeAndCodeTypeGoToTheSharedDefinitionAndTheLastFieldDecides) {
  DeclaredImporter d;
  // keytype and codetype are kept on the field definition that both label fields share. The second
  // label field's fallback replaces primary, while isrc stays because that field gives no
  // codetype.
  LoadXml(d.importer, ZonesDocument(SalesZone(R"(<field name="label" col="A" keytype="primary" codetype="isrc"/>
                                                 <field name="artist" col="B" codetype="ignored"/>)") +
                                    SalesZone(R"(<field name="label" col="A" keytype="fallback"/>
                                                 <field name="amount" col="C" keytype="unique" codetype=""/>)")));
  const auto& defs = d.importer.GetFieldDefs();
  EXPECT_EQ(defs[0]->KeyType, ktFallback);
  EXPECT_EQ(defs[0]->fCodeType, "isrc");
  EXPECT_EQ(defs[1]->KeyType, ktNone);
  EXPECT_EQ(defs[1]->fCodeType, "");
  EXPECT_EQ(defs[2]->KeyType, ktUnique);
}

TEST(Fields, ChecksAndFailActions) {
  struct Case {
    std::string name;
    std::string attributes;
    impCheckType check;
    std::string checkRegex;
    impFailAction onFail;
    std::string message;
  };
  // The rows show which attributes are read. checkregex is read only for a regex check. onfail is
  // read whenever checktype is given, even an unknown one like Regex with its capital.
  // onfailmessage is read only with fatalerror. An unknown check type selects none, and the load
  // goes on.
  const Case cases[] = {
      {"regex check", R"(checktype="regex" checkregex="^\d+$" onfail="ignorerec")", ctRegex, R"(^\d+$)", faIgnoreRec,
       ""},
      {"change check reads no checkregex", R"(checktype="change" checkregex="x" onfail="ignoretab")", ctChange, "",
       faIgnoreTab, ""},
      {"unknown check type selects none but reads onfail", R"(checktype="Regex" onfail="empty")", ctNone, "", faEmpty,
       ""},
      {"onfail without checktype is not read", R"(onfail="bogus" onfailmessage="m")", ctNone, "", faNull, ""},
      {"message with a fatal error", R"(checktype="change" onfail="fatalerror" onfailmessage="Ligne %d")", ctChange, "",
       faFatalError, "Ligne %d"},
      {"message with another action is not read", R"(checktype="change" onfail="null" onfailmessage="m")", ctChange, "",
       faNull, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeclaredImporter d;
    LoadXml(d.importer, ZonesDocument(SalesZone("<field name=\"qte\" col=\"A\" " + c.attributes + "/>")));
    const TImpZoneField& f = *d.importer.ZoneFields[0];
    EXPECT_EQ(f.fCheckType, c.check);
    EXPECT_EQ(f.fCheckRegex, c.checkRegex);
    EXPECT_EQ(f.fOnFail, c.onFail);
    EXPECT_EQ(f.fOnFailMessage, c.message);
  }
}

TEST(Fields, FaultsAreReportedInTheOrderOfTheChecks) {
  // Each row again carries faults for later checks, such as col=-1 on the nameless field,
  // isactivecol=-1 with no col, or a bogus onfail with a missing checkregex. The message shows the
  // order: name, level of the definition, known name, col present, col forms, isactivecol forms,
  // isactiveregex, keytype, checkregex, onfail, then helpers. A missing col is a fault, while
  // col="" elsewhere is not.
  const FailureCase cases[] = {
      {"no name", SalesZone(R"(<field col="-1" isactivecol="+"/>)"), "Champ sans nom dans la zone Z"},
      {"definition of another level", SalesZone(R"(<field name="Remark"/>)"),
       "Niveau incorrect pour le champ remark dans la zone Z"},
      {"unknown name is shown lowered", SalesZone(R"(<field name="Montant"/>)"), "Champ montant inconnu (zone Z)"},
      {"no col", SalesZone(R"(<field name="LABEL" isactivecol="-1"/>)"), "Il manque \"col=...\" zone Z, champ label"},
      {"auto col without ghregex", SalesZone(R"(<field name="qte" col="auto" isactivecol="-1"/>)"),
       "\"ghregex\" obligatoire pour col=\"auto\", zone Z.qte"},
      {"col with a leading dash", SalesZone(R"(<field name="qte" col="-4"/>)"),
       "\"col\" ne peut pas commencer par un tiret \"-\", champ Z.qte"},
      {"col with a leading comma", SalesZone(R"(<field name="qte" col=",4"/>)"),
       "\"col\" ne peut pas commencer par une virgule, champ Z.qte"},
      {"col that is only a plus", SalesZone(R"(<field name="qte" col="+"/>)"),
       "\"col\" commençant par \"+\" doit être suivi d'un nombre, champ Z.qte"},
      {"auto isactivecol without ghregex", SalesZone(R"(<field name="qte" col="1" isactivecol="auto"/>)"),
       "\"ghregex\" obligatoire pour col=\"auto\", zone Z, champ qte"},
      {"isactivecol with a leading dash", SalesZone(R"(<field name="qte" col="1" isactivecol="-2"/>)"),
       "\"isactivecol\" ne peut pas commencer par un tiret \"-\", champ Z.qte"},
      {"isactivecol with a leading comma", SalesZone(R"(<field name="qte" col="1" isactivecol=",2"/>)"),
       "\"col\" ne peut pas commencer par une virgule, champ Z.qte"},
      {"isactivecol with a plus", SalesZone(R"(<field name="qte" col="1" isactivecol="+2" isactiveregex="x"/>)"),
       "IsActiveCol ne peut pas commencer par un \"+\", champ Z.qte"},
      {"isactivecol without isactiveregex", SalesZone(R"(<field name="qte" col="1" isactivecol="" forcedvalue="x"/>)"),
       "Il manque isactiveregex=\"\", champ Z.qte"},
      {"unknown keytype, compared exactly",
       SalesZone(R"(<field name="qte" col="1" keytype="Primary" checktype="regex"/>)"),
       "Invalid KeyType \"Primary\" (valid are \"primary\", \"unique\" and \"fallback\") : Z.qte"},
      {"regex check without checkregex", SalesZone(R"(<field name="qte" col="1" checktype="regex" onfail="bogus"/>)"),
       "Il manque \"checkregex\" pour le champ Z.qte"},
      {"unknown onfail", SalesZone(R"(<field name="qte" col="1" checktype="change" onfail="Null"/>)"),
       "OnFail : action iconnue Null, champ Z.qte"},
      {"a field fault comes before a later helper's",
       SalesZone(R"(<field name="qte" col="1" checktype="change" onfail="x"><helper/></field>)"),
       "OnFail : action iconnue x, champ Z.qte"},
  };
  ExpectFailures(cases);
}

// ---- helpers -----------------------------------------------------------------------------------

TEST(Helpers, EachTypeReadsTheAttributesItNeeds) {
  DeclaredImporter d;
  // The helpers cover every type and when, and each type reads only its own attributes, so find on
  // lowercase and else on regex stay empty. The lookups element follows zones, yet the lookup
  // helper finds labels; of the two tables with that name it takes the first. when=never gives
  // hwNone and count=abc gives 0, with no fault. The helper placed straight in the zone, after the
  // newrec, is skipped.
  LoadXml(d.importer, R"xml(<f><zones><zone name="Z" level="sales"><field name="label" col="A">
        <helper type="lowercase" when="afterread" find="ignored"/>
        <helper type="uppercase" when="beforepost"/>
        <helper type="round2" when="afterheaderread"/>
        <helper type="round8" when="beforecheckactive"/>
        <helper type="eval" when="userdefined"/>
        <helper type="regex" find="^(\d+)" replace="$1" else="ignored" when="afterread"/>
        <helper type="regexeval" find="a" replace="b" when="afterread"/>
        <helper type="regexelse" find="a" replace="b" else="c" when="afterread"/>
        <helper type="userdefined" udname="mine" when="afterread"/>
        <helper type="lookup" lookup="labels" when="afterread"/>
        <helper type="split" splitchars=";," count="2" when="afterread"/>
        <helper type="split" splitchars="" count="abc" when="never"/>
      </field>)xml" + std::string(kNewrec) +
                          R"(<helper type="lowercase" when="afterread"/></zone></zones>
      <lookups><lookup name="labels" valuetype="string"/><lookup name="labels" valuetype="integer"/></lookups></f>)");
  const auto& helpers = d.importer.ZoneFields[0]->fHelpers;
  ASSERT_EQ(helpers.size(), 12u);
  const impHelpersType types[] = {htLower,     htUpper,     htRound2,      htRound8, htEval,  htRegex,
                                  htRegexEval, htRegexElse, htUserDefined, htLookup, htSplit, htSplit};
  const impHelpersWhen whens[] = {hwAfterRead,   hwBeforePost, hwAfterHeaderRead, hwBeforeCheckActive,
                                  hwUserDefined, hwAfterRead,  hwAfterRead,       hwAfterRead,
                                  hwAfterRead,   hwAfterRead,  hwAfterRead,       hwNone};
  for (std::size_t i = 0; i < helpers.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(helpers[i]->fType, types[i]);
    EXPECT_EQ(helpers[i]->fWhen, whens[i]);
  }
  EXPECT_EQ(helpers[0]->fFind, "");
  EXPECT_EQ(helpers[5]->fFind, R"(^(\d+))");
  EXPECT_EQ(helpers[5]->fReplace, "$1");
  EXPECT_EQ(helpers[5]->fReplaceElse, "");
  EXPECT_EQ(helpers[7]->fReplaceElse, "c");
  EXPECT_EQ(helpers[8]->fUDName, "mine");
  EXPECT_EQ(helpers[9]->fLookup, d.importer.GetLookupTables()[0].get()) << "the first table of that name";
  EXPECT_EQ(helpers[10]->fSplitChars, ";,");
  EXPECT_EQ(helpers[10]->fSplitCount, 2);
  EXPECT_EQ(helpers[11]->fSplitCount, 0);
  EXPECT_TRUE(d.importer.GetZones()[0]->fHelpers.empty()) << "a helper directly in a zone is skipped";
}

TEST(Helpers, FaultsAreReportedInTheOrderOfTheChecks) {
  const auto field = [](const std::string& helper) {
    return SalesZone("<field name=\"Label\" col=\"A\">" + helper + "</field>");
  };
  // The type is checked first, present and then known with its case, before the attributes that
  // type needs. when is checked last: several rows have no when, yet their own fault is the one
  // reported.
  const FailureCase cases[] = {
      {"no type", field(R"(<helper find="x"/>)"), "Helper sans \"type\" pour Z.label"},
      {"unknown type", field(R"(<helper type="trim" when="afterread"/>)"),
       "Type de helper inconnu \"trim\" pour Z.label"},
      {"type compared exactly", field(R"(<helper type="Lowercase" when="afterread"/>)"),
       "Type de helper inconnu \"Lowercase\" pour Z.label"},
      {"regex without find", field(R"(<helper type="regex" replace="x"/>)"),
       "Helper regex sans attribut \"find\" : Z.label"},
      {"regex without replace", field(R"(<helper type="regex" find="x" when="afterread"/>)"),
       "Helper regex sans attribut \"replace\" : Z.label"},
      {"regexeval without find", field(R"(<helper type="regexeval"/>)"),
       "Helper regexeval sans attribut \"find\" : Z.label"},
      {"regexelse without else", field(R"(<helper type="regexelse" find="a" replace="b" when="afterread"/>)"),
       "Helper regexelse sans attribut \"else\" : Z.label"},
      {"userdefined without udname", field(R"(<helper type="userdefined" when="afterread"/>)"),
       "Helper userdefined sans attribut \"udname\" : Z.label"},
      {"lookup without lookup", field(R"(<helper type="lookup" when="afterread"/>)"),
       "Helper lookup sans attribut \"lookup\" : Z.label"},
      {"lookup table not found", field(R"(<helper type="lookup" lookup="labels"/>)"),
       "Helper lookup Z.label : table de lookup labels non trouvée"},
      {"split without splitchars", field(R"(<helper type="split" count="1"/>)"),
       "Manque l'attribut \"splitchars\" pour le helper \"split\" pour Z.label"},
      {"split without count", field(R"(<helper type="split" splitchars=";"/>)"),
       "Manque l'attribut \"count\" pour le helper \"split\" pour Z.label"},
      {"no when", field(R"(<helper type="eval"/>)"), "Helper sans \"when\" pour Z.label"},
  };
  ExpectFailures(cases);
}

TEST(Helpers, ALookupTableIsFoundByItsExactName) {
  const std::string zones =
      SalesZone(R"(<field name="label" col="A"><helper type="lookup" lookup="Labels" when="afterread"/></field>)");
  DeclaredImporter found;
  // Here the lookups element comes after zones, and the name matches with its case. In the failing
  // load below, the table comes first but its name differs by case, so it is not found.
  LoadXml(found.importer,
          "<f><zones>" + zones + "</zones><lookups><lookup name=\"Labels\" valuetype=\"string\"/></lookups></f>");
  EXPECT_EQ(found.importer.ZoneFields[0]->fHelpers[0]->fLookup, found.importer.GetLookupTables()[0].get());
  DeclaredImporter otherCase;
  EXPECT_EQ(
      LoadFailure(otherCase.importer, "<f><lookups><lookup name=\"labels\" valuetype=\"string\"/></lookups><zones>" +
                                          zones + "</zones></f>"),
      "Helper lookup Z.label : table de lookup Labels non trouvée");
}

// ---- newrec conditions -------------------------------------------------------------------------

TEST(Newrec, ConditionsBindTheLastEarlierFieldOfTheirName) {
  DeclaredImporter d;
  // The fields label, Label and qte are three distinct zone fields. A condition binds the last
  // earlier field of its name, ignoring case, so LABEL and label both give the field at B. An
  // always condition keeps neither field nor regex, never needs no field, and the unknown <other/>
  // adds no condition.
  LoadXml(d.importer, ZonesDocument(R"(<zone name="Z" level="sales">
      <field name="label" col="A"/><field name="Label" col="B"/><field name="qte" col="C"/>
      <newrec operator="or">
        <condition type="regex" regex="^\d" field="LABEL"/>
        <condition type="change" field="qte"/>
        <condition type="empty" field="label"/>
        <condition type="always" field="unknown" regex="ignored"/>
        <condition type="never"/>
        <other/>
      </newrec>
    </zone>)"));
  const TImpZone& zone = *d.importer.GetZones()[0];
  ASSERT_EQ(zone.fNewrecConditions.size(), 5u);
  EXPECT_EQ(zone.fNewrecOperator, nroOr);
  const auto& c = zone.fNewrecConditions;
  EXPECT_EQ(c[0]->fType, nrctRegex);
  EXPECT_EQ(c[0]->fregex, R"(^\d)");
  EXPECT_EQ(c[0]->fField, zone.fFields[1]);
  EXPECT_EQ(c[1]->fType, nrctChange);
  EXPECT_EQ(c[1]->fField, zone.fFields[2]);
  EXPECT_EQ(c[2]->fType, nrctEmpty);
  EXPECT_EQ(c[2]->fField, zone.fFields[1]);
  EXPECT_EQ(c[3]->fType, nrctAlways);
  EXPECT_EQ(c[3]->fField, nullptr);
  EXPECT_EQ(c[3]->fregex, "");
  EXPECT_EQ(c[4]->fType, nrctNever);
}

TEST(Newrec, SeveralNewrecElementsAddUpAndTheLastSetsTheOperator) {
  struct Case {
    std::string name;
    std::string newrecs;
    impNewrecOperator expected;
    std::size_t conditions;
  };
  // Conditions from every newrec element add up, but the operator is set by the last element
  // alone. An element without an operator sets and, even after an earlier or.
  const Case cases[] = {
      {"no operator is and", R"(<newrec><condition type="always"/></newrec>)", nroAnd, 1},
      {"and", R"(<newrec operator="and"><condition type="always"/></newrec>)", nroAnd, 1},
      {"last or wins", R"(<newrec operator="and"><condition type="always"/></newrec><newrec operator="or"/>)", nroOr,
       1},
      {"last without operator is and",
       R"(<newrec operator="or"><condition type="always"/></newrec><newrec><condition type="never"/></newrec>)", nroAnd,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeclaredImporter d;
    // The zone has no name and declares no fields; always and never conditions need none.
    LoadXml(d.importer, ZonesDocument("<zone level=\"sales\">" + c.newrecs + "</zone>"));
    EXPECT_EQ(d.importer.GetZones()[0]->fNewrecOperator, c.expected);
    EXPECT_EQ(d.importer.GetZones()[0]->fNewrecConditions.size(), c.conditions);
  }
}

TEST(Newrec, FaultsAreReportedInTheOrderOfTheChecks) {
  const auto zone = [](const std::string& content) {
    return "<zone name=\"Z\" level=\"sales\">" + content + "</zone>";
  };
  // The operator is checked before the conditions, as the first row's condition without a type
  // shows. A condition's field must be an earlier field of the same zone, so one declared after
  // the newrec, or one in another zone, is unknown. A newrec fault ends the load before the
  // nameless field after it is read.
  const FailureCase cases[] = {
      {"operator compared exactly", zone(R"(<newrec operator="AND"><condition/></newrec>)"),
       "newrec operator doit être \"and\" ou \"or\", zone Z"},
      {"condition without type", zone(R"(<newrec><condition regex="x"/></newrec>)"),
       "Il manque un attribut \"type\" à une newrec condition, zone Z"},
      {"regex condition without regex", zone(R"(<newrec><condition type="regex"/></newrec>)"),
       "Il manque l'attribut \"regex\" pour la newrec condition, zone Z"},
      {"unknown condition type", zone(R"(<newrec><condition type="Always"/></newrec>)"),
       "type inconnu pour la newrec condition, zone Z"},
      {"change condition without field", zone(R"(<newrec><condition type="change"/></newrec>)"),
       "Il manque un attribut \"field\" à une newrec condition, zone Z"},
      {"field declared after the newrec",
       zone(R"(<newrec><condition type="regex" regex="x" field="label"/></newrec><field name="label" col="A"/>)"),
       "Champ inconnu pour Newrec condition, zone Z"},
      {"field of another zone",
       SalesZone(R"(<field name="qte" col="A"/>)") + zone(R"(<newrec><condition type="empty" field="qte"/></newrec>)"),
       "Champ inconnu pour Newrec condition, zone Z"},
      {"a newrec fault comes before a later field's",
       zone(R"(<newrec><condition type="empty"/></newrec><field col="A"/>)"),
       "Il manque un attribut \"field\" à une newrec condition, zone Z"},
      {"an empty newrec is no condition", zone("<newrec/><onpost/>"), "Il manque une newrec condition pour la zone Z"},
  };
  // The last row's empty newrec adds no condition, so the zone still fails for lack of one, and
  // the empty onpost does not stand in for it.
  ExpectFailures(cases);
}

// ---- post scripts ------------------------------------------------------------------------------

TEST(OnPost, TheScriptIsCompiledFromTextOrCharacterData) {
  struct Case {
    std::string name;
    std::string onposts;
    bool compiled;
  };
  // Prog is set whenever the zone has an onpost element, even an empty one, and stays null without
  // one. The script may be plain text, escaped text, or one CDATA section that keeps < and & as
  // they are.
  const Case cases[] = {
      {"no script", "", false},
      {"text", "<onpost>begin PutString('label', 'x'); end.</onpost>", true},
      {"character data keeps markup characters",
       "<onpost>\n  <![CDATA[begin\r\n  if 1 < 2 then log('<&>');\nend.]]>\n</onpost>", true},
      {"escaped text", "<onpost>begin if 1 &lt; 2 then log('x'); end.</onpost>", true},
      {"empty element is an empty script", "<onpost/>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeclaredImporter d;
    LoadXml(d.importer, ZonesDocument(SalesZone(c.onposts)));
    EXPECT_EQ(d.importer.GetZones()[0]->Prog != nullptr, c.compiled);
  }
}

TEST(OnPost, FaultsAreReportedInDocumentOrder) {
  // A script must be one piece of text: a child element, or text mixed with CDATA, is refused. The
  // script fault comes before the fault of the field after it, and a zone with only a script still
  // needs its newrec condition.
  const FailureCase cases[] = {
      {"an element inside the script", SalesZone("<onpost>a<b/>c</onpost>"),
       "Le script onpost de la zone Z doit être un texte seul (texte ou CDATA)"},
      {"text and character data mixed", SalesZone("<onpost>a<![CDATA[b]]></onpost>"),
       "Le script onpost de la zone Z doit être un texte seul (texte ou CDATA)"},
      {"a zone with only a script still needs a newrec condition",
       R"(<zone name="Z" level="sales"><onpost>begin end.</onpost></zone>)",
       "Il manque une newrec condition pour la zone Z"},
      {"a script fault comes before a later field's",
       R"(<zone name="Z" level="sales"><onpost><x/></onpost><field/></zone>)",
       "Le script onpost de la zone Z doit être un texte seul (texte ou CDATA)"},
  };
  ExpectFailures(cases);
}

}  // namespace
}  // namespace quarvel::importer

// The importer's declarations (levels, field definitions), its initial state and the lookup table.

#include "importer/model.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "importer/importer.h"
#include "importer/importer_exception.h"
#include "../error_message.h"

namespace quarvel::importer {
namespace {

// Wraps MessageOf for EImporterException, so each lambda below yields the message of the error it
// raises.
template <class F>
std::string ImporterErrorOf(F&& f) {
  return MessageOf<EImporterException>(std::forward<F>(f));
}

// A new importer already holds one level, "none", with no parent, so levels added later start at
// index 1.
TEST(ImporterCreate, StartsWithTheLevelNoneAndTheSourceDefaults) {
  const TImporter importer;
  ASSERT_EQ(importer.GetLevels().size(), 1u);
  EXPECT_EQ(importer.GetLevels()[0]->fname, "none");
  EXPECT_EQ(importer.GetLevels()[0]->fParent, nullptr);
  EXPECT_TRUE(importer.GetFieldDefs().empty());
  EXPECT_TRUE(importer.GetZones().empty());
  EXPECT_TRUE(importer.GetLookupTables().empty());
  EXPECT_TRUE(importer.ZoneFields.empty());
  EXPECT_EQ(importer.FileType, ftExcel);
  EXPECT_EQ(importer.GetEngine(), eeFileRead);
  EXPECT_EQ(importer.GetCsvDelim(), ",");
  EXPECT_EQ(importer.GetMaxHeader(), 20);
  EXPECT_EQ(importer.MaxLigne, -1);
  EXPECT_EQ(importer.currligne, -1);
  EXPECT_EQ(importer.StartAtLine, 0);
  EXPECT_FALSE(importer.UserAbort);
}

TEST(ImporterCreate, KeepsTheFormatSettingsItIsGiven) {
  FormatSettings settings;
  settings.decimalSeparator = ".";
  settings.trueText = "Vrai";
  const TImporter importer(settings);
  EXPECT_EQ(importer.GetFormatSettings().decimalSeparator, ".");
  EXPECT_EQ(importer.GetFormatSettings().trueText, "Vrai");
}

TEST(AddLevel, AppendsTheLevelWithItsParent) {
  TImporter importer;
  // AddLevel hands back a pointer to the level it appended. GetLevels keeps the levels in order
  // after "none", so sales is at 1 and lines at 2, and each stored pointer equals the one
  // returned.
  TImpLevel* sales = importer.AddLevel(nullptr, "sales");
  TImpLevel* lines = importer.AddLevel(sales, "lines");
  ASSERT_EQ(importer.GetLevels().size(), 3u);
  EXPECT_EQ(importer.GetLevels()[1].get(), sales);
  EXPECT_EQ(importer.GetLevels()[2].get(), lines);
  EXPECT_EQ(lines->fname, "lines");
  EXPECT_EQ(lines->fParent, sales);
  EXPECT_EQ(lines->Serial, 0);
  EXPECT_FALSE(lines->AtLeastOneZoneForThisLevel);
  EXPECT_FALSE(lines->AtLeastOneZoneOk);
}

// Level names are compared with case. "Sales" and "sales" both go in, while a second "Sales" or a
// new "none" is refused, and the list stays at three levels.
TEST(AddLevel, RejectsATakenNameComparedWithCase) {
  TImporter importer;
  EXPECT_EQ(ImporterErrorOf([&] { importer.AddLevel(nullptr, "none"); }), "Le niveau \"none\" existe déjà");
  importer.AddLevel(nullptr, "Sales");
  importer.AddLevel(nullptr, "sales");
  EXPECT_EQ(ImporterErrorOf([&] { importer.AddLevel(nullptr, "Sales"); }), "Le niveau \"Sales\" existe déjà");
  EXPECT_EQ(importer.GetLevels().size(), 3u);
}

// Only ASCII letters are lowered. In "ÉTAT" the two-byte É stays and TAT becomes "tat", giving
// "État"; "déjà" is kept as it is.
TEST(AddFieldDef, StoresTheDeclarationUnderItsNameLoweredForAsciiOnly) {
  struct Case {
    std::string name;
    std::string stored;
  };
  const Case cases[] = {
      {"Montant", "montant"}, {"ÉTAT", "État"}, {"LaBeL_2", "label_2"}, {"déjà", "déjà"}, {"ISRC", "isrc"}};
  TImporter importer;
  TImpLevel* sales = importer.AddLevel(nullptr, "sales");
  // Its address is stored as fFieldLink and compared; its value is never read here.
  int link = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TImpFieldDef* def = importer.AddFieldDef(sales, c.name, iftFloat, &link, 12);
    EXPECT_EQ(def, importer.GetFieldDefs().back().get());
    EXPECT_EQ(def->fname, c.stored);
    EXPECT_EQ(def->ftype, iftFloat);
    EXPECT_EQ(def->flevel, sales);
    EXPECT_EQ(def->fFieldLink, &link);
    EXPECT_EQ(def->fMaxLength, 12);
    EXPECT_EQ(def->KeyType, ktNone);
    EXPECT_EQ(def->fCodeType, "");
  }
}

// Field names must be unique over all levels once lowered. "label" clashes with "Label" in the
// same level, and "AMOUNT" clashes with "amount" in another level. The message gives the lowered
// name, and the first declaration stays, as its float type shows.
TEST(AddFieldDef, RejectsANameTakenAtAnyLevelAfterLowering) {
  TImporter importer;
  TImpLevel* sales = importer.AddLevel(nullptr, "sales");
  TImpLevel* other = importer.AddLevel(nullptr, "other");
  importer.AddFieldDef(sales, "Label", iftString, nullptr, 0);
  importer.AddFieldDef(sales, "amount", iftFloat, nullptr, 0);
  EXPECT_EQ(ImporterErrorOf([&] { importer.AddFieldDef(sales, "label", iftString, nullptr, 0); }),
            "Champ label dupliqué");
  EXPECT_EQ(ImporterErrorOf([&] { importer.AddFieldDef(other, "AMOUNT", iftInteger, nullptr, 0); }),
            "Champ amount dupliqué");
  EXPECT_EQ(importer.GetFieldDefs().size(), 2u);
  EXPECT_EQ(importer.GetFieldDefs()[1]->ftype, iftFloat);
}

TEST(TImpLevel, ResetRunTimeDataClearsOnlyTheRunTimeFlag) {
  TImpLevel level;
  level.Serial = 4;
  level.AtLeastOneZoneForThisLevel = true;
  level.AtLeastOneZoneOk = true;
  level.ResetRunTimeData();
  EXPECT_FALSE(level.AtLeastOneZoneOk);
  EXPECT_TRUE(level.AtLeastOneZoneForThisLevel);
  EXPECT_EQ(level.Serial, 4);
}

// Keys match ignoring case, É against é included, but not ignoring accents, so "editions" is not
// found. A later "abc" replaces the value of "ABC" at index 0, and the key keeps its first
// spelling.
TEST(TImpLookupTable, ALaterKeyEqualIgnoringCaseReplacesTheValueInPlace) {
  TImpLookupTable table;
  table.SetValue("ABC", TypedValue{std::string("first")});
  table.SetValue("Éditions", TypedValue{std::int64_t{7}});
  table.SetValue("abc", TypedValue{std::string("second")});
  ASSERT_EQ(table.Count(), 2);
  EXPECT_EQ(table.FList.KeyAt(0), "ABC");
  EXPECT_EQ(table.GetValue("Abc"), TypedValue{std::string("second")});
  EXPECT_EQ(table.IndexOf("aBc"), 0);
  EXPECT_EQ(table.IndexOf("ÉDITIONS"), 1);
  EXPECT_EQ(table.IndexOf("editions"), -1);
  EXPECT_EQ(table.GetValue("éditions"), TypedValue{std::int64_t{7}});
}

// GetValue gives a value of its own, so changing the copy leaves 1.5 in the table. An absent key
// gives null and index -1. After Clear the table is empty, and the next key set goes to index 0
// again.
TEST(TImpLookupTable, AnAbsentKeyGivesNullAndClearEmptiesTheTable) {
  TImpLookupTable table;
  EXPECT_EQ(table.FName, "");
  EXPECT_EQ(table.fValueType, iftString);
  table.SetValue("k", TypedValue{1.5});
  EXPECT_TRUE(IsNull(table.GetValue("missing")));
  EXPECT_EQ(table.IndexOf("missing"), -1);
  TypedValue copy = table.GetValue("K");
  copy = TypedValue{2.5};
  EXPECT_EQ(table.GetValue("k"), TypedValue{1.5});
  table.Clear();
  EXPECT_EQ(table.Count(), 0);
  EXPECT_TRUE(IsNull(table.GetValue("k")));
  table.SetValue("new", TypedValue{true});
  EXPECT_EQ(table.IndexOf("NEW"), 0);
}

}  // namespace
}  // namespace quarvel::importer

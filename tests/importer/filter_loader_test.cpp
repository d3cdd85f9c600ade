// The filter file as a document: reading errors, the source section and the lookup tables.

#include <gtest/gtest.h>

#include <string>

#include "filter_test_support.h"
#include "importer/importer.h"
#include "importer/value.h"

namespace quarvel::importer {
namespace {

using testing::DeclaredImporter;
using testing::LoadFailure;
using testing::LoadXml;
using testing::TempFile;

// ---- reading the document ----------------------------------------------------------------------

TEST(FilterDocument, AFileThatCannotBeReadIsNamedInTheMessage) {
  TImporter importer;
  // The name sits in the system temporary folder but no test creates it, so the load must fail as
  // a missing file; the message quotes the path exactly as it was passed.
  const std::string missing = (std::filesystem::temp_directory_path() / "quarvel-no-such.filter").string();
  try {
    importer.LoadFilter(missing);
    // Reached only if LoadFilter returns normally; an exception of another type than
    // EImporterException escapes the try, and gtest reports it as a failure of the test.
    ADD_FAILURE() << "no error";
  } catch (const EImporterException& e) {
    EXPECT_EQ(std::string(e.what()), "Impossible de lire le fichier filtre \"" + missing + "\" : fichier introuvable");
  }
  // The same importer is used again after the first failure. The temporary folder itself exists,
  // and the loader must tell a folder apart from a missing file.
  const std::string folder = std::filesystem::temp_directory_path().string();
  try {
    importer.LoadFilter(folder);
    ADD_FAILURE() << "no error";
  } catch (const EImporterException& e) {
    EXPECT_EQ(std::string(e.what()), "Impossible de lire le fichier filtre \"" + folder + "\" : c'est un dossier");
  }
}

TEST(FilterDocument, MalformedXmlIsReportedWithLineAndColumn) {
  struct Case {
    std::string name;
    std::string xml;
    std::string place;  // "ligne L, colonne C : reason"
  };
  const Case cases[] = {
      {"mismatched end tag", "<f>\n<zones>\n  </zone></f>",
       "ligne 3, colonne 5 : la balise fermante ne correspond pas à la balise ouverte"},
      {"columns count characters, not bytes", "<f>\n<é é=\"1\" x=1/></f>",
       "ligne 2, colonne 12 : attribut incorrect"},
      {"byte-order mark is not a column", "\xEF\xBB\xBF<f><</f>", "ligne 1, colonne 5 : balise non reconnue"},
      {"empty file", "", "ligne 1, colonne 1 : aucun élément racine"},
      {"two root elements", "<f/>\n<g/>", "ligne 2, colonne 1 : plusieurs éléments racine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TImporter importer;
    const TempFile file(c.xml);
    try {
      importer.LoadFilter(file.path());
      ADD_FAILURE() << "no error";
    } catch (const EImporterException& e) {
      EXPECT_EQ(std::string(e.what()), "Fichier filtre \"" + file.path() + "\" mal formé, " + c.place);
    }
  }
}

TEST(FilterDocument, TheRootNameAndUnknownElementsAreIgnored) {
  // The root may have any name. The XML declaration, the comment, the loose text, the unknown
  // element and the child of filter are all passed over.
  TImporter importer;
  LoadXml(importer, R"(<?xml version="1.0" encoding="UTF-8"?>
    <anything>
      <!-- a comment -->
      <unknown type="csv"/>
      text
      <filter type="csv" delim=";"><ignored/></filter>
      <Filter type="fix"/>
    </anything>)");
  // The last element is spelled Filter with a capital and is not read, so its type fix does not
  // replace csv: element names are matched with their case.
  EXPECT_EQ(importer.FileType, ftCSV);
  EXPECT_EQ(importer.GetCsvDelim(), ";");
}

// ---- the source section ------------------------------------------------------------------------

struct SourceCase {
  std::string name;
  std::string filters;  // filter elements of the document
  impFileType fileType;
  impEngine engine;
  std::string delim;
  int maxHeader;
};

TEST(FilterSection, SetsTheSourceMembers) {
  // The rows pin these rules. Type and engine are read whatever their case. With no engine
  // attribute, xls takes cx, and csv and fix take memorymap. An engine of the other family, or an
  // unknown one, leaves the engine as it was, which is fileread by default. fix reads no delim. A
  // maxheader that is not a number reads as 0. In the last row the second element starts from the
  // first one's state, so delim ; and maxheader 5 stay, while type becomes xls.
  const SourceCase cases[] = {
      {"no filter element keeps the defaults", "", ftExcel, eeFileRead, ",", 20},
      {"xls defaults to cx", R"(<filter type="xls"/>)", ftExcel, eeCx, ",", 20},
      {"type and engine are lowered", R"(<filter type="XLS" engine="XlsRW"/>)", ftExcel, eeXlsRW, ",", 20},
      {"a text engine leaves a workbook's engine", R"(<filter type="xls" engine="memorymap"/>)", ftExcel, eeFileRead,
       ",", 20},
      {"csv defaults to memorymap", R"(<filter type="csv" delim=";"/>)", ftCSV, eeMemoryMap, ";", 20},
      {"csv with fileread", R"(<filter type="Csv" engine="FILEREAD" delim="|"/>)", ftCSV, eeFileRead, "|", 20},
      {"csv with a workbook engine leaves the engine", R"(<filter type="csv" engine="cx" delim=";"/>)", ftCSV,
       eeFileRead, ";", 20},
      {"fix defaults to memorymap and reads no delim", R"(<filter type="fix" delim=";"/>)", ftFix, eeMemoryMap, ",",
       20},
      {"fix with fileread", R"(<filter type="fix" engine="fileread"/>)", ftFix, eeFileRead, ",", 20},
      {"maxheader number", R"(<filter type="xls" maxheader="30"/>)", ftExcel, eeCx, ",", 30},
      {"maxheader not a number", R"(<filter type="fix" maxheader="abc"/>)", ftFix, eeMemoryMap, ",", 0},
      {"a second filter element goes on from the first",
       R"(<filter type="csv" engine="fileread" delim=";" maxheader="5"/><filter type="xls" engine="bogus"/>)", ftExcel,
       eeFileRead, ";", 5},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    TImporter importer;
    LoadXml(importer, "<f>" + c.filters + "</f>");
    EXPECT_EQ(importer.FileType, c.fileType);
    EXPECT_EQ(importer.GetEngine(), c.engine);
    EXPECT_EQ(importer.GetCsvDelim(), c.delim);
    EXPECT_EQ(importer.GetMaxHeader(), c.maxHeader);
  }
}

TEST(FilterSection, ReadsTheDelimiterOfDelimitedText) {
  struct Case {
    std::string delim;
    std::string expected;
  };
  // As these rows expect, a $ followed by exactly two decimal digits is a character code: $59
  // gives ;, $09 a tab and $44 a comma. $3B, $5, $059 and $00 fall back to the first character, $.
  // Otherwise the first character is kept, counted as a character, so é; gives é. tab in lower
  // case gives a tab, while TAB and comma give their first letter. An empty delim leaves the
  // comma.
  const Case cases[] = {
      {";", ";"},     {"$59", ";"},  {"$09", "\t"}, {"$44", ","},   {"$3B", "$"},
      {"$5", "$"},    {"$059", "$"}, {"$00", "$"},  {"tab", "\t"},  {"TAB", "T"},
      {"comma", "c"}, {"", ","},     {"é;", "é"},   {"&#9;", "\t"}, {" ", " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delim);
    TImporter importer;
    // The delim is spliced into the attribute unescaped, so &#9; is a character reference that the
    // XML parser turns into a tab before the loader reads the value.
    LoadXml(importer, "<f><filter type=\"csv\" delim=\"" + c.delim + "\"/></f>");
    EXPECT_EQ(importer.GetCsvDelim(), c.expected);
  }
}

TEST(FilterSection, FaultsAreReportedInTheOrderOfTheChecks) {
  struct Case {
    std::string name;
    std::string filter;
    std::string message;
  };
  // The type is checked before the delimiter. tsv has no delim either, yet only the unknown type
  // is reported, and that type is shown in lower case.
  const Case cases[] = {
      {"no type", R"(<filter engine="cx" delim=";"/>)", "Type de fichier non défini : <filter type=\"???\">"},
      {"unknown type is shown lowered", R"(<filter type="TXT"/>)", "Type de fichier inconnu : txt"},
      {"unknown type before a missing delim", R"(<filter type="tsv"/>)", "Type de fichier inconnu : tsv"},
      {"csv without delim", R"(<filter type="csv" engine="fileread"/>)",
       "Pas de délimiteur indiqué pour un import CSV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TImporter importer;
    EXPECT_EQ(LoadFailure(importer, "<f>" + c.filter + "</f>"), c.message);
  }
}

// ---- lookup tables -----------------------------------------------------------------------------

TEST(Lookups, EntriesAreConvertedByTheValueType) {
  TImporter importer;
  LoadXml(importer, R"(<f><lookups>
      <lookup name="labels" valuetype="string"><entry key="Sony" value=" Sony Music "/></lookup>
      <lookup name="ints" valuetype="integer"><entry key="a" value="42"/><entry key="b" value="$1F"/></lookup>
      <lookup name="floats" valuetype="float"><entry key="comma" value="1,5"/><entry key="bad" value="x"/></lookup>
      <lookup name="bools" valuetype="boolean"><entry key="yes" value="Oui"/><entry key="no" value="1"/></lookup>
      <lookup name="dates" valuetype="date">
        <entry key="d" value="31/01/2015"/><entry key="n" value="31.01.2015"/>
      </lookup>
    </lookups></f>)");
  const auto& tables = importer.GetLookupTables();
  ASSERT_EQ(tables.size(), 5u);
  EXPECT_EQ(tables[0]->FName, "labels");
  EXPECT_EQ(tables[0]->fValueType, iftString);
  // String values keep their spaces, and keys are matched ignoring case: SONY finds the entry
  // written Sony.
  EXPECT_EQ(tables[0]->GetValue("SONY"), TypedValue{std::string(" Sony Music ")});
  EXPECT_EQ(tables[1]->fValueType, iftInteger);
  EXPECT_EQ(tables[1]->GetValue("a"), TypedValue{std::int64_t{42}});
  // Integer values read a $ prefix as hexadecimal, so $1F gives 31.
  EXPECT_EQ(tables[1]->GetValue("b"), TypedValue{std::int64_t{31}});
  EXPECT_EQ(tables[2]->fValueType, iftFloat);
  EXPECT_EQ(tables[2]->GetValue("comma"), TypedValue{1.5});
  // An unreadable float does not end the load. The entry stays at index 1 with a null value, while
  // the comma in 1,5 serves as the decimal separator.
  EXPECT_EQ(tables[2]->IndexOf("bad"), 1);
  EXPECT_TRUE(IsNull(tables[2]->GetValue("bad")));
  EXPECT_EQ(tables[3]->fValueType, iftBoolean);
  EXPECT_EQ(tables[3]->GetValue("yes"), TypedValue{true});
  EXPECT_EQ(tables[3]->GetValue("no"), TypedValue{false});
  EXPECT_EQ(tables[4]->fValueType, iftDate);
  EXPECT_EQ(tables[4]->GetValue("d"), TypedValue{EncodeDate(2015, 1, 31)});
  // A date with dots keeps its entry at index 1 with a null value, like the unreadable float. The
  // day/month/year form with slashes converts.
  EXPECT_EQ(tables[4]->IndexOf("n"), 1);
  EXPECT_TRUE(IsNull(tables[4]->GetValue("n")));
}

TEST(Lookups, ALaterEntryWithTheSameKeyIgnoringCaseReplacesTheValue) {
  TImporter importer;
  LoadXml(importer, R"(<f><lookups><lookup name="t" valuetype="string">
      <entry key="ABC" value="1"/><entry key="Éd" value="2"/><entry key="abc" value="3"/><entry key="éD" value="4"/>
    </lookup></lookups></f>)");
  const TImpLookupTable& table = *importer.GetLookupTables()[0];
  // Four entries give two. abc and éD match the earlier ABC and Éd ignoring case, including the
  // accented letter. They replace the values, and the first spelling of each key stays.
  ASSERT_EQ(table.Count(), 2);
  EXPECT_EQ(table.FList.KeyAt(0), "ABC");
  EXPECT_EQ(table.FList.KeyAt(1), "Éd");
  EXPECT_EQ(table.GetValue("Abc"), TypedValue{std::string("3")});
  EXPECT_EQ(table.GetValue("ÉD"), TypedValue{std::string("4")});
  EXPECT_TRUE(IsNull(table.GetValue("absent")));
}

TEST(Lookups, EveryLookupsElementAddsItsTablesAndNamesMayRepeat) {
  TImporter importer;
  LoadXml(importer, R"(<f>
      <lookups><lookup name="t" valuetype="string"><entry key="k" value="first"/></lookup></lookups>
      <zones/>
      <lookups><lookup name="t" valuetype="integer"/><other/></lookups>
    </f>)");
  const auto& tables = importer.GetLookupTables();
  // Each lookups element appends its tables, even after a zones element. A repeated name adds a
  // second table instead of replacing the first, and the unknown <other/> adds nothing.
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0]->FName, "t");
  EXPECT_EQ(tables[1]->FName, "t");
  EXPECT_EQ(tables[1]->fValueType, iftInteger);
  EXPECT_EQ(tables[1]->Count(), 0);
}

TEST(Lookups, FaultsAreReportedInTheOrderOfTheChecks) {
  struct Case {
    std::string name;
    std::string lookup;
    std::string message;
  };
  // The name is checked first, even when the valuetype is wrong too, as in the first row. The key
  // of an entry is checked before its value. valuetype is matched with its case, so String is
  // unknown.
  const Case cases[] = {
      {"no name", R"(<lookup valuetype="bogus"><entry/></lookup>)", "Chaque lookup doit avoir un \"name\""},
      {"no valuetype", R"(<lookup name="labels"><entry/></lookup>)", "Le lookup \"labels\" n'a pas de \"valuetype\""},
      {"valuetype compared exactly", R"(<lookup name="labels" valuetype="String"><entry/></lookup>)",
       "valuetype \"String\" inconnue pour le lookup labels"},
      {"entry without key", R"(<lookup name="labels" valuetype="string"><entry value="v"/></lookup>)",
       "Lookup labels : une entrée n'a pas de \"key\""},
      {"key checked before value", R"(<lookup name="labels" valuetype="string"><entry/></lookup>)",
       "Lookup labels : une entrée n'a pas de \"key\""},
      {"entry without value", R"(<lookup name="labels" valuetype="string"><entry key="k"/></lookup>)",
       "Lookup labels : une entrée n'a pas de \"value\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TImporter importer;
    EXPECT_EQ(LoadFailure(importer, "<f><lookups>" + c.lookup + "</lookups></f>"), c.message);
  }
}

TEST(Lookups, ValuesThatCannotBeConvertedEndTheLoadWithTheConversionError) {
  struct Case {
    std::string name;
    std::string lookup;
    std::string message;
  };
  // Unlike an unreadable float or a date in an unknown layout, which give null values, these
  // values end the load. The conversion error itself escapes, caught here as EConvertError rather
  // than EImporterException.
  const Case cases[] = {
      {"integer with a decimal part", R"(<lookup name="n" valuetype="integer"><entry key="k" value="12,5"/></lookup>)",
       "'12,5' n'est pas une valeur entière correcte"},
      {"integer with a trailing space", R"(<lookup name="n" valuetype="integer"><entry key="k" value="7 "/></lookup>)",
       "'7 ' n'est pas une valeur entière correcte"},
      {"impossible date", R"(<lookup name="d" valuetype="date"><entry key="k" value="2015-02-30"/></lookup>)",
       "Argument incorrect pour l'encodage de date"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TImporter importer;
    const TempFile file("<f><lookups>" + c.lookup + "</lookups></f>");
    try {
      importer.LoadFilter(file.path());
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(Lookups, AFailedTableStaysInTheImporterWithWhatWasRead) {
  TImporter importer;
  EXPECT_EQ(LoadFailure(importer, R"(<f><lookups>
      <lookup name="ok" valuetype="string"/>
      <lookup name="bad" valuetype="string"><entry key="a" value="1"/><entry value="2"/></lookup>
      <lookup name="never read" valuetype="string"/>
    </lookups></f>)"),
            "Lookup bad : une entrée n'a pas de \"key\"");
  // The table ok stays in the importer, and so does the table bad with the one entry read before
  // the keyless one. "never read" is never appended, because the fault ends the load.
  const auto& tables = importer.GetLookupTables();
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[1]->FName, "bad");
  EXPECT_EQ(tables[1]->Count(), 1);
}

TEST(Lookups, AreReadBeforeTheFilterSectionWhereverTheyStand) {
  // The filter element fails; the lookups element after it has already been read by then.
  TImporter importer;
  EXPECT_EQ(LoadFailure(importer,
                        R"(<f><filter type="csv"/><lookups><lookup name="late" valuetype="string"/></lookups></f>)"),
            "Pas de délimiteur indiqué pour un import CSV");
  ASSERT_EQ(importer.GetLookupTables().size(), 1u);
  EXPECT_EQ(importer.GetLookupTables()[0]->FName, "late");
}

}  // namespace
}  // namespace quarvel::importer

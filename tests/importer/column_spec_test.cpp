// Column letters and the column notations of zones, fields and their activity cells.

#include "importer/column_spec.h"

#include <gtest/gtest.h>

#include <string>

#include "importer/importer_exception.h"

namespace quarvel::importer {
namespace {

using Place = ColumnSpecPlace;

TEST(ColumnFromLetters, OneOrTwoLettersOfEitherCaseAndNothingElse) {
  struct Case {
    std::string text;
    int expected;
  };
  // Letters count in base 26 with A as 1: AA = 26+1 = 27, BA = 2·26+1 = 53, ZZ = 26·26+26 = 702.
  // Anything that is not one or two ASCII letters gives 0.
  const Case cases[] = {{"A", 1},    {"a", 1}, {"Z", 26},  {"AA", 27}, {"AZ", 52}, {"BA", 53}, {"ZZ", 702},
                        {"zZ", 702}, {"", 0},  {"ABC", 0}, {"A1", 0},  {"1", 0},   {" A", 0},  {"É", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ColumnFromLetters(c.text), c.expected);
  }
}

struct SpecCase {
  // Which of the four column attributes is being parsed. This decides both the accepted forms and
  // the wording of errors.
  std::string name;
  Place place;
  std::string value;
  // Passed as the third member of the context: whether the zone or field has a ghregex, which
  // "auto" requires.
  bool hasGhRegex;
  // -1 stands for "auto". 0 means no column was read, and also comes back for forms a place does
  // not accept without an error.
  int start;
  // 0 means no length. A range a-b gives b-a+1, so "5-9" gives 5 and "1-10" gives 10.
  int length;
};

TEST(ParseColumnSpec, EachPlaceReadsItsForms) {
  // Letters are tried before hexadecimal, so "XA" is 24·26+1 = 625. Only a leading "$" makes a
  // number hexadecimal, as "$10" = 16 shows. "auto" is matched in lower case only.
  const SpecCase cases[] = {
      {"field letter", Place::FieldCol, "C", false, 3, 0},
      {"field lower letter", Place::FieldCol, "c", false, 3, 0},
      {"field number", Place::FieldCol, "3", false, 3, 0},
      {"field two letters", Place::FieldCol, "AB", false, 28, 0},
      {"field last two-letter column", Place::FieldCol, "ZZ", false, 702, 0},
      {"field zero is no column", Place::FieldCol, "0", false, 0, 0},
      {"field three letters", Place::FieldCol, "ABC", false, 0, 0},
      {"field letter and digit", Place::FieldCol, "A1", false, 0, 0},
      {"field range", Place::FieldCol, "5-9", false, 5, 5},
      {"field start and length", Place::FieldCol, "5,4", false, 5, 4},
      {"field open range", Place::FieldCol, "5-", false, 5, 0},
      {"field start without length", Place::FieldCol, "5,", false, 5, 0},
      {"field comma before dash is a range", Place::FieldCol, "2,3-9", false, 0, 10},
      {"field relative", Place::FieldCol, "+2", false, 0, 0},
      {"field auto", Place::FieldCol, "auto", true, -1, 0},
      {"field Auto is letters", Place::FieldCol, "Auto", false, 0, 0},
      {"field XA is a column, not hexadecimal", Place::FieldCol, "XA", false, 625, 0},
      {"field hexadecimal number", Place::FieldCol, "$10", false, 16, 0},
      {"zone number", Place::ZoneCol, "4", false, 4, 0},
      {"zone letter", Place::ZoneCol, "D", false, 4, 0},
      {"zone range keeps the start only", Place::ZoneCol, "5-9", false, 5, 0},
      {"zone comma is no form", Place::ZoneCol, "5,4", false, 0, 0},
      {"zone leading comma is no form", Place::ZoneCol, ",4", false, 0, 0},
      {"zone auto", Place::ZoneCol, "auto", true, -1, 0},
      {"zone activity range", Place::ZoneIsActiveCol, "5-9", false, 5, 5},
      {"zone activity start and length", Place::ZoneIsActiveCol, "5,4", false, 5, 4},
      {"zone activity open range", Place::ZoneIsActiveCol, "7-", false, 7, 0},
      {"zone activity letter", Place::ZoneIsActiveCol, "B", false, 2, 0},
      {"field activity auto", Place::FieldIsActiveCol, "auto", true, -1, 0},
      {"field activity start and length", Place::FieldIsActiveCol, "3,2", false, 3, 2},
      {"field activity range", Place::FieldIsActiveCol, "1-10", false, 1, 10},
  };
  for (const SpecCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The context is zone name, field name and ghregex flag. Only the error test below shows the
    // names in messages.
    const ColumnSpec column = ParseColumnSpec(c.value, c.place, {"z", "f", c.hasGhRegex});
    EXPECT_EQ(column.start, c.start);
    EXPECT_EQ(column.length, c.length);
  }
}

TEST(ParseColumnSpec, EachPlaceRejectsWhatItCannotHoldWithItsOwnMessage) {
  struct Case {
    std::string name;
    Place place;
    std::string value;
    bool hasGhRegex;
    std::string message;
  };
  // The suffix follows the place: ", zone Z1" for a zone, ", champ Z1.amount" for a field, and ",
  // zone Z1, champ amount" for a field activity "auto". A zone activity column rejects "auto" even
  // with a ghregex.
  const Case cases[] = {
      {"zone auto without ghregex", Place::ZoneCol, "auto", false,
       "\"ghregex\" obligatoire pour col=\"auto\", zone Z1"},
      {"zone leading dash", Place::ZoneCol, "-5", false, "\"col\" ne peut pas commencer par un tiret \"-\", zone Z1"},
      {"zone plus", Place::ZoneCol, "+2", false,
       "Une zone ne peut pas avoir un \"col\" commençant par \"+\" (zone Z1)"},
      {"zone activity auto even with ghregex", Place::ZoneIsActiveCol, "auto", true,
       "IsActiveCol ne peut pas être \"auto\", zone Z1"},
      {"zone activity leading dash", Place::ZoneIsActiveCol, "-5", false,
       "\"col\" ne peut pas commencer par un tiret \"-\", zone Z1"},
      {"zone activity leading comma", Place::ZoneIsActiveCol, ",3", false,
       "\"col\" ne peut pas commencer par une virgule, zone Z1"},
      {"zone activity plus", Place::ZoneIsActiveCol, "+1", false,
       "IsActiveCol ne peut pas commencer par un \"+\", zone Z1"},
      {"field auto without ghregex", Place::FieldCol, "auto", false,
       "\"ghregex\" obligatoire pour col=\"auto\", zone Z1.amount"},
      {"field leading dash", Place::FieldCol, "-5", false,
       "\"col\" ne peut pas commencer par un tiret \"-\", champ Z1.amount"},
      {"field dash checked before comma", Place::FieldCol, "-,3", false,
       "\"col\" ne peut pas commencer par un tiret \"-\", champ Z1.amount"},
      {"field leading comma", Place::FieldCol, ",3", false,
       "\"col\" ne peut pas commencer par une virgule, champ Z1.amount"},
      {"field plus alone", Place::FieldCol, "+", false,
       "\"col\" commençant par \"+\" doit être suivi d'un nombre, champ Z1.amount"},
      {"field activity auto without ghregex", Place::FieldIsActiveCol, "auto", false,
       "\"ghregex\" obligatoire pour col=\"auto\", zone Z1, champ amount"},
      {"field activity leading dash", Place::FieldIsActiveCol, "-5", false,
       "\"isactivecol\" ne peut pas commencer par un tiret \"-\", champ Z1.amount"},
      {"field activity leading comma", Place::FieldIsActiveCol, ",3", false,
       "\"col\" ne peut pas commencer par une virgule, champ Z1.amount"},
      {"field activity plus", Place::FieldIsActiveCol, "+1", false,
       "IsActiveCol ne peut pas commencer par un \"+\", champ Z1.amount"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParseColumnSpec(c.value, c.place, {"Z1", "amount", c.hasGhRegex});
      // Reached only if the parse returned, so a missing error fails the case instead of passing
      // silently.
      ADD_FAILURE() << "no error";
    } catch (const EImporterException& e) {
      // The whole message must match, wording and suffix included.
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace quarvel::importer

/*
 * Checks ApplyHelpers, which runs the helpers of one phase over a TypedValue. The fixture turns
 * compact HelperSetup rows into an owned HelperList, and every helper in it points at the
 * fixture's lookup table. It applies the list with a context that holds the regex engine, the
 * decimal-comma settings and a logger that collects messages into logged_. A table of cases covers
 * each helper type, chaining and phase filtering. Further tests cover a null list, caseless
 * lookups with logged misses, and errors that reach the caller with their own class and message.
 */
#include "importer/helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expreval/errors.h"
#include "importer/importer_exception.h"
#include "tools/rounding.h"
#include "../error_message.h"

namespace quarvel::importer {
namespace {

using namespace std::string_literals;

// Fields are in aggregate order: a case such as {htRegex, hwAfterRead, "x", "y"} sets find and
// replace, and a split case must spell out the three empty strings before splitChars and
// splitCount.
struct HelperSetup {
  impHelpersType type;
  impHelpersWhen when = hwAfterRead;
  std::string find = "";
  std::string replace = "";
  std::string replaceElse = "";
  std::string splitChars = "";
  int splitCount = 0;
};

class ApplyHelpersTest : public ::testing::Test {
 protected:
  // Builds one TImpHelper per row, in row order, because ApplyHelpers chains them; every helper
  // gets &table_ as its lookup, so table_ must outlive the list.
  HelperList List(const std::vector<HelperSetup>& setups) {
    HelperList list;
    for (const HelperSetup& setup : setups) {
      auto helper = std::make_unique<TImpHelper>();
      helper->fType = setup.type;
      helper->fWhen = setup.when;
      helper->fFind = setup.find;
      helper->fReplace = setup.replace;
      helper->fReplaceElse = setup.replaceElse;
      helper->fSplitChars = setup.splitChars;
      helper->fSplitCount = setup.splitCount;
      helper->fLookup = &table_;
      list.push_back(std::move(helper));
    }
    return list;
  }

  // The list is rebuilt on each call, so a test sees any table change it made before the call; the
  // phase defaults to hwAfterRead, like HelperSetup::when.
  TypedValue Apply(const std::vector<HelperSetup>& setups, const TypedValue& value, impHelpersWhen when = hwAfterRead) {
    const HelperList list = List(setups);
    return ApplyHelpers(when, &list, value, context_);
  }

  RegexEngine re_;
  FormatSettings settings_;  // decimal comma
  std::vector<std::string> logged_;
  // Built from re_ and settings_, which are declared above it and so are initialized first; the
  // lambda captures this and appends each logged message to logged_.
  HelperContext context_{re_, settings_, [this](const std::string& m) { logged_.push_back(m); }};
  TImpLookupTable table_;
};

TEST_F(ApplyHelpersTest, TransformsValuesByType) {
  struct Case {
    const char* name;
    std::vector<HelperSetup> helpers;
    TypedValue input;
    TypedValue expected;
  };
  // Worked cases: case mapping touches ASCII letters only, so É and é stay; round2 ties go to even
  // (0.125 gives 0.12, 0.375 gives 0.38) and 2.675 goes down because its double lies below the
  // tie; "1,5*2" becomes "1.5*2" and evaluates to 3.0; split count 2 on "a;b;c" gives "b", a
  // backslash keeps a separator literal, and count 0 gives empty text; a helper of another phase
  // is skipped.
  const Case cases[] = {
      {"lowercase ASCII only", {{htLower}}, "ÉTÉ Music"s, "ÉtÉ music"s},
      {"uppercase ASCII only", {{htUpper}}, "été"s, "éTé"s},
      {"lowercase leaves integers", {{htLower}}, std::int64_t{5}, std::int64_t{5}},
      {"trim", {{htTrim}}, " \tab \r"s, "ab"s},
      {"round2 tie to even down", {{htRound2}}, 0.125, 0.12},
      {"round2 tie to even up", {{htRound2}}, 0.375, 0.38},
      {"round2 below the decimal", {{htRound2}}, 2.675, 2.67},
      {"round2 leaves text", {{htRound2}}, "0.125"s, "0.125"s},
      {"round8", {{htRound8}}, 1.123456785, 1.12345678},
      {"regex on integer comes back as integer", {{htRegex, hwAfterRead, "^0+", ""}}, std::int64_t{120}, std::int64_t{120}},
      {"regex strips zeros", {{htRegex, hwAfterRead, "^0+", ""}}, "00120"s, "120"s},
      {"regex groups", {{htRegex, hwAfterRead, "(\\d+)-(\\d+)", "$2/$1"}}, "12-34"s, "34/12"s},
      {"regex leaves null", {{htRegex, hwAfterRead, "x", "y"}}, TypedValue{}, TypedValue{}},
      {"regexelse match", {{htRegexElse, hwAfterRead, "^A", "yes", "no"}}, "Apple"s, "yes"s},
      {"regexelse case-sensitive", {{htRegexElse, hwAfterRead, "^A", "yes", "no"}}, "apple"s, "no"s},
      {"regexelse on null", {{htRegexElse, hwAfterRead, "^A", "yes", "no"}}, TypedValue{}, "no"s},
      {"regexelse literal replace", {{htRegexElse, hwAfterRead, "^A", "$0", "no"}}, "Apple"s, "$0"s},
      {"regexeval with comma", {{htRegexEval, hwAfterRead, ",", "."}}, "1,5*2"s, 3.0},
      {"regexeval back to integer", {{htRegexEval, hwAfterRead, "$", "/2"}}, std::int64_t{15}, TypedValue{}},
      {"eval", {{htEval}}, "(1+2)*3"s, 9.0},
      {"split second part", {{htSplit, hwAfterRead, "", "", "", ";", 2}}, "a;b;c"s, "b"s},
      {"split trims", {{htSplit, hwAfterRead, "", "", "", ";", 2}}, "a; b ;c"s, "b"s},
      {"split empty part", {{htSplit, hwAfterRead, "", "", "", ";", 2}}, "a;;c"s, ""s},
      {"split escaped separator", {{htSplit, hwAfterRead, "", "", "", ";", 1}}, "a\\;b;c"s, "a;b"s},
      {"split count zero", {{htSplit, hwAfterRead, "", "", "", ";", 0}}, "a;b"s, ""s},
      {"userdefined type does nothing", {{htUserDefined}}, "x"s, "x"s},
      {"helpers chain", {{htLower}, {htRegex, hwAfterRead, "x", "y"}}, "XAX"s, "yay"s},
      {"other phase skipped", {{htLower}, {htRegex, hwBeforePost, "x", "y"}}, "XAX"s, "xax"s},
      {"userdefined phase never runs", {{htUpper, hwUserDefined}}, "abc"s, "abc"s},
      {"float keeps its kind through text", {{htRegex, hwAfterRead, "5", "7"}}, 2.5, 2.7},
      {"boolean comes back from its text", {{htRegex, hwAfterRead, "true", "oui"}}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Apply(c.helpers, c.input), c.expected);
  }
}

TEST_F(ApplyHelpersTest, PhaseNoneReturnsTheValueUnchanged) {
  EXPECT_EQ(Apply({{htUpper, hwNone}}, "abc"s, hwNone), TypedValue{"abc"s});
  EXPECT_EQ(ApplyHelpers(hwAfterRead, nullptr, "abc"s, context_), TypedValue{"abc"s});
}

// The key is stored as "ÉDITIONS" and found from "éditions", so matching ignores case beyond
// ASCII; a miss returns null and logs one message that names the table's FName.
TEST_F(ApplyHelpersTest, LookupFindsCaselessKeysAndLogsMisses) {
  table_.FName = "labels";
  table_.fValueType = iftString;
  table_.SetValue("ÉDITIONS", "Editions X"s);
  EXPECT_EQ(Apply({{htLookup}}, "éditions"s), TypedValue{"Editions X"s});
  EXPECT_TRUE(logged_.empty());
  EXPECT_TRUE(IsNull(Apply({{htLookup}}, "abc"s)));
  ASSERT_EQ(logged_.size(), 1u);
  EXPECT_EQ(logged_[0], "Correspondance non trouvée dans \"labels\" pour la valeur \"abc\"");
}

// Eval and lookup of null raise EConvertError; the integer 3 misses the empty table, and
// converting the null result fails; a bad find pattern raises EImporterException naming the
// attribute; round2 of 1e17 raises EInvalidOp.
TEST_F(ApplyHelpersTest, ErrorsReachTheCaller) {
  table_.FName = "t";
  const std::string nullText = "Impossible de convertir une valeur nulle en texte";
  EXPECT_EQ(MessageOf<expreval::EssExpressionError>([&] { Apply({{htEval}}, " 1+1"s); }), "Value expected");
  // "2,5" with a decimal comma
  EXPECT_EQ(MessageOf<expreval::EssExpressionError>([&] { Apply({{htEval}}, 2.5); }), "incomplete expression");
  EXPECT_EQ(MessageOf<EConvertError>([&] { Apply({{htEval}}, TypedValue{}); }), nullText);
  EXPECT_EQ(MessageOf<EConvertError>([&] { Apply({{htLookup}}, TypedValue{}); }), nullText);
  // a miss leaves null in an integer
  EXPECT_EQ(MessageOf<EConvertError>([&] { Apply({{htLookup}}, std::int64_t{3}); }), nullText);
  EXPECT_EQ(MessageOf<EImporterException>([&] { Apply({{htRegex, hwAfterRead, "(", "x"}}, "a"s); }),
            "Expression régulière incorrecte \"(\" : parenthèse fermante manquante (position 2) ; attribut find");
  EXPECT_EQ(MessageOf<tools::EInvalidOp>([&] { Apply({{htRound2}}, 1e17); }), "Invalid floating point operation");
}

}  // namespace
}  // namespace quarvel::importer

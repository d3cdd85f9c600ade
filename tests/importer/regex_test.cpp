#include "importer/regex.h"

#include <gtest/gtest.h>

#include "importer/importer_exception.h"

namespace quarvel::importer {
namespace {

TEST(RegexSearch, IsCaseSensitiveAndUnanchored) {
  RegexEngine re;
  EXPECT_TRUE(re.Search("Label", "Nom du Label"));
  EXPECT_FALSE(re.Search("Label", "nom du label"));
  EXPECT_TRUE(re.Search("^$", ""));
  EXPECT_FALSE(re.Search("^$", "x"));
  EXPECT_TRUE(re.Search("", "anything"));
  EXPECT_TRUE(re.Search("^Éd", "Éditions"));
  EXPECT_TRUE(re.Search("^.$", "é"));  // one character, two bytes
}

TEST(RegexSearch, ToleratesInvalidUtf8Text) {
  RegexEngine re;
  EXPECT_TRUE(re.Search("b", "a\xFF" "b"));
  EXPECT_FALSE(re.Search("c", "a\xFF" "b"));
}

TEST(RegexReplaceAll, ExpandsTemplates) {
  struct Case {
    const char* name;
    const char* pattern;
    const char* text;
    const char* replacement;
    const char* expected;
  };
  const Case cases[] = {
      {"groups swapped", "(\\d+)-(\\d+)", "12-34", "$2/$1", "34/12"},
      {"braced group", "(\\d+)-(\\d+)", "12-34", "${1}x", "12x"},
      {"whole match twice", "(\\d+)-(\\d+)", "12-34", "$&$&", "12-3412-34"},
      {"group zero", "b+", "abbc", "[$0]", "a[bb]c"},
      {"every match", "0", "10203", "", "123"},
      {"leading zeros", "^0+", "00120", "", "120"},
      {"no match keeps text", "x", "abc", "y", "abc"},
      {"group that took no part", "(a)|(b)", "b", "[$1]", "[]"},
      {"group beyond the pattern", "(a)", "a", "[$7]", "[]"},
      {"group 15 and up give nothing", "(a)", "a", "[$15]", "[]"},
      {"backslash escapes", "a", "a", "\\$1\\\\", "$1\\"},
      {"dollar then other", "a", "a", "$x$", "$x$"},
      {"unclosed brace", "a", "a", "${1", "${1"},
      {"empty match at end", "$", "15", "/2", "15/2"},
      {"empty matches everywhere", "x*", "ab", "-", "-a-b-"},
      {"accented text", "é", "été", "e", "ete"},
  };
  RegexEngine re;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(re.ReplaceAll(c.pattern, c.text, c.replacement), c.expected);
  }
}

TEST(RegexErrors, NameThePatternAndTheReason) {
  RegexEngine re;
  try {
    re.Search("(ab", "ab");
    FAIL() << "no error";
  } catch (const EImporterException& e) {
    EXPECT_STREQ(e.what(), "Expression régulière incorrecte \"(ab\" : missing closing parenthesis (position 4)");
  }
}

TEST(RegexSearch, LongTextsNeedMoreThanTheDefaultJitStack) {
  RegexEngine re;
  const std::string words = [] {
    std::string text;
    while (text.size() < 20000) text += "Nebuleuse ";
    return text;
  }();
  EXPECT_TRUE(re.Search("^(\\w| )+$", words));
  EXPECT_FALSE(re.Search("^(\\w| )+$", words + "!"));
  EXPECT_EQ(re.ReplaceAll("(\\w| )+", words, "x"), "x");
}

TEST(RegexErrors, AMatchBeyondTheLimitsNamesThePatternAndTheReason) {
  RegexEngine re;
  try {
    re.Search("^(a+)+$", std::string(40, 'a') + "b");
    FAIL() << "no error";
  } catch (const EImporterException& e) {
    EXPECT_STREQ(e.what(), "Échec de l'expression régulière \"^(a+)+$\" : match limit exceeded");
  }
}

}  // namespace
}  // namespace quarvel::importer

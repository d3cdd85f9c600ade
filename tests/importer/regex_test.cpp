/*
 * Checks the importer's regular-expression engine: unanchored, case-sensitive UTF-8 search,
 * replacement templates, and the French error texts raised when a pattern is refused or a match
 * exceeds its limits. Several tests build one RegexEngine with RegexJit::On and one with
 * RegexJit::Off and require the same answers from both. Ill-formed UTF-8 in a subject is read as
 * U+FFFD and comes back that way in replaced text. Failures arrive as EImporterException carrying
 * the pattern and the reason, and RegexErrorText gives a numbered fallback for codes that have no
 * text of their own.
 */
#include "importer/regex.h"

#include <gtest/gtest.h>

#include "importer/importer_exception.h"
#include "importer/regex_error_text.h"

namespace quarvel::importer {
namespace {

// Search finds the pattern anywhere in the text and tells case apart. An empty pattern matches any
// text, and ^.$ treats the two-byte é as one character, so subjects are matched as UTF-8.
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

// Texts reach the engine from cells, helpers and scripts; one that is not well-formed UTF-8 is
// matched with each ill-formed part read as U+FFFD, by the JIT and the interpreter alike.
TEST(RegexSearch, ReadsIllFormedUtf8AsReplacementCharacters) {
  // Both modes run the same checks and must agree.
  for (const RegexJit jit : {RegexJit::On, RegexJit::Off}) {
    SCOPED_TRACE(jit == RegexJit::On ? "JIT" : "interpreter");
    RegexEngine re(jit);
    EXPECT_TRUE(re.Search("b", "a\xFF" "b"));
    EXPECT_FALSE(re.Search("c", "a\xFF" "b"));
    EXPECT_TRUE(re.Search("^a.b$", "a\xFF" "b"));
    EXPECT_TRUE(re.Search("^a\\S$", "a\xC3"));  // a sequence cut short by the end
    EXPECT_TRUE(re.Search("\\x{FFFD}", "\xED\xA0\x80"));  // an encoded surrogate
    // EF BF BD is the UTF-8 encoding of U+FFFD. ReplaceAll returns text with each ill-formed part
    // replaced, even where no match touched it: here the lone FF and the cut-off C3.
    EXPECT_EQ(re.ReplaceAll("b", "a\xFF" "b\xC3", "c"), "a\xEF\xBF\xBD" "c\xEF\xBF\xBD");
    // x* matches empty before and after the single replacement character, giving two dashes.
    EXPECT_EQ(re.ReplaceAll("x*", "\xFF", "-"), "-\xEF\xBF\xBD-");
  }
}

// The character classes, anchors and the dot answer the same with and without the JIT, on texts of
// every script. (PCRE2 10.42's JIT in its mode for ill-formed UTF-8 missed every character beyond
// ASCII with \S, \D and \W.) \w, \d and \s are ASCII classes; \p{L} is the Unicode one.
TEST(RegexSearch, ClassesAndAnchorsAnswerTheSameWithAndWithoutTheJit) {
  // ^.$ holds for 😀 because it is one code point though four bytes, and fails for Ελληνικά. \b
  // holds only on texts with an ASCII letter or digit, which is why a😀b answers Y.
  const char* const texts[] = {"A", "7", "É", "Ελληνικά", "中文", "😀", " ", "a😀b"};
  struct Row {
    const char* pattern;
    const char* answers;  // Y or N for each of the texts above, in order
  };
  const Row rows[] = {
      {"\\S", "YYYYYYNY"},        {"\\D", "YNYYYYYY"},        {"\\W", "NNYYYYYY"},
      {"\\w", "YYNNNNNY"},        {"\\s", "NNNNNNYN"},        {"\\d", "NYNNNNNN"},
      {".", "YYYYYYYY"},           {"^.$", "YYYNNYYN"},         {"^...$", "NNNNNNNY"},
      {"[^x]", "YYYYYYYY"},        {"^[^\\s]+$", "YYYYYYNY"},  {"^\\S+$", "YYYYYYNY"},
      {"\\S$", "YYYYYYNY"},       {"^\\W$", "NNYNNYYN"},      {"^\\W+$", "NNYYYYYN"},
      {"[[:alpha:]]", "YNNNNNNY"}, {"[À-ÿ]", "NNYNNNNN"},        {"[α-ω]", "NNNYNNNN"},
      {"[中文]{2}", "NNNNYNNN"},    {"\\x{1F600}", "NNNNNYNY"}, {"\\p{L}", "YNYYYNNY"},
      {"\\b", "YYNNNNNY"},        {"a\\Wb", "NNNNNNNY"},      {"^$", "NNNNNNNN"},
  };
  // Each pattern is run on each text by both engines, and any answer that differs from the table
  // is reported with the pattern and the text.
  RegexEngine jit(RegexJit::On);
  RegexEngine interpreter(RegexJit::Off);
  for (const Row& row : rows) {
    for (std::size_t t = 0; t < std::size(texts); ++t) {
      SCOPED_TRACE(std::string(row.pattern) + " on " + texts[t]);
      const bool expected = row.answers[t] == 'Y';
      EXPECT_EQ(jit.Search(row.pattern, texts[t]), expected);
      EXPECT_EQ(interpreter.Search(row.pattern, texts[t]), expected);
    }
  }
}

TEST(RegexReplaceAll, ExpandsTemplates) {
  struct Case {
    const char* name;
    const char* pattern;
    const char* text;
    const char* replacement;
    const char* expected;
  };
  // $n, ${n}, $& and $0 insert a group or the whole match, and a group absent from the match or
  // beyond the pattern inserts nothing. A backslash makes the next character literal. A $ followed
  // by anything else, or an unclosed brace, stays as written.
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
      {"non-space of every script", "\\S", "A é 中😀", "x", "x x xx"},
      {"non-word between words", "\\W+", "un–deux 中", "_", "un_deux_"},
      {"empty matches between multibyte characters", "x*", "é中", "-", "-é-中-"},
  };
  // Every case runs under both modes, and the trace names which one failed.
  for (const RegexJit jit : {RegexJit::On, RegexJit::Off}) {
    RegexEngine re(jit);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (jit == RegexJit::On ? " (JIT)" : " (interpreter)"));
      EXPECT_EQ(re.ReplaceAll(c.pattern, c.text, c.replacement), c.expected);
    }
  }
}

// A pattern PCRE2 refuses is named with the reason in French and the position of the fault.
TEST(RegexErrors, NameThePatternAndTheReasonInFrench) {
  struct Case {
    const char* pattern;
    const char* expected;
  };
  // Positions count from 1: the quantifier that opens *a is at 1, and the stray parenthesis of ab)
  // is at 3. A pattern that is not valid UTF-8 is quoted with U+FFFD for its bad byte, and its
  // PCRE2 code is added to the reason.
  const Case cases[] = {
      {"(ab", "Expression régulière incorrecte \"(ab\" : parenthèse fermante manquante (position 4)"},
      {"ab)", "Expression régulière incorrecte \"ab)\" : parenthèse fermante sans parenthèse ouvrante (position 3)"},
      {"[ab", "Expression régulière incorrecte \"[ab\" : crochet fermant ] manquant pour la classe de caractères "
              "(position 4)"},
      {"[z-a]", "Expression régulière incorrecte \"[z-a]\" : intervalle dans le désordre dans une classe de "
                "caractères (position 4)"},
      {"*a", "Expression régulière incorrecte \"*a\" : le quantificateur ne suit pas un élément répétable "
             "(position 1)"},
      {"a{3,2}", "Expression régulière incorrecte \"a{3,2}\" : nombres dans le désordre dans le quantificateur {} "
                 "(position 6)"},
      {"a{99999}", "Expression régulière incorrecte \"a{99999}\" : nombre trop grand dans le quantificateur {} "
                   "(position 8)"},
      {"ab\\", "Expression régulière incorrecte \"ab\\\" : \\ à la fin de l'expression (position 4)"},
      {"(a)\\2", "Expression régulière incorrecte \"(a)\\2\" : référence à un groupe qui n'existe pas "
                  "(position 5)"},
      {"(?<n>a)(?<n>b)", "Expression régulière incorrecte \"(?<n>a)(?<n>b)\" : deux groupes portent le même nom "
                         "(position 13)"},
      {"(?<=a+)b", "Expression régulière incorrecte \"(?<=a+)b\" : l'assertion arrière n'a pas une longueur fixe "
                   "(position 1)"},
      {"(?z)", "Expression régulière incorrecte \"(?z)\" : caractère non reconnu après (? ou (?- (position 3)"},
      {"[[:foo:]]", "Expression régulière incorrecte \"[[:foo:]]\" : nom de classe POSIX inconnu (position 4)"},
      {"\\p{Foo}", "Expression régulière incorrecte \"\\p{Foo}\" : propriété inconnue après \\P ou \\p "
                    "(position 8)"},
      {"\\x{110000}", "Expression régulière incorrecte \"\\x{110000}\" : point de code trop grand dans \\x{} ou "
                       "\\o{} (position 10)"},
      {"(*FOO)", "Expression régulière incorrecte \"(*FOO)\" : (*VERBE) inconnu ou mal formé (position 6)"},
      {"a\xFF", "Expression régulière incorrecte \"a\uFFFD\" : l'expression n'est pas du texte UTF-8 valide "
                 "(code PCRE2 -23) (position 2)"},
  };
  // The subject never matters, since each pattern is refused before any match is tried.
  RegexEngine re;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    try {
      re.Search(c.pattern, "ab");
      ADD_FAILURE() << "no error";
    } catch (const EImporterException& e) {
      EXPECT_STREQ(e.what(), c.expected);
    }
  }
}

TEST(RegexErrors, CodesWithoutATextOfTheirOwnKeepTheirNumber) {
  // Codes with no French text fall back to their number, whether negative or positive.
  EXPECT_EQ(RegexErrorText(116), "erreur de PCRE2 (code 116)");  // a null pattern: no user can give one
  EXPECT_EQ(RegexErrorText(-999), "erreur de PCRE2 (code -999)");
}

TEST(RegexSearch, LongTextsNeedMoreThanTheDefaultJitStack) {
  RegexEngine re;
  // The words are repeated until the text reaches 20000 bytes. Repeating the group (\w| ) over
  // such a text needs more JIT stack than the default, and all three calls must still give their
  // answers. The trailing ! makes the anchored match fail.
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
    // With nested + quantifiers and a final b, each way of splitting the 40 a's between the groups
    // is tried before the match fails. The search therefore reaches the step limit, and the error
    // names the pattern and the reason.
    re.Search("^(a+)+$", std::string(40, 'a') + "b");
    FAIL() << "no error";
  } catch (const EImporterException& e) {
    EXPECT_STREQ(e.what(),
                 "Échec de l'expression régulière \"^(a+)+$\" : limite du nombre d'étapes de la recherche dépassée");
  }
}

}  // namespace
}  // namespace quarvel::importer

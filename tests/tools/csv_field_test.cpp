/*
 * Checks the CSV field cutter in two forms. GetCsvField returns field n, counted from 1, of one
 * line. CsvLineTokenizer splits a line once and reads the fields back with Field and FieldCount.
 * One case table drives both, so Split and the in-place SplitPadded must give exactly what
 * GetCsvField gives, and random lines then compare the two on inputs no table lists.
 * EndsInsideQuotes and SplitAsWritten cover lines whose quoted part is still open at the end.
 */
#include "tools/csv_field.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quarvel::tools {
namespace {

// One line, the delimiter whose first character alone separates fields, the field number (0 and
// negatives name no field) and the text that field must give; `name` labels a failure through
// SCOPED_TRACE.
struct FieldCase {
  const char* name;
  std::string line;
  std::string delimiter;
  int n;
  std::string expected;
};

// Q in the names stands for the double quote.
const std::vector<FieldCase> kFieldCases = {
    {"plain 1", "a;b;c", ";", 1, "a"},
    {"plain 2", "a;b;c", ";", 2, "b"},
    {"plain 3", "a;b;c", ";", 3, "c"},
    {"quoted delimiter 1", "a;\"b;c\";d", ";", 1, "a"},
    {"quoted delimiter 2", "a;\"b;c\";d", ";", 2, "b;c"},
    {"quoted delimiter 3", "a;\"b;c\";d", ";", 3, "d"},
    {"doubled quote 1", "\"a\"\"b\";c", ";", 1, "a\"b"},
    {"doubled quote 2", "\"a\"\"b\";c", ";", 2, "c"},
    {"doubled quote 3", "\"a\"\"b\";c", ";", 3, ""},
    {"empty quoted 1", "\"\";x", ";", 1, ""},
    {"empty quoted 2", "\"\";x", ";", 2, "x"},
    {"empty quoted 3", "\"\";x", ";", 3, ""},
    {"quote inside unquoted 1", "ab\"c;d", ";", 1, "abc"},
    {"quote inside unquoted 2", "ab\"c;d", ";", 2, "d"},
    {"quote inside unquoted 3", "ab\"c;d", ";", 3, ""},
    {"quote not closing 1", "\"ab\"cd;ef", ";", 1, "ab\"cd;ef"},
    {"quote not closing 2", "\"ab\"cd;ef", ";", 2, ""},
    {"quote not closing 3", "\"ab\"cd;ef", ";", 3, ""},
    {"pair before delimiter 1", "\"a\"\";b\"", ";", 1, "a\""},
    {"pair before delimiter 2", "\"a\"\";b\"", ";", 2, "b"},
    {"pair before delimiter 3", "\"a\"\";b\"", ";", 3, ""},
    {"unclosed 1", "\"a;b", ";", 1, "a;b"},
    {"unclosed 2", "\"a;b", ";", 2, ""},
    {"unclosed 3", "\"a;b", ";", 3, ""},
    {"field 0", "a;b", ";", 0, ""},
    {"negative field", "a;b", ";", -1, ""},
    {"empty line", "", ";", 1, ""},
    {"empty last field", "a;", ";", 2, ""},
    {"empty middle field", "a;;c", ";", 3, "c"},
    {"spaces stay", " a ; b ", ";", 2, " b "},
    {"quote opens only at the start of a field", "a;x\"b;c\";d", ";", 3, "c"},
    {"four quotes keep two", "\"a\"\"\"\"b\";c", ";", 1, "a\"\"b"},
    {"tab delimiter", "a\tb;c\td", "\t", 2, "b;c"},
    {"non-ASCII delimiter", "é§\"x§y\"§z", "§", 2, "x§y"},
    {"non-ASCII delimiter after quoted", "é§\"x§y\"§z", "§", 3, "z"},
    {"shared lead byte is not the delimiter", "aèbéc", "é", 1, "aèb"},
    {"only the first character delimits", "a;b,c", ";,", 2, "b,c"},
    {"no delimiter", "a;b", "", 1, "a;b"},
    {"no delimiter, field 2", "a;b", "", 2, ""},
};

// Two rows traced: in "a"";b" the pair after a gives one literal quote and, because the delimiter
// follows it, also closes the quoted part, so field 2 is b with its stray quote dropped; in
// "ab"cd;ef the quote after ab is followed by a letter, so it closes nothing and the open part
// runs to the end, semicolon included.
TEST(GetCsvField, FollowsTheQuoteRules) {
  for (const FieldCase& c : kFieldCases) {
    SCOPED_TRACE(c.name);
    // The delimiter is matched as a whole UTF-8 character: è and é begin with the same byte, so a
    // byte-wise match would cut aèbéc after the a.
    EXPECT_EQ(GetCsvField(c.line, c.n, c.delimiter), c.expected);
  }
}

// `line` followed by 63 bytes that the split must not take for part of it: delimiters and quotes.
std::string WithPadding(std::string_view line) { return std::string(line) + std::string(63, ';').replace(1, 1, "\""); }

// A fresh tokenizer per row is used twice: on the line itself, then through SplitPadded on a view
// that ends with the line while the buffer goes on with WithPadding's delimiters and quotes, so
// any byte read past the view must change no field.
TEST(CsvLineTokenizer, GivesTheSameFieldsAsTheTable) {
  for (const FieldCase& c : kFieldCases) {
    SCOPED_TRACE(c.name);
    CsvLineTokenizer tokenizer(c.delimiter);
    tokenizer.Split(c.line);
    EXPECT_EQ(tokenizer.Field(c.n), c.expected);
    const std::string padded = WithPadding(c.line);
    tokenizer.SplitPadded(std::string_view(padded).substr(0, c.line.size()));
    EXPECT_EQ(tokenizer.Field(c.n), c.expected);
  }
}

struct CountCase {
  const char* name;
  std::string line;
  int expected;
};

TEST(CsvLineTokenizer, CountsTheFieldsThatExist) {
  const std::vector<CountCase> cases = {
      {"empty line", "", 1},
      {"one field", "abc", 1},
      {"trailing delimiter", "a;", 2},
      {"quoted delimiter", "a;\"b;c\";d", 3},
      {"unclosed quote swallows the rest", "\"a;b;c", 1},
      {"only delimiters", ";;;", 4},
  };
  // One tokenizer serves every case, so each Split must drop the previous line's fields; the empty
  // line holds one empty field, and ";;;" holds four, one more than its delimiters.
  CsvLineTokenizer tokenizer(";");
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    tokenizer.Split(c.line);
    EXPECT_EQ(tokenizer.FieldCount(), c.expected);
    // After the three-field quoted line, the unclosed-quote line must answer Field(2) with an
    // empty string, not a leftover b;c.
    EXPECT_EQ(tokenizer.Field(c.expected + 1), "");
  }
  tokenizer.Split(std::string_view{});  // a null view: no byte to read at all
  EXPECT_EQ(tokenizer.FieldCount(), 1);
  EXPECT_EQ(tokenizer.Field(1), "");
}

// The source string is overwritten and destroyed before the fields are read, so Field must answer
// from storage the tokenizer owns, including the unescaped se"cond, which appears nowhere in the
// input.
TEST(CsvLineTokenizer, KeepsItsOwnCopyOfTheFieldsUntilTheNextSplit) {
  CsvLineTokenizer tokenizer(";");
  {
    std::string line = "first;\"se\"\"cond\"";
    tokenizer.Split(line);
    line.assign(line.size(), 'x');
  }
  EXPECT_EQ(tokenizer.Field(1), "first");
  EXPECT_EQ(tokenizer.Field(2), "se\"cond");

  tokenizer.Split("a");
  EXPECT_EQ(tokenizer.FieldCount(), 1);
  EXPECT_EQ(tokenizer.Field(1), "a");
  EXPECT_EQ(tokenizer.Field(2), "");
}

// No Split yet means zero fields, unlike the empty line, which has one; the const object shows
// that FieldCount and Field can be called on a const tokenizer.
TEST(CsvLineTokenizer, HasNoFieldBeforeTheFirstSplit) {
  const CsvLineTokenizer tokenizer(";");
  EXPECT_EQ(tokenizer.FieldCount(), 0);
  EXPECT_EQ(tokenizer.Field(1), "");
}

// Lines of up to `maxPieces` pieces drawn from `alphabet` (by default letters, spaces, quotes, the
// delimiter and an accented letter), cut by the tokeniser and by GetCsvField for every field number.
void CompareOnRandomLines(const std::string& delimiter, unsigned seed, int maxPieces = 14,
                          std::vector<std::string> alphabet = {}) {
  // In the default alphabet, quotes and delimiters are each two pieces of eight, so quoted parts
  // open, close and double often; é and § are several bytes, so a line can be longer in bytes than
  // in pieces.
  if (alphabet.empty()) alphabet = {"a", "b", " ", "\"", "\"", delimiter, delimiter, "é"};
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> piece(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, maxPieces);
  CsvLineTokenizer tokenizer(delimiter);
  for (int lineNo = 0; lineNo < 5000; ++lineNo) {
    std::string line;
    for (int k = length(random); k > 0; --k) line += alphabet[piece(random)];
    tokenizer.Split(line);
    // Field numbers from 0 to two past FieldCount also cover the zero and past-the-end cases;
    // ASSERT_EQ stops at the first mismatch and reports that one line.
    for (int n = 0; n <= tokenizer.FieldCount() + 2; ++n) {
      ASSERT_EQ(tokenizer.Field(n), GetCsvField(line, n, delimiter))
          << "line [" << line << "] field " << n;
    }
    // Cut in place, with delimiters and quotes right after the line.
    const std::string padded = WithPadding(line);
    tokenizer.SplitPadded(std::string_view(padded).substr(0, line.size()));
    for (int n = 0; n <= tokenizer.FieldCount() + 2; ++n) {
      ASSERT_EQ(tokenizer.Field(n), GetCsvField(line, n, delimiter)) << "in place: line [" << line << "] field " << n;
    }
    // A field past the last one does not exist for GetCsvField either.
    if (!line.empty()) {
      ASSERT_EQ(GetCsvField(line, tokenizer.FieldCount() + 1, delimiter), "") << line;
    }
  }
}

TEST(CsvLineTokenizer, AgreesWithGetCsvFieldOnRandomLines) {
  {
    SCOPED_TRACE("semicolon");
    CompareOnRandomLines(";", 20240611);
  }
  {
    SCOPED_TRACE("section sign");
    CompareOnRandomLines("§", 7);
  }
  {
    // é is both the delimiter and an alphabet piece here, so it is drawn three times in eight.
    SCOPED_TRACE("e acute, which is also in the alphabet");
    CompareOnRandomLines("é", 99);
  }
  {
    SCOPED_TRACE("quote as delimiter");
    // Quote and delimiter coincide, so quotes are drawn four times in eight and each one can also
    // separate.
    CompareOnRandomLines("\"", 3);
  }
}

// Statement lines are long and seldom quoted: fields of every length on either side of the 16-byte
// blocks that the quote-free split reads at once, and now and then a quote in any of them.
TEST(CsvLineTokenizer, AgreesWithGetCsvFieldOnLongLinesWithFewQuotes) {
  // Forty x pieces against one quote make the quote about 1 piece in 49, so most lines of up to 90
  // pieces have no quote and long fields cross block boundaries; é puts a two-byte character at
  // any offset.
  std::vector<std::string> alphabet(40, "x");
  alphabet.insert(alphabet.end(), {"é", " ", ";", ";", ";", ";", ";", ";", "\""});
  CompareOnRandomLines(";", 20240716, 90, alphabet);
}

// Whether a quoted part stays open at the end of a line, which then goes on to the next one.
TEST(EndsInsideQuotes, WalksTheLineByTheQuoteRules) {
  // `startsInside` says the line begins inside a quoted part left open by the line before;
  // `expected` says whether one is still open at its end.
  struct Case {
    const char* name;
    std::string line;
    const char* delimiter;
    bool startsInside;
    bool expected;
  };
  const Case cases[] = {
      {"no quote", "a;b", ";", false, false},
      {"quote opening the last field", "a;\"b", ";", false, true},
      {"quote opening the line", "\"b", ";", false, true},
      {"quote inside an unquoted field", "a\"b", ";", false, false},
      {"closed before a delimiter", "a;\"b\";c", ";", false, false},
      {"closed at the end", "a;\"b\"", ";", false, false},
      {"doubled quote at the end is an escaped quote", "a;\"b\"\"", ";", false, true},
      {"doubled quote before a delimiter closes", "a;\"b\"\";c", ";", false, false},
      {"quote followed by a letter does not close", "\"ab\"cd;ef", ";", false, true},
      {"continued part closed", "b\";c", ";", true, false},
      {"continued part still open", "b", ";", true, true},
      {"blank line inside a quoted part", "", ";", true, true},
      {"blank line", "", ";", false, false},
      {"closed, then another opened", "b\";\"c", ";", true, true},
      {"escaped quote alone on a continued line", "\"\"", ";", true, true},
      {"closing quote alone on a continued line", "\"", ";", true, false},
      {"non-ASCII delimiter", "x§\"y", "§", false, true},
      {"non-ASCII delimiter, closed", "x§\"y§\"§z", "§", false, false},
      {"no delimiter: a quote opens the line only", "a\"b", "", false, false},
      {"no delimiter, opened", "\"a", "", false, true},
  };
  // Traced: inside a continued part, "" alone is an escaped quote and keeps it open, while a lone
  // " closes it; in "ab"cd;ef the quote before c closes nothing, so the line ends inside quotes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EndsInsideQuotes(c.line, c.delimiter, c.startsInside), c.expected);
  }
}

// A line whose quote nothing closes is read as written: cut at every delimiter, quotes kept.
TEST(CsvLineTokenizer, SplitAsWrittenKeepsTheQuotes) {
  const auto fields = [](const char* delimiter, std::string_view line) {
    CsvLineTokenizer tokenizer(delimiter);
    tokenizer.SplitAsWritten(line);
    std::vector<std::string> texts;
    for (int n = 1; n <= tokenizer.FieldCount(); ++n) texts.emplace_back(tokenizer.Field(n));
    return texts;
  };
  // The quote before Best of joins nothing: the ';' after it still cuts, and the quote stays in
  // the field text.
  EXPECT_EQ(fields(";", "A;\"Best of;12,5"), (std::vector<std::string>{"A", "\"Best of", "12,5"}));
  EXPECT_EQ(fields(";", "\"\";;"), (std::vector<std::string>{"\"\"", "", ""}));
  EXPECT_EQ(fields("§", "a§\"b§c"), (std::vector<std::string>{"a", "\"b", "c"}));
  EXPECT_EQ(fields("", "\"a;b"), (std::vector<std::string>{"\"a;b"}));
}

}  // namespace
}  // namespace quarvel::tools

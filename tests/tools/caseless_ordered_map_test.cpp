#include "tools/caseless_ordered_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarvel::tools {
namespace {

struct FoldingCase {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(FoldCase, AppliesFullUnicodeCaseFolding) {
  const std::vector<FoldingCase> cases = {
      {"ASCII", "Label ABC-12", "label abc-12"},
      {"accented capitals", "ÉDITIONS Été", "éditions été"},
      {"accents stay", "é e è", "é e è"},
      {"sharp s folds to two letters", "Straße", "strasse"},
      {"final sigma", "ΣΟΦΟΣ ς", "σοφοσ σ"},
      {"outside the basic plane", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // U+10400 -> U+10428
      {"empty", "", ""},
  };
  for (const FoldingCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FoldCase(c.input), c.expected);
  }
}

TEST(FoldCase, KeepsInvalidUtf8BytesAndFoldsAroundThem) {
  const std::vector<FoldingCase> cases = {
      {"stray byte", "A\xFF" "B", "a\xFF" "b"},
      {"truncated sequence at the end", "É\xC3", "é\xC3"},
      {"truncated sequence before a letter", "\xE2\x82X", "\xE2\x82x"},
      {"lone continuation byte", "\xA9Ü", "\xA9ü"},
  };
  for (const FoldingCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FoldCase(c.input), c.expected);
  }
}

TEST(CaselessOrderedMap, FindsKeysWithoutRegardToCase) {
  CaselessOrderedMap<std::string> map;
  EXPECT_TRUE(map.Set("Straße", "first"));
  EXPECT_TRUE(map.Set("Été", "second"));
  EXPECT_FALSE(map.Set("STRASSE", "third"));
  ASSERT_EQ(map.Count(), 2);
  EXPECT_EQ(map.KeyAt(0), "Straße");
  EXPECT_EQ(map.ValueAt(0), "third");
  EXPECT_EQ(map.IndexOf("éTÉ"), 1);
  EXPECT_EQ(map.IndexOf("ete"), -1);
  ASSERT_NE(map.Find("ÉTÉ"), nullptr);
  EXPECT_EQ(*map.Find("ÉTÉ"), "second");
  EXPECT_EQ(map.Find("missing"), nullptr);
}

TEST(CaselessOrderedMap, KeepsKeysWithDifferentInvalidBytesApart) {
  CaselessOrderedMap<int> map;
  EXPECT_TRUE(map.Set("x\xFF", 1));
  EXPECT_TRUE(map.Set("x\xFE", 2));
  EXPECT_FALSE(map.Set("X\xFF", 3));
  EXPECT_EQ(map.Count(), 2);
  EXPECT_EQ(map.ValueAt(map.IndexOf("x\xFF")), 3);
  EXPECT_EQ(map.ValueAt(map.IndexOf("x\xFE")), 2);
}

TEST(CaselessOrderedMap, KeepsValuesInPlaceWhileGrowing) {
  CaselessOrderedMap<int> map;
  map.Set("first", 1);
  int* first = map.Find("FIRST");
  for (int i = 0; i < 10000; ++i) map.Set("key " + std::to_string(i), i);
  EXPECT_EQ(map.Find("First"), first);
  *first = 7;
  EXPECT_EQ(map.ValueAt(0), 7);
  EXPECT_EQ(map.IndexOf("KEY 9999"), 10000);
  EXPECT_EQ(map.KeyAt(10000), "key 9999");
}

TEST(CaselessOrderedMap, HoldsMoveOnlyValuesAndChangesThemInPlace) {
  CaselessOrderedMap<std::unique_ptr<int>> map;
  map.Set("a", std::make_unique<int>(1));
  **map.Find("A") += 10;
  map.ValueAt(0) = std::make_unique<int>(*map.ValueAt(0) * 2);
  const auto& constMap = map;
  ASSERT_NE(constMap.Find("a"), nullptr);
  EXPECT_EQ(**constMap.Find("a"), 22);

  map.Clear();
  EXPECT_EQ(map.Count(), 0);
  EXPECT_EQ(map.Find("a"), nullptr);
  EXPECT_TRUE(map.Set("A", nullptr));
}

// Locate and Set remember the spellings they meet; whatever they remember, every answer must be the
// one that folding gives, for spellings of the entries' own keys and for other ones.
TEST(CaselessOrderedMap, LocateAgreesWithFoldingForEverySpelling) {
  const std::vector<std::string> spellings = {
      "Éditions du Port", "ÉDITIONS DU PORT", "éditions du port", "Straße", "STRASSE", "strasse",
      "Label 1",          "LABEL 1",          "label 1",          "ΣΟΦΟΣ",  "σοφος",   "σοφοσ",
      "x\xFF",            "X\xFF",            "x\xFE",            "",       "İ",       "i̇",
      // Spellings longer than those held in the records of the spelling table, and one just as long.
      "Orchestre de la Côte d'Azur", "ORCHESTRE DE LA CÔTE D'AZUR", "orchestre de la côte d'azur",
      "Nuit Blanche Records", "NUIT BLANCHE RECORDS", "nuit blanche records"};
  CaselessOrderedMap<int> map;
  std::map<std::string, int> positionByFolding;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < spellings.size(); ++i) {
      const std::string& key = spellings[i];
      SCOPED_TRACE(key);
      const std::string folded = FoldCase(key);
      const auto known = positionByFolding.find(folded);
      const int expected = known == positionByFolding.end() ? -1 : known->second;
      EXPECT_EQ(map.Locate(key), expected);
      EXPECT_EQ(map.IndexOf(key), expected);
      // Every other key is set on the first round, so the later rounds find spellings never set.
      if (round == 0 && i % 2 == 0) {
        EXPECT_EQ(map.Set(key, static_cast<int>(i)), expected < 0);
        if (expected < 0) positionByFolding.emplace(folded, map.Count() - 1);
      }
      if (const auto found = positionByFolding.find(folded); found != positionByFolding.end()) {
        EXPECT_EQ(map.Locate(key), found->second);
      }
    }
  }
  EXPECT_EQ(map.KeyAt(map.Locate("éditions du PORT")), "Éditions du Port");
}

TEST(CaselessOrderedMap, SetThroughARememberedSpellingChangesItsEntry) {
  CaselessOrderedMap<int> map;
  map.Set("Label", 1);
  map.Set("Autre", 2);
  EXPECT_EQ(map.Locate("LABEL"), 0);
  EXPECT_FALSE(map.Set("LABEL", 10));
  EXPECT_FALSE(map.Set("autre", 20));
  EXPECT_EQ(map.Count(), 2);
  EXPECT_EQ(map.ValueAt(0), 10);
  EXPECT_EQ(map.ValueAt(1), 20);
  EXPECT_EQ(map.KeyAt(0), "Label");
}

TEST(CaselessOrderedMap, ForgetsRememberedSpellingsOnClear) {
  CaselessOrderedMap<int> map;
  map.Set("First", 1);
  map.Set("Second", 2);
  EXPECT_EQ(map.Locate("SECOND"), 1);
  map.Clear();
  map.Set("other", 3);
  EXPECT_EQ(map.Locate("SECOND"), -1);
  EXPECT_EQ(map.Locate("Second"), -1);
  EXPECT_EQ(map.Locate("First"), -1);
  EXPECT_EQ(map.Locate("OTHER"), 0);
}

// A key met in more spellings than the map remembers: the spellings past the limit are still found,
// by folding, and the remembered ones keep leading to the right entries while the map grows.
TEST(CaselessOrderedMap, FindsSpellingsBeyondThoseItRemembers) {
  CaselessOrderedMap<int> map;
  map.Set("abcdefghijkl", 0);
  std::vector<std::string> variants;
  for (int mask = 0; mask < (1 << 12); ++mask) {
    std::string variant = "abcdefghijkl";
    for (int bit = 0; bit < 12; ++bit) {
      if ((mask & (1 << bit)) != 0) variant[bit] = static_cast<char>(variant[bit] - 'a' + 'A');
    }
    variants.push_back(variant);
  }
  for (const std::string& variant : variants) ASSERT_EQ(map.Locate(variant), 0) << variant;
  for (int i = 1; i <= 3000; ++i) map.Set("key " + std::to_string(i), i);
  for (const std::string& variant : variants) ASSERT_EQ(map.Locate(variant), 0) << variant;
  EXPECT_EQ(map.Locate("KEY 3000"), 3000);
  EXPECT_EQ(map.Locate("key 3001"), -1);
}

// Every byte of a key and its length take part in its hash: a key that differs from another in one
// byte, or only in length, must not share its hash (else lookups would compare many more keys).
TEST(HashedIds, HashesEveryByteAndTheLength) {
  std::vector<std::uint64_t> zeroRuns;
  for (std::size_t length = 0; length <= 24; ++length) {
    const std::string zeros(length, '\0');
    zeroRuns.push_back(HashedIds::HashOf(zeros));
    for (std::size_t at = 0; at < length; ++at) {
      std::string changed = zeros;
      changed[at] = 'a';
      EXPECT_NE(HashedIds::HashOf(changed), HashedIds::HashOf(zeros)) << "length " << length << ", byte " << at;
    }
  }
  std::sort(zeroRuns.begin(), zeroRuns.end());
  EXPECT_EQ(std::adjacent_find(zeroRuns.begin(), zeroRuns.end()), zeroRuns.end());
}

}  // namespace
}  // namespace quarvel::tools

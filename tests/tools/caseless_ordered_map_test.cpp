#include "tools/caseless_ordered_map.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quarvel::tools

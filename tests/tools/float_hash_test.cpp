#include "tools/float_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace quarvel::tools {
namespace {

TEST(tFloatHash, ReadsZeroForAKeyNeverSet) {
  tFloatHash hash;
  EXPECT_EQ(hash.GetValue("absent"), 0.0);
  EXPECT_EQ(hash.IndexOf("absent"), -1);
  hash.SetValue("present", 2.5);
  EXPECT_EQ(hash.GetValue("absent"), 0.0);
  EXPECT_EQ(hash.GetValue("present"), 2.5);
}

TEST(tFloatHash, KeepsTheFirstKeyTextAndTheLastValue) {
  tFloatHash hash;
  hash.SetValue("ABC", 5);
  hash.SetValue("abc", 1);
  // ABC and abc are one key, so Count and GetCount must both report a single entry.
  ASSERT_EQ(hash.Count(), 1);
  EXPECT_EQ(hash.GetCount(), 1);
  std::string key;
  EXPECT_EQ(hash.GetIndexed(0, key), 1.0);
  EXPECT_EQ(key, "ABC");
  EXPECT_EQ(hash.GetValue("aBc"), 1.0);
}

TEST(tFloatHash, IgnoresCaseOfAccentedLettersButNotAccents) {
  tFloatHash hash;
  hash.SetValue("ÉDITIONS", 1);
  hash.SetValue("éditions", 2);
  hash.SetValue("editions", 3);
  // É and é fold together while e stays apart, which makes two entries; ÉDITIONS then reads 2, the
  // later value written through éditions.
  EXPECT_EQ(hash.Count(), 2);
  EXPECT_EQ(hash.IndexOf("Éditions"), 0);
  EXPECT_EQ(hash.GetValue("ÉDITIONS"), 2.0);
  EXPECT_EQ(hash.GetValue("EDITIONS"), 3.0);
}

TEST(tFloatHash, AcceptsTheEmptyKey) {
  tFloatHash hash;
  hash.SetValue("", 4);
  EXPECT_EQ(hash.Count(), 1);
  EXPECT_EQ(hash.IndexOf(""), 0);
  EXPECT_EQ(hash.GetValue(""), 4.0);
}

TEST(tFloatHash, LeavesTheKeyUnchangedOutsideTheEntries) {
  tFloatHash hash;
  hash.SetValue("a", 1);
  hash.SetValue("b", 2);
  std::string key = "untouched";
  // Indexes -1 and Count() lie just outside 0..Count()-1, and both return 0 without touching the
  // output key.
  EXPECT_EQ(hash.GetIndexed(-1, key), 0.0);
  EXPECT_EQ(key, "untouched");
  EXPECT_EQ(hash.GetIndexed(hash.Count(), key), 0.0);
  EXPECT_EQ(key, "untouched");
}

TEST(tFloatHash, ForgetsEverythingOnClear) {
  tFloatHash hash;
  hash.SetValue("a", 1);
  hash.SetValue("B", 2);
  hash.Clear();
  EXPECT_EQ(hash.Count(), 0);
  EXPECT_EQ(hash.GetValue("a"), 0.0);
  EXPECT_EQ(hash.GetValue("b"), 0.0);
  hash.SetValue("b", 3);
  EXPECT_EQ(hash.IndexOf("B"), 0);
}

// Sums per label as the all-labels analysis keeps them: many keys, each updated several times in
// other cases, must come back in order of first appearance with their sums.
TEST(tFloatHash, AccumulatesManyKeysInOrderOfFirstAppearance) {
  constexpr int kLabels = 5000;
  tFloatHash hash;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < kLabels; ++i) {
      const std::string label = (round == 1 ? "LABEL " : "Label ") + std::to_string(i);
      // Each round adds i to the key's sum, so label i ends at 3i; the upper-case spelling in
      // round 1 must reach the same entries, not add 5000 more.
      hash.SetValue(label, hash.GetValue(label) + i);
    }
  }
  ASSERT_EQ(hash.Count(), kLabels);
  for (int i = 0; i < kLabels; i += 997) {
    SCOPED_TRACE(i);
    std::string key;
    EXPECT_EQ(hash.GetIndexed(i, key), 3.0 * i);
    // The kept spelling is round 0's Label, not round 1's LABEL.
    EXPECT_EQ(key, "Label " + std::to_string(i));
  }
}

}  // namespace
}  // namespace quarvel::tools

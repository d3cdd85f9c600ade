/*
 * Exercises the named value list: which names it accepts, how adding an existing name replaces it,
 * how lookup and deletion follow the case rule, and which errors carry the offending name or
 * index. It also covers change notifications, their batching in update brackets, copying by
 * Assign, and the binary stream round trip, including corrupt input. Each test builds fresh lists.
 * Failures are checked by their message text, either through MessageOf or by catching
 * std::runtime_error.
 */
#include "expreval/named_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "expreval/errors.h"
#include "../error_message.h"

namespace quarvel::expreval {
namespace {

// The names of the list's entries, in order.
std::vector<std::string> Names(const TssNamedValues& list) {
  std::vector<std::string> names;
  // Builds the result by walking indices 0 to Count()-1, so it also checks that GetItem accepts
  // every index in that range.
  for (int i = 0; i < list.Count(); ++i) names.push_back(list.GetItem(i).Name());
  return names;
}

TEST(NamedValuesNames, ValidityFollowsTheCharacterSet) {
  struct Case {
    const char* name;
    bool valid;
  };
  // Digits may lead and the empty name is accepted. Spaces, dots, dashes and bytes outside the
  // plain identifier characters are rejected.
  const Case cases[] = {{"a_1", true}, {"_x", true},  {"9lives", true}, {"", true},
                        {"a b", false}, {"a.b", false}, {"\xC3\xA9t\xC3\xA9", false}, {"x-y", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TssNamedValues list;
    // IsValidName is static, so validity is checked apart from any list and its case rule.
    EXPECT_EQ(TssNamedValues::IsValidName(c.name), c.valid);
    if (c.valid) {
      list.Add(c.name, 1);
      EXPECT_EQ(list.IndexOf(c.name), 0);
    } else {
      // The message puts the rejected name first. A failed Add must leave the list empty, as the
      // next check confirms.
      EXPECT_EQ(MessageOf<EssBadName>([&] { list.Add(c.name, 1); }),
                std::string(c.name) + " is not a valid value name");
      EXPECT_EQ(list.Count(), 0);
    }
  }
}

TEST(NamedValuesAdd, ReplacingMovesTheNameToTheEndWithItsNewCase) {
  TssNamedValues list;
  list.Add("a", 1);
  list.Add("b", 2);
  list.Add("c", 3);
  // "A" matches "a" under the default case-insensitive rule, so "a" is removed and "A" is appended
  // last: a,b,c becomes b,c,A, and index 2 holds 4.
  list.Add("A", 4);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"b", "c", "A"}));
  EXPECT_EQ(list.GetItemValue(2), 4);
}

TEST(NamedValuesAdd, CaseSensitiveListKeepsBothCases) {
  TssNamedValues list;
  list.SetCaseSensitive(true);
  list.Add("x", 1);
  list.Add("X", 2);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"x", "X"}));
  EXPECT_EQ(list.IndexOf("X"), 1);
}

TEST(NamedValuesIndexOf, FollowsTheCaseRule) {
  TssNamedValues list;
  list.Add("zz", 0);
  list.Add("abc", 1);
  EXPECT_EQ(list.IndexOf("ABC"), 1);
  EXPECT_EQ(list.IndexOf("abd"), -1);
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf("ABC"), -1);
  EXPECT_EQ(list.IndexOf("abc"), 1);
}

TEST(NamedValuesIndexOf, SwitchingToCaseInsensitiveKeepsPairsAndFindsTheFirst) {
  TssNamedValues list;
  list.SetCaseSensitive(true);
  list.Add("x", 1);
  list.Add("X", 2);
  // Clearing case sensitivity does not merge the two entries that now match each other, so Count
  // stays 2.
  list.SetCaseSensitive(false);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.IndexOf("X"), 0);  // the folded match on the first entry comes before the exact one
}

TEST(NamedValuesDelete, RemovesTheMatchOrFailsWithTheName) {
  TssNamedValues list;
  list.Add("a", 1);
  list.Add("b", 2);
  list.Delete("A");
  EXPECT_EQ(Names(list), (std::vector<std::string>{"b"}));
  // Deleting "A" removed "a" under the folded rule. A missing name throws, quotes the name, and
  // leaves the list as it was.
  EXPECT_EQ(MessageOf<EssNoSuchName>([&] { list.Delete("zz"); }), "No value with name \"zz\"");
  EXPECT_EQ(Names(list), (std::vector<std::string>{"b"}));
}

TEST(NamedValuesGetItem, OutOfRangeNamesTheIndex) {
  TssNamedValues list;
  list.Add("a", 1);
  list.Add("b", 2);
  // Valid indices run from 0 to Count()-1. Both -1 and 2, which equals Count, fail, and the
  // message gives the index.
  EXPECT_EQ(MessageOf<EssNoSuchIndex>([&] { list.GetItem(-1); }), "Invalid index -1");
  EXPECT_EQ(MessageOf<EssNoSuchIndex>([&] { list.GetItemValue(2); }), "Invalid index 2");
  EXPECT_EQ(list.GetItemValue(1), 2);
}

// A list whose notifications are counted.
class NamedValuesNotification : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler also checks that the sender passed in is the list itself.
    list.SetOnChange([this](TssNamedValues& sender) {
      EXPECT_EQ(&sender, &list);
      ++notifications;
    });
  }
  TssNamedValues list;
  int notifications = 0;
};

TEST_F(NamedValuesNotification, EachChangeNotifiesOnce) {
  list.Add("a", 1);
  list.Add("a", 2);  // a replacement is one change
  list.Delete("a");
  list.Clear();      // also on an empty list
  EXPECT_EQ(notifications, 4);
}

TEST_F(NamedValuesNotification, BracketsHoldNotificationsBackUntilTheOutermostEnd) {
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add("a", 1);
  list.Add("b", 2);
  list.Add("c", 3);
  list.EndUpdate();
  EXPECT_EQ(notifications, 0);
  list.EndUpdate();
  EXPECT_EQ(notifications, 1);
  list.EndUpdate();  // unmatched: notifies at once
  EXPECT_EQ(notifications, 2);
}

TEST_F(NamedValuesNotification, FailedAddChangesNothingAndCaseSwitchIsSilent) {
  // A rejected name neither changes the list nor notifies, and switching the case rule does not
  // notify either.
  EXPECT_EQ(MessageOf<EssBadName>([&] { list.Add("a b", 1); }), "a b is not a valid value name");
  list.SetCaseSensitive(true);
  EXPECT_EQ(notifications, 0);
  list.Add("ok", 1);  // the bracket of the failed Add did not stay open
  EXPECT_EQ(notifications, 1);
}

TEST_F(NamedValuesNotification, AssignCopiesCaseRuleAndOrderAndNotifiesOnce) {
  list.Add("old", 9);
  // Resets the count so that only the Assign below is counted.
  notifications = 0;
  TssNamedValues source;
  source.SetCaseSensitive(true);
  source.Add("x", 1);
  source.Add("X", 2);
  source.Add("b", 3);
  // Assign drops "old" and copies the case-sensitive rule first. Otherwise "X" would replace "x",
  // and three entries would not survive.
  list.Assign(source);
  EXPECT_EQ(notifications, 1);
  EXPECT_TRUE(list.CaseSensitive());
  EXPECT_EQ(Names(list), (std::vector<std::string>{"x", "X", "b"}));
  EXPECT_EQ(list.GetItemValue(1), 2);
  list.Assign(list);  // self-assignment is a no-op
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(list.Count(), 3);
}

TEST(NamedValuesLifetime, DestructionNotifiesOnce) {
  int notifications = 0;
  {
    TssNamedValues list;
    list.Add("a", 1);
    // The handler is installed after the Add, so the one notification counted comes from
    // destruction.
    list.SetOnChange([&](TssNamedValues&) { ++notifications; });
  }
  EXPECT_EQ(notifications, 1);
}

// The 10 significant bytes of a long double.
std::string BitsOf(long double value) {
  char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof value);
  // Only the first 10 bytes are kept, so any bytes of the object past them cannot affect the
  // comparison.
  return std::string(bytes, 10);
}

// A long double with the given significand and sign/exponent word.
long double FromBits(std::uint64_t significand, std::uint16_t signExponent) {
  // Zero-filled, so bytes past the tenth are defined before the value is read back.
  char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &significand, 8);
  std::memcpy(bytes + 8, &signExponent, 2);
  long double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

TEST(NamedValuesStream, RoundTripKeepsNamesOrderAndExactBits) {
  TssNamedValues list;
  const std::vector<std::pair<std::string, long double>> entries = {
      {"third", 1.0L / 3},
      {"negZero", -0.0L},
      {"inf", -std::numeric_limits<long double>::infinity()},
      {"qnan", FromBits(0xC000000000001234ULL, 0xFFFF)},        // quiet NaN with a payload
      {"snan", FromBits(0x8000000000000042ULL, 0x7FFF)},        // signalling NaN with a payload
      {"denorm", std::numeric_limits<long double>::denorm_min()},
      {"", 42},
  };
  // The empty name goes through Add like any other, so it must survive the stream.
  for (const auto& [name, value] : entries) list.Add(name, value);
  std::stringstream stream;
  list.WriteValues(stream);

  TssNamedValues copy;
  // ReadValues must replace the existing content, not merge into it, so "stale" must be gone
  // afterwards.
  copy.Add("stale", 5);
  copy.ReadValues(stream);
  // ASSERT rather than EXPECT, so the loop below never indexes entries out of range.
  ASSERT_EQ(copy.Count(), static_cast<int>(entries.size()));
  for (int i = 0; i < copy.Count(); ++i) {
    SCOPED_TRACE(entries[i].first);
    EXPECT_EQ(copy.GetItem(i).Name(), entries[i].first);
    EXPECT_EQ(BitsOf(copy.GetItemValue(i)), BitsOf(entries[i].second));
  }
}

TEST(NamedValuesStream, EmptyListRoundTripsToEmpty) {
  TssNamedValues empty;
  std::stringstream stream;
  empty.WriteValues(stream);
  TssNamedValues copy;
  copy.Add("a", 1);
  copy.ReadValues(stream);
  EXPECT_EQ(copy.Count(), 0);
}

// The encoding of a list with the single entry ("ab", 1).
std::string OneEntryStream() {
  TssNamedValues list;
  list.Add("ab", 1);
  std::ostringstream out;
  list.WriteValues(out);
  return out.str();
}

TEST(NamedValuesStream, CorruptStreamsFailAndLeaveTheListUnchanged) {
  const std::string good = OneEntryStream();
  // Layout of the one entry: 4 magic bytes, 2 version bytes, a 4-byte count at offset 6, a 4-byte
  // name length at offset 10, the 2 name bytes at offset 14, and a 10-byte value.
  ASSERT_EQ(good.size(), 4u + 2 + 4 + 4 + 2 + 10);
  std::string badMagic = good;
  badMagic[0] = 'X';
  std::string badVersion = good;
  // Byte 4 is the first version byte, and the message reports the value read, 7.
  badVersion[4] = 7;
  std::string hugeLength = good;  // name length 0xFFFFFFF0: must fail on the missing bytes
  hugeLength.replace(10, 4, std::string("\xF0\xFF\xFF\xFF", 4));
  std::string hugeCount = good;   // count 0x7FFFFFFF with one entry present
  hugeCount.replace(6, 4, std::string("\xFF\xFF\xFF\x7F", 4));
  std::string badName = good;
  // Offset 14 is the first name byte, so "ab" becomes ".b", which fails the name check after the
  // stream was otherwise read.
  badName[14] = '.';

  struct Case {
    const char* name;
    std::string stream;
    std::string message;
  };
  const Case cases[] = {
      {"empty", "", "Truncated named values stream"},
      {"bad magic", badMagic, "Not a named values stream"},
      {"bad version", badVersion, "Unsupported named values stream version 7"},
      {"cut in the count", good.substr(0, 8), "Truncated named values stream"},
      {"cut in the name", good.substr(0, 15), "Truncated named values stream"},
      {"cut in the value", good.substr(0, good.size() - 1), "Truncated named values stream"},
      {"huge name length", hugeLength, "Truncated named values stream"},
      {"huge count", hugeCount, "Truncated named values stream"},
      {"invalid name", badName, ".b is not a valid value name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TssNamedValues list;
    // "kept" must still be there after every failure, so ReadValues must validate the whole stream
    // before it touches the list.
    list.Add("kept", 3);
    std::istringstream in(c.stream);
    std::string message;
    try {
      list.ReadValues(in);
    } catch (const std::runtime_error& e) {
      // If nothing is thrown, message stays empty and the comparison below fails.
      message = e.what();
    }
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"kept"}));
  }
}

TEST(NamedValuesStream, RepeatedNamesInAStreamReplaceEarlierOnes) {
  TssNamedValues caseSensitive;
  caseSensitive.SetCaseSensitive(true);
  caseSensitive.Add("x", 1);
  caseSensitive.Add("X", 2);
  std::stringstream stream;
  caseSensitive.WriteValues(stream);
  // The writer was case-sensitive. This reader uses the default rule, so the second entry replaces
  // the first, as in Add.
  TssNamedValues reader;  // case-insensitive: X replaces x
  reader.ReadValues(stream);
  EXPECT_EQ(Names(reader), (std::vector<std::string>{"X"}));
  EXPECT_EQ(reader.GetItemValue(0), 2);
}

}  // namespace
}  // namespace quarvel::expreval

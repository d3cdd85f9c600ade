// The order in which records are posted over trees of zones and levels: child levels before their
// parent, the zones of a level in zone order, a child zone whose parent zone has no open record held
// back, the children of a level's last zone started afresh. Each case runs twice, with and without an
// observer, and must post the same records: the run takes different paths in the two.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/ranges.h>

#include <array>
#include <random>

#include "import_run_support.h"

namespace quarvel::importer::testing {
namespace {

using ::testing::ElementsAreArray;

// Albums hold tracks, tracks hold notes; a zone's parent zone may be of any level.
struct TreeImporter {
  // Members initialise in declaration order, so the importer must come first and each level after
  // its parent; reordering would hand AddLevel an unset parent pointer.
  TImporter importer;
  TImpLevel* album = importer.AddLevel(nullptr, "album");
  TImpLevel* track = importer.AddLevel(album, "track");
  TImpLevel* note = importer.AddLevel(track, "note");

  // One string field per level, named as the Zone helper's field elements, the OnValue conditions
  // and the post scripts refer to it.
  TreeImporter() {
    importer.AddFieldDef(album, "title", iftString, nullptr, 0);
    importer.AddFieldDef(track, "track", iftString, nullptr, 0);
    importer.AddFieldDef(note, "note", iftString, nullptr, 0);
  }
};

// Records what the run tells of each record: posted, or why not.
class PostingObserver : public ImportObserver {
 public:
  // Each event is "posted " plus the zone's fname; the observed strings in Cases are these events
  // joined by ", ".
  void RecordPosted(TImporter&, const TImpZone& zone) override { events.push_back("posted " + zone.fname); }
  // Any reason other than ParentNotOpen is reported as "aborted"; in the cases that only arises
  // from an onpost script calling abortzone.
  void RecordNotPosted(TImporter&, const TImpZone& zone, NotPostedReason reason) override {
    events.push_back((reason == NotPostedReason::ParentNotOpen ? "held back " : "aborted ") + zone.fname);
  }
  std::vector<std::string> events;
};

// One hand-written scenario: the zones it declares, the statement they read, and what both the
// observed and unobserved runs must produce.
struct Case {
  const char* name;
  std::string zones;                  // the zones element's content
  const char* statement;              // ';'-delimited lines: title;track;note
  std::vector<std::string> records;   // RecordText of each posted record, in order
  std::string observed;               // what the observer was told, in order, joined by ", "
};

// A zone of `level` reading `field` at `column`, with the newrec element `newrec` and `extra` attributes.
std::string Zone(std::string_view name, std::string_view level, std::string_view field, int column,
                 std::string_view newrec, std::string_view extra = "") {
  // The field reads the same column as its zone, `extra` goes into the opening tag and the newrec
  // element follows the field. For example, Zone("c1", "album", "title", 1, kAlways,
  // R"(parent="c0")") gives <zone name="c1" level="album" col="1" parent="c0"><field name="title"
  // col="1"/>...newrec...</zone>. The output always ends in the seven characters "</zone>".
  return fmt::format(R"(<zone name="{}" level="{}" col="{}" {}><field name="{}" col="{}"/>{}</zone>)", name, level,
                     column, extra, field, column, newrec);
}

// kAlways starts a record on every line; kNever zones still post in the cases below, so "never"
// does not keep a zone from posting.
constexpr std::string_view kAlways = R"(<newrec><condition type="always"/></newrec>)";
constexpr std::string_view kNever = R"(<newrec><condition type="never"/></newrec>)";
// The statements hold only one-character cells, so the regex "." matches exactly on lines where
// `field` is non-empty.
std::string OnValue(std::string_view field) {
  return fmt::format(R"(<newrec><condition type="regex" field="{}" regex="."/></newrec>)", field);
}

// Statements are read as title;track;note, matching columns 1 to 3 of the three levels.
std::vector<Case> Cases() {
  return {
      {"zone order differs from the order of the tree",
       Zone("albums", "album", "title", 1, OnValue("title")) +
           Zone("pistes", "track", "track", 2, OnValue("track"), R"(parent="albums")") +
           Zone("notesA", "note", "note", 3, OnValue("note"), R"(parent="pistes")") +
           Zone("bonus", "track", "track", 2, kNever, R"(parent="albums")") +
           Zone("notesB", "note", "note", 3, kNever, R"(parent="bonus")") +
           Zone("orphelin", "note", "note", 3, kNever, R"(parent="albums")") +
           Zone("albums2", "album", "title", 1, kNever) +
           Zone("tardif", "track", "track", 2, OnValue("track"), R"(parent="albums2")"),
       "A1;;\n;T1;\n;;n1\n;;n2\n;T2;\nA2;;\n;;n3\n;T3;n4\n",
       {"pistes: track=T1", "bonus: track=T1", "orphelin: note=n1", "orphelin: note=n2", "tardif: track=T1",
        "notesA: note=n2", "notesB: note=n2", "pistes: track=T2", "bonus: track=T2", "tardif: track=T2",
        "albums: title=A1", "albums2: title=A1", "orphelin: note=n3", "notesA: note=n3", "notesA: note=n4",
        "notesB: note=n4", "orphelin: note=n4", "pistes: track=T3", "bonus: track=T3", "tardif: track=T3",
        "albums: title=A2", "albums2: title=A2"},
       "posted pistes, posted bonus, held back notesA, held back notesB, posted orphelin, held back notesA, "
       "held back notesB, posted orphelin, held back notesA, held back notesB, held back notesA, "
       "held back notesB, posted tardif, posted notesA, posted notesB, posted pistes, posted bonus, "
       "posted tardif, posted albums, posted albums2, held back notesA, held back notesB, posted orphelin, "
       "held back notesA, held back notesB, held back notesA, held back notesB, posted notesA, "
       "held back notesB, posted notesA, posted notesB, posted orphelin, posted pistes, posted bonus, "
       "posted tardif, posted albums, posted albums2"},
      {"a chain of zones of one level, a record on every line",
       Zone("c0", "album", "title", 1, kAlways) + Zone("c1", "album", "title", 1, kAlways, R"(parent="c0")") +
           Zone("c2", "album", "title", 1, kAlways, R"(parent="c1")") +
           Zone("c3", "album", "title", 1, kAlways, R"(parent="c2")"),
       "a;;\nb;;\nc;;\n",
       {"c0: title=a", "c0: title=b", "c0: title=c"},
       "posted c0, held back c1, held back c1, held back c2, held back c1, held back c2, held back c3, "
       "posted c0, held back c1, held back c2, held back c3, held back c1, held back c2, held back c3, "
       "held back c1, held back c2, held back c3, held back c1, held back c2, held back c3, posted c0, "
       "held back c1, held back c2, held back c3, held back c1, held back c2, held back c3, held back c1, "
       "held back c2, held back c3, held back c1, held back c2, held back c3"},
      {"a chain over the three levels",
       Zone("c0", "album", "title", 1, kAlways) + Zone("c1", "track", "track", 2, kAlways, R"(parent="c0")") +
           Zone("c2", "note", "note", 3, kAlways, R"(parent="c1")"),
       "a;t;n\nb;;m\n;u;\nc;v;o\n",
       {"c2: note=n", "c1: track=t", "c0: title=a", "c0: title=b", "c2: note=o", "c1: track=v", "c0: title=c"},
       "posted c2, posted c1, posted c0, held back c2, posted c0, held back c1, posted c2, posted c1, "
       "posted c0"},
      {"many zones of one level, each starting a record",
       Zone("z1", "album", "title", 1, kAlways) + Zone("z2", "album", "title", 1, kAlways) +
           Zone("z3", "album", "title", 1, kAlways) + Zone("z4", "album", "title", 1, kNever),
       "a;;\nb;;\n",
       {"z1: title=a", "z2: title=a", "z3: title=a", "z4: title=a", "z1: title=b", "z2: title=b", "z3: title=b",
        "z4: title=b"},
       "posted z1, posted z2, posted z3, posted z4, posted z1, posted z2, posted z3, posted z4"},
      {"several zones of a child level under one parent level",
       Zone("albums", "album", "title", 1, OnValue("title")) +
           Zone("p1", "track", "track", 2, OnValue("track"), R"(parent="albums")") +
           Zone("p2", "track", "track", 2, kNever, R"(parent="albums")") +
           Zone("n1", "note", "note", 3, OnValue("note"), R"(parent="p1")") +
           Zone("p3", "track", "track", 2, kNever) + Zone("n2", "note", "note", 3, kNever, R"(parent="p3")"),
       "A;x;\n;y;k\n;;l\nB;;m\n;z;\n",
       {"p1: track=x", "p2: track=x", "p3: track=x", "n1: note=k", "n2: note=k", "n1: note=l", "n2: note=l",
        "p1: track=y", "p2: track=y", "p3: track=y", "albums: title=A", "n1: note=m", "p1: track=z", "p2: track=z",
        "p3: track=z", "albums: title=B"},
       "posted p1, posted p2, posted p3, posted n1, posted n2, posted n1, posted n2, posted p1, posted p2, "
       "posted p3, posted albums, held back n1, held back n2, held back n1, held back n2, posted n1, "
       "posted p1, posted p2, posted p3, posted albums"},
      {"a post script that drops its record",
       Zone("albums", "album", "title", 1, OnValue("title")) +
           Zone("pistes", "track", "track", 2, OnValue("track"), R"(parent="albums")") +
           "<zone name=\"notes\" level=\"note\" col=\"3\" parent=\"pistes\"><field name=\"note\" col=\"3\"/>" +
           std::string(kAlways) +
           "<onpost>begin if GetString('note') = 'x' then abortzone; end.</onpost></zone>",
       "A;t;x\n;;y\n;u;x\nB;v;z\n",
       {"notes: note=y", "pistes: track=t", "pistes: track=u", "albums: title=A", "notes: note=z", "pistes: track=v",
        "albums: title=B"},
       "aborted notes, posted notes, posted pistes, aborted notes, posted pistes, posted albums, "
       "posted notes, posted pistes, posted albums"},
  };
}

// Each run builds a fresh TreeImporter, so the observed and unobserved runs share no state. A null
// observer selects the unobserved path. The observer is set after the zones are loaded and before
// the statement is read and imported.
std::vector<std::string> RunCase(const Case& c, PostingObserver* observer) {
  TreeImporter tree;
  LoadXml(tree.importer, CsvFilter(c.zones));
  tree.importer.SetObserver(observer);
  // The statement is written to a .csv file because LoadFile takes a path; the TempFile lives
  // until the function returns, past DoImport.
  const TempFile file(c.statement, ".csv");
  tree.importer.LoadFile(file.path());
  std::vector<std::string> records;
  // Records are gathered from DoImport's post callback rather than from the observer, so both runs
  // are measured the same way; RecordText yields strings like "pistes: track=T1".
  tree.importer.DoImport(false, {}, {}, [&](TImporter&, const TImpZone& zone) { records.push_back(RecordText(zone)); });
  return records;
}

// Each case is checked three ways: both record lists against the expected list, and the observer's
// events against the expected string.
TEST(PostingOrder, RecordsArePostedInTheOrderOfTheLevelsAndZones) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    PostingObserver observer;
    const std::vector<std::string> observed = RunCase(c, &observer);
    const std::vector<std::string> unobserved = RunCase(c, nullptr);
    EXPECT_THAT(unobserved, ElementsAreArray(c.records));
    EXPECT_THAT(observed, ElementsAreArray(c.records));
    // The separator must match the one used in the expected observed strings.
    EXPECT_EQ(fmt::format("{}", fmt::join(observer.events, ", ")), c.observed);
  }
}

// Random trees of zones over the three levels, with every kind of newrec condition, sticky fields
// and, in some, a post script that drops records: the run without observer (which holds back the
// records of zones whose ancestor has none, and posts a child level once) posts what the observed
// run (which does neither) posts.
TEST(PostingOrder, RandomTreesPostTheSameRecordsObservedOrNot) {
  // A fixed seed makes every trial reproducible, so a failure message names a tree that can be
  // rerun.
  std::mt19937 random(19);
  // pick(n) returns a value from 0 to n-1 by taking the generator's output modulo n.
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  constexpr std::array<std::string_view, 3> kLevels{"album", "track", "note"};
  constexpr std::array<std::string_view, 3> kFields{"title", "track", "note"};
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    std::string zones;
    // Between 2 and 26 zones per trial.
    const int zoneCount = 2 + pick(25);
    for (int i = 0; i < zoneCount; ++i) {
      // The level index picks the level name, its field and column level+1, matching the
      // title;track;note layout.
      const int level = pick(3);
      const std::string_view field = kFields[static_cast<std::size_t>(level)];
      // All four newrec kinds are drawn with equal odds: always, never, regex on the field, and
      // change of the field.
      const std::string conditions[] = {std::string(kAlways), std::string(kNever), OnValue(field),
                                        fmt::format(R"(<newrec><condition type="change" field="{}"/></newrec>)", field)};
      // The first zone never has a parent; later zones get one when pick(3) is 1 or 2, two times
      // in three. The parent comes from pick(i), which only names earlier zones, so every parent
      // exists and no cycle forms.
      std::string extra = i > 0 && pick(3) > 0 ? fmt::format(R"(parent="z{}")", pick(i)) : "";
      std::string zone = Zone(fmt::format("z{}", i), kLevels[static_cast<std::size_t>(level)], field, level + 1,
                              conditions[pick(4)], extra);
      // One zone in four gets a post script that drops records whose field is "B".
      if (pick(4) == 0) {
        // Subtracting 7 places the onpost element just before "</zone>" and after newrec, the same
        // order as the hand-written post-script case.
        zone.insert(zone.size() - 7, fmt::format("<onpost>begin if GetString('{}') = 'B' then abortzone; end.</onpost>",
                                                 field));
      }
      zones += zone;
    }
    std::string statement;
    // An empty cell gives the field no value, so OnValue and change conditions see both empty and
    // repeated values; "B" triggers the post script.
    const char* const kCells[] = {"", "A", "B", "C"};
    for (int line = 0; line < 30; ++line) {
      statement += fmt::format("{};{};{}\n", kCells[pick(4)], kCells[pick(4)], kCells[pick(4)]);
    }
    // c.statement points into `statement`, which outlives both runs in this iteration; the
    // expected fields stay empty because only the two runs are compared.
    const Case c{"random", zones, statement.c_str(), {}, {}};
    PostingObserver observer;
    // On failure the zone XML and the statement are printed so the trial can be reproduced alone.
    EXPECT_EQ(RunCase(c, nullptr), RunCase(c, &observer)) << zones << "\n" << statement;
  }
}

}  // namespace
}  // namespace quarvel::importer::testing

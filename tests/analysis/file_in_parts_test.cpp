// One big statement read alone with two jobs: read in two parts at once when its filter allows it,
// with, record for record and line for line, what one job gives; as today otherwise.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "analysis/analysis_run.h"
#include "analysis/file_in_parts.h"
#include "analysis/label_totals.h"
#include "analysis_test_support.h"
#include "tools/error_place.h"

namespace quarvel::analysis {
namespace {

using importer::impProcessResultStatus;
using importer::TImporter;
using importer::TImpZone;
using testing::TempDir;

// What a reader of the file was handed, in order, and how often a keeper joined a later part.
struct Delivered {
  std::vector<std::string> lines;
  int joins = 0;
};

// Keeps each record (its values and the line where it was posted) and the run's counts.
class RecordingKeeper final : public FileRecords {
 public:
  explicit RecordingKeeper(Delivered& delivered) : delivered_(delivered) {}

  void Bind(const TImporter&) override {}

  void Post(const TImporter& importer, const TImpZone& zone) override {
    std::string text = zone.fname + ":";
    for (const importer::TImpZoneField* field : zone.fFields) {
      if (importer::IsNull(field->Value)) continue;
      text += fmt::format(" {}={}", field->fFieldDef->fname, importer::ValueToText(field->Value, {}));
    }
    kept_.push_back(fmt::format("{} @{}", text, importer.LineNumber()));
  }

  void Ended(const TImporter& importer) override {
    dataLines_ = importer.RunCounts().dataLines;
    refusedLines_ = importer.RunCounts().refusedLines;
  }

  void Join(FileRecords& later) override {
    auto& part = dynamic_cast<RecordingKeeper&>(later);
    kept_.insert(kept_.end(), part.kept_.begin(), part.kept_.end());
    dataLines_ += part.dataLines_;
    refusedLines_ += part.refusedLines_;
    ++delivered_.joins;
  }

  void Deliver() override {
    delivered_.lines.insert(delivered_.lines.end(), kept_.begin(), kept_.end());
    delivered_.lines.push_back(fmt::format("{} data lines, {} refused", dataLines_, refusedLines_));
  }

 private:
  Delivered& delivered_;
  std::vector<std::string> kept_;
  std::int64_t dataLines_ = 0;
  std::int64_t refusedLines_ = 0;
};

// Everything a reading of one file gives its caller.
struct Outcome {
  impProcessResultStatus result = importer::prsOk;
  Delivered delivered;
  std::vector<std::string> told;  // log lines, then the file's end
  std::string error;              // the message and place of the error that ended the run
};

// A statement of about 40,000 lines (over 1 MiB): records of one to three lines, a line with a label
// starting one. `labels` gives the label of some records by their number.
std::string Statement(const std::vector<std::pair<int, std::string>>& labels = {},
                      const std::vector<std::pair<int, std::string>>& days = {}) {
  std::string text = "Relevé des ventes\n\nLabel;Artiste;Montant;Qte;Jour\n";
  for (int k = 0; k < 20'000; ++k) {
    std::string label = fmt::format("Label {}", k % 37);
    for (const auto& [record, special] : labels) {
      if (record == k) label = special;
    }
    std::string day = fmt::format("{:02d}/03/2024", k % 28 + 1);
    for (const auto& [record, special] : days) {
      if (record == k) day = special;
    }
    text += fmt::format("{};Artiste au nom assez long {};{},{:04d};{};{}\n", label, k % 101, k % 997, k % 9973, k % 7,
                        day);
    for (int more = 0; more < k % 3; ++more) text += fmt::format(";;;{};\n", k % 11 + more);
  }
  return text;
}

// The filter of Statement, with `zone` inside its zone element and `attributes` on it. The label's
// check refuses "REFUS…" labels (record ignored), and ends the tab at "ONGLET…" and the run at "FATAL…".
std::string Filter(std::string_view extra = "", std::string_view newrec = R"(type="regex" field="label" regex="\S")",
                   std::string_view engine = "memorymap", std::string_view artistExtra = "") {
  return fmt::format(R"x(<filter-file>
  <filter type="csv" delim=";" engine="{}"/>
  <zones>
    <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="auto" ghregex="^Label$" checktype="regex" checkregex="^(?!REFUS)"
             onfail="ignorerec" onfailmessage="label refusé : %s"/>
      <field name="album" col="auto" ghregex="^Label$" checktype="regex" checkregex="^(?!ONGLET)" onfail="ignoretab"/>
      <field name="piste" col="auto" ghregex="^Label$" checktype="regex" checkregex="^(?!FATAL)"
             onfail="fatalerror" onfailmessage="arrêt : %s"/>
      <field name="artist" col="auto" ghregex="^Artiste$" {}/>
      <field name="amount" col="auto" ghregex="^Montant$"/>
      <field name="qte" col="auto" ghregex="^Qte$"/>
      <field name="jour" col="auto" ghregex="^Jour$"/>
      <newrec><condition {}/></newrec>
      {}
    </zone>
  </zones>
</filter-file>)x",
                     engine, artistExtra, newrec, extra);
}

// The all-labels analysis's part of Filter: the label, refused when it starts with "REFUS", and the
// amount.
constexpr std::string_view kTotalsFilter = R"x(<filter-file>
  <filter type="csv" delim=";" engine="memorymap"/>
  <zones>
    <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="auto" ghregex="^Label$" checktype="regex" checkregex="^(?!REFUS)" onfail="ignorerec"/>
      <field name="amount" col="auto" ghregex="^Montant$"/>
      <newrec><condition type="regex" field="label" regex="\S"/></newrec>
    </zone>
  </zones>
</filter-file>)x";

class FileInPartsTest : public ::testing::Test {
 protected:
  // Reads `statement` with `filter` and `jobs` jobs; `onPost` sees each record as it is posted.
  Outcome Read(const std::string& statement, const std::string& filter, std::size_t jobs,
               std::function<void(const TImpZone&)> onPost = {}) {
    const std::string path = dir_.Write("releve.csv", statement);
    EXPECT_GE(std::filesystem::file_size(path), kPartsMinimumBytes);
    const std::string filterPath = dir_.Write("parts.filter", filter);
    abort_.Clear();
    Outcome outcome;
    FileReading reading;
    reading.newImporter = [](const std::string& file) {
      auto importer = std::make_unique<TImporter>();
      importer::TImpLevel* sales = importer->AddLevel(nullptr, "sales");
      for (const char* name : {"label", "album", "piste", "artist"}) {
        importer->AddFieldDef(sales, name, importer::iftString, nullptr, 0);
      }
      importer->AddFieldDef(sales, "amount", importer::iftFloat, nullptr, 0);
      importer->AddFieldDef(sales, "qte", importer::iftInteger, nullptr, 0);
      importer->AddFieldDef(sales, "jour", importer::iftDate, nullptr, 0);
      importer->LoadFilter(file);
      return importer;
    };
    reading.newRecords = [&outcome, onPost](RecordsFlow) -> std::unique_ptr<FileRecords> {
      if (!onPost) return std::make_unique<RecordingKeeper>(outcome.delivered);
      // The keeper, and a look at each record as it is posted.
      class Watching final : public FileRecords {
       public:
        Watching(Delivered& delivered, std::function<void(const TImpZone&)> onPost)
            : keeper_(delivered), onPost_(std::move(onPost)) {}
        void Bind(const TImporter& importer) override { keeper_.Bind(importer); }
        void Post(const TImporter& importer, const TImpZone& zone) override {
          keeper_.Post(importer, zone);
          onPost_(zone);
        }
        void Ended(const TImporter& importer) override { keeper_.Ended(importer); }
        void Join(FileRecords& later) override { keeper_.Join(dynamic_cast<Watching&>(later).keeper_); }
        void Deliver() override { keeper_.Deliver(); }

       private:
        RecordingKeeper keeper_;
        std::function<void(const TImpZone&)> onPost_;
      };
      return std::make_unique<Watching>(outcome.delivered, onPost);
    };
    reading.jobs = jobs;
    reading.joinParts = true;
    RunObserver observer;
    observer.abort = &abort_;
    observer.log = [&outcome](TImporter&, const std::string& message, bool isDebug) {
      outcome.told.push_back((isDebug ? "debug: " : "log: ") + message);
    };
    observer.fileEnded = [&outcome](const std::string&, impProcessResultStatus status, const std::string& action) {
      outcome.told.push_back(fmt::format("ended {} {}", importer::StatusName(status), action));
    };
    try {
      outcome.result = RunFiles({{path, filterPath}}, reading, observer);
    } catch (const std::exception& error) {
      outcome.error = error.what();
      if (const auto* placed = dynamic_cast<const tools::PlacedError*>(&error); placed && placed->Place()) {
        outcome.error += " | " + tools::PlaceText(*placed->Place());
      }
    }
    return outcome;
  }

  // Reads with one job and with two, expects the same outcome, and returns the one of two jobs.
  Outcome ExpectSameOnTwoCores(const std::string& statement, const std::string& filter,
                               std::function<void(const TImpZone&)> onPost = {}) {
    const Outcome one = Read(statement, filter, 1, onPost);
    const Outcome two = Read(statement, filter, 2, onPost);
    EXPECT_EQ(one.delivered.joins, 0);
    EXPECT_EQ(two.result, one.result);
    EXPECT_EQ(two.error, one.error);
    EXPECT_EQ(two.told, one.told);
    EXPECT_EQ(two.delivered.lines, one.delivered.lines);
    return two;
  }

  TempDir dir_;
  AbortRequest abort_;
};

// Records over several lines, refused records in both halves with their log lines, and the checks
// that end the tab or the run in either half.
TEST_F(FileInPartsTest, TwoPartsGiveWhatOneJobGives) {
  const std::vector<std::pair<int, std::string>> refused{{100, "REFUS a"}, {9'000, "REFUS b"}, {15'000, "REFUS c"}};
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> labels;
    impProcessResultStatus result;
    int joins;  // 1 when a later part counts, 0 when the first part read the whole file
  };
  const Case cases[] = {
      {"refusals in both halves", refused, importer::prsOk, 1},
      {"the tab ended in the second half", {{100, "REFUS a"}, {14'000, "ONGLET"}}, importer::prsOk, 1},
      {"the tab ended in the first half", {{5'000, "ONGLET"}, {15'000, "REFUS c"}}, importer::prsOk, 0},
      {"the run ended in the second half", {{100, "REFUS a"}, {16'000, "FATAL"}}, importer::prsFatalError, 1},
      {"the run ended in the first half", {{3'000, "FATAL"}, {16'000, "FATAL"}}, importer::prsFatalError, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome two = ExpectSameOnTwoCores(Statement(c.labels), Filter());
    EXPECT_EQ(two.result, c.result);
    // A core that ends first may take the end of the other's part over: one more part each time.
    EXPECT_EQ(std::min(two.delivered.joins, 1), c.joins);
    EXPECT_GT(two.delivered.lines.size(), 1000U);
  }
  // The three refused records are missing, and their lines counted as refused.
  const Outcome refusals = Read(Statement(refused), Filter(), 2);
  EXPECT_EQ(std::count_if(refusals.delivered.lines.begin(), refusals.delivered.lines.end(),
                          [](const std::string& line) { return line.find("REFUS") != std::string::npos; }),
            0);
  EXPECT_THAT(refusals.delivered.lines.back(), ::testing::EndsWith(", 4 refused"));
}

// A date whose parts form no date ends the run with an error: the first in the file, wherever the
// parts start, after the records before it were handed over.
TEST_F(FileInPartsTest, TheFirstErrorInTheFileEndsTheRun) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> days;
    int joins;
  };
  const Case cases[] = {
      {"in the second half only", {{17'000, "31/02/2024"}}, 1},
      {"in both halves", {{4'000, "30/02/2024"}, {17'000, "31/02/2024"}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome two = ExpectSameOnTwoCores(Statement({}, c.days), Filter());
    EXPECT_NE(two.error, "");
    EXPECT_EQ(std::min(two.delivered.joins, 1), c.joins);
    EXPECT_GT(two.delivered.lines.size(), 1000U);
  }
}

// An abort requested while the first part reads ends the run where one job would end it.
TEST_F(FileInPartsTest, AnAbortEndsTheRunWhereOneJobWouldEndIt) {
  const auto abortAtStop = [this](const TImpZone& zone) {
    for (const importer::TImpZoneField* field : zone.fFields) {
      if (field->fFieldDef->fname == "label" && importer::ValueToText(field->Value, {}) == "STOP") abort_.Request();
    }
  };
  const Outcome two = ExpectSameOnTwoCores(Statement({{6'000, "STOP"}}), Filter(), abortAtStop);
  EXPECT_EQ(two.result, importer::prsUserAbort);
  EXPECT_EQ(two.delivered.joins, 0);
}

// When one core reads far slower than the other, the core that ends first takes over the end of the
// other's part: the parts then number three or more, and still give what one job gives, errors and
// refusals in the part taken over included. The slow core is made by holding the first part's record
// "LENT" until the second part has posted its last record.
TEST_F(FileInPartsTest, ACoreDoneFirstTakesOverTheEndOfTheOthersPart) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> labels;
    int joins;  // the fewest joins expected
  };
  const Case cases[] = {
      {"refusals in the part taken over", {{100, "LENT"}, {4'000, "REFUS a"}, {19'999, "DERNIER"}}, 2},
      {"the run ended in the part taken over", {{100, "LENT"}, {6'000, "FATAL"}, {19'999, "DERNIER"}}, 1},
  };
  const std::thread::id testThread = std::this_thread::get_id();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mutex mutex;
    std::condition_variable lastPosted;
    bool last = false;
    const auto holdSlowRecord = [&](const TImpZone& zone) {
      for (const importer::TImpZoneField* field : zone.fFields) {
        if (field->fFieldDef->fname != "label") continue;
        // The reading by one job runs on this thread, and holds nothing.
        if (std::this_thread::get_id() == testThread) continue;
        const std::string label = importer::ValueToText(field->Value, {});
        std::unique_lock lock(mutex);
        if (label == "DERNIER") {
          last = true;
          lastPosted.notify_all();
        } else if (label == "LENT") {
          lastPosted.wait_for(lock, std::chrono::seconds(60), [&] { return last; });
        }
      }
    };
    const Outcome two = ExpectSameOnTwoCores(Statement(c.labels), Filter(), holdSlowRecord);
    EXPECT_TRUE(last) << "the second part was not read on a thread of its own";
    EXPECT_GE(two.delivered.joins, c.joins);
    EXPECT_GT(two.delivered.lines.size(), 1000U);
  }
}

// Filters under which a record passes something to the next, or that another engine reads: the file
// is read by one importer, as today.
TEST_F(FileInPartsTest, FiltersThatCannotBeSplitReadAsToday) {
  struct Case {
    const char* name;
    std::string filter;
  };
  const Case cases[] = {
      {"a sticky field", Filter("", R"(type="regex" field="label" regex="\S")", "memorymap", R"(sticky="1")")},
      {"a change condition", Filter("", R"(type="change" field="label")")},
      {"a post script", Filter("<onpost>begin PutString('artist', GetString('label.lastnonempty')); end.</onpost>")},
      {"the file-read engine", Filter("", R"(type="regex" field="label" regex="\S")", "fileread")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome two = ExpectSameOnTwoCores(Statement({{100, "REFUS a"}, {15'000, "REFUS c"}}), c.filter);
    EXPECT_EQ(two.result, importer::prsOk);
    EXPECT_EQ(two.delivered.joins, 0);
    EXPECT_GT(two.delivered.lines.size(), 1000U);
  }
}

// The progress shown counts the lines of both parts, up to the file's last line.
TEST_F(FileInPartsTest, TheProgressCountsTheLinesOfBothParts) {
  const std::string path = dir_.Write("releve.csv", Statement());
  const std::string filterPath = dir_.Write("totals.filter", kTotalsFilter);
  std::vector<std::int32_t> shown;
  std::int32_t maxLine = -1;
  RunObserver observer;
  observer.progress = [&](TImporter& sender, importer::impProgressEventType pet) {
    if (pet == importer::petNewline) shown.push_back(sender.currligne);
    if (pet == importer::petNewtab) maxLine = sender.MaxLigne;
  };
  const LabelTotals totals = RunLabelTotals({path}, filterPath, dir_.Path("totals.csv"), {}, observer, 2);
  EXPECT_EQ(totals.lastResult, importer::prsOk);
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_GT(maxLine, 40'000);
  EXPECT_EQ(shown.back(), maxLine);
}

// The all-labels analysis of one big statement: the same sums, accounts and file, on one core or two.
TEST_F(FileInPartsTest, LabelTotalsOfOneBigStatementOnTwoCores) {
  const std::string path = dir_.Write("releve.csv", Statement({{100, "REFUS a"}, {15'000, "REFUS c"}}));
  const std::string filterPath = dir_.Write("totals.filter", kTotalsFilter);
  const auto run = [&](std::size_t jobs) {
    return RunLabelTotals({path}, filterPath, dir_.Path(fmt::format("totals-{}.csv", jobs)), {}, {}, jobs);
  };
  const LabelTotals one = run(1);
  const LabelTotals two = run(2);
  EXPECT_EQ(two.lines, one.lines);
  ASSERT_EQ(two.files.size(), 1U);
  ASSERT_EQ(one.files.size(), 1U);
  EXPECT_EQ(two.files[0].linesRead, one.files[0].linesRead);
  EXPECT_EQ(two.files[0].linesRefused, one.files[0].linesRefused);
  EXPECT_EQ(two.files[0].recordsPosted, one.files[0].recordsPosted);
  EXPECT_EQ(two.files[0].recordsCounted, one.files[0].recordsCounted);
  EXPECT_EQ(two.files[0].sum, one.files[0].sum);
  EXPECT_GE(one.files[0].linesRefused, 2);
  EXPECT_EQ(dir_.Read("totals-2.csv"), dir_.Read("totals-1.csv"));
}

}  // namespace
}  // namespace quarvel::analysis

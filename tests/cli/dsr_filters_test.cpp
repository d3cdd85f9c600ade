// The shipped filters of the flat-file sales reports (examples/filters) through both analyses, on the
// generated reports of tests/fixtures/dsr: every total and every row is checked against what this
// test reads from the reports itself (the records of each block matched by BlockId, the example
// catalogue read from the filter), with both decimal separators and with --jobs 1 and 2; and
// `quarvel check` finds nothing to say about them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "../analysis/analysis_test_support.h"
#include "run_quarvel.h"

namespace quarvel::cli {
namespace {

using analysis::testing::TempDir;
using testing::Lines;
using testing::RunQuarvel;
using testing::RunResult;
using testing::WorkingDirectory;

const std::filesystem::path kFixtures = std::filesystem::path(QUARVEL_FIXTURES_DIR) / "dsr";
const std::filesystem::path kFilters = std::filesystem::path(QUARVEL_FIXTURES_DIR) / ".." / ".." / "examples" / "filters";

const std::string kRightsReport1 =
    (kFixtures / "DSR_Ondalys_Quarvel_RoyaltyReporting_2026-Q1_FR_1of2_20260410T090000.tsv").string();
const std::string kRightsReport2 =
    (kFixtures / "DSR_Ondalys_Quarvel_RoyaltyReporting_2026-Q1_FR_2of2_20260410T090000.tsv").string();
const std::string kSalesReport = (kFixtures / "DSR_Ondalys_Quarvel_SR_2026-Q1_FR_1of1_20260412T143000.tsv").string();

std::string Filter(const char* analysis, const char* name) { return (kFilters / analysis / name).string(); }

using RowFields = std::vector<std::string>;

// The records of a report: its lines but those naming cells ("#"), cut at the tabs.
std::vector<RowFields> ReadRecords(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<RowFields> records;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    RowFields cells;
    std::istringstream cut(line);
    std::string cell;
    while (std::getline(cut, cell, '\t')) cells.push_back(cell);
    if (line.back() == '\t') cells.emplace_back();
    records.push_back(cells);
  }
  return records;
}

// A cell as the filters show it: the values of a multi-valued cell joined by ", ", "\|" as "|".
std::string Shown(const std::string& cell) {
  std::string shown;
  for (std::size_t i = 0; i < cell.size(); ++i) {
    if (cell[i] == '\\' && i + 1 < cell.size() && cell[i + 1] == '|') {
      shown += '|';
      ++i;
    } else if (cell[i] == '|') {
      shown += ", ";
    } else {
      shown += cell[i];
    }
  }
  return shown;
}

double Number(std::string text) {
  std::replace(text.begin(), text.end(), ',', '.');
  return std::strtod(text.c_str(), nullptr);
}

// A label's total, labels in the order first met.
struct Total {
  std::string label;
  double sum;
};

void Add(std::vector<Total>& totals, const std::string& label, double amount) {
  const auto known = std::find_if(totals.begin(), totals.end(), [&](const Total& t) { return t.label == label; });
  if (known != totals.end()) {
    known->sum += amount;
  } else {
    totals.push_back({label, amount});
  }
}

// A row of un-label as the test expects it; the amount apart, to be compared as a number.
struct Row {
  std::string texts;  // "artiste;album;piste;isrc;qte"
  double amount;
};

// One licence of the rights-holder reports: its label, amount and row.
struct Licence {
  std::string label;
  Row row;
};

std::vector<Licence> RightsLicences() {
  std::vector<Licence> licences;
  for (const std::string& path : {kRightsReport1, kRightsReport2}) {
    std::map<std::string, RowFields> resources;  // BlockId -> its AS01 or AS02 record
    std::map<std::string, RowFields> usages;     // BlockId -> its SU03 record
    const std::vector<RowFields> records = ReadRecords(path);
    for (const RowFields& r : records) {
      if (r[0] == "AS01" || r[0] == "AS02") resources[r[1]] = r;
      if (r[0] == "SU03") usages[r[1]] = r;
    }
    for (const RowFields& r : records) {
      if (r[0] != "LI01") continue;
      const RowFields& resource = resources.at(r[1]);
      const RowFields& usage = usages.at(r[1]);
      const std::string label = r[3].empty() ? "(ayant droit non indiqué)" : Shown(r[3]);
      licences.push_back({label, {Shown(resource[7]) + ";" + usage[4] + ";" + Shown(resource[5]) + ";" +
                                      resource[4] + ";" + usage[5],
                                  Number(r[9])}});
    }
  }
  return licences;
}

// The example catalogue of a record-company filter: ICPN -> label.
std::map<std::string, std::string> Catalogue(const std::string& filter) {
  pugi::xml_document document;
  EXPECT_TRUE(document.load_file(filter.c_str()));
  std::map<std::string, std::string> catalogue;
  for (const pugi::xpath_node entry : document.select_nodes("//lookup[@name='catalogue']/entry")) {
    catalogue[entry.node().attribute("key").value()] = entry.node().attribute("value").value();
  }
  return catalogue;
}

std::vector<Licence> RecordCompanySales(const std::string& filter) {
  const std::map<std::string, std::string> catalogue = Catalogue(filter);
  std::vector<Licence> sales;
  for (const RowFields& r : ReadRecords(kSalesReport)) {
    if (r[0] != "SR08") continue;
    EXPECT_EQ(r.size(), 48u);
    const auto label = catalogue.find(r[3]);
    sales.push_back({label == catalogue.end() ? "(hors catalogue)" : label->second,
                     {Shown(r[22]) + ";" + Shown(r[9]) + ";" + Shown(r[20]) + ";" + r[13] + ";" + r[28],
                      Number(r[46])}});
  }
  return sales;
}

void ExpectNear(double actual, double expected) { EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::abs(expected))); }

// One shipped filter pair and the reports it reads.
struct Profile {
  const char* name;
  const char* filter;                  // its file name in both folders of examples/filters
  std::vector<std::string> reports;    // in the order read
  std::vector<Licence> (*expected)();  // every sale of the reports, in file order
};

const Profile kProfiles[] = {
    {"rights holders", "dsr-licences.filter", {kRightsReport1, kRightsReport2}, RightsLicences},
    {"record companies", "dsr-sr08.filter", {kSalesReport},
     [] { return RecordCompanySales(Filter("un-label", "dsr-sr08.filter")); }},
};

class DsrFiltersTest : public ::testing::Test {
 protected:
  TempDir dir_;
  WorkingDirectory cwd_{dir_.Path("")};
};

TEST_F(DsrFiltersTest, TousLabelsGivesEachLabelTheSumOfItsSales) {
  for (const Profile& profile : kProfiles) {
    std::vector<Total> expected;
    for (const Licence& sale : profile.expected()) Add(expected, sale.label, sale.row.amount);
    for (const char* separator : {",", "."}) {
      std::string first;  // what --jobs 1 printed and wrote
      for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string(profile.name) + ", separator " + separator + ", jobs " + jobs);
        std::vector<std::string> arguments{"--decimal-separator", separator, "tous-labels", "--jobs", jobs,
                                           "--filter", Filter("tous-labels", profile.filter)};
        arguments.insert(arguments.end(), profile.reports.begin(), profile.reports.end());
        const RunResult result = RunQuarvel(arguments);
        ASSERT_EQ(result.status, kExitOk) << result.err;
        const std::vector<std::string> lines = Lines(result.out);
        ASSERT_EQ(lines.size(), expected.size() + 1);
        EXPECT_EQ(lines[0], "Label;Montant");
        for (std::size_t i = 0; i < expected.size(); ++i) {
          const std::size_t cut = lines[i + 1].rfind(';');
          EXPECT_EQ(lines[i + 1].substr(0, cut), expected[i].label);
          const std::string sum = lines[i + 1].substr(cut + 1);
          EXPECT_EQ(sum.find(separator[0] == ',' ? '.' : ','), std::string::npos) << sum;
          ExpectNear(Number(sum), expected[i].sum);
        }
        const std::string both = result.out + dir_.Read("Analyse par label.csv");
        if (first.empty()) first = both;
        EXPECT_EQ(both, first);
      }
    }
  }
}

TEST_F(DsrFiltersTest, UnLabelListsEachSaleOfTheLabelWithItsBlocksOrReleasesValues) {
  for (const Profile& profile : kProfiles) {
    const std::vector<Licence> sales = profile.expected();
    std::vector<std::string> labels;
    for (const Licence& sale : sales) {
      if (std::find(labels.begin(), labels.end(), sale.label) == labels.end()) labels.push_back(sale.label);
    }
    for (const std::string& label : labels) {
      std::vector<Row> expected;
      for (const Licence& sale : sales) {
        if (sale.label == label) expected.insert(expected.begin(), sale.row);  // the last found first
      }
      for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string(profile.name) + ", " + label + ", jobs " + jobs);
        std::vector<std::string> arguments{"--decimal-separator", ",", "un-label", label, "--jobs", jobs,
                                           "--filter", Filter("un-label", profile.filter)};
        arguments.insert(arguments.end(), profile.reports.begin(), profile.reports.end());
        const RunResult result = RunQuarvel(arguments);
        ASSERT_EQ(result.status, kExitOk) << result.err;
        const std::vector<std::string> lines = Lines(result.out);
        ASSERT_EQ(lines.size(), expected.size() + 2);
        EXPECT_EQ(lines.front(), "artiste;album;piste;isrc;qte;amount");
        EXPECT_EQ(lines.back(), "Ok");
        for (std::size_t i = 0; i < expected.size(); ++i) {
          const std::size_t cut = lines[i + 1].rfind(';');
          EXPECT_EQ(lines[i + 1].substr(0, cut), expected[i].texts);
          ExpectNear(Number(lines[i + 1].substr(cut + 1)), expected[i].amount);
        }
      }
    }
  }
}

TEST_F(DsrFiltersTest, TheSamplesHoldWhatTheFiltersMustGetRight) {
  // Without these, the comparisons above would prove less than they seem to.
  const std::vector<Licence> licences = RightsLicences();
  const auto any = [](const std::vector<Licence>& sales, auto test) { return std::any_of(sales.begin(), sales.end(), test); };
  EXPECT_TRUE(any(licences, [](const Licence& l) { return l.label.find('|') != std::string::npos; }));
  EXPECT_TRUE(any(licences, [](const Licence& l) { return l.row.texts.find(", ") < l.row.texts.find(';'); }));
  EXPECT_TRUE(any(licences, [](const Licence& l) { return l.row.texts.find(";;") != std::string::npos; }))
      << "a resource without ISRC";
  const std::vector<Licence> sales = RecordCompanySales(Filter("un-label", "dsr-sr08.filter"));
  EXPECT_TRUE(any(sales, [](const Licence& l) { return l.label == "(hors catalogue)"; }));
  EXPECT_TRUE(any(sales, [](const Licence& l) { return l.label != "(hors catalogue)"; }));
}

TEST_F(DsrFiltersTest, CheckFindsNothingInTheShippedFilters) {
  for (const char* analysis : {"tous-labels", "un-label"}) {
    for (const auto& entry : std::filesystem::directory_iterator(kFilters / analysis)) {
      SCOPED_TRACE(entry.path().string());
      const RunResult result = RunQuarvel({"check", entry.path().string(), "--for", analysis});
      EXPECT_EQ(result.status, kExitOk);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, "");
    }
  }
}

}  // namespace
}  // namespace quarvel::cli

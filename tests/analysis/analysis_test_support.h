#pragma once
// Shared by the analysis tests: a directory of files for one test, an environment variable set for a
// scope, the filter files of the two analyses for a ';'-delimited statement with the columns
// Label;Artiste;Album;Titre;ISRC;Qte;Montant, and a filter of fixed columns only with its statements.

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "importer/format_settings.h"

namespace quarvel::analysis::testing {

// The settings of a French user: the defaults.
inline const importer::FormatSettings kFrench{};

// A directory of its own, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("quarvel-analysis-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path(std::string_view name) const { return (path_ / name).string(); }

  // Writes `content` to the file `name` and returns its path.
  std::string Write(std::string_view name, std::string_view content) const {
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::string Read(std::string_view name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path path_;
};

// Sets an environment variable (or unsets it) for the life of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

inline constexpr std::string_view kSalesFilter = R"(<filter-file>
  <filter type="csv" delim=";" engine="fileread"/>
  <zones>
    <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="auto" ghregex="^Label$"/>
      <field name="artist" col="auto" ghregex="^Artiste$" optional="1"/>
      <field name="album" col="auto" ghregex="^Album$" optional="1"/>
      <field name="piste" col="auto" ghregex="^Titre$" optional="1"/>
      <field name="isrc" col="auto" ghregex="^ISRC$" optional="1"/>
      <field name="qte" col="auto" ghregex="^Qte$" optional="1"/>
      <field name="amount" col="auto" ghregex="^Montant$"/>
      <newrec><condition type="always"/></newrec>
    </zone>
  </zones>
</filter-file>)";

// The label and amount part of kSalesFilter, for the all-labels analysis.
inline constexpr std::string_view kTotalsFilter = R"(<filter-file>
  <filter type="csv" delim=";" engine="fileread"/>
  <zones>
    <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="auto" ghregex="^Label$"/>
      <field name="amount" col="auto" ghregex="^Montant$"/>
      <newrec><condition type="always"/></newrec>
    </zone>
  </zones>
</filter-file>)";

// kTotalsFilter with a post script that never ends once a record is posted (as the second data line
// starts a record): what only an abort can stop.
inline constexpr std::string_view kLoopingFilter = R"(<filter-file>
  <filter type="csv" delim=";" engine="fileread"/>
  <zones>
    <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="auto" ghregex="^Label$"/>
      <field name="amount" col="auto" ghregex="^Montant$"/>
      <newrec><condition type="always"/></newrec>
      <onpost>var i: Integer; begin while True do Inc(i); end.</onpost>
    </zone>
  </zones>
</filter-file>)";

// kTotalsFilter with a post script that never ends once the label of the previous record was "B":
// a statement read after one that ends with "B" loops only when it is read from that state.
inline constexpr std::string_view kLoopingAfterBFilter = R"(<filter-file>
  <filter type="csv" delim=";" engine="fileread"/>
  <zones>
    <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="auto" ghregex="^Label$"/>
      <field name="amount" col="auto" ghregex="^Montant$"/>
      <newrec><condition type="always"/></newrec>
      <onpost>var i: Integer; begin if GetString('label.lastnonempty') = 'B' then while True do Inc(i); end.</onpost>
    </zone>
  </zones>
</filter-file>)";

inline constexpr std::string_view kHeader = "Label;Artiste;Album;Titre;ISRC;Qte;Montant\n";

// A filter of fixed columns only, for a tab-separated sales report in the manner of the DDEX flat
// files: a resource record (AS01) gives the artist, title and ISRC, carried over to the licence
// records (LI01) that follow it, each of which gives a label and an amount. No header is searched.
inline constexpr std::string_view kFixedColumnsSalesFilter = R"xml(<filter-file>
  <filter type="csv" delim="$09" engine="fileread"/>
  <zones>
    <zone name="licence" level="sales" col="1" isactivecol="1" isactiveregex="^(AS01|LI01)">
      <field name="label" col="4" isactivecol="1" isactiveregex="^LI01"/>
      <field name="amount" col="10" isactivecol="1" isactiveregex="^LI01"/>
      <field name="artist" col="8" isactivecol="1" isactiveregex="^AS01" sticky="1"/>
      <field name="piste" col="6" isactivecol="1" isactiveregex="^AS01" sticky="1"/>
      <field name="isrc" col="5" isactivecol="1" isactiveregex="^AS01" sticky="1"/>
      <newrec><condition type="regex" field="label" regex="."/></newrec>
    </zone>
  </zones>
</filter-file>)xml";

// Two reports for kFixedColumnsSalesFilter, one resource each; the label PUB_3 has one sale in the
// first and two in the second.
inline constexpr std::string_view kFixedColumnsReport1 =
    "HEAD\tREPORT 1\n"
    "AS01\tR1\t\t\tFR0000000001\tPremier titre\t\tArtiste Un\t\t\n"
    "LI01\tR1\t\tPUB_3\t\t\t\t\t\t12,5\n"
    "LI01\tR1\t\tPUB_7\t\t\t\t\t\t4\n"
    "FOOT\t3\n";
inline constexpr std::string_view kFixedColumnsReport2 =
    "HEAD\tREPORT 2\n"
    "AS01\tR2\t\t\tFR0000000002\tDeuxième titre\t\tArtiste Deux\t\t\n"
    "LI01\tR2\t\tPUB_3\t\t\t\t\t\t1,25\n"
    "LI01\tR2\t\tPUB_7\t\t\t\t\t\t8\n"
    "LI01\tR2\t\tPUB_3\t\t\t\t\t\t0,75\n"
    "FOOT\t4\n";

}  // namespace quarvel::analysis::testing

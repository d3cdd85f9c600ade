// The header search of a delimited statement whose only line is very long (a file read with the
// wrong delimiter, or no line break at all): the columns tried stop after the line's last field, and
// a header cell is tested where the source holds it. The "Logged" runs set a log callback that drops
// the lines, as `quarvel import --log` drops the debug ones: each column tried in vain for a field is a
// line "header NOT found" that holds the cell's text. The line is 10 MB by default; pass
// --benchmark_filter and set QUARVEL_LONG_LINE_MB to try others (QUARVEL_LONG_LINE_MB=200, say).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "importer/importer.h"

namespace {

using namespace quarvel::importer;

constexpr const char* kFilter = R"(<filterfile>
  <filter type="csv" delim=";" engine="memorymap" maxheader="10"/>
  <zones>
    <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="auto" ghregex="^Label$"/>
      <field name="artist" col="auto" ghregex="^Artiste$"/>
      <field name="amount" col="auto" ghregex="^Montant"/>
      <newrec><condition type="always"/></newrec>
    </zone>
  </zones>
</filterfile>)";

std::size_t LineMegabytes() {
  const char* text = std::getenv("QUARVEL_LONG_LINE_MB");
  return text != nullptr && std::atoi(text) > 0 ? static_cast<std::size_t>(std::atoi(text)) : 10;
}

// A file written once for the whole program and removed at its end.
class BenchFile {
 public:
  BenchFile(const char* name, const std::string& bytes) : path_(std::string("/tmp/quarvel-bench-") + name) {
    std::ofstream(path_, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ~BenchFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void RunHeaderSearch(benchmark::State& state, const std::string& line, bool logged = false) {
  const BenchFile filter("long-line.filter", kFilter);
  const BenchFile statement("long-line.csv", line);
  for (auto _ : state) {
    TImporter importer;
    TImpLevel* sales = importer.AddLevel(nullptr, "sales");
    for (const char* name : {"label", "artist"}) importer.AddFieldDef(sales, name, iftString, nullptr, 0);
    importer.AddFieldDef(sales, "amount", iftFloat, nullptr, 0);
    importer.LoadFilter(filter.path());
    importer.LoadFile(statement.path());
    TImporterLogCallback log;
    if (logged) log = [](TImporter&, const std::string& message, bool) { benchmark::DoNotOptimize(message.size()); };
    benchmark::DoNotOptimize(importer.DoImport(false, log, {}, {}));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(line.size()));
}

// One line of letters without any delimiter: one field.
void BM_HeaderSearchOneLongField(benchmark::State& state) {
  static const std::string line(LineMegabytes() << 20, 'x');
  RunHeaderSearch(state, line);
}
BENCHMARK(BM_HeaderSearchOneLongField)->Unit(benchmark::kMillisecond);

// One line of short fields: each field is a column to try.
void BM_HeaderSearchManyShortFields(benchmark::State& state) {
  static const std::string line = [] {
    std::string text;
    while (text.size() < (LineMegabytes() << 20)) text += "abcdefghij;1,5;";
    return text;
  }();
  RunHeaderSearch(state, line);
}
BENCHMARK(BM_HeaderSearchManyShortFields)->Unit(benchmark::kMillisecond);

void BM_HeaderSearchOneLongFieldLogged(benchmark::State& state) {
  static const std::string line(LineMegabytes() << 20, 'x');
  RunHeaderSearch(state, line, true);
}
BENCHMARK(BM_HeaderSearchOneLongFieldLogged)->Unit(benchmark::kMillisecond);

void BM_HeaderSearchManyShortFieldsLogged(benchmark::State& state) {
  static const std::string line = [] {
    std::string text;
    while (text.size() < (LineMegabytes() << 20)) text += "abcdefghij;1,5;";
    return text;
  }();
  RunHeaderSearch(state, line, true);
}
BENCHMARK(BM_HeaderSearchManyShortFieldsLogged)->Unit(benchmark::kMillisecond);

}  // namespace

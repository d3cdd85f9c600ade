// Filters with many zones over a small statement: the time of a run should grow with the number of
// zones, not with its square. Three shapes of filter, each of N zones of the level "sales" reading
// label and amount, every zone starting a record on every line:
//   - flat: no zone has a parent;
//   - chain: each zone is the parent of the next;
//   - levels: one zone of the level "sales" and N-1 zones of the child level "lines" under it.
// The statement has 20 lines. Loading the filter is timed apart from the run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "importer/importer.h"

namespace {

using namespace quarvel::importer;

enum class Shape { Flat, Chain, Levels };

std::string Filter(Shape shape, int zones) {
  std::string text = R"(<filter-file><filter type="csv" delim=";" engine="fileread"/><zones>)";
  for (int i = 0; i < zones; ++i) {
    const bool child = shape == Shape::Levels && i > 0;
    const std::string parent = (shape == Shape::Chain && i > 0) ? fmt::format(R"( parent="z{}")", i - 1)
                               : child                          ? std::string(R"( parent="z0")")
                                                                : std::string();
    text += fmt::format(R"(<zone name="z{}" level="{}" col="1"{}>)", i, child ? "lines" : "sales", parent);
    text += child ? R"(<field name="detail" col="1"/>)"
                  : R"(<field name="label" col="1"/><field name="amount" col="2"/>)";
    text += R"(<newrec><condition type="always"/></newrec></zone>)";
  }
  return text + "</zones></filter-file>";
}

// A file written for one benchmark and removed at its end.
class BenchFile {
 public:
  BenchFile(const std::string& name, const std::string& bytes) : path_("/tmp/quarvel-bench-" + name) {
    std::ofstream(path_, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ~BenchFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void Declare(TImporter& importer) {
  TImpLevel* sales = importer.AddLevel(nullptr, "sales");
  TImpLevel* lines = importer.AddLevel(sales, "lines");
  importer.AddFieldDef(sales, "label", iftString, nullptr, 0);
  importer.AddFieldDef(sales, "amount", iftFloat, nullptr, 0);
  importer.AddFieldDef(lines, "detail", iftString, nullptr, 0);
}

std::string Statement() {
  std::string text;
  for (int i = 1; i <= 20; ++i) text += fmt::format("L{};{},5\n", i, i);
  return text;
}

void RunZones(benchmark::State& state, Shape shape) {
  const int zones = static_cast<int>(state.range(0));
  const BenchFile filter(fmt::format("zones-{}-{}.filter", static_cast<int>(shape), zones), Filter(shape, zones));
  const BenchFile statement("zones.csv", Statement());
  TImporter importer;
  Declare(importer);
  importer.LoadFilter(filter.path());
  std::int64_t posted = 0;
  for (auto _ : state) {
    importer.LoadFile(statement.path());
    benchmark::DoNotOptimize(importer.DoImport(false, {}, {}, [&](TImporter&, const TImpZone&) { ++posted; }));
  }
  state.counters["records"] = benchmark::Counter(static_cast<double>(posted) / static_cast<double>(state.iterations()));
  state.SetComplexityN(zones);
}

void BM_ZonesFlat(benchmark::State& state) { RunZones(state, Shape::Flat); }
BENCHMARK(BM_ZonesFlat)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ZonesChain(benchmark::State& state) { RunZones(state, Shape::Chain); }
BENCHMARK(BM_ZonesChain)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ZonesChildLevel(benchmark::State& state) { RunZones(state, Shape::Levels); }
BENCHMARK(BM_ZonesChildLevel)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_LoadFilterOfManyZones(benchmark::State& state) {
  const int zones = static_cast<int>(state.range(0));
  const BenchFile filter(fmt::format("zones-load-{}.filter", zones), Filter(Shape::Chain, zones));
  for (auto _ : state) {
    TImporter importer;
    Declare(importer);
    importer.LoadFilter(filter.path());
  }
  state.SetComplexityN(zones);
}
BENCHMARK(BM_LoadFilterOfManyZones)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

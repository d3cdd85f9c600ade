// Speed of the tool library: cutting delimited lines, and filling a tFloatHash with many labels.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <climits>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "tools/csv_field.h"
#include "tools/float_hash.h"

namespace {

using quarvel::tools::CsvLineTokenizer;
using quarvel::tools::GetCsvField;
using quarvel::tools::tFloatHash;

// A sales line of a statement: 20 fields, three of them quoted, one with doubled quotes and one with
// a delimiter inside.
const std::string kSalesLine =
    "2023-06-30;FR;DEEZER;\"ÉDITIONS DU SOLEIL\";Artiste Exemple;\"Album \"\"Live\"\" 2019\";"
    "Piste 07 - Titre assez long;FRX871900123;12;0,0345;0,414;EUR;Streaming;Premium;2023;Q2;"
    "Label Exemple;UPC 3700000000012;\"Note; avec point-virgule\";OK";
constexpr int kSalesFields = 20;

void BM_TokenizerAllFields(benchmark::State& state) {
  CsvLineTokenizer tokenizer(";");
  for (auto _ : state) {
    tokenizer.Split(kSalesLine);
    std::size_t total = 0;
    for (int n = 1; n <= kSalesFields; ++n) total += tokenizer.Field(n).size();
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kSalesLine.size()));
}
BENCHMARK(BM_TokenizerAllFields);

void BM_GetCsvFieldEachField(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t total = 0;
    for (int n = 1; n <= kSalesFields; ++n) total += GetCsvField(kSalesLine, n, ";").size();
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kSalesLine.size()));
}
BENCHMARK(BM_GetCsvFieldEachField);

std::vector<std::string> MakeKeys(std::size_t count, const std::string& prefix) {
  std::vector<std::string> keys;
  keys.reserve(count);
  for (std::size_t i = 0; i < count; ++i) keys.push_back(prefix + std::to_string(i));
  return keys;
}

// glibc hands large freed blocks back to the kernel, so that a table built again in each iteration
// would pay the kernel's page faults for every big array, while small tables reuse freed memory.
// Keeping freed memory in the process measures the table itself, as in a program that runs on.
void KeepFreedMemoryInProcess() {
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

std::size_t FillTable(const std::vector<std::string>& keys) {
  tFloatHash hash;
  for (const std::string& key : keys) hash.SetValue(key, 1.0);
  return static_cast<std::size_t>(hash.Count());
}

// Each iteration sets `range(0)` distinct keys into an empty table; per_call is the time of one
// SetValue, which must not grow with the number of keys. A first fill, not timed, warms the heap.
void SetDistinctKeys(benchmark::State& state, const std::string& prefix) {
  KeepFreedMemoryInProcess();
  const auto keys = MakeKeys(static_cast<std::size_t>(state.range(0)), prefix);
  benchmark::DoNotOptimize(FillTable(keys));
  for (auto _ : state) {
    auto hash = std::make_unique<tFloatHash>();
    for (const std::string& key : keys) hash->SetValue(key, 1.0);
    benchmark::DoNotOptimize(hash->Count());
    state.PauseTiming();
    hash.reset();
    state.ResumeTiming();
  }
  state.counters["per_call"] = benchmark::Counter(
      static_cast<double>(keys.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FloatHashSetValue(benchmark::State& state) { SetDistinctKeys(state, "Label "); }
BENCHMARK(BM_FloatHashSetValue)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same with accented keys, which take the Unicode folding path.
void BM_FloatHashSetValueAccented(benchmark::State& state) { SetDistinctKeys(state, "Éditions "); }
BENCHMARK(BM_FloatHashSetValueAccented)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

// Text conversions of floating numbers: how many values per second the engine reads and writes.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "importer/value.h"

namespace {

using quarvel::importer::FormatSettings;

// Uses a fixed seed, so every run gets the same 4096 amounts. The count is a power of two, so the
// benchmarks below can cycle through the values with a mask.
std::vector<double> SampleAmounts() {
  std::mt19937 random(42);
  std::uniform_real_distribution<double> amount(-5000.0, 50000.0);
  std::vector<double> values(4096);
  for (double& v : values) v = amount(random);
  return values;
}

void BM_ParseFloatValue(benchmark::State& state) {
  const FormatSettings settings;
  std::vector<std::string> texts;
  // The texts are written once, before timing, so only ParseFloatValue is measured.
  for (const double v : SampleAmounts()) texts.push_back(quarvel::importer::FloatToStandardText(v, settings));
  std::size_t i = 0;
  for (auto _ : state) {
    // i++ & 4095 wraps the index: when i reaches 4096, texts[0] is read again.
    benchmark::DoNotOptimize(quarvel::importer::ParseFloatValue(texts[i++ & 4095]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseFloatValue);

void BM_ValueToTextOfFloat(benchmark::State& state) {
  const FormatSettings settings;
  const std::vector<double> values = SampleAmounts();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(quarvel::importer::ValueToText(values[i++ & 4095], settings));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ValueToTextOfFloat);

}  // namespace

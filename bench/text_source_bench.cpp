// Speed of the text statement path: validating and decoding a file, indexing its lines, opening it
// with each engine, and reading delimited and fixed-width fields through the readers.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "importer/format_settings.h"
#include "importer/sources/file_read_source.h"
#include "importer/sources/memory_map_source.h"
#include "importer/sources/line_index.h"
#include "importer/sources/text_decoder.h"

namespace {

using namespace quarvel::importer;

constexpr int kLines = 100'000;

// How the titles of a statement are quoted.
enum class Quoting {
  None,         // never
  Paired,       // every title, holding the delimiter: each line has an even number of quotes
  AcrossLines,  // one title in ten, holding a line break: those lines join the next one
};

// A delimited sales statement in French, CR LF breaks, about 110 bytes and five accented letters per
// line; the same bytes on every run.
std::string MakeStatement(int lines, Quoting quoting = Quoting::None) {
  static const char* const kArtists[] = {"Éloïse Marchand", "Les Frères Dupré", "Zoë & the Lights",
                                         "Chœur de Noël",   "Anaïs Rivière",    "The Quiet Ones"};
  static const char* const kLabels[] = {"Label Soleil", "Nuit Blanche Records", "Éditions du Port", "Bleu Ciel"};
  std::mt19937 random(20240601);
  const auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  std::string text;
  char line[256];
  for (int i = 0; i < lines; ++i) {
    const char* title = quoting == Quoting::Paired                       ? "\"Titre; « %u »\""
                        : quoting == Quoting::AcrossLines && i % 10 == 0 ? "\"Titre\r\n« %u »\""
                                                                         : "Titre « %u »";
    const std::string format =
        std::string("2024-%02u-%02u;DEEZER;%s;%s;Album n°%u;") + title + ";FRX87%07u;%u;%u,%04u\r\n";
    const int n = std::snprintf(line, sizeof line, format.c_str(), pick(12) + 1, pick(28) + 1, kLabels[pick(4)],
                                kArtists[pick(6)], pick(500), pick(20), pick(10'000'000), pick(5000), pick(1000),
                                pick(10'000));
    text.append(line, static_cast<std::size_t>(n));
  }
  return text;
}

const std::string& Statement() {
  static const std::string text = MakeStatement(kLines);
  return text;
}

// A statement written once to a temporary file, removed at exit.
class StatementFile {
 public:
  explicit StatementFile(const std::string& text) {
    char pattern[] = "/tmp/quarvel-bench-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd >= 0) ::close(fd);
    path_ = pattern;
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~StatementFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& StatementPath() {
  static const StatementFile file(Statement());
  return file.path();
}

// The same statement in windows-1252: not UTF-8, so the memory-map engine reads it in the code page.
const std::string& Windows1252StatementPath() {
  static const StatementFile file(EncodeCodePage(Statement(), "windows-1252"));
  return file.path();
}

const std::string& QuotedStatementPath(Quoting quoting) {
  static const StatementFile paired(MakeStatement(kLines, Quoting::Paired));
  static const StatementFile acrossLines(MakeStatement(kLines, Quoting::AcrossLines));
  return quoting == Quoting::Paired ? paired.path() : acrossLines.path();
}

void SetBytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

void BM_IsValidUtf8(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(IsValidUtf8(Statement()));
  SetBytes(state, Statement().size());
}
BENCHMARK(BM_IsValidUtf8);

void BM_DecodeWindows1252(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(DecodeCodePage(Statement(), "windows-1252"));
  SetBytes(state, Statement().size());
}
BENCHMARK(BM_DecodeWindows1252);

void BM_LineIndex(benchmark::State& state) {
  std::size_t bytesPerLine = 0;
  for (auto _ : state) {
    const LineIndex index(Statement());
    benchmark::DoNotOptimize(index.Count());
    bytesPerLine = index.MemoryBytes() / index.Count();
  }
  SetBytes(state, Statement().size());
  state.counters["index_bytes_per_line"] = static_cast<double>(bytesPerLine);
}
BENCHMARK(BM_LineIndex);

// The same pass deciding on the way whether the text is UTF-8, as the memory-map engine does.
void BM_LineIndexCheckingUtf8(benchmark::State& state) {
  for (auto _ : state) {
    const LineIndex index(Statement(), LineIndex::Utf8Check::Check);
    benchmark::DoNotOptimize(index.IsUtf8());
  }
  SetBytes(state, Statement().size());
}
BENCHMARK(BM_LineIndexCheckingUtf8);

// The pass of the memory-map engine on delimited text, which also notes the lines of an odd number of
// quotes.
void BM_LineIndexScanningQuotes(benchmark::State& state) {
  for (auto _ : state) {
    const LineIndex index(Statement(), LineIndex::Utf8Check::Check, LineIndex::QuoteScan::Scan);
    benchmark::DoNotOptimize(index.Count());
  }
  SetBytes(state, Statement().size());
}
BENCHMARK(BM_LineIndexScanningQuotes);

// Opens the file with an engine and touches every line.
template <class Open>
void OpenAndWalk(benchmark::State& state, Open open) {
  for (auto _ : state) {
    const auto source = open();
    std::uint64_t sum = 0;
    for (std::int64_t line = 0; line <= source->MaxLigne(); ++line) sum += source->Line(line).size();
    benchmark::DoNotOptimize(sum);
  }
  SetBytes(state, Statement().size());
}

void BM_OpenMemoryMap(benchmark::State& state) {
  OpenAndWalk(state, [] { return std::make_unique<MemoryMapSource>(StatementPath(), ftCSV, ";"); });
}
BENCHMARK(BM_OpenMemoryMap)->Unit(benchmark::kMillisecond);

// The same file in windows-1252: the pass decides on the code page, which should cost little more.
void BM_OpenMemoryMapWindows1252(benchmark::State& state) {
  OpenAndWalk(state, [] { return std::make_unique<MemoryMapSource>(Windows1252StatementPath(), ftCSV, ";"); });
}
BENCHMARK(BM_OpenMemoryMapWindows1252)->Unit(benchmark::kMillisecond);

void BM_OpenFileRead(benchmark::State& state) {
  OpenAndWalk(state, [] { return std::make_unique<FileReadSource>(StatementPath(), ftCSV, ";", FormatSettings{}); });
}
BENCHMARK(BM_OpenFileRead)->Unit(benchmark::kMillisecond);

// Quoted titles on every line, their quotes paired on each line: no line is walked by the quote rules.
void BM_OpenMemoryMapPairedQuotes(benchmark::State& state) {
  OpenAndWalk(state, [] {
    return std::make_unique<MemoryMapSource>(QuotedStatementPath(Quoting::Paired), ftCSV, ";");
  });
}
BENCHMARK(BM_OpenMemoryMapPairedQuotes)->Unit(benchmark::kMillisecond);

// One line in ten holds a quoted title across a line break: those lines, and the next, are walked.
void BM_OpenMemoryMapQuotesAcrossLines(benchmark::State& state) {
  OpenAndWalk(state, [] {
    return std::make_unique<MemoryMapSource>(QuotedStatementPath(Quoting::AcrossLines), ftCSV, ";");
  });
}
BENCHMARK(BM_OpenMemoryMapQuotesAcrossLines)->Unit(benchmark::kMillisecond);

// Nine delimited fields per line, as an import reads them: each line is split once.
void BM_ReadDelimitedFields(benchmark::State& state) {
  MemoryMapSource source(StatementPath(), ftCSV, ";");
  TypedValue value;
  for (auto _ : state) {
    for (std::int64_t line = 0; line <= source.MaxLigne(); ++line) {
      for (int C = 1; C <= 7; ++C) source.CellAsString(line, C, 0, value);
      source.CellAsInteger(line, 8, 0, value);
      source.CellAsFloat(line, 9, 0, value);
    }
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kLines);
}
BENCHMARK(BM_ReadDelimitedFields)->Unit(benchmark::kMillisecond);

// Six fixed-width fields per line by character positions (file read) or byte positions (memory map).
template <class Source>
void ReadFixedWidth(benchmark::State& state, Source& source) {
  TypedValue value;
  for (auto _ : state) {
    for (std::int64_t line = 0; line <= source.MaxLigne(); ++line) {
      for (const int C : {1, 12, 19, 40, 60, 80}) source.CellAsString(line, C, 10, value);
    }
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kLines);
}

void BM_ReadFixedWidthCharacters(benchmark::State& state) {
  FileReadSource source(StatementPath(), ftFix, ";", FormatSettings{});
  ReadFixedWidth(state, source);
}
BENCHMARK(BM_ReadFixedWidthCharacters)->Unit(benchmark::kMillisecond);

void BM_ReadFixedWidthBytes(benchmark::State& state) {
  MemoryMapSource source(StatementPath(), ftFix, ";");
  ReadFixedWidth(state, source);
}
BENCHMARK(BM_ReadFixedWidthBytes)->Unit(benchmark::kMillisecond);

}  // namespace

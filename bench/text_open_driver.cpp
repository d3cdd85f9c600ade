// Opens a text statement with one engine and walks every line, touching each one, for the
// side-by-side timing of bench/compare.sh. Prints the number of lines and a checksum of them.
// The mode "mappedscan" only maps the file and counts its LF bytes with memchr: the least that any
// reader of a mapped file pays on this machine, shown next to the engines. The mode "fieldtexts"
// opens the file with the memory-map engine and prints a hash of every field's text as the readers
// give it (UTF-8, whatever the file's encoding): two files that read the same give the same line.
//
// TIMES (default 1) opens and walks the file that many times in the one process, so that a small
// file's open is not lost in the cost of starting the program.
//
//   text_open_driver memorymap|fileread|mappedscan|fieldtexts FILE [TIMES]

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "importer/format_settings.h"
#include "importer/sources/file_read_source.h"
#include "importer/sources/memory_map_source.h"

namespace {

using namespace quarvel::importer;

// Takes every line's text and touches it: its length and its first and last bytes.
std::uint64_t WalkLines(const TextSource& source, std::uint64_t& lines) {
  std::uint64_t sum = 0;
  lines = source.LineCount();
  for (std::uint64_t i = 0; i < lines; ++i) {
    const std::string_view line = source.Line(static_cast<std::int64_t>(i));
    sum += line.size();
    if (!line.empty()) sum += static_cast<unsigned char>(line.front()) + static_cast<unsigned char>(line.back());
  }
  return sum;
}

// The LF bytes of the mapped file, counted with memchr, without any index.
std::uint64_t CountMappedLfs(const std::string& path) {
  const MappedFile file(path);
  const std::string_view bytes = file.Bytes();
  std::uint64_t count = 0;
  for (std::size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1)) ++count;
  return count;
}

// FNV-1a of the texts of every field of every line, each text followed by a NUL.
std::uint64_t HashFieldTexts(TextSource& source) {
  std::uint64_t hash = 14695981039346656037ULL;
  const auto add = [&hash](unsigned char byte) { hash = (hash ^ byte) * 1099511628211ULL; };
  TypedValue value;
  for (std::int64_t line = 0; line <= source.MaxLigne(); ++line) {
    const int last = source.LastColumn(line);
    for (int column = 1; column <= last; ++column) {
      value = TypedValue{};
      source.CellAsString(line, column, 0, value);
      if (const std::string* text = std::get_if<std::string>(&value)) {
        for (const char c : *text) add(static_cast<unsigned char>(c));
      }
      add(0);
    }
  }
  return hash;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s memorymap|fileread|mappedscan|fieldtexts FILE [TIMES]\n", argv[0]);
    return 2;
  }
  const std::string engine = argv[1];
  const std::string path = argv[2];
  const int times = argc == 4 ? std::max(1, std::atoi(argv[3])) : 1;
  if (engine == "mappedscan") {
    std::printf("%llu LF\n", static_cast<unsigned long long>(CountMappedLfs(path)));
    return 0;
  }
  if (engine == "fieldtexts") {
    MemoryMapSource source(path, ftCSV, ";");
    const std::uint64_t hash = HashFieldTexts(source);
    std::printf("%llu lines, field texts hash %016llx\n", static_cast<unsigned long long>(source.LineCount()),
                static_cast<unsigned long long>(hash));
    return 0;
  }
  if (engine != "memorymap" && engine != "fileread") {
    std::fprintf(stderr, "unknown engine %s\n", engine.c_str());
    return 2;
  }
  std::uint64_t lines = 0;
  std::uint64_t sum = 0;
  for (int round = 0; round < times; ++round) {
    std::unique_ptr<TextSource> source;
    if (engine == "memorymap") {
      source = std::make_unique<MemoryMapSource>(path, ftCSV, ";");
    } else {
      source = std::make_unique<FileReadSource>(path, ftCSV, ";", FormatSettings{});
    }
    sum = WalkLines(*source, lines);
  }
  std::printf("%llu lines, checksum %llu\n", static_cast<unsigned long long>(lines),
              static_cast<unsigned long long>(sum));
  return 0;
}

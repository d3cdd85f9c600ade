// Opens a text statement with one engine and walks every line, touching each one, for the
// side-by-side timing of bench/compare.sh. Prints the number of lines and a checksum of them.
// The mode "mappedscan" only maps the file and counts its LF bytes with memchr: the least that any
// reader of a mapped file pays on this machine, shown next to the engines.
//
//   text_open_driver memorymap|fileread|mappedscan FILE

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s memorymap|fileread|mappedscan FILE\n", argv[0]);
    return 2;
  }
  const std::string engine = argv[1];
  const std::string path = argv[2];
  if (engine == "mappedscan") {
    std::printf("%llu LF\n", static_cast<unsigned long long>(CountMappedLfs(path)));
    return 0;
  }
  std::unique_ptr<TextSource> source;
  if (engine == "memorymap") {
    source = std::make_unique<MemoryMapSource>(path, ftCSV, ";");
  } else if (engine == "fileread") {
    source = std::make_unique<FileReadSource>(path, ftCSV, ";", FormatSettings{});
  } else {
    std::fprintf(stderr, "unknown engine %s\n", engine.c_str());
    return 2;
  }
  std::uint64_t lines = 0;
  const std::uint64_t sum = WalkLines(*source, lines);
  std::printf("%llu lines, checksum %llu\n", static_cast<unsigned long long>(lines),
              static_cast<unsigned long long>(sum));
  return 0;
}

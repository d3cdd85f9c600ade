/*
 * Finds the first line of an indexed text longer than a byte limit, and raises the importer error
 * naming it.
 */
#include "importer/sources/line_length_limit.h"

#include <filesystem>

#include "importer/importer_exception.h"

namespace quarvel::importer {

std::int64_t FirstLongLine(const LineIndex& index, std::string_view text, std::size_t limit) noexcept {
  if (text.size() <= limit) return -1;
  const std::size_t count = index.Count();
  for (std::size_t i = 0; i < count; ++i) {
    const LineIndex::Span span = index.SpanOf(i, text.size());
    // The span, break included, is checked first so only spans past the limit are read: with limit
    // 10, an 11-byte span ending in LF gives a 10-byte line, not too long.
    if (span.end - span.begin > limit && index.Line(text, i).size() > limit) return static_cast<std::int64_t>(i);
  }
  return -1;
}

void RaiseLongLine(const std::string& path, std::int64_t line) {
  std::error_code error;
  // If no absolute path can be made, the message shows `path` as given.
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  RaiseImporterError("La ligne {} du fichier \"{}\" dépasse {} Mio : ce n'est pas un relevé lisible", line + 1,
                     error ? path : absolute.lexically_normal().string(), kMaxLineBytes >> 20);
}

}  // namespace quarvel::importer

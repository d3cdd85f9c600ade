#pragma once
// The longest line a text statement may have. A file without line breaks (a file that is no text, or
// one cut at a byte the engines do not take for a break) would otherwise be read as one line of its
// whole size, each pass over its cells copying and cutting gigabytes, with no word to the user.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "importer/sources/line_index.h"

namespace quarvel::importer {

inline constexpr std::size_t kMaxLineBytes = std::size_t{256} << 20;  // 256 MiB, its break not counted

// The first line of `text`, as `index` cuts it, longer than `limit` bytes without its break; -1 when
// none is. Reads only the breaks of the lines longer than `limit`; allocates nothing and never throws,
// so that it may run over a guarded mapping.
std::int64_t FirstLongLine(const LineIndex& index, std::string_view text, std::size_t limit = kMaxLineBytes) noexcept;

// Raises EImporterException "La ligne %d du fichier \"%s\" dépasse 256 Mio : ce n'est pas un relevé
// lisible" with `line` counted from 0 and the absolute path of `path`.
[[noreturn]] void RaiseLongLine(const std::string& path, std::int64_t line);

}  // namespace quarvel::importer

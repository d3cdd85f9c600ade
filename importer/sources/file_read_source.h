#pragma once
// The eeFileRead engine: the whole text file read at once, decoded to UTF-8 and cut into lines.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "importer/format_settings.h"
#include "importer/model.h"
#include "tools/large_block.h"
#include "importer/sources/line_index.h"
#include "importer/sources/text_decoder.h"
#include "importer/sources/text_source.h"

namespace quarvel::importer {

// Memory for a whole file's bytes, given back when the object ends. A large buffer asks for huge
// pages (AllocateLargeBlock): filling 100 MB of ordinary pages costs one page fault per 4 KiB, which
// can be most of the time of reading a large file.
class PageBuffer {
 public:
  PageBuffer() = default;
  // `size` bytes, uninitialised; throws std::bad_alloc when the system has none.
  explicit PageBuffer(std::size_t size);
  ~PageBuffer();
  PageBuffer(PageBuffer&& other) noexcept;
  PageBuffer& operator=(PageBuffer&& other) noexcept;

  char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void Free();

  char* data_ = nullptr;  // the memory, null when none
  std::size_t size_ = 0;  // its length
};

// A text file held in memory as its decoded text and the index of its lines. Fixed-width positions
// and line lengths count characters. A file that is not well-formed UTF-8 is decoded again (see
// DecodeTextFile), and a note says so.
class FileReadSource final : public TextSource {
 public:
  // Reads and decodes `path` (see DecodeTextFile, with the settings' code page). Throws
  // EImporterException "Impossible d'ouvrir le fichier \"%s\". %s" (the absolute path, the system's
  // reason) when the file cannot be opened or read.
  FileReadSource(const std::string& path, impFileType fileType, std::string_view delimiter,
                 const FormatSettings& settings);
  FileReadSource(const FileReadSource&) = delete;
  FileReadSource& operator=(const FileReadSource&) = delete;

  std::size_t LineCount() const override { return index_.Count(); }
  std::string_view Line(std::int64_t line) const override;
  std::int64_t FirstLineWithNul() const override { return index_.FirstLineWithNul(); }
  std::int64_t FirstPhysicalLine(std::int64_t line) const override {
    return line < 0 ? line : static_cast<std::int64_t>(index_.FirstPhysicalLine(static_cast<std::size_t>(line)));
  }

 private:
  PageBuffer bytes_;       // the file's bytes, kept when they are the text itself
  std::string decoded_;    // the text, when the file needed another decoding
  std::string_view text_;  // the text: into bytes_ or decoded_
  LineIndex index_;        // where each line of text_ starts
};

}  // namespace quarvel::importer

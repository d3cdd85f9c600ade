#pragma once
// The eeMemoryMap engine: the text file mapped read-only and indexed by line starts. Nothing of the
// file is copied: a line is a view into the mapping, and a field's text is made only when it is read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "importer/model.h"
#include "importer/sources/line_index.h"
#include "importer/sources/text_decoder.h"
#include "importer/sources/text_source.h"

namespace quarvel::importer {

// A whole file mapped read-only, unmapped when the object ends. Empty when the file cannot be opened,
// is not a regular file, or is empty.
class MappedFile {
 public:
  MappedFile() = default;
  explicit MappedFile(const std::string& path);
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;

  // The file's bytes; empty when nothing is mapped.
  std::string_view Bytes() const { return {static_cast<const char*>(address_), size_}; }

 private:
  void Unmap();

  void* address_ = nullptr;  // start of the mapping, null when nothing is mapped
  std::size_t size_ = 0;     // length of the mapping
};

// A mapped text file. A leading UTF-8 byte-order mark is skipped when the file is longer than 3
// bytes; a line's text is its bytes up to its first CR, LF or NUL. Fixed-width positions and line
// lengths count bytes. Release() unmaps the file: the source then has no line.
class MemoryMapSource final : public TextSource {
 public:
  MemoryMapSource(const std::string& path, impFileType fileType, std::string_view delimiter);

  std::size_t LineCount() const override { return index_.Count(); }
  std::string_view Line(std::int64_t line) const override;
  void Release() override;

  // Heap bytes held beyond the mapping (the line index).
  std::size_t IndexMemoryBytes() const { return index_.MemoryBytes(); }

 private:
  MappedFile file_;        // the mapping
  std::string_view text_;  // the mapped bytes after the byte-order mark
  LineIndex index_;        // where each line of text_ starts
};

}  // namespace quarvel::importer

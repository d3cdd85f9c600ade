#pragma once
// The eeMemoryMap engine: the text file mapped read-only and indexed by line starts. The file is not
// read into memory: a line's bytes are copied out of the mapping when a field of it is read.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "importer/format_settings.h"
#include "importer/model.h"
#include "importer/sources/line_index.h"
#include "importer/sources/text_decoder.h"
#include "importer/sources/text_source.h"

namespace quarvel::importer {

// A whole file mapped read-only, unmapped when the object ends. Empty when the file does not exist,
// is empty, or is not a regular file other than a directory.
class MappedFile {
 public:
  MappedFile() = default;
  // Whether the pages are all mapped at once, or each as it is first read.
  enum class Populate { AtOnce, OnRead };
  // Maps `path`; throws EImporterException "Impossible d'ouvrir le fichier \"%s\". %s" when the file
  // exists but cannot be opened or mapped, or is a directory.
  explicit MappedFile(const std::string& path, Populate populate = Populate::AtOnce);
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;

  // The file's bytes; empty when nothing is mapped. Another program may shrink the file meanwhile:
  // read them through ReadMapping.
  std::string_view Bytes() const { return {static_cast<const char*>(address_), size_}; }

 private:
  void Unmap();

  void* address_ = nullptr;  // start of the mapping, null when nothing is mapped
  std::size_t size_ = 0;     // length of the mapping
};

// A mapped text file. A leading UTF-8 byte-order mark is skipped when the file is longer than 3
// bytes. The indexing pass decides the encoding, as the file-read engine does: UTF-8 when the file
// is well-formed UTF-8 or starts with the mark, the settings' 8-bit code page otherwise (and says so
// in a note). Fixed-width positions and line lengths count bytes: a note names the first line with a
// character of several bytes. A file that shrinks while it is read raises
// EImporterException "Le fichier \"%s\" a changé pendant sa lecture". Release() lets the file go: the
// source then has no line. The mapping and the line index may be shared by several sources (Share),
// each read on a thread of its own; the file is unmapped when the last of them lets it go.
class MemoryMapSource final : public TextSource {
 public:
  // Maps and indexes `path`. With `indexParts` of 2, the second half of the file (from the first line
  // break past its middle) is indexed on another thread, the index and the encoding being those of
  // one pass.
  MemoryMapSource(const std::string& path, impFileType fileType, std::string_view delimiter,
                  const FormatSettings& settings = FormatSettings{}, std::size_t indexParts = 1);

  std::size_t LineCount() const override { return index_->Count(); }
  // The line's bytes, copied out of the mapping with the lines around it; the view holds until the
  // next call.
  std::string_view Line(std::int64_t line) const override;
  std::int64_t FirstLineWithNul() const override { return index_->FirstLineWithNul(); }
  std::int64_t FirstPhysicalLine(std::int64_t line) const override {
    return line < 0 ? line : static_cast<std::int64_t>(index_->FirstPhysicalLine(static_cast<std::size_t>(line)));
  }
  void Release() override;
  std::unique_ptr<Source> Share() const override;

  // Heap bytes held beyond the mapping (the line index).
  std::size_t IndexMemoryBytes() const { return index_->MemoryBytes(); }

 private:
  // The mapping and where its lines start, read-only once indexed.
  struct MappedLines {
    MappedFile file;        // the mapping
    std::string_view text;  // the mapped bytes after the byte-order mark
    LineIndex index;        // where each line of text starts
  };

  // Another reader of the lines of `other`, with buffers of its own.
  MemoryMapSource(const MemoryMapSource& other);

  std::string path_;                            // the file, as its messages name it
  std::shared_ptr<const MappedLines> mapped_;   // the mapping and its index; none once released
  std::string_view text_;                       // mapped_->text; empty once released
  const LineIndex* index_;                      // mapped_->index; an empty index once released
  // Copies the lines from `first` on, up to kBlockBytes of them (at least the one), into block_.
  void LoadBlock(std::size_t first) const;
  // The first line (from 0) that holds a character beyond ASCII, npos for none (fixed-width UTF-8
  // text, whose lines are physical lines).
  std::size_t FirstLineBeyondAscii() const;

  // Lines are copied out of the mapping a block at a time, which guards one read for many lines,
  // and the block is followed by kPadding bytes, so that the delimited reader cuts lines in place.
  static constexpr std::size_t kBlockBytes = 64 * 1024;
  static constexpr std::size_t kPadding = 64;

  mutable std::unique_ptr<char[]> block_;  // the bytes of the lines [blockFirst_, blockEnd_), then kPadding zeros
  mutable std::size_t blockCapacity_ = 0;  // room in block_
  mutable std::size_t blockBegin_ = 0;     // the offset in text_ of block_[0]
  mutable std::size_t blockFirst_ = 0;     // the first line held
  mutable std::size_t blockEnd_ = 0;       // one past the last line held; none when equal to blockFirst_
};

}  // namespace quarvel::importer

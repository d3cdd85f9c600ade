#include "importer/sources/memory_map_source.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "importer/sources/line_length_limit.h"
#include "importer/sources/mapping_guard.h"
#include "tools/utf8.h"

namespace quarvel::importer {

namespace {


// The index of a source that holds no line.
const LineIndex& NoLines() {
  static const LineIndex none;
  return none;
}

// Where the second part of `text` starts when it is indexed in two: just past the first line break
// (CR LF, CR or LF) at or after the middle; the size of the text when there is none.
std::size_t SecondPartStart(std::string_view text) {
  const std::size_t found = text.find_first_of("\r\n", text.size() / 2);
  if (found == std::string_view::npos) return text.size();
  const bool crlf = text[found] == '\r' && found + 1 < text.size() && text[found + 1] == '\n';
  return found + (crlf ? 2 : 1);
}

// Maps the pages of `text`, part of a mapping made without them, in one call rather than a fault for
// each few pages; a system that cannot leaves them to the faults.
void MapPages(std::string_view text) {
#ifdef MADV_POPULATE_READ
  constexpr std::uintptr_t kPage = 4096;
  const auto begin = reinterpret_cast<std::uintptr_t>(text.data()) & ~(kPage - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(text.data()) + text.size();
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_READ);
#endif
}

// Builds `index` over the mapped `text`, checking its UTF-8; with `parts` of 2 and a text that fits
// 32-bit offsets, the part from SecondPartStart on is indexed on another thread, then appended. With
// `mapPages`, each part's thread first maps the pages of its part. False when the mapping faulted:
// the file no longer backs it.
bool IndexLines(std::string_view text, std::size_t parts, bool mapPages, LineIndex::QuoteScan quotes,
                LineIndex& index) {
  constexpr LineIndex::Utf8Check kCheck = LineIndex::Utf8Check::Check;
  std::size_t split = text.size();
  auto findSplit = [&] { split = SecondPartStart(text); };
  if (parts >= 2 && text.size() <= UINT32_MAX && !ReadMapping(text.data(), text.size(), findSplit)) return false;
  const std::string_view first = text.substr(0, split);
  auto indexFirst = [&] {
    if (mapPages) MapPages(first);
    index.Build(first, kCheck, quotes, text.size());
  };
  if (split >= text.size()) return ReadMapping(text.data(), text.size(), indexFirst);

  const std::string_view second = text.substr(split);
  LineIndex later;
  bool laterRead = false;
  auto indexSecond = [&] {
    if (mapPages) MapPages(second);
    later.Build(second, kCheck, quotes);
  };
  std::exception_ptr laterError;
  const auto readSecond = [&] {
    try {
      laterRead = ReadMapping(second.data(), second.size(), indexSecond);
    } catch (...) {
      laterError = std::current_exception();
    }
  };
  std::thread other;
  try {
    other = std::thread(readSecond);
  } catch (const std::system_error&) {
    // No thread to be had: this one indexes both parts.
  }
  bool firstRead = false;
  try {
    firstRead = ReadMapping(first.data(), first.size(), indexFirst);
  } catch (...) {
    if (other.joinable()) other.join();
    throw;
  }
  if (other.joinable()) {
    other.join();
  } else {
    readSecond();
  }
  if (laterError) std::rethrow_exception(laterError);
  if (!firstRead || !laterRead) return false;
  index.Append(later, split);
  return true;
}

}  // namespace

MappedFile::MappedFile(const std::string& path, Populate populate) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return;  // a missing statement has no line
    RaiseCannotOpen(path, errno);
  }
  struct stat status {};
  int error = 0;
  if (::fstat(fd, &status) != 0) {
    error = errno;
  } else if (S_ISDIR(status.st_mode)) {
    error = EISDIR;
  } else if (S_ISREG(status.st_mode) && status.st_size > 0) {
    const auto size = static_cast<std::size_t>(status.st_size);
    // The indexing pass reads every page at once: mapping them all here costs less than a fault for
    // each few pages on the way.
    const int flags = MAP_SHARED | (populate == Populate::AtOnce ? MAP_POPULATE : 0);
    void* address = ::mmap(nullptr, size, PROT_READ, flags, fd, 0);
    if (address == MAP_FAILED) {
      error = errno;
    } else {
      address_ = address;
      size_ = size;
      ::madvise(address_, size_, MADV_SEQUENTIAL);
    }
  }
  ::close(fd);  // the mapping keeps the file
  if (error != 0) RaiseCannotOpen(path, error);
}

MappedFile::~MappedFile() { Unmap(); }

MappedFile::MappedFile(MappedFile&& other) noexcept
    : address_(std::exchange(other.address_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    Unmap();
    address_ = std::exchange(other.address_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void MappedFile::Unmap() {
  if (address_ != nullptr) ::munmap(address_, size_);
  address_ = nullptr;
  size_ = 0;
}

MemoryMapSource::MemoryMapSource(const std::string& path, impFileType fileType, std::string_view delimiter,
                                 const FormatSettings& settings, std::size_t indexParts)
    : TextSource(fileType, delimiter, TextUnit::Bytes), path_(path), index_(&NoLines()) {
  const auto lines = std::make_shared<MappedLines>();
  // Indexed in parts, each part's thread maps the pages of its part.
  const bool mapInParts = indexParts >= 2;
  lines->file = MappedFile(path, mapInParts ? MappedFile::Populate::OnRead : MappedFile::Populate::AtOnce);
  LineIndex& index = lines->index;
  const std::string_view bytes = lines->file.Bytes();
  bool marked = false;
  auto findMark = [&] { marked = bytes.size() > tools::kUtf8Bom.size() && bytes.starts_with(tools::kUtf8Bom); };
  if (!ReadMapping(bytes.data(), bytes.size(), findMark)) RaiseFileChanged(path_);
  const std::string_view text = marked ? bytes.substr(tools::kUtf8Bom.size()) : bytes;
  lines->text = text;
  const LineIndex::QuoteScan quotes = Delimited() ? LineIndex::QuoteScan::Scan : LineIndex::QuoteScan::Skip;
  if (!IndexLines(text, indexParts, mapInParts, quotes, index)) RaiseFileChanged(path_);
  std::int64_t longLine = -1;
  auto findLong = [&] { longLine = FirstLongLine(index, text); };
  if (!ReadMapping(bytes.data(), bytes.size(), findLong)) RaiseFileChanged(path_);
  if (longLine >= 0) RaiseLongLine(path_, longLine);
  text_ = text;
  index_ = &index;
  SetPaddedLines(true);
  if (index.IsUtf8()) {
    SetLineBytes(LineBytes::WellFormedUtf8);
  } else if (marked) {
    SetLineBytes(LineBytes::Utf8);
  } else {
    SetLineBytes(LineBytes::CodePage, settings.codePage);
  }
  // The mapping is read again where the pass found something to say; the notes are worded after.
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t illFormedLine = kNone;  // the physical line of the first ill-formed byte
  std::size_t wideLine = kNone;       // the first line with a character of several bytes (fixed width)
  auto read = [&] {
    if (!index.IsUtf8()) {
      const std::size_t offset = FirstIllFormedUtf8(text);
      if (offset != kNone) illFormedLine = PhysicalLineAt(text, offset);
    }
    if (Delimited()) index.JoinQuotedLines(text, DelimiterBytes(), LinesAreUtf8());
    if (!Delimited() && LinesAreUtf8()) wideLine = FirstLineBeyondAscii();
  };
  if (!ReadMapping(bytes.data(), bytes.size(), read)) RaiseFileChanged(path_);
  if (illFormedLine != kNone) {
    NoteIllFormedUtf8(static_cast<std::int64_t>(illFormedLine) + 1, marked, settings.codePage);
  }
  if (Delimited()) NoteQuotedLines(index);
  if (wideLine != kNone) {
    AddNote(static_cast<std::int64_t>(wideLine) + 1,
            "caractère non ASCII : le moteur memorymap compte les positions de largeur fixe en octets "
            "(2 pour « é »), le moteur fileread en caractères");
  }
  mapped_ = lines;
}

MemoryMapSource::MemoryMapSource(const MemoryMapSource& other)
    : TextSource(other), path_(other.path_), mapped_(other.mapped_), text_(other.text_), index_(other.index_) {
  ForgetSplitLine();  // the split line of `other` lies in its own block
}

std::unique_ptr<Source> MemoryMapSource::Share() const {
  return std::unique_ptr<Source>(new MemoryMapSource(*this));
}

std::size_t MemoryMapSource::FirstLineBeyondAscii() const {
  if (index_->IsAscii()) return std::string_view::npos;
  const std::size_t offset = FirstNonAscii(text_);
  if (offset == std::string_view::npos) return offset;
  // A byte-order mark that starts a line is dropped from it: the first character that counts may
  // lie further on.
  for (std::size_t line = PhysicalLineAt(text_, offset); line < index_->Count(); ++line) {
    const LineIndex::Span span = index_->SpanOf(line, text_.size());
    const std::string_view bytes = WithoutMark(WithoutBreak(text_.substr(span.begin, span.end - span.begin)));
    if (FirstNonAscii(bytes) != std::string_view::npos) return line;
  }
  return std::string_view::npos;
}

std::string_view MemoryMapSource::Line(std::int64_t line) const {
  if (line < 0 || static_cast<std::uint64_t>(line) >= index_->Count()) return {};
  const auto i = static_cast<std::size_t>(line);
  if (i < blockFirst_ || i >= blockEnd_) LoadBlock(i);
  const LineIndex::Span span = index_->SpanOf(i, text_.size());
  const std::string_view text =
      WithoutBreak(std::string_view(block_.get() + (span.begin - blockBegin_), span.end - span.begin));
  return LinesAreUtf8() ? WithoutMark(text) : text;
}

void MemoryMapSource::LoadBlock(std::size_t first) const {
  const std::size_t count = index_->Count();
  const LineIndex::Span firstSpan = index_->SpanOf(first, text_.size());
  std::size_t end = firstSpan.end;
  std::size_t last = first + 1;
  for (; last < count; ++last) {
    const std::size_t next = index_->SpanOf(last, text_.size()).end;
    if (next - firstSpan.begin > kBlockBytes) break;
    end = next;
  }
  const std::size_t size = end - firstSpan.begin;
  if (size + kPadding > blockCapacity_) {
    block_.reset();
    blockCapacity_ = 0;
    block_ = std::make_unique_for_overwrite<char[]>(size + kPadding);
    blockCapacity_ = size + kPadding;
  }
  blockFirst_ = blockEnd_ = 0;
  ForgetSplitLine();  // the split line's fields are views into the block
  const char* from = text_.data() + firstSpan.begin;
  char* to = block_.get();
  auto copy = [from, to, size] { std::memcpy(to, from, size); };
  if (!ReadMapping(from, size, copy)) RaiseFileChanged(path_);
  std::memset(to + size, 0, kPadding);
  blockBegin_ = firstSpan.begin;
  blockFirst_ = first;
  blockEnd_ = last;
}

void MemoryMapSource::Release() {
  index_ = &NoLines();
  text_ = {};
  mapped_.reset();
  block_.reset();
  blockCapacity_ = 0;
  blockBegin_ = blockFirst_ = blockEnd_ = 0;
  ForgetSplitLine();
}

}  // namespace quarvel::importer

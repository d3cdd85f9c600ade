#include "importer/sources/memory_map_source.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "importer/sources/line_length_limit.h"
#include "importer/sources/mapping_guard.h"

namespace quarvel::importer {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

MappedFile::MappedFile(const std::string& path) {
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
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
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
                                 const FormatSettings& settings)
    : TextSource(fileType, delimiter, TextUnit::Bytes), path_(path), file_(path) {
  const std::string_view bytes = file_.Bytes();
  bool marked = false;
  std::int64_t longLine = -1;
  auto index = [&] {
    marked = bytes.size() > kUtf8Bom.size() && bytes.starts_with(kUtf8Bom);
    text_ = marked ? bytes.substr(kUtf8Bom.size()) : bytes;
    index_.Build(text_, LineIndex::Utf8Check::Check,
                 Delimited() ? LineIndex::QuoteScan::Scan : LineIndex::QuoteScan::Skip);
    longLine = FirstLongLine(index_, text_);
  };
  if (!ReadMapping(bytes.data(), bytes.size(), index)) RaiseFileChanged(path_);
  if (longLine >= 0) RaiseLongLine(path_, longLine);
  SetPaddedLines(true);
  if (index_.IsUtf8()) {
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
    if (!index_.IsUtf8()) {
      const std::size_t offset = FirstIllFormedUtf8(text_);
      if (offset != kNone) illFormedLine = PhysicalLineAt(text_, offset);
    }
    if (Delimited()) index_.JoinQuotedLines(text_, DelimiterBytes(), LinesAreUtf8());
    if (!Delimited() && LinesAreUtf8()) wideLine = FirstLineBeyondAscii();
  };
  if (!ReadMapping(bytes.data(), bytes.size(), read)) RaiseFileChanged(path_);
  if (illFormedLine != kNone) {
    NoteIllFormedUtf8(static_cast<std::int64_t>(illFormedLine) + 1, marked, settings.codePage);
  }
  if (Delimited()) NoteQuotedLines(index_);
  if (wideLine != kNone) {
    AddNote(static_cast<std::int64_t>(wideLine) + 1,
            "caractère non ASCII : le moteur memorymap compte les positions de largeur fixe en octets "
            "(2 pour « é »), le moteur fileread en caractères");
  }
}

std::size_t MemoryMapSource::FirstLineBeyondAscii() const {
  if (index_.IsAscii()) return std::string_view::npos;
  const std::size_t offset = FirstNonAscii(text_);
  if (offset == std::string_view::npos) return offset;
  // A byte-order mark that starts a line is dropped from it: the first character that counts may
  // lie further on.
  for (std::size_t line = PhysicalLineAt(text_, offset); line < index_.Count(); ++line) {
    const LineIndex::Span span = index_.SpanOf(line, text_.size());
    const std::string_view bytes = WithoutMark(WithoutBreak(text_.substr(span.begin, span.end - span.begin)));
    if (FirstNonAscii(bytes) != std::string_view::npos) return line;
  }
  return std::string_view::npos;
}

std::string_view MemoryMapSource::Line(std::int64_t line) const {
  if (line < 0 || static_cast<std::uint64_t>(line) >= index_.Count()) return {};
  const auto i = static_cast<std::size_t>(line);
  if (i < blockFirst_ || i >= blockEnd_) LoadBlock(i);
  const LineIndex::Span span = index_.SpanOf(i, text_.size());
  const std::string_view text =
      WithoutBreak(std::string_view(block_.get() + (span.begin - blockBegin_), span.end - span.begin));
  return LinesAreUtf8() ? WithoutMark(text) : text;
}

void MemoryMapSource::LoadBlock(std::size_t first) const {
  const std::size_t count = index_.Count();
  const LineIndex::Span firstSpan = index_.SpanOf(first, text_.size());
  std::size_t end = firstSpan.end;
  std::size_t last = first + 1;
  for (; last < count; ++last) {
    const std::size_t next = index_.SpanOf(last, text_.size()).end;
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
  index_ = LineIndex();
  text_ = {};
  file_ = MappedFile();
  block_.reset();
  blockCapacity_ = 0;
  blockBegin_ = blockFirst_ = blockEnd_ = 0;
  ForgetSplitLine();
}

}  // namespace quarvel::importer

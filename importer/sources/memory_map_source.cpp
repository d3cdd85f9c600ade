#include "importer/sources/memory_map_source.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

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
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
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
  auto index = [&] {
    marked = bytes.size() > kUtf8Bom.size() && bytes.starts_with(kUtf8Bom);
    text_ = marked ? bytes.substr(kUtf8Bom.size()) : bytes;
    index_.Build(text_, LineIndex::Utf8Check::Check);
  };
  if (!ReadMapping(bytes.data(), bytes.size(), index)) RaiseFileChanged(path_);
  if (index_.IsUtf8()) {
    SetLineBytes(LineBytes::WellFormedUtf8);
  } else if (marked) {
    SetLineBytes(LineBytes::Utf8);
  } else {
    SetLineBytes(LineBytes::CodePage, settings.codePage);
  }
}

std::string_view MemoryMapSource::Line(std::int64_t line) const {
  if (line < 0 || static_cast<std::uint64_t>(line) >= index_.Count()) return {};
  if (line == lineNumber_) return lineText_;
  const LineIndex::Span span = index_.SpanOf(static_cast<std::size_t>(line), text_.size());
  const std::size_t size = span.end - span.begin;
  if (size > lineCapacity_) {
    line_.reset();
    lineCapacity_ = 0;
    line_ = std::make_unique_for_overwrite<char[]>(size);
    lineCapacity_ = size;
  }
  lineNumber_ = -1;
  const char* from = text_.data() + span.begin;
  char* to = line_.get();
  auto copy = [from, to, size] { std::memcpy(to, from, size); };
  if (!ReadMapping(from, size, copy)) RaiseFileChanged(path_);
  lineNumber_ = line;
  lineText_ = WithoutBreak(std::string_view(to, size));
  return lineText_;
}

void MemoryMapSource::Release() {
  index_ = LineIndex();
  text_ = {};
  file_ = MappedFile();
  line_.reset();
  lineCapacity_ = 0;
  lineText_ = {};
  lineNumber_ = -1;
  ForgetSplitLine();
}

}  // namespace quarvel::importer

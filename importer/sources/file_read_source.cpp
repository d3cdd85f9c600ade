#include "importer/sources/file_read_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "importer/sources/line_length_limit.h"


namespace quarvel::importer {

namespace {

// Closes a file descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The whole content of `path`, in `buffer`; returns its length. The buffer starts one byte past the
// file's size and grows if the file turns out longer (a file being written, a special file that
// reports no size).
std::size_t ReadWholeFile(const std::string& path, PageBuffer& buffer) {
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) RaiseCannotOpen(path, errno);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) RaiseCannotOpen(path, errno);
  buffer = PageBuffer(static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)) + 1);
  std::size_t size = 0;
  for (;;) {
    if (size == buffer.size()) {
      PageBuffer grown(buffer.size() * 2);
      std::memcpy(grown.data(), buffer.data(), size);
      buffer = std::move(grown);
    }
    const ssize_t got = ::read(file.get(), buffer.data() + size, buffer.size() - size);
    if (got < 0) {
      if (errno == EINTR) continue;
      RaiseCannotOpen(path, errno);
    }
    if (got == 0) return size;
    size += static_cast<std::size_t>(got);
  }
}

}  // namespace

PageBuffer::PageBuffer(std::size_t size) : data_(static_cast<char*>(tools::AllocateLargeBlock(size))), size_(size) {}

PageBuffer::~PageBuffer() { Free(); }

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
  if (this != &other) {
    Free();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void PageBuffer::Free() {
  if (data_ != nullptr) tools::FreeLargeBlock(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

FileReadSource::FileReadSource(const std::string& path, impFileType fileType, std::string_view delimiter,
                               const FormatSettings& settings)
    : TextSource(fileType, delimiter, TextUnit::Characters) {
  const std::size_t size = ReadWholeFile(path, bytes_);
  const std::string_view bytes(bytes_.data(), size);
  text_ = DecodeTextFile(bytes, settings.codePage, decoded_);
  // decoded_ is filled only by the second decoding; a file marked UTF-16 is read as it says.
  if (!decoded_.empty() && !bytes.starts_with("\xFF\xFE") && !bytes.starts_with("\xFE\xFF")) {
    const bool marked = bytes.starts_with("\xEF\xBB\xBF");
    const std::string_view body = marked ? bytes.substr(3) : bytes;
    if (const std::size_t offset = FirstIllFormedUtf8(body); offset != std::string_view::npos) {
      NoteIllFormedUtf8(static_cast<std::int64_t>(PhysicalLineAt(body, offset)) + 1, marked, settings.codePage);
    }
  }
  // The bytes are of no more use once decoded.
  if (text_.empty() || !decoded_.empty()) bytes_ = PageBuffer();
  index_ = LineIndex(text_, LineIndex::Utf8Check::Skip,
                     Delimited() ? LineIndex::QuoteScan::Scan : LineIndex::QuoteScan::Skip);
  if (const std::int64_t line = FirstLongLine(index_, text_); line >= 0) RaiseLongLine(path, line);
  if (Delimited()) {
    index_.JoinQuotedLines(text_, DelimiterBytes(), true);
    NoteQuotedLines(index_);
  }
}

std::string_view FileReadSource::Line(std::int64_t line) const {
  if (line < 0 || static_cast<std::uint64_t>(line) >= index_.Count()) return {};
  return WithoutMark(index_.Line(text_, static_cast<std::size_t>(line)));
}

}  // namespace quarvel::importer

#include "importer/sources/memory_map_source.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace quarvel::importer {

MappedFile::MappedFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    const auto size = static_cast<std::size_t>(status.st_size);
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (address != MAP_FAILED) {
      address_ = address;
      size_ = size;
      ::madvise(address_, size_, MADV_SEQUENTIAL);
    }
  }
  ::close(fd);  // the mapping keeps the file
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

MemoryMapSource::MemoryMapSource(const std::string& path, impFileType fileType, std::string_view delimiter)
    : TextSource(fileType, delimiter, TextUnit::Bytes), file_(path) {
  text_ = file_.Bytes();
  if (text_.size() > 3 && text_.starts_with("\xEF\xBB\xBF")) text_.remove_prefix(3);
  index_ = LineIndex(text_);
}

std::string_view MemoryMapSource::Line(std::int64_t line) const {
  if (line < 0 || static_cast<std::uint64_t>(line) >= index_.Count()) return {};
  return index_.Line(text_, static_cast<std::size_t>(line));
}

void MemoryMapSource::Release() {
  index_ = LineIndex();
  text_ = {};
  file_ = MappedFile();
  ForgetSplitLine();
}

}  // namespace quarvel::importer

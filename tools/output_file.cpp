#include "tools/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "tools/system_error_text.h"

namespace quarvel::tools {

namespace {

// Pending bytes are written out once they reach this size.
constexpr std::size_t kBufferSize = 64 * 1024;
// Names tried for the temporary file before giving up.
constexpr int kTemporaryNameTries = 100;

// The device and inode of an existing file, its links followed.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

// Whether two paths lead to the same place, their existing folders' links followed.
bool SamePlace(const std::string& a, const std::string& b) {
  const auto place = [](const std::string& path) {
    std::error_code ignored;
    return std::filesystem::weakly_canonical(std::filesystem::absolute(path, ignored), ignored);
  };
  return place(a) == place(b);
}

// The folder of `path` ("." for a bare name) and its last part.
std::pair<std::string, std::string> SplitFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// `path` with its symbolic links followed; `path` itself when that fails.
std::string Resolved(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : path;
}

}  // namespace

void RequireOutputsApart(std::span<const std::string> outputs, std::span<const std::string> inputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const std::optional<FileIdentity> output = IdentityOf(outputs[i]);
    if (output) {
      for (const std::string& input : inputs) {
        if (IdentityOf(input) == output) {
          throw OutputError("Le fichier à écrire \"" + outputs[i] + "\" est aussi un fichier lu (\"" + input +
                            "\") : il serait écrasé avant d'être lu");
        }
      }
    }
    for (std::size_t j = 0; j < i; ++j) {
      // Outputs that do not exist yet are one file when their paths lead to the same place.
      if (output ? IdentityOf(outputs[j]) == output : SamePlace(outputs[j], outputs[i])) {
        throw OutputError("Les fichiers à écrire \"" + outputs[j] + "\" et \"" + outputs[i] +
                          "\" sont un seul et même fichier");
      }
    }
  }
}

OutputFile::OutputFile(std::string path) : path_(std::move(path)), target_(path_) {
  try {
    Open();
  } catch (...) {
    Discard();
    throw;
  }
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Open() {
  struct stat status {};
  std::optional<mode_t> mode;  // of the file replaced, kept by the new one
  if (::stat(path_.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) Fail(EISDIR);
    if (!S_ISREG(status.st_mode)) {
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) Fail(errno);
      return;
    }
    // A file its owner protected from writing stays protected, although only its folder is written.
    if (::access(path_.c_str(), W_OK) != 0) Fail(errno);
    target_ = Resolved(path_);
    mode = status.st_mode & 07777;
  } else if (errno != ENOENT) {
    Fail(errno);
  }

  static std::atomic<unsigned> serial{0};
  const auto [folder, name] = SplitFolder(target_);
  for (int attempt = 0; attempt < kTemporaryNameTries && fd_ < 0; ++attempt) {
    std::string candidate =
        folder + "/." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".tmp";
    fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) temporary_ = std::move(candidate);
    else if (errno != EEXIST) Fail(errno);
  }
  if (fd_ < 0) Fail(EEXIST);
  if (mode && ::fchmod(fd_, *mode) != 0) Fail(errno);
}

void OutputFile::Discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void OutputFile::Write(std::string_view bytes) {
  pending_.append(bytes);
  if (pending_.size() >= kBufferSize) Flush();
}

void OutputFile::Commit() {
  Flush();
  if (!temporary_.empty() && ::fsync(fd_) != 0) Fail(errno);
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) Fail(errno);
  if (!temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) Fail(errno);
  committed_ = true;
}

void OutputFile::Flush() {
  if (const int error = WriteAll(fd_, pending_); error != 0) Fail(error);
  pending_.clear();
}

void OutputFile::Fail(int error) const {
  throw OutputError("Impossible d'écrire le fichier \"" + path_ + "\" : " + SystemErrorText(error));
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), std::min<std::size_t>(bytes.size(), SSIZE_MAX));
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace quarvel::tools

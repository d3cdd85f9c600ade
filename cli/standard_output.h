#pragma once
// The program's standard output, checked: a write that fails (a full disk, a closed pipe) is kept
// with its reason, so that the command ends with that error instead of a success.

#include <array>
#include <ostream>
#include <streambuf>

namespace quarvel::cli {

// A stream buffer over a file descriptor that keeps the reason of the first failed write; it writes
// line by line to a terminal and by blocks otherwise. After a failure it takes nothing more.
class DescriptorBuffer final : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd);
  ~DescriptorBuffer() override;
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

  // 0, or the errno value of the first write that failed.
  int Error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool WritePending();

  int fd_;                             // the descriptor written
  bool lineBuffered_;                  // a terminal: each line is written as it ends
  int error_ = 0;                      // errno of the first failed write
  std::array<char, 64 * 1024> buffer_;  // bytes not yet written
};

// For its lifetime, std::cout writes to descriptor 1 through a DescriptorBuffer.
class CheckedStandardOutput {
 public:
  CheckedStandardOutput();
  ~CheckedStandardOutput();
  CheckedStandardOutput(const CheckedStandardOutput&) = delete;
  CheckedStandardOutput& operator=(const CheckedStandardOutput&) = delete;

 private:
  DescriptorBuffer buffer_;
  std::streambuf* previous_;  // std::cout's own buffer, given back at the end
};

// Raises tools::OutputError "Impossible d'écrire sur la sortie standard : <reason>" when a write to
// `out` failed; the reason is the system's when `out` writes through a DescriptorBuffer.
void RequireWritten(const std::ostream& out);

}  // namespace quarvel::cli

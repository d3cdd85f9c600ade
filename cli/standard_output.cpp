/*
 * Routes std::cout through a descriptor-backed buffer that keeps the errno of the first failed
 * write. DescriptorBuffer fills a 64 KiB array and hands it to tools::WriteAll when the array is
 * full, on sync and on destruction, and also after each newline on a terminal. Once error_ is set,
 * WritePending stops writing and only empties the array. CheckedStandardOutput installs the buffer
 * for its own lifetime, and RequireWritten turns a failed stream into an OutputError carrying the
 * buffer's reason.
 */
#include "cli/standard_output.h"

#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "tools/output_file.h"
#include "tools/system_error_text.h"

namespace quarvel::cli {

// isatty decides line buffering once, at construction.
DescriptorBuffer::DescriptorBuffer(int fd) : fd_(fd), lineBuffered_(::isatty(fd) == 1) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorBuffer::~DescriptorBuffer() { WritePending(); }

bool DescriptorBuffer::WritePending() {
  if (error_ == 0) error_ = tools::WriteAll(fd_, std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
  // The put area is reset even after a failure, so later output is dropped rather than overrunning
  // the array.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return error_ == 0;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  // Returning eof makes the stream set badbit, which is what RequireWritten detects.
  if (!WritePending()) return traits_type::eof();
  // overflow(eof) is only a flush request; it reports success with a value other than eof.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  if (lineBuffered_ && traits_type::to_char_type(c) == '\n' && !WritePending()) return traits_type::eof();
  return c;
}

std::streamsize DescriptorBuffer::xsputn(const char* s, std::streamsize n) {
  if (error_ != 0) return 0;
  const std::streamsize put = std::streambuf::xsputn(s, n);
  // On a terminal, any newline in the block flushes all of it, including the text after the last
  // newline.
  if (lineBuffered_ && std::memchr(s, '\n', static_cast<std::size_t>(put)) != nullptr && !WritePending()) return 0;
  return put;
}

int DescriptorBuffer::sync() { return WritePending() ? 0 : -1; }

CheckedStandardOutput::CheckedStandardOutput() : buffer_(STDOUT_FILENO), previous_(std::cout.rdbuf(&buffer_)) {}

CheckedStandardOutput::~CheckedStandardOutput() {
  // The flush happens while the DescriptorBuffer is still cout's buffer; the previous buffer is
  // put back before the member buffer_ is destroyed.
  std::cout.flush();
  std::cout.rdbuf(previous_);
}

void RequireWritten(const std::ostream& out) {
  if (!out.fail()) return;
  // Other stream buffers give no errno, so the generic reason is used for them.
  const auto* buffer = dynamic_cast<const DescriptorBuffer*>(out.rdbuf());
  const int error = buffer != nullptr ? buffer->Error() : 0;
  throw tools::OutputError("Impossible d'écrire sur la sortie standard : " +
                           (error != 0 ? tools::SystemErrorText(error) : std::string("erreur d'écriture")));
}

}  // namespace quarvel::cli

#pragma once
// The files the program writes: never one of the files it reads, and written whole or not at all.

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quarvel::tools {

// A file that cannot be written, or may not be: the message says which and why.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises OutputError when one of `outputs` is the same file as one of `inputs`, or as another of
// `outputs`: same device and inode, so also through a symbolic or a hard link. An output that does
// not exist yet is none of them. Call it before any output is opened: writing would destroy the
// input before it is read.
void RequireOutputsApart(std::span<const std::string> outputs, std::span<const std::string> inputs);

// A file being written. The bytes go to a temporary file in the destination's folder, which Commit
// renames over the destination; an object destroyed without Commit (an error, an abort) removes the
// temporary file, and the destination stays as it was. A destination that is a symbolic link is
// written where the link leads, with the mode of the file it replaces. A destination that exists and
// is not a regular file (a device, a pipe) is written directly. Every failure raises OutputError
// "Impossible d'écrire le fichier \"<path>\" : <reason>".
class OutputFile {
 public:
  // Prepares the writing of `path`: refuses a folder or a file the user may not write, and creates
  // the temporary file.
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Appends `bytes` to the file.
  void Write(std::string_view bytes);
  // Writes what is pending and puts the file in place of the destination. Once only.
  void Commit();
  // The destination as given.
  const std::string& Path() const { return path_; }

 private:
  void Open();
  void Flush();
  // Closes the file and, unless committed, removes the temporary file.
  void Discard() noexcept;
  [[noreturn]] void Fail(int error) const;

  std::string path_;       // the destination as given, for messages
  std::string target_;     // the destination, its symbolic links followed
  std::string temporary_;  // the temporary file; empty when the destination is written directly
  int fd_ = -1;            // the file being written; -1 once closed
  std::string pending_;    // bytes not yet written
  bool committed_ = false;
};

// Writes all of `bytes` to the file descriptor `fd`, resuming after an interruption or a partial
// write; returns 0, or the errno value of the failure.
int WriteAll(int fd, std::string_view bytes);

}  // namespace quarvel::tools
